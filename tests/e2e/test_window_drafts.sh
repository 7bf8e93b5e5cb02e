# The X server goes away under the window display with unsaved text: the
# process ends without a question and the draft holds the text; the next
# start (on a new server) offers it back, and Yes puts it in place.
source "$(dirname "$0")/xlib.sh"
drafted() { ls "$DEVICE"/Temp/quilx-*.drf > /dev/null 2>&1; }
restart_server() {
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -noreset -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  poll_for 30 test -s "$WORK/display" || fail "Xvfb did not start again"
  export DISPLAY=":$(head -1 "$WORK/display")"
  poll answers || fail "Xvfb on $DISPLAY does not answer"
}

printf 'on disk' > "$WORK/x.txt"
start --shell HPC "$WORK/x.txt"
wait_title "x.txt - Scrivet"
keys End
text "typed under X"
poll drafted || fail "no draft while typing"
kill -KILL "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""
[ "$(wait_exit)" = 0 ] || fail "exit code when the X server went away"
ls "$DEVICE"/Temp/rescued-*.txt > /dev/null 2>&1 && fail "a separate rescue file besides the draft"
[ "$(cat "$WORK/x.txt")" = "on disk" ] || fail "the file was written"

restart_server
start --shell HPC "$WORK/x.txt"
keys Return  # Yes, the default answer of the question
keys ctrl+s
poll grep -qF "on disktyped under X" "$WORK/x.txt" || fail "the text did not come back: $(cat "$WORK/x.txt")"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code"
drafted && fail "a draft left after Save"
echo "1 passed, 0 failed"
