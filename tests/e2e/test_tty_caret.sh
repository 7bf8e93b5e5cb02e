# After every dialog the terminal cursor is back at the editor's caret.
source "$(dirname "$0")/lib.sh"
start --shell HPC
wait_for "Untitled - Scrivet"
text "abc"
wait_for "abc"
wait_cursor 3 1

# Save As with a typed name.
keys C-s
wait_for "Save As"
text "c1"
keys Enter
wait_for "c1.txt - Scrivet"
wait_cursor 3 1

# Open with a typed name: the caret is at the start of the opened text.
keys F10 Down Enter
wait_for "Name:"
text "c1.txt"
keys Enter
wait_gone "Name:"
wait_for "c1.txt - Scrivet"
wait_cursor 0 1
keys End
wait_cursor 3 1

# The Font dialog, cancelled from its size box.
keys F10 Right Up Up Right Down Enter
wait_for "Use Default Font"
keys Space Tab Tab
wait_for "Font Size:"
keys Escape
wait_gone "Use Default Font"
wait_cursor 3 1

# The Help viewer, closed.
keys F1
wait_for "Quillery is a small editor"
keys Escape
wait_gone "Quillery is a small editor"
wait_cursor 3 1

keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
