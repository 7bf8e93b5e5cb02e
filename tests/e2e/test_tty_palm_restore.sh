# On the palm-size shell Ctrl+Q ends without a question and the next start
# shows the same text, caret and modified state.
source "$(dirname "$0")/lib.sh"
printf 'alpha\r\nbeta\r\n' > "$WORK/p.txt"
start --shell PocketPC "$WORK/p.txt"
wait_for "p.txt - Scrivet"
keys Down
text "NEW"
wait_for "NEWbeta"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
[ -f "$DEVICE/Temp/quilx.wrk" ] || fail "no work file"
end_session
start --shell PocketPC
wait_for "p.txt - Scrivet"
wait_for "NEWbeta"
text "!"
wait_for "NEW!beta"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
grep -q "NEW!beta" "$DEVICE/Temp/quilx.wrk" || fail "the work file lost the text"
head -c 2 "$DEVICE/Temp/quilx.wrk" | grep -q "^[23] " || fail "work file not marked modified: $(head -1 "$DEVICE/Temp/quilx.wrk")"
echo "1 passed, 0 failed"
