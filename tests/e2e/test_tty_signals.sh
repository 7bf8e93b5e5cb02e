# Signals from outside are the shell's close request; when the close needs an
# answer and the terminal is gone, the unsaved text is kept and named at the
# next start. The terminal comes back as it was.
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

# Other shell: SIGHUP asks the question nobody can answer; the text is rescued.
start --shell HPC
wait_for "Untitled - Scrivet"
text "only copy of this text"
wait_for "only copy of this text"
kill -HUP "$(pid_of_editor)"
wait_exit > /dev/null
ls "$DEVICE"/Temp/rescued-*.txt > /dev/null 2>&1 || fail "nothing rescued"
grep -q "only copy of this text" "$DEVICE"/Temp/rescued-*.txt || fail "rescued file lacks the text"
tmux -S "$SOCK" kill-server

start --shell HPC
wait_for "rescued-1.txt"
keys Enter
wait_for "Untitled - Scrivet"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
