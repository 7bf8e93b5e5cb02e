# Helpers for end-to-end tests of the window display on Wayland: a headless
# weston of the test's own with a seat the test types on (tools/testseat.c),
# the real binary in a window there. Waiting is by condition (the keyboard
# focus, a file, the process's end), bounded on the shared time scale
# (common.sh); a wait that runs out fails the test showing what it saw.
set -euo pipefail

BUILD="${1:?build folder}"
BIN="$BUILD/quillery"
SEAT_MODULE="$BUILD/tests/testseat.so"
WORK="$(mktemp -d /tmp/quillery-wl-XXXXXX)"
DEVICE="$WORK/device"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY
export XDG_RUNTIME_DIR="$WORK/run"
export WAYLAND_DISPLAY=quillery-test
export QUILLERY_TEST_SEAT="$WORK/seat" QUILLERY_TEST_SEAT_FOCUS="$WORK/focus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
WESTON_PID=""
APP_PID=""

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

end_processes() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null || true
}

# seen: what the test sees: the keyboard focus, the editor's exit code and
# errors, the compositor's log.
seen() {
  [ -s "$WORK/focus" ] && echo "keyboard focus: process $(cat "$WORK/focus")"
  [ -s "$WORK/exit" ] && echo "the editor ended with $(cat "$WORK/exit")"
  [ -s "$WORK/app.err" ] && { echo "---- editor's errors ----"; cat "$WORK/app.err"; }
  [ -s "$WORK/weston.log" ] && { echo "---- compositor ----"; tail -20 "$WORK/weston.log"; }
  return 0
}

watch_test
poll() { poll_for 10 "$@"; }

# compositor [--no-seat]: a headless weston on $WAYLAND_DISPLAY.
compositor() {
  local modules=(--modules="$SEAT_MODULE")
  [ "${1:-}" = --no-seat ] && modules=()
  [ -e "$SEAT_MODULE" ] || fail "no seat module at $SEAT_MODULE"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  [ -p "$WORK/seat" ] || mkfifo "$WORK/seat"
  weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --width=1280 --height=800 --no-config "${modules[@]}" >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  poll_for 30 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
}
stop_compositor() {
  kill "$WESTON_PID" 2>/dev/null || true
  wait "$WESTON_PID" 2>/dev/null || true
  WESTON_PID=""
  rm -f "$WORK/focus"
}

# start ARGS...: the editor in a window; its exit code goes to $WORK/exit.
# Returns once its window has the keyboard focus, or once it has ended.
start() {
  launch --zoom 1 "$@"
  poll_for 30 focused_or_ended || fail "the editor's window never took the keyboard"
}
# launch ARGS...: the editor on the window display, not waited for.
launch() {
  mkdir -p "$DEVICE"
  rm -f "$WORK/exit"
  (rc=0; "$BIN" --device "$DEVICE" --display window "$@" >"$WORK/app.out" 2>"$WORK/app.err" || rc=$?
   echo "$rc" >"$WORK/exit") &
  APP_PID=$!
}
focused() {
  local pid
  pid="$(cat "$WORK/focus" 2>/dev/null)" || return 1
  [ -n "$pid" ] && [ "$pid" != 0 ] && [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$BIN")" ]
}
focused_or_ended() { focused || ended; }

# seat LINE: what the seat does (tools/testseat.c): "type TEXT", "key ctrl+s", "close"
seat() { printf '%s\n' "$1" > "$WORK/seat"; }
text() { seat "type $1"; }
keys() { local k; for k in "$@"; do seat "key $k"; done; }

ended() { [ -s "$WORK/exit" ]; }
wait_exit() {
  poll ended || fail "the editor did not end"
  APP_PID=""
  cat "$WORK/exit"
}
