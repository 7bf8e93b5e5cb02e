# On the palm-size shell, while a question waits: a second start and the
# hardware button bring the editor forward without taking the keyboard from
# the question; files handed over meanwhile are opened after it, one at a
# time, in the order they came; each start says on standard error where its
# file went. And a state closed on a large terminal comes back with its
# caret in view on a small one.
source "$(dirname "$0")/lib.sh"
"$BUILD/quillery-reg" --device "$DEVICE" set 'HKLM\Shell\Keys' 'quilx.exe' dword 193 > /dev/null ||
  fail "cannot bind the hardware button"
editor_pid() { pgrep -n -f -- "--device $DEVICE --shell PocketPC" || true; }
# second_start [FILE]: a start from another terminal; its standard error goes
# to $WORK/err, its exit code is echoed.
second_start() {
  local rc=0
  "$BIN" --device "$DEVICE" --shell PocketPC --display null "$@" < /dev/null 2> "$WORK/err" || rc=$?
  echo "$rc"
}
# start_sized COLUMNS ROWS: starts the editor in a terminal of that size.
start_sized() {
  rm -f "$WORK/exit"
  tmux -S "$SOCK" new-session -d -s "$SESSION" -x "$1" -y "$2" \
    "$(printf '%q ' "$BIN" --device "$DEVICE" --shell PocketPC); echo \$? > $WORK/exit; sleep 600"
}
ask_question() {
  keys C-n
  wait_for "Do you want to save the changes?"
}

start --shell PocketPC
wait_for "Untitled - Scrivet"
text "mine"
wait_for "mine"
pid="$(editor_pid)"
[ -n "$pid" ] || fail "no editor process"

# A second start without a file: the question keeps the keyboard. "x" does
# nothing there, "c" answers Cancel; neither reaches the text.
ask_question
[ "$(second_start)" = 0 ] || fail "the second start failed: $(cat "$WORK/err")"
grep -qx "quillery: The editor is already running (process $pid); it was brought to the front." "$WORK/err" ||
  fail "the second start said: $(cat "$WORK/err")"
text "x"
text "c"
wait_gone "Do you want to save the changes?"
[ "$(screen | sed -n 2p | tr -d ' ')" = "mine" ] || fail "a key reached the text behind the question"

# The hardware button (A1 on the menu bar) pressed while the question waits.
ask_question
col="$(screen | sed -n 24p | awk '{ print index($0, "A1") }')"
[ "$col" -gt 0 ] || fail "no A1 button on the menu bar"
click "$col" 24
text "x"
text "c"
wait_gone "Do you want to save the changes?"
[ "$(screen | sed -n 2p | tr -d ' ')" = "mine" ] || fail "a key reached the text after the button"

# Three starts hand over files while the question waits; the first two are
# missing, so each asks in turn, after the question and in order.
printf 'three\r\n' > "$WORK/f3.txt"
ask_question
for n in 1 2 3; do
  [ "$(second_start "$WORK/f$n.txt")" = 0 ] || fail "start $n failed: $(cat "$WORK/err")"
  grep -qx "quillery: $WORK/f$n.txt was handed to the editor that is already running (process $pid)." "$WORK/err" ||
    fail "start $n said: $(cat "$WORK/err")"
done
wait_for "Untitled file has changed"
keys n
for n in 1 2; do
  wait_for "f$n.txt"
  screen | grep -q "Can not find" || fail "no question about f$n.txt"
  keys n
  wait_gone "f$n.txt"
done
wait_for "f3.txt - Scrivet"
wait_for "three"
screen | grep -q "Can not find\|has changed" && fail "a question is left"

# A start that cannot hand over its file says so, and does not end with 0.
mkdir "$DEVICE/Temp/quilx.tmp"
[ "$(second_start "$WORK/f1.txt")" = 1 ] || fail "a failed hand-off ended with 0"
grep -q "f1.txt could not be handed to the editor" "$WORK/err" || fail "the failed start said: $(cat "$WORK/err")"
rmdir "$DEVICE/Temp/quilx.tmp"

# Closed on a large terminal with the caret far down, restored on a small one:
# the caret's line is shown, with the cursor on it.
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
end_session
start_sized 160 50
wait_for "f3.txt - Scrivet"
keys C-End
for n in $(seq 1 24); do text "line $n"; keys Enter; done
text "the caret line"
wait_for "the caret line"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code at 160x50"
end_session
start_sized 40 15
wait_for "the caret line"
row="$(screen | grep -n "the caret line" | cut -d: -f1)"
wait_cursor 14 $((row - 1))
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code at 40x15"
echo "1 passed, 0 failed"
