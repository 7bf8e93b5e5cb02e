# In a window, with the mouse: the File menu opens with a click on the menu
# bar and Open... opens another file; the Find dialog (from the Menu button)
# finds a word, which typing then replaces; opened again it finds another.
source "$(dirname "$0")/xlib.sh"
printf 'first\r\n' >"$WORK/first.txt"
printf 'The quick brown fox\r\njumps over the lazy dog.\r\n' >"$WORK/second.txt"
start --shell PocketPC "$WORK/first.txt"
wait_title "first.txt"
# The menu bar is the screen's last 16 pixels: File at its left, Menu next to it.
click 12 312
keys Down Down Return
wait_title "Open"
text "$WORK/second.txt"
keys Return
wait_title "second.txt"

click 64 312
keys Up Up Up Return
wait_title "Find"
text "lazy"
keys Return
keys Escape
wait_title "second.txt"
text "busy"
# Opened again, the dialog shows the last word selected: typing replaces it.
# (Find Next is no longer greyed: one more item up.)
click 64 312
keys Up Up Up Up Return
wait_title "Find"
text "dog"
keys Return
keys Escape
wait_title "second.txt"
text "cat"
keys ctrl+s
poll grep -q "cat" "$WORK/second.txt" || fail "the found words were not replaced: $(cat "$WORK/second.txt")"
[ "$(sed -n 2p "$WORK/second.txt")" = $'jumps over the busy cat.\r' ] || fail "file: $(cat "$WORK/second.txt")"
keys ctrl+q
wait_exit >/dev/null
echo "1 passed, 0 failed"
