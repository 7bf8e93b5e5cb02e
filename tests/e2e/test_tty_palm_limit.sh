# A document at the size limit, closed with Ctrl+Q on the palm-size shell,
# comes back whole at the next start: the work file's header does not count
# against the limit.
source "$(dirname "$0")/lib.sh"
python3 - "$WORK/limit.txt" <<'PY'
import sys
line = b"y" * 62 + b"\r\n"
data = line * 447 + b"y" * 63
assert len(data) == 28671
open(sys.argv[1], "wb").write(data)
PY
start --shell PocketPC "$WORK/limit.txt"
wait_for "limit.txt - Scrivet"
text "Z"
wait_for "Zyyyy"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
size=$(stat -c %s "$DEVICE/Temp/quilx.wrk")
[ "$size" -gt 28671 ] || fail "the work file is only $size bytes"
tmux -S "$SOCK" kill-server

start --shell PocketPC
wait_for "limit.txt - Scrivet"
wait_for "Zyyyy"
screen | grep -q "can not be retrieved" && fail "the work file was not restored"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
{ printf 'Z'; cat "$WORK/limit.txt"; } > "$WORK/expected"
tail -c +"$(( $(head -1 "$DEVICE/Temp/quilx.wrk" | wc -c) + 1 ))" "$DEVICE/Temp/quilx.wrk" > "$WORK/restored"
cmp -s "$WORK/expected" "$WORK/restored" || fail "the text came back changed"
echo "1 passed, 0 failed"
