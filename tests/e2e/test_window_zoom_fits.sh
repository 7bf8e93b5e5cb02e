# An asked zoom at which the window would not fit the screen (the Handheld
# PC's 680 pixels with the button strip, times 3, on a 1600 pixel screen) is
# made smaller, and standard error says so.
source "$(dirname "$0")/xlib.sh"
ZOOM=3
start --shell HPC
wait_title "Untitled - Scrivet"
width="$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^WIDTH=//p')"
[ "$width" = $((680 * 2)) ] || fail "the window is $width pixels wide"
grep -qF "at --zoom 3 the window would not fit the screen (1600x1200); using zoom 2" "$WORK/app.err" ||
  fail "standard error does not say so"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "exit code"
echo "1 passed, 0 failed"
