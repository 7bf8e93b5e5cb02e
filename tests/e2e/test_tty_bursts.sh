# Keys that arrive together (a fast typist, a script, a slow link) land where
# they would land typed one by one: each burst below is sent at once.
source "$(dirname "$0")/lib.sh"
pid_of_editor() { pgrep -n -f -- "--device $DEVICE" || true; }

# The save-changes question: two Tabs reach Cancel before Enter answers.
printf 'keep me' > "$WORK/a.txt"
start --shell HPC "$WORK/a.txt"
wait_for "a.txt - Scrivet"
text "x"
wait_for "xkeep me"
keys C-q Tab Tab Enter
wait_for "xkeep me"
wait_gone "Do you want to save the changes?"
[ -s "$WORK/exit" ] && fail "the program ended"
[ "$(cat "$WORK/a.txt")" = "keep me" ] || fail "the file changed"
# Ctrl+S on a named file saves; then F3 and a word: the word is the Find field's.
keys C-s
poll_for 10 grep -q "xkeep" "$WORK/a.txt" || fail "Ctrl+S did not save; the file holds: $(cat "$WORK/a.txt")"
keys F3 w o r d
wait_for "Find what:"
wait_for "word"
screen | grep -q "xkeep me" || fail "the document lost its text"
screen | grep -q "xwordkeep" && fail "the word went into the document"
keys Escape
wait_gone "Find what:"
wait_cursor 1 1  # the caret, after the x, is shown again
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
[ "$(cat "$WORK/a.txt")" = "xkeep me" ] || fail "the file holds: $(cat "$WORK/a.txt")"
end_session

# Ctrl+S on an untitled document, the name and Enter: saved under that name.
start --shell HPC
wait_for "Untitled - Scrivet"
text "burst text"
wait_for "burst text"
keys C-s b u r s t Enter
wait_for "burst.txt - Scrivet"
[ "$(cat "$DEVICE/My Documents/burst.txt")" = "burst text" ] || fail "saved: $(ls "$DEVICE/My Documents")"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
end_session

# The palm-size shell: text typed and at once SIGTERM. The program is held
# still while both arrive, so the signal is there before it reads any key.
start --shell PocketPC
wait_for "Untitled - Scrivet"
pid="$(pid_of_editor)"
tty="$(tmux -S "$SOCK" display -p -t "$SESSION" '#{pane_tty}')"
kill -STOP "$pid"
typed="every key typed before the signal counts"
text "$typed"
python3 - "$tty" "${#typed}" <<'PY' || fail "see above"
import fcntl, os, struct, sys, termios
import waits
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
def waiting():
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
waits.until(lambda: waiting() >= int(sys.argv[2]), 5, "the keys never reached the terminal",
            lambda: "%d bytes wait there" % waiting())
PY
kill -TERM "$pid"
kill -CONT "$pid"
[ "$(wait_exit)" = 0 ] || fail "exit code after SIGTERM"
grep -q "$typed" "$DEVICE/Temp/quilx.wrk" || fail "the work file holds: $(cat "$DEVICE/Temp/quilx.wrk")"
echo "1 passed, 0 failed"
