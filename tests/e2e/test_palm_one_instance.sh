# On the palm-size shell any number of starts at once give exactly one
# running instance: the others hand over their file and end, and the work
# file that carries unsaved text is never written by a second instance.
source "$(dirname "$0")/lib.sh"
STARTS=8
ROUNDS=6

# start_all ARGS_FOR_I: starts STARTS headless editors at once, each reading
# its script from its own FIFO (kept open so that an editor idles).
start_all() {
  local i
  PIDS=()
  for i in $(seq 1 "$STARTS"); do
    rm -f "$WORK/ctl$i" "$WORK/rc$i"
    mkfifo "$WORK/ctl$i"
    eval "exec {fd$i}<>\"\$WORK/ctl$i\""
  done
  for i in $(seq 1 "$STARTS"); do
    ( "$BIN" --device "$DEVICE" --shell PocketPC --display null $(file_arg "$i") < "$WORK/ctl$i" \
        > "$WORK/out$i" 2>&1; echo $? > "$WORK/rc$i" ) &
  done
}

# one_survivor: waits until all but one have ended (each with code 0); the
# one left is $SURVIVOR.
at_most_one_left() {
  local i
  LEFT=()
  for i in $(seq 1 "$STARTS"); do
    if [ -s "$WORK/rc$i" ]; then
      [ "$(cat "$WORK/rc$i")" = 0 ] || fail "start $i ended with $(cat "$WORK/rc$i"): $(cat "$WORK/out$i")"
    else
      LEFT+=("$i")
    fi
  done
  [ "${#LEFT[@]}" -le 1 ]
}
one_survivor() {
  poll_for 30 at_most_one_left || fail "still running after the hand-offs: ${LEFT[*]}"
  [ "${#LEFT[@]}" = 1 ] || fail "no instance kept running"
  SURVIVOR="${LEFT[0]}"
}

# close_survivor: Ctrl+Q to the survivor, which ends with 0; closes every FIFO.
close_survivor() {
  local fdvar="fd$SURVIVOR" i
  printf 'key ctrl+q\n' >&"${!fdvar}"
  until_ok "the survivor did not end" test -s "$WORK/rc$SURVIVOR"
  [ "$(cat "$WORK/rc$SURVIVOR")" = 0 ] || fail "survivor exit code $(cat "$WORK/rc$SURVIVOR")"
  for i in $(seq 1 "$STARTS"); do
    fdvar="fd$i"
    eval "exec ${!fdvar}>&-"
  done
  wait
}

mkdir -p "$DEVICE/Temp"
# Round A: unsaved text from the last session; every start at once, no file.
file_arg() { :; }
for round in $(seq 1 "$ROUNDS"); do
  printf '3 0 0 0 \r\nKEEP %s\r\n' "$round" > "$DEVICE/Temp/quilx.wrk"
  start_all
  one_survivor
  close_survivor
  grep -q "KEEP $round" "$DEVICE/Temp/quilx.wrk" || fail "round $round: the unsaved text is gone: $(cat "$DEVICE/Temp/quilx.wrk")"
  ls "$DEVICE"/Temp/quilx-*.wrk > /dev/null 2>&1 && fail "round $round: a work file was kept aside"
done

# Round B: every start names its own file; the one instance opens what it is
# handed, so it ends with one of them.
rm -f "$DEVICE/Temp/quilx.wrk"
for i in $(seq 1 "$STARTS"); do printf 'file %s\r\n' "$i" > "$WORK/f$i.txt"; done
file_arg() { printf '%s' "$WORK/f$1.txt"; }
for round in $(seq 1 "$ROUNDS"); do
  start_all
  one_survivor
  close_survivor
  grep -qE "f[0-9]+\.txt" "$DEVICE/Temp/quilx.wrk" || fail "round $round: the instance holds no handed-over file"
  rm -f "$DEVICE/Temp/quilx.wrk"
done
echo "1 passed, 0 failed"
