# When the terminal goes away with a question open, only documents are
# rescued (not the Find dialog's text); \Temp first, then the user's state
# folder, named at the next start; when the text can be kept nowhere,
# standard error says so and the exit code is not 0.
source "$(dirname "$0")/lib.sh"
pid_of_editor() { pgrep -n -f -- "--device $DEVICE" || true; }
# start_with STATE ARGS...: like start, with XDG_STATE_HOME=STATE.
start_with() {
  rm -f "$WORK/exit"
  local state="$1"
  shift
  local cmd
  cmd="$(printf '%q ' env XDG_STATE_HOME="$state" "$BIN" --device "$DEVICE" "$@")"
  tmux -S "$SOCK" new-session -d -s "$SESSION" -x 80 -y 24 "$cmd; echo \$? > $WORK/exit; sleep 600"
}
hangup_with_find_open() {
  wait_for "Untitled - Scrivet"
  text "$1"
  wait_for "$1"
  keys F3
  wait_for "Find what:"
  text "needle in the find box"
  wait_for "needle in the find box"
  [ -n "$2" ] && $2
  kill -HUP "$(pid_of_editor)"
}
# Moved aside first, then removed: the editor may write a new draft into
# \Temp at any moment (its draft flush finds the old one removed), which
# made a plain rm -rf of the folder fail with "Directory not empty".
break_temp() {
  mv "$DEVICE/Temp" "$WORK/old-temp"
  echo "not a folder" > "$DEVICE/Temp"
  rm -rf "$WORK/old-temp"
}

# \Temp gone: the text goes to the state folder, and the terminal says where.
start_with "$WORK/state" --shell HPC
hangup_with_find_open "the only copy of the document" break_temp
[ "$(wait_exit)" = 0 ] || fail "exit code with a rescued text"
wait_for "unsaved text was kept in"
screen | tr -d '\n' | grep -qF "$WORK/state/quillery/rescued-1.txt" || fail "the message does not name the file"
grep -q "the only copy of the document" "$WORK/state/quillery/rescued-1.txt" || fail "rescued text"
grep -rq "needle" "$WORK/state" && fail "the Find text was rescued as a document"
[ "$(stat -c %a "$WORK/state/quillery")" = 700 ] || fail "state folder not private"
tmux -S "$SOCK" kill-server

# The next start names the file.
rm -f "$DEVICE/Temp"
start_with "$WORK/state" --shell HPC
wait_for "rescued-1.txt"
keys Enter
wait_for "Untitled - Scrivet"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
tmux -S "$SOCK" kill-server

# Nowhere to write: the fate of the text on standard error, exit code not 0.
echo "a file, not a folder" > "$WORK/nostate"
start_with "$WORK/nostate" --shell HPC
hangup_with_find_open "text with nowhere to go" break_temp
[ "$(wait_exit)" != 0 ] || fail "exit code 0 although the text was lost"
wait_for "of unsaved text could not be kept"
tmux -S "$SOCK" kill-server
echo "1 passed, 0 failed"
