# Helpers for end-to-end tests: the real binary in a tmux session of its own.
# Waiting is by condition (the screen shows a text), bounded by a budget on
# the shared time scale (common.sh); a wait that runs out fails the test,
# showing the screen and what the program was doing.
set -euo pipefail

BUILD="${1:?build folder}"
BIN="$BUILD/quillery"
WORK="$(mktemp -d /tmp/quillery-e2e-XXXXXX)"
DEVICE="$WORK/device"
SOCK="$WORK/tmux.sock"
SESSION=q
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_STATE_HOME="$WORK/state"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

end_processes() { tmux -S "$SOCK" kill-server 2>/dev/null || true; }

# seen: what the test sees, for a failure's report.
seen() {
  if tmux -S "$SOCK" has-session 2>/dev/null; then
    echo "---- screen ----"
    screen || true
  fi
}

watch_test

# session COLUMNS ROWS LINE: the shell line in a terminal of that size, once
# any earlier session has ended; the line's exit code goes to $WORK/exit.
session() {
  end_session
  rm -f "$WORK/exit"
  tmux -S "$SOCK" new-session -d -s "$SESSION" -x "$1" -y "$2" "$3; echo \$? > $WORK/exit; sleep 600"
}

# start ARGS...: runs the editor in an 80x24 terminal.
start() { session 80 24 "$(printf '%q ' "$BIN" --device "$DEVICE" "$@")"; }

screen() { tmux -S "$SOCK" capture-pane -p -t "$SESSION"; }
keys() { tmux -S "$SOCK" send-keys -t "$SESSION" "$@"; }
text() { tmux -S "$SOCK" send-keys -t "$SESSION" -l "$1"; }
# click COL ROW (1-based cells), as the terminal reports a left button press
# and release: in one write, so that a loaded machine cannot hold the button
# down long enough to be a tap and hold (the context menu).
click() {
  tmux -S "$SOCK" send-keys -t "$SESSION" -l $'\e[<0;'"$1;$2"'M'$'\e[<0;'"$1;$2"'m'
}

screen_shows() { screen | grep -qF -- "$1"; }
wait_for() { until_ok "the screen never showed: $1" screen_shows "$1"; }

# Grep pattern on the screen (for texts whose spacing may vary).
screen_has() { screen | grep -q -- "$1"; }

# Opens Save As from the menu bar (F10, File, the fourth item).
open_save_as() {
  keys F10
  wait_for "Save As..."
  keys Down Down Down Enter
  wait_for "Name:"
}

screen_lacks() { ! screen | grep -qF -- "$1"; }
wait_gone() { until_ok "the screen still shows: $1" screen_lacks "$1"; }

ended() { [ -s "$WORK/exit" ]; }
wait_exit() {
  until_ok "the editor did not end" ended
  cat "$WORK/exit"
}

# end_session: ends the tmux server and waits until it is gone, so the next
# start does not reach a server that is still shutting down.
end_session() {
  local pid
  pid="$(tmux -S "$SOCK" display -p '#{pid}' 2>/dev/null || true)"
  tmux -S "$SOCK" kill-server 2>/dev/null || true
  [ -z "$pid" ] || until_ok "tmux did not end" not_running "$pid"
  rm -f "$SOCK"
}
not_running() { ! kill -0 "$1" 2>/dev/null; }

# wait_cursor COL ROW (0-based cells): the terminal cursor is shown there.
cursor() { tmux -S "$SOCK" display -p -t "$SESSION" '#{cursor_x},#{cursor_y} #{cursor_flag}'; }
cursor_at() { [ "$(cursor)" = "$1,$2 1" ]; }
wait_cursor() { poll_for 10 cursor_at "$1" "$2" || fail "the cursor is not shown at $1,$2: $(cursor)"; }

# The session's shell must be able to run; start the tmux server once.
mkdir -p -m 700 "$DEVICE"
