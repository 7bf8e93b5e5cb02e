# Sourced by the end-to-end helpers once WORK is set: one time scale for every
# wait, bounded waits that fail saying what they saw, the state of the test's
# processes, and the sanitizer reports.

# QUILLERY_TEST_TIMEOUT_SCALE stretches every budget of the end-to-end tests
# alike (a slow or crowded machine sets 2 or 3); the budgets are what an idle
# machine needs several times over, never what a test waits for.
TIMEOUT_SCALE="${QUILLERY_TEST_TIMEOUT_SCALE:-1}"
if ! [[ "$TIMEOUT_SCALE" =~ ^[0-9]*\.?[0-9]+$ ]] || [[ "$TIMEOUT_SCALE" =~ ^[0.]*$ ]]; then
  echo "FAIL: QUILLERY_TEST_TIMEOUT_SCALE must be a positive number, not '$TIMEOUT_SCALE'"
  exit 1
fi
export QUILLERY_TEST_TIMEOUT_SCALE="$TIMEOUT_SCALE"
E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The Python helpers read the same scale (waits.py).
export PYTHONPATH="$E2E_DIR${PYTHONPATH:+:$PYTHONPATH}"

# scaled SECONDS: the budget on this machine, in whole seconds (at least 1).
scaled() {
  awk -v s="$1" -v k="$TIMEOUT_SCALE" 'BEGIN { v = s * k; w = int(v); if (w < v) w++; if (w < 1) w = 1; print w }'
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# poll_for SECONDS CMD...: runs CMD until it succeeds; returns 1 once the
# scaled budget has run out (after one last try).
poll_for() {
  local end
  end=$(($(now_us) + $(scaled "$1") * 1000000))
  shift
  until "$@"; do
    [ "$(now_us)" -lt "$end" ] || { "$@"; return; }
    sleep 0.1
  done
}

# until_ok WHAT CMD...: polls CMD (10 s scaled); fails naming WHAT.
until_ok() {
  local what="$1"
  shift
  poll_for 10 "$@" || fail "$what"
}

# The test's own processes of the program: they carry this test's folder in
# their environment (the sanitizer options below name it).
test_pids() {
  local pid exe
  exe="$(readlink -f "$BUILD/quillery")"
  for pid in $(pgrep -x quillery); do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] || continue
    grep -qaF "$WORK" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
  return 0
}

# process_state [PID...]: what each process (default: the test's) is doing:
# its state and what it waits in, and a stack of each of its threads.
process_state() {
  local pids=("$@") pid
  ((${#pids[@]})) || mapfile -t pids < <(test_pids)
  if ((${#pids[@]} == 0)); then
    echo "---- no process of the program is running ----"
    return 0
  fi
  for pid in "${pids[@]}"; do
    echo "---- process $pid ----"
    ps -o pid=,stat=,wchan:32=,etime=,time=,args= -p "$pid" 2>/dev/null || { echo "(gone)"; continue; }
    if command -v gdb > /dev/null; then
      timeout 60 gdb -batch -nx -p "$pid" -ex 'thread apply all bt' 2>&1 |
        grep -E '^(Thread|#)|ptrace|not permitted|No such process' || true
    else
      echo "(no gdb here for a stack)"
    fi
  done
}

# descendants PID: every process below PID.
descendants() {
  local kid
  for kid in $(pgrep -P "$1"); do
    echo "$kid"
    descendants "$kid"
  done
}

# A run or a test that outran its budget leaves a report ($WORK/late.*) of
# what it saw; the test fails with it at its end (late_reports).
late_reports() {
  compgen -G "$WORK/late.*" > /dev/null || return 0
  cat "$WORK"/late.*
  return 1
}

# bounded SECONDS CMD...: CMD with its standard input, given the scaled time;
# a run past it is reported (its processes' state), killed, and returns 124.
bounded() {
  local limit pid watch rc=0
  limit="$(scaled "$1")"
  shift
  "$@" <&0 &
  pid=$!
  (
    end=$(($(now_us) + limit * 1000000))
    while kill -0 "$pid" 2>/dev/null && [ "$(now_us)" -lt "$end" ]; do sleep 0.2; done
    kill -0 "$pid" 2>/dev/null || exit 0
    mapfile -t tree < <(echo "$pid"; descendants "$pid")
    { echo "FAIL: still running after $limit s: $*"; process_state "${tree[@]}"; } > "$WORK/late.$pid" 2>&1
    kill -KILL "${tree[@]}" 2>/dev/null
  ) > /dev/null 2>&1 &
  watch=$!
  # A wait also returns when the run stops (a debugger taking its stack).
  while :; do
    rc=0
    wait "$pid" || rc=$?
    kill -0 "$pid" 2>/dev/null || break
  done
  kill "$watch" 2>/dev/null || true
  wait "$watch" 2>/dev/null || true
  [ -e "$WORK/late.$pid" ] && rc=124
  return "$rc"
}

# Helper processes a test started (KILL_ON_EXIT+=(PID)), ended with it.
KILL_ON_EXIT=()

# The test's end (its EXIT trap): the display helper's processes end (its
# end_processes), and those the test added; a late or sanitizer report fails
# the test; its folder goes. The status it ends with is the test's own.
cleanup() {
  local status=$?
  end_watch
  declare -F end_processes > /dev/null && end_processes
  ((${#KILL_ON_EXIT[@]})) && kill "${KILL_ON_EXIT[@]}" 2>/dev/null || true
  late_reports || status=1
  no_sanitizer_report || status=1
  rm -rf "$WORK" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT

# fail MESSAGE: the test fails, showing what it sees (each helper's "seen")
# and its processes' state. On standard error, so that a failure inside
# $(...), as in "$(wait_exit)", shows too.
fail() {
  {
    echo "FAIL: $*"
    seen
    process_state
  } >&2
  exit 1
}

# The whole test's budget (TEST_BUDGET seconds before scaling, default 300):
# past it the test reports what it saw and its processes' state, and they
# are ended. ctest's own limit lies above as a backstop; it would end the
# test without a word. The watcher is no child of the test's shell, so that a
# test's plain "wait" does not wait for it.
watch_test() {
  local budget main=$$
  budget="$(scaled "${TEST_BUDGET:-300}")"
  ( (
    echo "$BASHPID" > "$WORK/watch.pid"
    end=$(($(now_us) + budget * 1000000))
    while kill -0 "$main" 2>/dev/null && [ "$(now_us)" -lt "$end" ]; do sleep 1; done
    kill -0 "$main" 2>/dev/null || exit 0
    mapfile -t tree < <(descendants "$main"; test_pids)
    { echo "FAIL: the test ran past its budget of $budget s"; seen; process_state; } > "$WORK/late.test" 2>&1
    kill -KILL "${tree[@]}" 2>/dev/null
  ) > /dev/null 2>&1 & )
}

# end_watch: the test is over; its watcher goes.
end_watch() {
  [ -s "$WORK/watch.pid" ] && kill "$(cat "$WORK/watch.pid")" 2>/dev/null
  return 0
}

# A sanitizer build reports into files in the test's folder, whoever started
# the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$WORK/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$WORK/sanitizer"

# no_sanitizer_report: prints any report and fails when there is one.
no_sanitizer_report() {
  compgen -G "$WORK/sanitizer.*" > /dev/null || return 0
  echo "FAIL: sanitizer report"
  cat "$WORK"/sanitizer.*
  return 1
}
