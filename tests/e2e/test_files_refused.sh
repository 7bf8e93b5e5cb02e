# Files the editor must not take as documents are refused at once with a
# message, and nothing is ever saved over them: a 4 GiB file, a file with
# NUL bytes, a FIFO (as the document, the work file and the registry), and a
# device folder that other users could write in.
source "$(dirname "$0")/lib.sh"
# The document has no path: Save asks for a name (cancelled), then the end.
save_reaches_no_file() {
  keys C-s
  wait_for "Save As"
  keys Escape
  wait_gone "Save As"
  end_untitled
}
end_untitled() {
  wait_for "Untitled - Scrivet"
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "exit code"
  tmux -S "$SOCK" kill-server
}

# A 4 GiB sparse file is too large, not empty; the document stays untitled,
# so Save cannot reach the file.
truncate -s 4G "$WORK/big.txt"
start --shell HPC "$WORK/big.txt"
wait_for "This file is too large"
keys n
wait_for "Untitled - Scrivet"
save_reaches_no_file
[ "$(stat -c %s "$WORK/big.txt")" = 4294967296 ] || fail "the 4 GiB file changed size"

# NUL bytes: refused before anything could be saved over the file.
printf 'before\0after the NUL\r\n' > "$WORK/nul.txt"
cp "$WORK/nul.txt" "$WORK/nul.orig"
start --shell HPC "$WORK/nul.txt"
wait_for "contains NUL bytes"
keys Enter
wait_for "Untitled - Scrivet"
save_reaches_no_file
cmp -s "$WORK/nul.txt" "$WORK/nul.orig" || fail "the file with NUL bytes changed"

# A FIFO as the document: "can not be opened", at once.
mkfifo "$WORK/fifo.txt"
start --shell HPC "$WORK/fifo.txt"
wait_for "can not be opened"
keys Enter
end_untitled

# A FIFO as the work file: not restored, moved aside and named.
mkfifo "$DEVICE/Temp/quilx.wrk"
start --shell PocketPC
wait_for "quilx-1.wrk"
keys Enter
end_untitled
[ -p "$DEVICE/Temp/quilx-1.wrk" ] || fail "the FIFO was not kept aside"
rm -f "$DEVICE/Temp/quilx-1.wrk"

# A FIFO, or /dev/zero, as the registry: the settings read as absent, the
# run ends normally, and what stands there is left alone.
for hive in fifo zero; do
  rm -f "$DEVICE/registry.txt"
  if [ "$hive" = fifo ]; then mkfifo "$DEVICE/registry.txt"; else ln -s /dev/zero "$DEVICE/registry.txt"; fi
  rc=0
  printf 'key ctrl+q\n' | bounded 20 "$BIN" --device "$DEVICE" --shell HPC --display null > "$WORK/out" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "registry as $hive: exit code $rc"
  if [ "$hive" = fifo ]; then [ -p "$DEVICE/registry.txt" ] || fail "the FIFO hive was replaced"; fi
done
rm -f "$DEVICE/registry.txt"

# A device folder, or its run/ folder, that others may write in or that
# belongs to another user is refused with a message.
refused() {
  local rc=0
  printf 'key ctrl+q\n' | bounded 20 "$BIN" --device "$DEVICE" --shell HPC --display null > "$WORK/out" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "$1: exit code $rc"
  grep -q "$2" "$WORK/out" || fail "$1: message: $(cat "$WORK/out")"
}
chmod 0777 "$DEVICE"
refused "device folder 0777" "can be written by other users"
chmod 0700 "$DEVICE"
mkdir -p "$DEVICE/run"
chmod 0770 "$DEVICE/run"
refused "run folder 0770" "run can be written by other users"
chmod 0700 "$DEVICE/run"
if [ "$(id -u)" = 0 ]; then
  chown 65534 "$DEVICE/Temp"
  refused "Temp of another user" "belongs to another user"
  chown 0 "$DEVICE/Temp"
fi
printf 'key ctrl+q\n' | bounded 20 "$BIN" --device "$DEVICE" --shell HPC --display null > "$WORK/out" 2>&1 || fail "a private folder was refused: $(cat "$WORK/out")"
echo "1 passed, 0 failed"
