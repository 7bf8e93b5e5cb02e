# A terminal resize changes the screen and the shell re-lays the windows:
# the menu bar moves to the new last row and the editor fills the new width.
source "$(dirname "$0")/lib.sh"
printf 'resize me' > "$WORK/r.txt"
start --shell HPC "$WORK/r.txt"
wait_for "r.txt - Scrivet"
tmux -S "$SOCK" resize-window -t "$SESSION" -x 70 -y 14
for _ in $(seq 50); do [ "$(screen | sed -n 14p | grep -c File)" = 1 ] && break; sleep 0.1; done
[ "$(screen | sed -n 14p | grep -c 'File')" = 1 ] || fail "menu bar not on the new last row"
text "Typed after the resize, long enough to pass sixty columns of the screen"
wait_for "columns"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
