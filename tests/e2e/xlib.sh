# Helpers for end-to-end tests of the window display: an Xvfb server of the
# test's own, the real binary in a window on it, xdotool as the user.
# Waiting is by condition (the window title, a file, a process), bounded by a
# budget on the shared time scale (common.sh); a wait that runs out fails the
# test, showing the title, the windows, the editor's errors and what it was doing.
# Screens are judged by regions and measures, never pixel by pixel.
set -euo pipefail

BUILD="${1:?build folder}"
BIN="$BUILD/quillery"
WMCLOSE="$BUILD/tests/wmclose"
WORK="$(mktemp -d /tmp/quillery-x-XXXXXX)"
DEVICE="$WORK/device"
ZOOM=2
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY
# No desktop bus here: without this the libraries may try to launch one,
# which can take long on a loaded machine.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
XVFB_PID=""
APP_PID=""
WIN=""

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

end_processes() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}

# seen: what the test sees, for a failure's report: the window's title, the
# server's windows, the editor's exit code and errors.
seen() {
  [ -n "$WIN" ] && echo "window title: $(title 2>&1 || true)"
  if [ -n "$XVFB_PID" ] && [ -n "${DISPLAY:-}" ]; then
    echo "---- windows on $DISPLAY ----"
    xwininfo -root -tree 2>&1 | grep -F '("' || true
  fi
  [ -s "$WORK/exit" ] && echo "the editor ended with $(cat "$WORK/exit")"
  [ -s "$WORK/app.err" ] && { echo "---- editor's errors ----"; cat "$WORK/app.err"; }
  return 0
}

watch_test

# poll CONDITION...: runs the command until it succeeds, at most 10 s (scaled).
poll() { poll_for 10 "$@"; }

# The server picks a free display number and tells it on a descriptor. It
# must not reset when its last client leaves: a start made during the reset
# finds no server ("x11 not available") and ends at once.
mkdir -p "$DEVICE"
Xvfb -displayfd 3 -noreset -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
# A display server starts in well under a second on an idle machine, but it
# compiles its keymap in a child process, which a crowded machine stretches most.
poll_for 30 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$WORK/display")"
answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
poll answers || fail "Xvfb on $DISPLAY does not answer"

# start ARGS...: the editor in a window; its exit code goes to $WORK/exit.
start() {
  rm -f "$WORK/exit"
  ("$BIN" --device "$DEVICE" --display window --zoom "$ZOOM" "$@" >"$WORK/app.out" 2>"$WORK/app.err"
   echo $? >"$WORK/exit") &
  APP_PID=$!
  WIN=""
  poll_for 30 window_or_end || true
  [ -n "$WIN" ] || fail "the editor's window never appeared"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}
window_or_end() { find_window || ended; }

find_window() {
  WIN="$(xdotool search --onlyvisible --classname quillery 2>/dev/null | head -1)"
  [ -n "$WIN" ]
}

title() { xdotool getwindowname "$WIN"; }
title_has() { title 2>/dev/null | grep -qF -- "$1"; }
title_is() { [ "$(title 2>/dev/null)" = "$1" ]; }
wait_title() { poll title_has "$1" || fail "the title never showed: $1"; }

keys() { xdotool key --delay 30 "$@"; }
text() { xdotool type --delay 30 "$1"; }
# click X Y [BUTTON]: at a device pixel of the screen
click() {
  xdotool mousemove --window "$WIN" $(($1 * ZOOM + ZOOM / 2)) $(($2 * ZOOM + ZOOM / 2)) click "${3:-1}"
}

# shot NAME: the window's picture in $WORK/NAME.png
shot() { import -window "$WIN" "$WORK/$1.png"; }

# ink PICTURE X Y W H: "width height left top" of what differs from the
# background inside a region of device pixels (empty: nothing there)
ink() {
  local out
  out="$(convert "$1" -crop "$(($4 * ZOOM))x$(($5 * ZOOM))+$(($2 * ZOOM))+$(($3 * ZOOM))" +repage \
    -fuzz 25% -trim -format '%w %h %X %Y' info: 2>/dev/null)" || true
  # A region with nothing in it trims to a single pixel.
  case "$out" in "1 1 "*|"") echo "" ;; *) echo "$out" ;; esac
}

# colour PICTURE X Y: the colour of a device pixel, as "r,g,b"
colour() {
  convert "$1" -format "%[fx:int(255*p{$(($2 * ZOOM)),$(($3 * ZOOM))}.r)],%[fx:int(255*p{$(($2 * ZOOM)),$(($3 * ZOOM))}.g)],%[fx:int(255*p{$(($2 * ZOOM)),$(($3 * ZOOM))}.b)]" info:
}

ended() { [ -s "$WORK/exit" ]; }
wait_exit() {
  poll ended || fail "the editor did not end"
  APP_PID=""
  cat "$WORK/exit"
}
