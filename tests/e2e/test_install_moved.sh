# The install tree works wherever it is moved: installed into one prefix,
# moved to another, the editor opens, edits and saves a file headless, loads
# its resource module from the moved tree, and the help viewer shows a section
# of the installed help file.
source "$(dirname "$0")/lib.sh"
cmake --install "$BUILD" --prefix "$WORK/first" > "$WORK/install.log" || fail "install: $(cat "$WORK/install.log")"
mkdir "$WORK/elsewhere"
mv "$WORK/first" "$WORK/elsewhere/tree"
P="$WORK/elsewhere/tree"
for f in bin/quillery bin/quillery-reg bin/peghelp lib/quillery/quilx.dll lib/quillery/quillery-window.so share/quillery/quilx.htm \
         share/man/man1/quillery.1.gz share/man/man1/quillery-reg.1.gz share/applications/quillery.desktop \
         share/icons/hicolor/scalable/apps/quillery.svg; do
  [ -e "$P/$f" ] || fail "not installed: $f"
done
printf 'abc' > "$WORK/note.txt"
printf 'type hello \nkey ctrl+s\nkey f1\nkey ctrl+q\n' > "$WORK/script"
LD_DEBUG=files "$P/bin/quillery" --device="$DEVICE" --shell=HPC --display=null --script="$WORK/script" \
  "$WORK/note.txt" > "$WORK/out" 2> "$WORK/err" || fail "exit code $?: $(grep -v '^ *[0-9]*:' "$WORK/err")"
[ "$(cat "$WORK/note.txt")" = "hello abc" ] || fail "the file holds: $(cat "$WORK/note.txt")"
grep -q "file=$P/lib/quillery/quilx.dll .*dynamically loaded" "$WORK/err" || fail "the resource module was not loaded from the tree"
# The help viewer may still be writing after the editor ended.
poll_for 10 grep -q "Quillery is a small editor" "$WORK/out" || fail "no help section: $(cat "$WORK/out")"
QUILLERY_DEVICE="$DEVICE" "$P/bin/peghelp" 'file:quilx.htm#fonts' | grep -q "Set Font" || fail "peghelp cannot find the installed help file"
"$P/bin/quillery-reg" --device "$DEVICE" get 'HKCU\Software\Fennowick\Quillery' 'Word Wrap' | grep -qx 0 ||
  fail "quillery-reg cannot read the settings"
[ -x "$DEVICE/Windows/pword.exe" ] || fail "the new device has no launcher"
if command -v man >/dev/null; then
  for page in quillery quillery-reg; do
    MANWIDTH=80 man -l "$P/share/man/man1/$page.1.gz" 2>&1 | grep -q "^NAME" || fail "the installed $page.1.gz does not render"
  done
fi
echo "1 passed, 0 failed"
