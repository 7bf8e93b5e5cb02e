# Another program destroys the editor's window (XDestroyWindow, as
# "xdotool windowclose" does) while the text is unsaved: no exit through
# Xlib's error handler; the session ends the way it does when the display
# goes away, and the text is kept (the draft on the Handheld PC shell, the
# work file on the palm-size one).
source "$(dirname "$0")/xlib.sh"
drafted() { ls "$DEVICE"/Temp/quilx-*.drf > /dev/null 2>&1; }

printf 'on disk' > "$WORK/x.txt"
start --shell HPC "$WORK/x.txt"
wait_title "x.txt - Scrivet"
keys End
text " typed"
poll drafted || fail "no draft while typing"
xdotool windowclose "$WIN"
[ "$(wait_exit)" = 0 ] || fail "exit code when the window was destroyed"
grep -q "X Error\|BadWindow\|BadDrawable" "$WORK/app.err" && fail "Xlib's error report: $(cat "$WORK/app.err")"
drafted || fail "the draft is gone"
[ "$(cat "$WORK/x.txt")" = "on disk" ] || fail "the file was written"
start --shell HPC "$WORK/x.txt"
keys Return  # Yes, the default answer of the question
keys ctrl+s
poll grep -qF "on disk typed" "$WORK/x.txt" || fail "the text did not come back: $(cat "$WORK/x.txt")"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code"

start --shell PPC
wait_title "Scrivet"
text "palm text"
xdotool windowclose "$WIN"
[ "$(wait_exit)" = 0 ] || fail "exit code on the palm-size shell"
grep -qaF "palm text" "$DEVICE/Temp/quilx.wrk" || fail "the work file lacks the text"
echo "1 passed, 0 failed"
