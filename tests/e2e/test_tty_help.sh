# Help opens the help viewer; under the terminal display what it shows comes
# up in a window of the device's screen, scrolls, and closes with Esc.
source "$(dirname "$0")/lib.sh"
start --shell HPC
wait_for "Untitled - Scrivet"
keys F1
wait_for "Quillery is a small editor"
keys PageDown
wait_gone "Quillery is a small editor"
wait_for "< OK >"
keys Escape
wait_gone "< OK >"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
ls -A "$DEVICE/Temp" | grep -q output && fail "the viewer's output file was left behind"
echo "1 passed, 0 failed"
