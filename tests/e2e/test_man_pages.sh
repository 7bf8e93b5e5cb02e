# Both manual pages render without a warning (groff, mandoc's lint, man -l),
# every option the programs' --help lists is described in its page and is
# taken by the program, and every key the help file names is in the manual
# page and in --help, and does what the help says in the terminal.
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

# Every option of the editor's --help is real: the program starts with it.
declare -A sample=([--device]="$DEVICE" [--shell]=HPC [--os-version]=5.2 [--screen]=320x240
  [--display]=null [--zoom]=2 [--codepage]=1252 [--script]=/dev/null)
for opt in $("$BIN" --help | grep -oE -- '--[a-z][a-z-]+' | grep -vx -- --option | sort -u); do
  case "$opt" in
    --help | --version) "$BIN" "$opt" > "$WORK/opt.out" 2>&1 || fail "$opt fails" ;;
    *)
      [ -n "${sample[$opt]+set}" ] || fail "--help names $opt, which this test does not know"
      "$BIN" --device "$DEVICE" --display null --script /dev/null --shell HPC "$opt" "${sample[$opt]}" \
        > "$WORK/opt.out" 2>&1 || fail "$opt ${sample[$opt]} is refused: $(cat "$WORK/opt.out")"
      ;;
  esac
done

# The keys the help file names, each in the manual page and in --help.
HELP="$(dirname "$0")/../../res/quilx.htm"
squash() { tr -d ' \n' | tr 'A-Z' 'a-z'; }
mapfile -t documented < <(grep -oE '<kbd>[^<]+</kbd>' "$HELP" | sed -E 's#</?kbd>##g' | sort -u)
[ "${#documented[@]}" -gt 10 ] || fail "the help file names only ${#documented[@]} keys"
man_keys="$(sed -n '/^KEYS/,/^[A-Z]/p' "$WORK/quillery.txt" | squash)"
help_keys="$("$BIN" --help | sed -n '/^Keys:/,$p' | squash)"
for key in "${documented[@]}"; do
  [ "${#key}" = 1 ] && continue  # a button's letter: named with its button
  k="$(printf '%s' "$key" | squash)"
  [[ "$man_keys" == *"$k"* ]] || fail "quillery.1 does not name the key $key"
  [[ "$help_keys" == *"$k"* ]] || fail "--help does not name the key $key"
done

# Each documented key does what the help says, in the terminal.
declare -A done_keys=()
did() { for k in "$@"; do done_keys[$k]=1; done; }
seq -f 'line %g' 1 120 > "$WORK/keys.txt"
start --shell HPC "$WORK/keys.txt"
wait_for "keys.txt - Scrivet"
keys F1
wait_for "Quillery is a small editor"
keys Escape
wait_gone "Quillery is a small editor"
did F1
keys F10
wait_for "Save As..."
keys Escape
wait_gone "Save As..."
did F10 Esc
keys F2
until_ok "F2 did not raise the input panel" screen_has '\[kb\]'
keys F2
until_ok "F2 did not lower the input panel" eval '! screen_has "\[kb\]"'
did F2
keys PageDown
wait_for "line 40"
keys PageUp
until_ok "PageUp did not go back to the top" screen_has '^line 1\( \|$\)'
did "Page Down" "Page Up"
keys End
text "<"
wait_for "line 1<"
keys Home
text ">"
wait_for ">line 1<"
did End Home
keys S-End
text "+"
until_ok "Shift+End did not select to the line's end" screen_has '^>+\( \|$\)'
did Shift
keys C-z
until_ok "Ctrl+Z did not undo" screen_has '^>line 1<\( \|$\)'
did Ctrl+Z
keys C-a C-c
keys C-x
wait_gone "line 2"
did Ctrl+A Ctrl+C Ctrl+X
keys C-v
wait_for "line 120"
did Ctrl+V
keys F3
wait_for "Find what:"
text "zz"
wait_for "zz"
keys Tab
cursor_hidden() { [ "$(tmux -S "$SOCK" display -p -t "$SESSION" '#{cursor_flag}')" = 0 ]; }
until_ok "Tab did not leave the Find field" cursor_hidden
keys Escape
wait_gone "Find what:"
did F3 Tab
keys C-n
wait_for "Do you want to save"
keys c
wait_gone "Do you want to save"
keys C-n
wait_for "Do you want to save"
keys n
wait_for "Untitled - Scrivet"
did Ctrl+N c n
text "kept"
keys C-s
wait_for "Name:"
text "saved"
keys Enter
wait_for "saved.txt - Scrivet"
[ -f "$DEVICE/My Documents/saved.txt" ] || fail "Ctrl+S and Enter did not save into My Documents"
did Ctrl+S Enter
text "!"
keys C-q
wait_for "Do you want to save"
keys y
[ "$(wait_exit)" = 0 ] || fail "exit code"
grep -q 'kept!' "$DEVICE/My Documents/saved.txt" || fail "y did not save the changes"
did Ctrl+Q y
for key in "${documented[@]}"; do
  [ -n "${done_keys[$key]+set}" ] || fail "the help names $key, which this test does not try"
done
echo "1 passed, 0 failed"
