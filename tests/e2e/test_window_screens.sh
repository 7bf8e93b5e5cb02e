# In a window, on both shells: the main window, a menu, the Find, Font and
# About dialogs and a message box, each seen by its title and a measure of
# its picture; the pictures are kept in the build tree (screens/). Resizing
# the host window resizes the device screen.
source "$(dirname "$0")/xlib.sh"
OUT="$BUILD/screens"
mkdir -p "$OUT"
printf 'The quick brown fox\r\njumps over the lazy dog.\r\n' >"$WORK/note.txt"

# keep NAME: the picture, once the frame has something in region X Y W H
keep() {
  local name="$1"
  drawn() { shot "$name" && [ -n "$(ink "$WORK/$name.png" "$2" "$3" "$4" "$5")" ]; }
  poll drawn "$@" || fail "$name: nothing drawn in $2 $3 $4 $5"
  cp "$WORK/$name.png" "$OUT/$name.png"
}

for shell in PocketPC HPC; do
  if [ "$shell" = PocketPC ]; then s=palm; W=240; H=320; else s=hpc; W=640; H=240; fi
  start --shell "$shell" "$WORK/note.txt"
  wait_title "note.txt"
  keep "$s-main" 0 18 200 14
  [ "$(identify -format '%w %h' "$WORK/$s-main.png")" = "$(((W + 40) * ZOOM)) $((H * ZOOM))" ] || fail "$s: window size"

  click 64 $((H - 8))                # the Menu button of the menu bar
  keep "$s-menu" 80 $((H - 140)) 100 120
  keys Escape
  click 64 $((H - 8))
  keys Up Up Up Return
  wait_title "Find"
  keep "$s-find" 0 $((H / 3)) $W 30
  keys Escape
  wait_title "note.txt"

  # Menu > Format > Set Font...
  click 64 $((H - 8))
  keys Up Up Right Down Return
  wait_title "Font"
  keep "$s-font" 0 20 $W 60
  keys Escape
  wait_title "note.txt"

  # Menu > Help > About...
  click 64 $((H - 8))
  keys Up Right Up Return
  wait_title "About"
  keep "$s-about" 0 20 $W 60
  keys Escape
  wait_title "note.txt"

  # A message box: New on a changed document asks to save it.
  text "x"
  keys ctrl+n
  poll title_is "Scrivet" || fail "$s: no message box"
  keep "$s-msgbox" 0 $((H / 4)) $W $((H / 2))
  keys Escape
  keys ctrl+z
  if [ "$s" = palm ]; then
    # The host window made smaller: the device screen follows.
    xdotool windowsize "$WIN" $(((200 + 40) * ZOOM)) $((260 * ZOOM))
    resized() { shot resized && [ "$(identify -format '%w %h' "$WORK/resized.png")" = "$(((200 + 40) * ZOOM)) $((260 * ZOOM))" ] && [ "$(colour "$WORK/resized.png" 190 4)" = "0,0,128" ]; }
    poll resized || fail "the screen did not follow the window"
    cp "$WORK/resized.png" "$OUT/$s-resized.png"
  fi
  "$WMCLOSE" "$WIN"
  if [ "$s" = hpc ]; then keys n 2>/dev/null || true; fi
  wait_exit >/dev/null
done
echo "1 passed, 0 failed"
