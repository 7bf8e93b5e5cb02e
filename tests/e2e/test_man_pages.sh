# Both manual pages render without a warning (groff, mandoc's lint, man -l),
# and every option the programs' --help lists is described in its page.
source "$(dirname "$0")/lib.sh"
MAN="$(dirname "$0")/../../man"
for page in quillery quillery-reg; do
  src="$MAN/$page.1"
  [ -s "$src" ] || fail "no page $src"
  warnings="$(groff -ww -man -z "$src" 2>&1)"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  if command -v mandoc >/dev/null; then
    lint="$(mandoc -T lint "$src" 2>&1)" || fail "mandoc lint fails on $page.1: $lint"
    [ -z "$lint" ] || fail "mandoc lint on $page.1: $lint"
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$src" > "$WORK/$page.txt" 2> "$WORK/$page.err" || fail "man -l $page.1 failed"
    [ -s "$WORK/$page.err" ] && fail "man -l $page.1 warns: $(cat "$WORK/$page.err")"
  else
    groff -man -Tutf8 "$src" > "$WORK/$page.txt"
  fi
  # Options from --help (long forms), each at least named in the page.
  for opt in $("$BUILD/$page" --help | grep -oE -- '--[a-z][a-z-]+' | grep -vx -- --option | sort -u); do
    grep -qF -- "${opt//-/\\-}" "$src" || fail "$page.1 does not describe $opt"
  done
done
for section in KEYS ENVIRONMENT "EXIT STATUS" FILES; do
  grep -q "^$section" "$WORK/quillery.txt" || fail "quillery.1 has no $section section"
done
for item in registry.txt Temp/quilx.wrk rescued pword.exe NO_COLOR VISUAL EDITOR QUILLERY_DEVICE; do
  grep -qF "$item" "$WORK/quillery.txt" || fail "quillery.1 does not mention $item"
done
echo "1 passed, 0 failed"
