# In a window: a font chosen in the Font dialog visibly changes the text. The
# width of the editor's first line (left of the scroll bar) is measured in two pictures.
source "$(dirname "$0")/xlib.sh"
printf 'The quick brown fox\r\njumps over the lazy dog.\r\n' >"$WORK/note.txt"
start --shell PocketPC "$WORK/note.txt"
wait_title "note.txt"
line_width() {
  shot "$1"
  read -r w _ <<<"$(ink "$WORK/$1.png" 0 18 224 40)"
  echo "${w:-0}"
}
before="$(line_width before)"
[ "$before" -gt 60 ] || fail "the first line shows no text ($before)"

# Menu > Format > Set Font...
click 64 312
keys Up Up Right Down Return
wait_title "Font"
keys space          # off "Use Default Font"
keys Tab Tab        # the family list, then the size box
keys End BackSpace BackSpace BackSpace
text "16"
keys Return
wait_title "note.txt"
wider() {
  after="$(line_width after)"
  [ "$after" -gt $((before * 3 / 2)) ]
}
poll wider || fail "the line did not grow with the larger font: $before -> $after"
keys ctrl+q
wait_exit >/dev/null
echo "1 passed, 0 failed"
