# Runtime entries and peers on the palm-size shell: an entry left by a killed
# instance whose process id now belongs to another process, and malformed
# entries of live processes, never stop a start; peers that connect and stay
# silent, or send too much, never hold up the running instance.
source "$(dirname "$0")/lib.sh"
RUN="$DEVICE/run"
printf 'first\r\n' > "$WORK/p.txt"
printf 'second\r\n' > "$WORK/q.txt"
mkdir -p "$DEVICE/Temp"

# An instance killed outright leaves its entry behind.
mkfifo "$WORK/ctl"
exec {ctl}<>"$WORK/ctl"
"$BIN" --device "$DEVICE" --shell PocketPC --display null < "$WORK/ctl" > /dev/null 2>&1 &
killed=$!
until_ok "the first instance published nothing" test -s "$RUN/$killed.win"
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
exec {ctl}>&-
[ -e "$RUN/$killed.win" ] || fail "the killed instance left no entry (nothing to test)"

# Its process id goes to another process: move the entry to a live pid.
# (Helpers write nowhere, so nothing holds the test's output open.)
sleep 600 > /dev/null 2>&1 &
reused=$!
for ext in win lock sock; do
  [ -e "$RUN/$killed.$ext" ] && mv "$RUN/$killed.$ext" "$RUN/$reused.$ext"
done
grep -q Quillery "$RUN/$reused.win" || fail "the moved entry names no window"

# Malformed entries of processes that are alive and hold their locks.
sleep 600 > /dev/null 2>&1 &
bad1=$!
printf 'zzzz\tQuillery\tx\n\t\t\nffffffffffffffffffffffffff\tQuillery\tt\nno tabs at all\n10010\tQuillery\n\x01\x02\xff\xfe\n' > "$RUN/$bad1.win"
sleep 600 > /dev/null 2>&1 &
bad2=$!
mkfifo "$RUN/$bad2.win"
# Their locks are held (by this script, a live process) until the end.
exec {lock1}>"$RUN/$bad1.lock"
flock -x "$lock1"
exec {lock2}>"$RUN/$bad2.lock"
flock -x "$lock2"
KILL_ON_EXIT+=("$reused" "$bad1" "$bad2")

start --shell PocketPC "$WORK/p.txt"
wait_for "p.txt - Scrivet"
wait_for "first"
editor="$(pgrep -n -f -- "--device $DEVICE --shell PocketPC $WORK/p.txt")"
[ -n "$editor" ] || fail "no editor process"

# Silent peers, and one that sends far more than a message, stay connected.
python3 - "$RUN/$editor.sock" "$WORK/peers-ready" > /dev/null 2> "$WORK/peers.err" <<'PY' &
import os, socket, sys, time
peers = []
for i in range(24):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    peers.append(s)
loud = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
loud.connect(sys.argv[1])
loud.setblocking(False)
try:
    for _ in range(256):
        loud.send(b"\x31\x4d\x49\x51" * 4096)
except (BlockingIOError, BrokenPipeError, ConnectionResetError):
    pass
open(sys.argv[2], "w").close()
time.sleep(600)
PY
peers=$!
KILL_ON_EXIT+=("$peers")
poll_for 10 test -e "$WORK/peers-ready" || fail "the peers did not connect: $(cat "$WORK/peers.err")"

# The instance still answers at once: typing shows, and a second start's
# hand-off is taken while the silent peers are still connected.
text "typed"
wait_for "typedfirst"
keys C-s
"$BIN" --device "$DEVICE" --shell PocketPC --display null "$WORK/q.txt" < /dev/null || fail "the second start failed"
wait_for "q.txt - Scrivet"
wait_for "second"
# Looking for the instance cleared the dead entry, and only that one.
[ -e "$RUN/$reused.win" ] && fail "the dead entry was not cleared"
[ -e "$RUN/$bad1.win" ] || fail "a live entry was removed"
kill -0 "$peers" 2>/dev/null || fail "the peers were gone before the end"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
grep -q "typedfirst" "$WORK/p.txt" || fail "the saved file lost the text"
echo "1 passed, 0 failed"
