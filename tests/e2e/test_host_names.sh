# Host file names as they are: a name whose bytes are not UTF-8 opens and
# saves the very file it names, and a file too large to open reaches the
# other editor as exactly one argument, whatever its name holds and however
# long it is, in both forms of the setting.
source "$(dirname "$0")/lib.sh"
mkdir -p "$DEVICE/Windows" "$WORK/docs"

# A name of Latin-1 bytes (not UTF-8), with a blank and a lone 0xFF.
odd="$WORK/docs/caf"$'\xe9'" "$'\xff'".txt"
printf 'abc\r\n' > "$odd"
printf 'type X\nkey ctrl+s\nkey ctrl+q\n' |
  "$BIN" --device "$DEVICE" --shell HPC --display null "$odd" > "$WORK/out" 2>&1 || fail "exit code $?: $(cat "$WORK/out")"
[ "$(cat "$odd")" = $'Xabc\r' ] || fail "the named file was not the one saved: $(od -c "$odd" | head -3)"
[ "$(ls "$WORK/docs" | wc -l)" = 1 ] || fail "another file appeared: $(ls "$WORK/docs" | od -c | head)"

# The other editor records its arguments, each ended by a NUL.
cat > "$DEVICE/Windows/rec" <<REC
#!/bin/sh
printf '%s\0' "\$@" > "$WORK/args.tmp" && mv "$WORK/args.tmp" "$WORK/args"
REC
chmod 755 "$DEVICE/Windows/rec"
long="$WORK/docs/$(printf 'd%.0s' $(seq 1 120))/$(printf 'e%.0s' $(seq 1 120))"
mkdir -p "$long"
names=(
  "$WORK/docs/a b \"quoted\" name.txt"
  "$WORK/docs/back\\slash\\\"q\\"
  "$WORK/docs/\"whole\""
  "$WORK/docs/tab	and  two blanks"
  "$long/$(printf 'f%.0s' $(seq 1 100)) end.txt"
  "$WORK/docs/big "$'\xe9\xff'
)
for setting in 'Rec:\Windows\rec' 'Rec::\Windows\rec'; do
  "$BUILD/quillery-reg" --device "$DEVICE" set 'HKCU\Software\Fennowick\Quillery' 'Alternative Editor' sz "$setting" ||
    fail "cannot store the setting"
  for name in "${names[@]}"; do
    head -c 30000 /dev/zero | tr '\0' 'x' > "$name"
    rm -f "$WORK/args"
    printf 'key enter\n' | "$BIN" --device "$DEVICE" --shell HPC --display null "$name" > "$WORK/out" 2>&1 ||
      fail "exit code $? for $name: $(cat "$WORK/out")"
    until_ok "the other editor never ran for $name: $(cat "$WORK/out")" test -e "$WORK/args"
    printf '%s\0' "$name" | cmp -s - "$WORK/args" ||
      fail "$setting: $name reached the editor as: $(od -c "$WORK/args" | head -5)"
  done
done
echo "1 passed, 0 failed"
