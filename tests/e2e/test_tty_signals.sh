# Signals from outside end the session: no question; the palm-size shell keeps
# its work file, the other shell the draft of the unsaved text.
source "$(dirname "$0")/lib.sh"
pid_of_editor() { pgrep -n -f -- "--device $DEVICE" || true; }

# Palm-size shell: SIGTERM writes the work file and ends without a question.
start --shell PocketPC
wait_for "Untitled - Scrivet"
text "typed before the signal"
wait_for "typed before the signal"
kill -TERM "$(pid_of_editor)"
[ "$(wait_exit)" = 0 ] || fail "exit code after SIGTERM"
grep -q "typed before the signal" "$DEVICE/Temp/quilx.wrk" || fail "no work file after SIGTERM"
tmux -S "$SOCK" kill-server
rm -f "$DEVICE/Temp/quilx.wrk"

# Other shell: SIGHUP ends at once, asking nothing; the draft keeps the text
# and the next start offers it back.
start --shell HPC
wait_for "Untitled - Scrivet"
text "only copy of this text"
wait_for "only copy of this text"
kill -HUP "$(pid_of_editor)"
[ "$(wait_exit)" = 0 ] || fail "exit code after SIGHUP"
ls "$DEVICE"/Temp/rescued-*.txt > /dev/null 2>&1 && fail "a rescue file besides the draft"
[ "$(python3 "$(dirname "$0")/draftfile.py" "$DEVICE"/Temp/quilx-*.drf)" = "only copy of this text" ] ||
  fail "the draft lacks the text"
tmux -S "$SOCK" kill-server

start --shell HPC
wait_for "Do you want to restore the unsaved changes?"
keys Enter
wait_for "only copy of this text"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code"
ls "$DEVICE"/Temp/quilx-*.drf > /dev/null 2>&1 && fail "a draft left after No"
echo "1 passed, 0 failed"
