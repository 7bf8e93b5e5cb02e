# Bracketed paste: what the terminal pastes arrives as text, line breaks
# included, as one step that Undo takes back; control characters in it fire
# nothing. The Find field and the Save As name take a paste too (their first
# line).
source "$(dirname "$0")/lib.sh"
paste() {
  tmux -S "$SOCK" set-buffer -b p -- "$1"
  tmux -S "$SOCK" paste-buffer -p -d -b p -t "$SESSION"
}
start --shell HPC
wait_for "Untitled - Scrivet"
text "typed "
wait_for "typed"
# A Ctrl+Q byte inside the paste must not ask to close.
paste "$(printf 'first line\nsecond\021 line')"
wait_for "second line"
screen | grep -q "^typed first line" || fail "the first pasted line is not after the typed text"
screen | grep -q "^second line" || fail "the line break was not kept"
screen | grep -q "Do you want" && fail "a pasted control byte fired a command"
keys C-z
wait_gone "second line"
wait_gone "first line"
wait_for "typed"

keys F3
wait_for "Find what:"
paste "$(printf 'needle\nhay')"
until_ok "the Find field did not take the paste" screen_has "Find what: *needle"
screen | grep -q "hay" && fail "the Find field took more than the first line"
keys Escape
wait_gone "Find what:"

open_save_as
paste "pasted-name"
wait_for "pasted-name"
keys Enter
wait_for "pasted-name.txt - Scrivet"
[ -f "$DEVICE/My Documents/pasted-name.txt" ] || fail "Save As did not take the pasted name"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
