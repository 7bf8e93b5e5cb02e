# The File menu opens from the keyboard and with the mouse, and a menu command runs.
source "$(dirname "$0")/lib.sh"
start --shell HPC
wait_for "Untitled - Scrivet"
keys F10
wait_for "Save As..."
wait_for "Exit"
keys Escape
wait_gone "Save As..."
click 3 24
wait_for "Save As..."
keys Escape
wait_gone "Save As..."
keys F10
wait_for "Exit"
keys Up Enter
[ "$(wait_exit)" = 0 ] || fail "Exit from the menu did not end the editor"
echo "1 passed, 0 failed"
