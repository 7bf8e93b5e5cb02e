# Start with a file, see its text and title; type, save, and the file holds it.
source "$(dirname "$0")/lib.sh"
printf 'first line\r\nsecond line\r\n' > "$WORK/notes.txt"
start --shell HPC "$WORK/notes.txt"
wait_for "notes.txt - Scrivet"
wait_for "first line"
wait_for "second line"
text "Hello "
wait_for "Hello first line"
keys C-s
poll_for 10 grep -q "Hello first" "$WORK/notes.txt" || fail "Ctrl+S did not save; the file holds: $(od -c "$WORK/notes.txt" | head)"
[ "$(cat "$WORK/notes.txt")" = "$(printf 'Hello first line\r\nsecond line\r')" ] || fail "file holds: $(od -c "$WORK/notes.txt" | head)"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
