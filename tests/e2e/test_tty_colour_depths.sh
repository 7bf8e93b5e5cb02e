# Every colour depth of the terminal shows every state a person must see:
# under 256 colours, 8 colours (xterm, the Linux console), no colours
# (vt100) and NO_COLOR, disabled menu items and labels, the separator, the
# scroll-bar thumb on its track, the focused control and the inactive caption
# are each visible (text never in its ground's colour) and unlike their
# neighbours (another colour, attribute or glyph). The popup's shadow leaves
# the menu bar alone, and a combo box has no stray cell after its arrow.
source "$(dirname "$0")/lib.sh"
CELLS="$(dirname "$0")/cells.py"
shot() { tmux -S "$SOCK" capture-pane -p -e -N -t "$SESSION"; }
look() { shot | python3 "$CELLS" style "$@"; }
ground() { local l="$1"; l="${l%% attrs=*}"; echo "${l#*bg=}"; }
# visible LOOK: text in this look can be read (its colour is not its ground's).
visible() {
  local fg bg
  fg="${1#fg=}"
  fg="${fg%% *}"
  bg="$(ground "$1")"
  [ "$fg" != "$bg" ] || [ "$fg" = default ]
}

seq -f 'line %g' 1 200 > "$WORK/long.txt"
real_bin="$BIN"
for run in xterm-256color xterm linux vt100 no_color; do
  term="$run"
  nocolor=""
  [ "$run" = no_color ] && term=xterm-256color nocolor=1
  printf '%s\n' "#!/bin/sh" "TERM=$term NO_COLOR=$nocolor exec $(printf '%q' "$real_bin") \"\$@\"" > "$WORK/as-term.sh"
  chmod +x "$WORK/as-term.sh"
  BIN="$WORK/as-term.sh"
  start --shell HPC "$WORK/long.txt"
  BIN="$real_bin"
  wait_for "long.txt - Scrivet"
  keys PageDown PageDown PageDown
  wait_for "line 70"

  # The scroll bar (the last column beside the text): a textured track and a
  # plain thumb that stands out from the document.
  bar="$(shot | python3 "$CELLS" column 79 1 21)"
  track="$(grep -E '^(░|:) ' <<< "$bar" | head -1 | cut -d' ' -f2-)"
  thumb="$(grep -vE '^(░|:) ' <<< "$bar" | head -1 | cut -d' ' -f2-)"
  paper="$(look "line 70" 5)"
  [ -n "$track" ] || fail "$run: the scroll-bar track has no texture: $bar"
  [ -n "$thumb" ] || fail "$run: no thumb on the scroll bar: $bar"
  visible "$track" || fail "$run: the track's texture is drawn in its ground's colour: $track"
  [ "$thumb" != "$paper" ] || fail "$run: the thumb looks like the document: $thumb"

  # A menu with a disabled item (Undo) and a separator.
  keys F10 Right
  wait_for "Select All"
  undo="$(look "Undo")"
  find="$(look "Find Next")"
  sep="$(screen | grep -oE '│[-─]+│' | head -1 || true)"
  [ -n "$sep" ] || fail "$run: no separator in the menu"
  seplook="$(look "$sep" 1)"
  visible "$undo" || fail "$run: the disabled item is drawn in its ground's colour: $undo"
  [ "$undo" != "$find" ] || fail "$run: the disabled item looks like an enabled one: $undo"
  visible "$seplook" || fail "$run: the separator is drawn in its ground's colour: $seplook"
  # The menu bar keeps one look along its row: no shadow lies on it.
  barlooks="$(shot | python3 -c '
import sys; sys.path.insert(0, sys.argv[1]); import cells
rows = [r for r in cells.parse(sys.stdin.read().split("\n")) if r]
print(len({(c[2], 7 in c[3]) for c in rows[-1]}))' "$(dirname "$CELLS")")"
  [ "$barlooks" = 1 ] || fail "$run: the menu bar's row has $barlooks looks with a menu open"
  keys Escape Escape
  wait_gone "Select All"

  # The Font dialog: its labels are disabled while the default font is used.
  keys F10 Right Up Up Right Down Enter
  wait_for "Font Name:"
  wait_for "[x] Use Default Font"
  label="$(look "Font Name:")"
  usedefault="$(look "Use Default Font" 4)"
  visible "$label" || fail "$run: a disabled label is drawn in its ground's colour: $label"
  [ "$label" != "$usedefault" ] || fail "$run: a disabled label looks like an enabled one: $label"
  # No stray cell after a combo box's arrow.
  after="$(shot | python3 -c '
import sys; sys.path.insert(0, sys.argv[1]); import cells
for row in cells.parse(sys.stdin.read().split("\n")):
    s = "".join(c[0] for c in row)
    at = s.find("Courier New")
    if at >= 0:
        v = s.find("v", at + 11)
        print(cells.look(row[v + 1]), "|", cells.look(row[v + 3]))
        break' "$(dirname "$CELLS")")"
  [ "$(ground "${after%% |*}")" = "$(ground "${after#*| }")" ] || fail "$run: a stray cell after the combo box's arrow: $after"
  # The focused control against an enabled one that has no focus.
  keys Space
  wait_for "[ ] Use Default Font"
  keys Tab
  until_ok "$run: the focus did not reach the font name" test "$(look "Courier New")" != "$(look "Bold")"
  focused="$(look "Courier New")"
  visible "$focused" || fail "$run: the focused control is drawn in its ground's colour: $focused"
  keys Escape
  wait_gone "Font Name:"

  # The Find dialog's caption, active and then inactive.
  keys F3
  wait_for "Find what:"
  active="$(look "│ Find" 2)"
  click 3 4
  until_ok "$run: the caption did not change when the dialog lost the focus" test "$(look "│ Find" 2)" != "$active"
  inactive="$(look "│ Find" 2)"
  visible "$inactive" || fail "$run: the inactive caption is drawn in its ground's colour: $inactive"
  visible "$active" || fail "$run: the active caption is drawn in its ground's colour: $active"

  # Captures for people, kept with the test's screens.
  mkdir -p "$BUILD/screens"
  shot > "$BUILD/screens/colour-depth-$run.ansi"
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "$run: exit code"
  end_session
done
echo "1 passed, 0 failed"
