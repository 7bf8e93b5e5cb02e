# Every colour depth of the terminal shows every state a person must see:
# under 256 colours, 8 colours (xterm, the Linux console), no colours
# (vt100) and NO_COLOR, disabled menu items and labels, the separator, the
# scroll-bar thumb on its track, the focused control and the inactive caption
# are each visible (text never in its ground's colour) and unlike their
# neighbours (another colour, attribute or glyph). The popup's shadow leaves
# the menu bar alone, and a combo box has no stray cell after its arrow.
# The screens are judged by depths.py, once per depth.
source "$(dirname "$0")/lib.sh"
JUDGE="$(dirname "$0")/depths.py"
shot() { tmux -S "$SOCK" capture-pane -p -e -N -t "$SESSION"; }
# keep NAME: the screen as it is now, with its attributes.
keep() { shot > "$WORK/$1.ansi"; }
# changed_from FILE: the screen differs from the one kept in FILE.
changed_from() { [ "$(shot)" != "$(cat "$1")" ]; }

seq -f 'line %g' 1 200 > "$WORK/long.txt"
real_bin="$BIN"
mkdir -p "$BUILD/screens"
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

  # A menu with a disabled item (Undo) and a separator, over the scroll bar.
  keys F10 Right
  wait_for "Select All"
  keep menu
  keys Escape Escape
  wait_gone "Select All"

  # The Font dialog: its labels are disabled while the default font is used.
  keys F10 Right Up Up Right Down Enter
  wait_for "Font Name:"
  wait_for "[x] Use Default Font"
  keep font
  keys Space
  wait_for "[ ] Use Default Font"
  keep unchecked
  keys Tab
  until_ok "$run: Tab changed nothing" changed_from "$WORK/unchecked.ansi"
  keep focus
  keys Escape
  wait_gone "Font Name:"

  # The Find dialog's caption, active and then inactive.
  keys F3
  wait_for "Find what:"
  keep active
  click 3 4
  until_ok "$run: nothing changed when the dialog lost the focus" changed_from "$WORK/active.ansi"
  keep inactive

  for s in menu font focus active inactive; do cp "$WORK/$s.ansi" "$BUILD/screens/colour-depth-$run-$s.ansi"; done
  verdict="$(python3 "$JUDGE" "$run" "$WORK"/{menu,font,focus,active,inactive}.ansi)" || fail "$verdict"
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "$run: exit code"
  end_session
done
echo "1 passed, 0 failed"
