# Drafts with the real binary: a burst typed and shown, then kill -9 (a crash,
# the out-of-memory killer, a power cut): every character comes back at the
# next start, with the file name, the caret and the modified state. SIGTERM
# on the handheld PC shell ends at once without a question, and the text
# comes back the same way.
source "$(dirname "$0")/lib.sh"
pid_of_editor() { pgrep -n -f -- "--device $DEVICE" || true; }
burst() {
  local s=""
  for i in $(seq 1 40); do s+="word$i$(printf '%03d' "$i") "; done
  printf '%sEND' "${s:0:296}"
}
BURST="$(burst)"
[ "${#BURST}" = 299 ] || fail "burst length ${#BURST}"
shown() { screen | tr -d '\n' | grep -qF "${BURST: -20}"; }

# Handheld PC shell: kill -9, then Yes at the next start of the document.
printf 'saved line' > "$WORK/note.txt"
start --shell HPC "$WORK/note.txt"
wait_for "note.txt - Scrivet"
text "$BURST"
until_ok "the burst never showed" shown
kill -KILL "$(pid_of_editor)"
wait_exit > /dev/null
end_session
start --shell HPC "$WORK/note.txt"
wait_for "Do you want to restore the unsaved changes?"
screen | tr -d '\n' | grep -qF "$WORK/note.txt" || fail "the question does not name the document"
keys Enter
wait_gone "Do you want to restore"
[ "$(cat "$WORK/note.txt")" = "saved line" ] || fail "the file changed before Save"
# The caret is where typing stopped; the document is modified (Save writes).
text "#"
keys C-s
until_ok "Save did not write the restored text" grep -qF "${BURST}#saved line" "$WORK/note.txt"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code after Save"
ls "$DEVICE"/Temp/*.drf > /dev/null 2>&1 && fail "a draft left after Save"
end_session

# SIGTERM: no question, the process ends, the text is kept.
printf 'second file' > "$WORK/term.txt"
start --shell HPC "$WORK/term.txt"
wait_for "term.txt - Scrivet"
text "$BURST"
until_ok "the burst never showed" shown
sent=$(date +%s%N)
kill -TERM "$(pid_of_editor)"
[ "$(wait_exit)" = 0 ] || fail "exit code after SIGTERM"
echo "SIGTERM to exit: $(( ($(date +%s%N) - sent) / 1000000 )) ms (polled every 100 ms)"
screen | grep -qF "Do you want to save" && fail "SIGTERM asked a question"
ls "$DEVICE"/Temp/rescued-*.txt > /dev/null 2>&1 && fail "a separate rescue file besides the draft"
end_session
start --shell HPC "$WORK/term.txt"
wait_for "Do you want to restore the unsaved changes?"
keys Enter
wait_for "ENDsecond file"
keys C-q
wait_for "Do you want to save the changes?"
keys Escape
end_session

# Palm-size shell: restored silently after kill -9, modified, untitled.
rm -f "$DEVICE"/Temp/*.drf
start --shell PocketPC
wait_for "Untitled - Scrivet"
text "$BURST"
until_ok "the burst never showed" shown
kill -KILL "$(pid_of_editor)"
wait_exit > /dev/null
end_session
start --shell PocketPC
until_ok "the burst did not come back" shown
screen | grep -qF "Do you want" && fail "the palm-size shell asked"
keys C-q
[ "$(wait_exit)" = 0 ] || fail "exit code"
head -c 2 "$DEVICE/Temp/quilx.wrk" | grep -q '^2 ' || fail "the restored text was not modified"
grep -qF "$BURST" "$DEVICE/Temp/quilx.wrk" || fail "the work file lacks the burst"
ls "$DEVICE"/Temp/*.drf > /dev/null 2>&1 && fail "a draft left beside the work file"
echo "1 passed, 0 failed"
