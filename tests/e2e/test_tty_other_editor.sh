# A file over the limit, opened from the command line, goes to the user's own
# terminal editor ($EDITOR, through the device's \Windows\pword.exe): after
# Yes that editor runs in the same terminal, on the restored screen, with the
# file's path, and the shell gets the terminal back only after it ends.
source "$(dirname "$0")/lib.sh"
big="$WORK/big notes.txt"
head -c 30000 /dev/zero | tr '\0' 'x' > "$big"
cat > "$WORK/ed" <<'SH'
#!/bin/sh
# A tiny terminal editor: says what it got and how the terminal is, then
# waits for a line typed in that terminal.
[ -t 0 ] && [ -t 1 ] && tty=terminal || tty=none
case "$(stty -a)" in *-icanon*) mode=raw ;; *) mode=cooked ;; esac
printf 'EDITING [%s] on %s, %s\n' "$*" "$tty" "$mode"
read -r line
printf 'EDITOR GOT %s\n' "$line"
SH
chmod +x "$WORK/ed"
cmd="$(printf '%q ' env -u VISUAL EDITOR="$WORK/ed" "$BIN" --device "$DEVICE" --shell HPC "$big")"
tmux -S "$SOCK" new-session -d -s "$SESSION" -x 80 -y 24 \
  "$cmd; echo \$? > $WORK/exit; echo SHELL IS BACK; sleep 600"
wait_for "Pocket Word"
keys y
wait_for "EDITING [$big] on terminal, cooked"
screen | grep -qF "Scrivet" && fail "the editor's screen was not restored first"
# The editor still runs: the program has not returned to the shell.
shell_pid="$(tmux -S "$SOCK" display-message -p -t "$SESSION" '#{pane_pid}')"
[ "$(ps -o comm= --ppid "$shell_pid")" = quillery ] || fail "the program did not wait for the editor"
[ -e "$WORK/exit" ] && fail "the shell got the terminal while the editor ran"
screen | grep -qF "SHELL IS BACK" && fail "the shell printed while the editor ran"
text "typed here"
keys Enter
wait_for "EDITOR GOT typed here"
[ "$(wait_exit)" = 0 ] || fail "exit code"
wait_for "SHELL IS BACK"
ls -A "$DEVICE/Temp" | grep -q output && fail "an output file was left behind"
echo "1 passed, 0 failed"
