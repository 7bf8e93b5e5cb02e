# NO_COLOR: the terminal display draws with attributes only (bold, reverse),
# no colour; without it the same screen is drawn in colour.
source "$(dirname "$0")/lib.sh"
colours() { tmux -S "$SOCK" capture-pane -e -p -t "$SESSION" | grep -cE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|38;5;[0-9]+|48;5;[0-9]+)m' || true; }
for run in plain no_color; do
  if [ "$run" = no_color ]; then export NO_COLOR=1; else unset NO_COLOR; fi
  start --shell HPC
  wait_for "Untitled - Scrivet"
  n="$(colours)"
  if [ "$run" = no_color ]; then
    [ "$n" = 0 ] || fail "NO_COLOR: $n lines still carry colours"
    tmux -S "$SOCK" capture-pane -e -p -t "$SESSION" | grep -q $'\e\\[[0-9;]*7m' || fail "NO_COLOR: no reverse video either"
  else
    [ "$n" -gt 0 ] || fail "no colours without NO_COLOR"
  fi
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "exit code"
  tmux -S "$SOCK" kill-server 2>/dev/null || true
done
echo "1 passed, 0 failed"
