# A terminal resize changes the screen and the shell re-lays the windows:
# the menu bar moves to the new last row and the editor fills the new width.
source "$(dirname "$0")/lib.sh"
printf 'resize me' > "$WORK/r.txt"
start --shell HPC "$WORK/r.txt"
wait_for "r.txt - Scrivet"
tmux -S "$SOCK" resize-window -t "$SESSION" -x 70 -y 14
bar_on_row_14() { [ "$(screen | sed -n 14p | grep -c File)" = 1 ]; }
until_ok "menu bar not on the new last row" bar_on_row_14
text "Typed after the resize, long enough to pass sixty columns of the screen"
wait_for "columns"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
