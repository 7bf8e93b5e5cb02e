# Headless: Ctrl+Q on an unmodified document ends with exit code 0 and leaves
# both settings in the device registry.
source "$(dirname "$0")/lib.sh"
printf 'key ctrl+q\n' | "$BIN" --device "$DEVICE" --shell HPC --display null > "$WORK/out" 2>&1 || fail "exit code $?"
grep -q '"Word Wrap"=dword:00000000' "$DEVICE/registry.txt" || fail "Word Wrap not stored"
grep -q '"Top Button Role"=dword:00000002' "$DEVICE/registry.txt" || fail "Top Button Role not stored"
[ -x "$BUILD/quillery-reg" ] && "$BUILD/quillery-reg" --device "$DEVICE" get 'HKCU\Software\Fennowick\Quillery' 'Word Wrap' | grep -q 0
echo "1 passed, 0 failed"
