# In a window: open a file, type into it, save with Ctrl+S, end with Ctrl+Q;
# the file on disk has the typed text. The main window's picture is kept in
# the build tree (screens/window-main.png).
source "$(dirname "$0")/xlib.sh"
printf 'The quick brown fox\r\njumps over the lazy dog.\r\n' >"$WORK/note.txt"
start --shell HPC "$WORK/note.txt"
wait_title "note.txt"
text "Hello world "
keys ctrl+s
poll grep -q "Hello" "$WORK/note.txt" || fail "Ctrl+S did not write the file: $(head -2 "$WORK/note.txt")"
[ "$(head -1 "$WORK/note.txt")" = $'Hello world The quick brown fox\r' ] || fail "file: $(head -1 "$WORK/note.txt")"
keys ctrl+q
[ "$(wait_exit)" = 0 ] || fail "Ctrl+Q did not end the editor with 0"

# The palm-size shell: the window's picture, checked by regions.
start --shell PocketPC "$WORK/note.txt"
wait_title "note.txt"
drawn() { shot main && [ "$(colour "$WORK/main.png" 200 4)" = "0,0,128" ]; }
poll drawn || fail "no title bar: $(colour "$WORK/main.png" 200 4)"
mkdir -p "$BUILD/screens"
cp "$WORK/main.png" "$BUILD/screens/window-main.png"
size="$(identify -format '%w %h' "$WORK/main.png")"
[ "$size" = "$(((240 + 40) * ZOOM)) $((320 * ZOOM))" ] || fail "window size $size"
# The title bar (its colour, above) and text in the editor's first line.
read -r w h _ <<<"$(ink "$WORK/main.png" 0 18 200 14)"
[ -n "${w:-}" ] && [ "$w" -gt 60 ] || fail "the first line shows no text"
keys ctrl+q
wait_exit >/dev/null
echo "1 passed, 0 failed"
