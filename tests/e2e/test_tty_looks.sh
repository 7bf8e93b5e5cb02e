# How the terminal screen reads: the focused button stands apart from the
# others and from its box, every message box shows its whole text at 80x24
# and at 40x15, and after the terminal shrinks a message box, the Find
# dialog and Save As are fully on screen and answer their keys.
source "$(dirname "$0")/lib.sh"
CELLS="$(dirname "$0")/cells.py"
shot() { tmux -S "$SOCK" capture-pane -p -e -t "$SESSION"; }
look() { shot | python3 "$CELLS" style "$@"; }
size() { tmux -S "$SOCK" resize-window -t "$SESSION" -x "$1" -y "$2"; }
# box_holds TEXT: the framed box on screen holds TEXT whole, wherever its lines break.
box_holds() {
  local want got
  want="$(printf '%s' "$1" | tr -d ' \n')"
  got="$(shot | python3 "$CELLS" box 2>/dev/null | tr -d ' \n')"
  case "$got" in *"$want"*) return 0 ;; *) return 1 ;; esac
}
wait_box() { until_ok "no framed box holds: $1" box_holds "$1"; }
is_size() { [ "$(screen | head -1 | wc -L)" -le "$1" ] && [ "$(screen | wc -l)" -le "$2" ]; }
wait_width() { until_ok "the screen is not ${1}x$2" is_size "$1" "$2"; }

MSG_40102="The file can not be opened for some reason.  For example, it is a system file and read protected."
MSG_INTERNAL="Internal error occured.  Please report the following information to the developer of this software.
[File I/O error] codec.cpp:"

# 1. The save-changes question naming a long path, at 80x24 then 40x15.
deep="$WORK/a-rather-long-folder-name/with/several/levels/of-folders-below-it"
mkdir -p "$deep"
doc="$deep/a-document-with-a-long-name.txt"
printf 'text' > "$doc"
start --shell HPC "$doc"
wait_for "text"
text "x"
keys C-q
question="The text in the $doc file has changed.
Do you want to save the changes?"
wait_box "$question"
# The focused (default) button looks unlike the others and unlike the box.
yes="$(look "< Yes >" 3)"
no="$(look "[ No ]" 3)"
blank="$(look "< Yes >" 8)"
[ "$yes" != "$no" ] || fail "the focused button looks like the others: $yes"
[ "${yes#*bg=}" != "${blank#*bg=}" ] || [[ "$yes" == *attrs=*7* ]] || fail "the focused button has its box's background: $yes / $blank"
# The letter that answers each button is marked (underlined).
[[ "$(look "[ No ]" 2)" == *attrs=*4* ]] || fail "the answering letter of No is not marked"
size 40 15
wait_width 40 15
wait_box "$question"
keys c
wait_gone "Do you want to save"

# The Find dialog after the shrink: whole, and it takes what is typed.
keys F3
wait_for "Find what:"
wait_for "[ Cancel ]"
wait_for "Match case"
text "abc"
until_ok "the Find field did not take the typed text" screen_has "Find what: *abc"
keys Escape
wait_gone "Find what:"

# Save As after the shrink: the name field and both buttons on screen.
open_save_as
wait_for "< OK >"
wait_for "[ Cancel ]"
text "kept"
keys Enter
wait_for "kept.txt"
[ -f "$deep/kept.txt" ] || fail "Save As did not write the file"  # it starts in the document's folder
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"

# 2. A file that cannot be opened (string 40102), at 80x24 then 40x15.
tmux -S "$SOCK" kill-server
start --shell HPC "$WORK/no-such-folder/file.txt"
wait_box "$MSG_40102"
size 40 15
wait_width 40 15
wait_box "$MSG_40102"
keys Enter
wait_gone "can not be opened"

# 3. The internal-error report: a save whose write fails (the file-size
# limit of the process allows no byte).
printf 'abc\r\n' > "$WORK/small.txt"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
tmux -S "$SOCK" kill-server
printf '%s\n' "#!/bin/sh" "trap '' XFSZ" "ulimit -f 0" "exec $(printf '%q' "$BIN") \"\$@\"" > "$WORK/limited.sh"
chmod +x "$WORK/limited.sh"
real_bin="$BIN"
BIN="$WORK/limited.sh"
start --shell HPC "$WORK/small.txt"
BIN="$real_bin"
wait_for "small.txt - Scrivet"
text "x"
keys C-s
wait_box "$MSG_INTERNAL"
size 40 15
wait_width 40 15
wait_box "$MSG_INTERNAL"
keys Enter
wait_gone "Internal error"
[ "$(od -c < "$WORK/small.txt")" = "$(printf 'abc\r\n' | od -c)" ] || fail "the failed save changed the file"
keys C-q
wait_for "Do you want to save"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
