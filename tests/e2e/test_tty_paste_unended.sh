# A paste whose end marker never comes (a byte lost on the way, a program
# that wrote the start marker) ends when the terminal has been quiet for a
# moment: what came is the paste, and the keys after it are keys again,
# Ctrl+Q and the save question's answers included. An ending signal during
# such a paste is not held behind it, and the paste is kept.
source "$(dirname "$0")/lib.sh"
pid_of_editor() { pgrep -n -f -- "--device $DEVICE" || true; }
# The editor has read every byte sent to its terminal (none waits in the
# terminal's input queue); asked after another command, so tmux has written them.
input_taken() {
  local tty
  tty="$(tmux -S "$SOCK" display -p -t "$SESSION" '#{pane_tty}')"
  python3 - "$tty" <<'PY'
import array, fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
waiting = array.array("i", [0])
fcntl.ioctl(fd, termios.FIONREAD, waiting)
sys.exit(1 if waiting[0] else 0)
PY
}

start --shell HPC
wait_for "Untitled - Scrivet"
text $'\e[200~'
text "pasted alone"
# The paste shows only once it has ended.
wait_for "pasted alone"
text " then typed"
wait_for "pasted alone then typed"
keys C-q
wait_for "Do you want to save the changes?"
keys Escape
wait_gone "Do you want to save the changes?"
# A late end marker is nothing.
text $'\e[201~'"x"
wait_for "pasted alone then typedx"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code after Ctrl+Q"
end_session

# SIGTERM while a paste waits for its end: the editor ends at once, without
# a question, and what was pasted so far comes back at the next start.
start --shell HPC
wait_for "Untitled - Scrivet"
text "typed "
wait_for "typed"
text $'\e[200~'"half a paste"
until_ok "the editor did not read the paste" input_taken
kill -TERM "$(pid_of_editor)"
[ "$(wait_exit)" = 0 ] || fail "exit code after SIGTERM"
screen | grep -qF "Do you want to save" && fail "SIGTERM asked a question"
end_session
start --shell HPC
wait_for "Do you want to restore the unsaved changes?"
keys Enter
wait_for "typed half a paste"
text "!"
wait_for "typed half a paste!"
keys C-q
wait_for "Do you want to save the changes?"
keys n
[ "$(wait_exit)" = 0 ] || fail "exit code after Ctrl+Q"
echo "1 passed, 0 failed"
