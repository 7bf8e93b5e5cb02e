# The window display on a Wayland compositor (a headless weston): the editor
# opens its window there, takes keys and saves; a close request from the
# compositor keeps the unsaved text, and so does the compositor going away
# (the draft); a compositor it cannot use (no seat) is a clear message and
# exit code 2, never a crash.
source "$(dirname "$0")/wayland.sh"
drafted() { ls "$DEVICE"/Temp/quilx-*.drf > /dev/null 2>&1; }
compositor

printf 'on disk' > "$WORK/x.txt"
start --shell HPC "$WORK/x.txt"
ended && fail "the editor ended at once"
keys End
text " typed on Wayland"
keys ctrl+s
poll grep -qF "on disk typed on Wayland" "$WORK/x.txt" || fail "not saved: $(cat "$WORK/x.txt")"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code after Ctrl+Q"

# The palm-size shell: the compositor's close request writes the work file.
start --shell PPC
text "kept through a close"
seat close
[ "$(wait_exit)" = 0 ] || fail "exit code after the close request"
grep -qaF "kept through a close" "$DEVICE/Temp/quilx.wrk" || fail "the work file lacks the typed text"
start --shell PPC
keys ctrl+End
text "x"
seat close
[ "$(wait_exit)" = 0 ] || fail "exit code after the second close request"
grep -qaF "kept through a closex" "$DEVICE/Temp/quilx.wrk" ||
  fail "the work file was not restored and written again: $(cat "$DEVICE/Temp/quilx.wrk" | tr -d '\0')"

# The compositor goes away with unsaved text: the session ends, the draft
# keeps the text, and the next start offers it back.
start --shell HPC "$WORK/x.txt"
keys End
text " and lost"
poll drafted || fail "no draft while typing"
stop_compositor
[ "$(wait_exit)" = 0 ] || fail "exit code when the compositor went away"
compositor
start --shell HPC "$WORK/x.txt"
keys Return  # Yes, the default answer of the question
keys ctrl+s
poll grep -qF "on disk typed on Wayland and lost" "$WORK/x.txt" || fail "the text did not come back: $(cat "$WORK/x.txt")"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code after the draft came back"

# A compositor without a seat: SDL would crash there.
stop_compositor
compositor --no-seat
launch --shell HPC
[ "$(wait_exit)" = 2 ] || fail "exit code without a seat"
grep -qF "no seat" "$WORK/app.err" || fail "the message does not say why"
echo "1 passed, 0 failed"
