# The Debian package: built by CPack from the build folder, it holds the
# install tree under /usr and declares the libraries it needs.
source "$(dirname "$0")/lib.sh"
command -v dpkg-deb >/dev/null || { echo "skipped: no dpkg-deb"; exit 0; }
pkg="$WORK/package"
(cd "$BUILD" && cpack -G DEB -B "$pkg" > "$WORK/cpack.log" 2>&1) || fail "cpack: $(tail -20 "$WORK/cpack.log")"
deb="$(ls "$pkg/"quillery_*.deb)"
dpkg-deb -c "$deb" > "$WORK/contents"
for f in usr/bin/quillery usr/bin/quillery-reg usr/bin/peghelp usr/lib/quillery/quilx.dll usr/lib/quillery/quillery-window.so \
         usr/share/quillery/quilx.htm usr/share/man/man1/quillery.1.gz usr/share/man/man1/quillery-reg.1.gz \
         usr/share/applications/quillery.desktop usr/share/icons/hicolor/scalable/apps/quillery.svg; do
  grep -q " \./$f\$" "$WORK/contents" || fail "the package lacks /$f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Package)" = quillery ] || fail "package name"
dpkg-deb -x "$deb" "$WORK/tree"
# Every shared library a packaged program or module needs comes from a
# package that Depends names (what is linked in statically needs none). The
# owners come from one search of the package database: each search reads
# every package's file list, which takes long on a loaded machine.
tree="$WORK/tree"
declare -A needed_by=()
for elf in "$tree/usr/bin/"* "$tree/usr/lib/quillery/"*; do
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    needed_by[$soname]="${elf##*/}"
  done
done
patterns=()
for soname in "${!needed_by[@]}"; do patterns+=("*/$soname"); done
# (dpkg -S ends with 1 when a pattern matches nothing: that is told below.)
bounded 120 dpkg -S "${patterns[@]}" > "$WORK/owners" 2> "$WORK/owners.err" || [ "$?" = 1 ] ||
  fail "dpkg -S: $(cat "$WORK/owners.err")"
arch="$(dpkg --print-architecture)"
for soname in "${!needed_by[@]}"; do
  owner="$(awk -v a=":$arch: " -v s="/$soname" 'index($0, a) && substr($0, length($0) - length(s) + 1) == s {
    split($0, f, ":"); print f[1]; exit }' "$WORK/owners")"
  [ -n "$owner" ] || fail "no package owns $soname (needed by ${needed_by[$soname]})"
  case ", $depends," in
    *", $owner "* | *", $owner,"*) ;;
    *) fail "Depends lacks $owner for $soname: $depends" ;;
  esac
done
# Nothing in it points back to the source or build folders.
src="$(cd "$(dirname "$0")/../.." && pwd)"
for dir in "$src" "$(cd "$BUILD" && pwd)"; do
  hits="$(grep -rlF -- "$dir" "$WORK/tree" || true)"
  [ -z "$hits" ] || fail "these files name $dir: $hits"
done
echo "1 passed, 0 failed"
