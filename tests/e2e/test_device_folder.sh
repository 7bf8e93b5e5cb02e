# The device folder is checked before anything is made or changed in it; the
# editor's own files there are never written through a symlink planted at
# their names, never read from a FIFO, and a registry lock someone holds
# makes the registry write fail (said on stderr) instead of hanging the end.
source "$(dirname "$0")/lib.sh"

# quick DEVICE SHELL SCRIPT ARGS...: one headless run; exit code in $rc.
quick() {
  local dev="$1" shell="$2" script="$3"
  shift 3
  rc=0
  printf '%b' "$script" | bounded 60 "$BIN" --device "$dev" --shell "$shell" --display null "$@" > "$WORK/out" 2>&1 || rc=$?
}

# ---- planted symlinks at the work file, the hand-off file and the registry ----
printf 'victim\n' > "$WORK/victim"
chmod 644 "$WORK/victim"
fresh() {
  rm -rf "$DEVICE"
  mkdir -p -m 700 "$DEVICE" "$DEVICE/Temp"
}
fresh
ln -s "$WORK/victim" "$DEVICE/Temp/quilx.wrk"
# Not read through either: it cannot be restored (a message), and is kept aside.
quick "$DEVICE" PocketPC 'key enter\ntype kept\nkey ctrl+q\n'
[ "$rc" = 0 ] || fail "work file link: exit code $rc: $(cat "$WORK/out")"
[ -L "$DEVICE/Temp/quilx-1.wrk" ] || fail "the work file link was not kept aside"
[ -f "$DEVICE/Temp/quilx.wrk" ] && [ ! -L "$DEVICE/Temp/quilx.wrk" ] || fail "the work file link was not replaced"
grep -q kept "$DEVICE/Temp/quilx.wrk" || fail "the work file lacks the text"

fresh
ln -s "$WORK/victim" "$DEVICE/registry.txt"
quick "$DEVICE" HPC 'key ctrl+q\n'
[ "$rc" = 0 ] || fail "registry link: exit code $rc: $(cat "$WORK/out")"

# The hand-off: a second start while a first one runs.
fresh
mkfifo "$WORK/first.in"
"$BIN" --device "$DEVICE" --display null --script "$WORK/first.in" > "$WORK/first.out" 2>&1 &
first=$!
KILL_ON_EXIT+=("$first")
exec 3> "$WORK/first.in"
until_ok "the first instance never showed its window" test -s "$DEVICE/run/$first.win"
# Links where the hand-off file and the next runtime entry are written.
ln -s "$WORK/victim" "$DEVICE/Temp/quilx.tmp"
ln -s "$WORK/victim" "$DEVICE/run/$first.win.tmp"
printf 'handed\r\n' > "$WORK/handed.txt"
quick "$DEVICE" PocketPC '' "$WORK/handed.txt"
[ "$rc" = 0 ] || fail "hand-off link: exit code $rc: $(cat "$WORK/out")"
poll_for 10 grep -q "handed.txt - " "$DEVICE/run/$first.win" || fail "the hand-off was not opened: $(cat "$DEVICE/run/$first.win")"
# Its runtime entries, socket included, are the user's alone.
for f in "$DEVICE"/run/*; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f is not private: $(stat -c %a "$f")"
done
printf 'key ctrl+q\n' >&3
exec 3>&-
wait "$first" || fail "the first instance ended with $?: $(cat "$WORK/first.out")"
[ "$(cat "$WORK/victim")" = victim ] || fail "written through a planted link: $(cat "$WORK/victim")"

# ---- a FIFO at the list of rescued texts: the start does not wait on it ----
fresh
mkfifo "$DEVICE/Temp/rescued.lst"
quick "$DEVICE" HPC 'key ctrl+q\n'
[ "$rc" = 0 ] || fail "FIFO list: exit code $rc: $(cat "$WORK/out")"
[ -p "$DEVICE/Temp/rescued.lst" ] || fail "the FIFO was replaced"

# ---- a registry lock held by someone else: the end is not held up ----
fresh
: > "$DEVICE/registry.lock"
exec 4< "$DEVICE/registry.lock"
flock 4
quick "$DEVICE" HPC 'key ctrl+q\n'
[ "$rc" = 0 ] || fail "held lock: exit code $rc: $(cat "$WORK/out")"
grep -q "registry.lock is held by another process" "$WORK/out" || fail "held lock: not said: $(cat "$WORK/out")"
exec 4<&-

# ---- folders that are not the user's are refused before anything is made ----
if [ "$(id -u)" = 0 ] && command -v runuser > /dev/null; then
  chmod 1777 "$WORK"  # reachable by nobody, whose sanitizer reports land here
  mkdir -m 755 "$WORK/others"
  chown nobody "$WORK/others"
  quick "$WORK/others" HPC 'key ctrl+q\n'
  [ "$rc" = 1 ] || fail "another user's folder: exit code $rc"
  [ -z "$(ls -A "$WORK/others")" ] || fail "made in another user's folder: $(ls -A "$WORK/others")"
  rc=0
  printf 'key ctrl+q\n' | bounded 60 runuser -u nobody -- "$BIN" --device / --shell HPC --display null > "$WORK/out" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "nobody with --device /: exit code $rc: $(cat "$WORK/out")"
  grep -q "belongs to another user" "$WORK/out" || fail "nobody with --device /: $(cat "$WORK/out")"

  # Root with --device /, in a root folder of its own (a mount namespace and
  # chroot): the system's folders stay as they were.
  if unshare -m true 2> /dev/null; then
    ROOT="$WORK/root"
    mkdir -m 755 "$ROOT"
    unshare -m sh -ec "
      mount -t tmpfs -o mode=755 none '$ROOT'
      cd '$ROOT'
      mkdir -m 755 usr dev proc run etc tmp build
      chmod 1777 tmp
      for d in bin sbin lib lib64 lib32 libx32; do
        if [ -L /\$d ]; then ln -s \"\$(readlink /\$d)\" \$d; elif [ -d /\$d ]; then mkdir \$d; mount --bind /\$d \$d; fi
      done
      mount --bind /usr usr
      mount --bind /dev dev
      mount -t proc proc proc
      mount --bind '$BUILD' build
      printf 'key ctrl+q\n' | chroot . /build/quillery --device / --shell HPC --display null
      stat -c '%a %u' run > '$WORK/run-after'
      ls -A > '$WORK/root-after'
    " > "$WORK/out" 2>&1 || fail "--device / in a root of its own: $?: $(cat "$WORK/out")"
    [ "$(cat "$WORK/run-after")" = "755 0" ] || fail "--device / changed /run: $(cat "$WORK/run-after")"
  else
    echo "no mount namespaces here: --device / is not tried as root"
  fi
fi
echo "1 passed, 0 failed"
