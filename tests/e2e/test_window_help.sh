# Help under the window display comes up in a window of the device's screen
# (the viewer the terminal display shows too), never on standard output,
# and closes with Esc.
source "$(dirname "$0")/xlib.sh"
start --shell HPC
wait_title "Untitled - Scrivet"
shot before
keys F1
wait_title "peghelp.exe"
shot help
# Text fills the viewer where the empty document was (above its scroll bar).
[ -n "$(ink "$WORK/help.png" 0 40 300 80)" ] || fail "the viewer shows no text"
[ -z "$(ink "$WORK/before.png" 0 40 300 80)" ] || fail "the empty document had text"
grep -q "Quillery is a small editor" "$WORK/app.out" && fail "the help went to standard output"
keys Escape
wait_title "Untitled - Scrivet"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code"
ls -A "$DEVICE/Temp" | grep -q output && fail "the viewer's output file was left behind"
echo "1 passed, 0 failed"
