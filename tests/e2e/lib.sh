# Helpers for end-to-end tests: the real binary in a tmux session of its own.
# Waiting is by condition (the screen shows a text), bounded by a timeout.
set -euo pipefail

BUILD="${1:?build folder}"
BIN="$BUILD/quillery"
WORK="$(mktemp -d /tmp/quillery-e2e-XXXXXX)"
DEVICE="$WORK/device"
SOCK="$WORK/tmux.sock"
SESSION=q
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_STATE_HOME="$WORK/state"
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer.sh"

# Helper processes a test started, ended with it.
KILL_ON_EXIT=()

cleanup() {
  local status=$?
  tmux -S "$SOCK" kill-server 2>/dev/null || true
  ((${#KILL_ON_EXIT[@]})) && kill "${KILL_ON_EXIT[@]}" 2>/dev/null || true
  no_sanitizer_report || status=1
  rm -rf "$WORK" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen || true
  exit 1
}

# start ARGS...: runs the editor in an 80x24 terminal; its exit code goes to $WORK/exit.
start() {
  rm -f "$WORK/exit"
  # A server told to end may still hold its socket for a moment.
  local gone=0
  while [ -S "$SOCK" ] && ! tmux -S "$SOCK" has-session 2>/dev/null && [ "$gone" -lt 50 ]; do
    gone=$((gone + 1))
    sleep 0.1
  done
  local cmd
  cmd="$(printf '%q ' "$BIN" --device "$DEVICE" "$@")"
  tmux -S "$SOCK" new-session -d -s "$SESSION" -x 80 -y 24 "$cmd; echo \$? > $WORK/exit; sleep 600"
}

screen() { tmux -S "$SOCK" capture-pane -p -t "$SESSION"; }
keys() { tmux -S "$SOCK" send-keys -t "$SESSION" "$@"; }
text() { tmux -S "$SOCK" send-keys -t "$SESSION" -l "$1"; }
# click COL ROW (1-based cells), as the terminal reports a left button press and release
click() {
  tmux -S "$SOCK" send-keys -t "$SESSION" -l $'\e[<0;'"$1;$2"'M'
  tmux -S "$SOCK" send-keys -t "$SESSION" -l $'\e[<0;'"$1;$2"'m'
}

wait_for() {
  local what="$1" tries=0
  until screen | grep -qF -- "$what"; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the screen never showed: $what"
    sleep 0.1
  done
}

# until_ok WHAT CMD...: polls CMD until it succeeds; fails naming WHAT.
until_ok() {
  local what="$1" tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "$what"
    sleep 0.1
  done
}

# Grep pattern on the screen (for texts whose spacing may vary).
screen_has() { screen | grep -q -- "$1"; }

# Opens Save As from the menu bar (F10, File, the fourth item).
open_save_as() {
  keys F10
  wait_for "Save As..."
  keys Down Down Down Enter
  wait_for "Name:"
}

wait_gone() {
  local what="$1" tries=0
  while screen | grep -qF -- "$what"; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the screen still shows: $what"
    sleep 0.1
  done
}

wait_exit() {
  local tries=0
  until [ -s "$WORK/exit" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the editor did not end"
    sleep 0.1
  done
  cat "$WORK/exit"
}

# end_session: ends the tmux server and waits until it is gone, so the next
# start does not reach a server that is still shutting down.
end_session() {
  local pid tries=0
  pid="$(tmux -S "$SOCK" display -p '#{pid}' 2>/dev/null || true)"
  tmux -S "$SOCK" kill-server 2>/dev/null || true
  while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "tmux did not end"
    sleep 0.05
  done
  rm -f "$SOCK"
}

# wait_cursor COL ROW (0-based cells): the terminal cursor is shown there.
wait_cursor() {
  local want="$1,$2 1" tries=0
  until [ "$(tmux -S "$SOCK" display -p -t "$SESSION" '#{cursor_x},#{cursor_y} #{cursor_flag}')" = "$want" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the cursor is not shown at $1,$2: $(tmux -S "$SOCK" display -p -t "$SESSION" '#{cursor_x},#{cursor_y} #{cursor_flag}')"
    sleep 0.1
  done
}

# The session's shell must be able to run; start the tmux server once.
mkdir -p -m 700 "$DEVICE"
