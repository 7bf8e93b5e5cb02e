# Esc closes a message with only OK, and the keys after it are not lost; Esc
# and a letter in one burst are Alt with the letter only where that does
# something; the help viewer opens at its top; an open menu closes when the
# terminal is resized; a changed setting is kept even when the terminal goes
# away under a question.
source "$(dirname "$0")/lib.sh"
REG="$BUILD/quillery-reg"
KEY='HKCU\Software\Fennowick\Quillery'
editor_pid() { pgrep -n -f -- "--device $DEVICE --shell HPC" || true; }
start --shell HPC
wait_for "Untitled - Scrivet"

# The help viewer: its first line at the top, the cursor on it (nothing is
# selected), and Page Down moves one page.
keys F1
wait_for "Quillery is a small editor"
wait_cursor 0 2
last="$(screen | sed -n 23p)"
[ -n "$last" ] || fail "the viewer's first page ends in an empty row"
keys PageDown
row_3_is() { [ "$(screen | sed -n 3p)" = "$1" ]; }
until_ok "Page Down did not move one page" row_3_is "$last"
keys Escape
wait_gone "peghelp.exe"

# "Cannot find" has only OK: Esc closes it.
text "hello"
wait_for "hello"
keys F3
wait_for "Find what:"
text "zzz"
keys Enter
wait_for 'Cannot find "zzz"'
keys Escape
wait_gone 'Cannot find "zzz"'
# Esc and a key in one burst: Alt+X does nothing here, so they are Esc (which
# closes the message) and x (typed into the text).
keys F3
wait_for 'Cannot find "zzz"'
keys Escape x
wait_gone 'Cannot find "zzz"'
wait_for "hellox"

# In the Font dialog Alt+D is its "Use Default Font" box: Esc d in one burst
# ticks it off and the dialog stays; Esc alone then cancels it.
open_font() {
  keys F10
  wait_for "Save As..."
  keys Right
  wait_for "Time/Date"
  keys Up Up Right
  wait_for "Set Font..."
}
open_font
keys Down Enter
wait_for "[x] Use Default Font"
keys Escape d
wait_for "[ ] Use Default Font"
screen | grep -q "Font Name:" || fail "the Font dialog closed"
keys Escape
wait_gone "Font Name:"
wait_for "hellox"

# An open menu closes when the terminal changes size.
keys F10
wait_for "Save As..."
tmux -S "$SOCK" resize-window -t "$SESSION" -x 70 -y 20
wait_gone "Save As..."
text "!"
wait_for "hellox!"
tmux -S "$SOCK" resize-window -t "$SESSION" -x 80 -y 24
# The editor has drawn the new size (its bottom row) before the next key: a
# resize that lands after F10 would close the menu that key opened.
bottom_drawn() { [ -n "$(screen | sed -n 24p | tr -d ' ')" ]; }
until_ok "the editor never drew the larger screen" bottom_drawn

# Word wrap switched on is stored at once: the terminal going away under the
# save question loses no setting.
"$REG" --device "$DEVICE" get "$KEY" 'Word Wrap' 2> /dev/null | grep -qx 1 && fail "word wrap was on already"
open_font
keys Enter
until_ok "word wrap was not stored when switched on" sh -c "'$REG' --device '$DEVICE' get '$KEY' 'Word Wrap' | grep -qx 1"
keys C-q
wait_for "Do you want to save the changes?"
kill -HUP "$(editor_pid)"
wait_exit > /dev/null
"$REG" --device "$DEVICE" get "$KEY" 'Word Wrap' | grep -qx 1 || fail "word wrap lost with the terminal"
echo "1 passed, 0 failed"
