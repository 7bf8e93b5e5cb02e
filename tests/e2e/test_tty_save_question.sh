# A modified document asks before closing; the answer is given by key.
source "$(dirname "$0")/lib.sh"
printf 'keep me' > "$WORK/a.txt"
start --shell HPC "$WORK/a.txt"
wait_for "keep me"
text "x"
keys C-q
wait_for "Do you want to save the changes?"
keys Escape
wait_gone "Do you want to save the changes?"
wait_for "xkeep me"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code"
[ "$(cat "$WORK/a.txt")" = "keep me" ] || fail "the file changed"
echo "1 passed, 0 failed"
