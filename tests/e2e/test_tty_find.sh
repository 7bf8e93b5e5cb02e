# Find in the real program: a word in another case on the last line of a
# 28 KB file, with the collation of the user's locale (the program keeps a
# small package of the English collation data; other locales read ICU's own).
source "$(dirname "$0")/lib.sh"

python3 - "$WORK/find.txt" <<'PY'
import sys
words = "the lazy dog jumps over every brown fox while editors wrap".split()
lines, n = [], 0
i = 0
while n < 27900:
    line = " ".join(words[(i + k) % len(words)] for k in range(8)) + "\r\n"
    lines.append(line)
    n += len(line)
    i += 3
lines.append("the last line holds zanzibar here\r\n")
open(sys.argv[1], "w", newline="").write("".join(lines))
PY
cp "$WORK/find.txt" "$WORK/find.orig"

real_bin="$BIN"
for locale in C.UTF-8 de_DE.UTF-8; do
  cp "$WORK/find.orig" "$WORK/find.txt"
  printf '#!/bin/sh\nexec env LC_ALL=%s LANG=%s "%s" "$@"\n' "$locale" "$locale" "$real_bin" > "$WORK/in-locale"
  chmod +x "$WORK/in-locale"
  BIN="$WORK/in-locale"
  start --shell HPC "$WORK/find.txt"
  wait_for "find.txt - Scrivet"
  keys F3
  wait_for "Find what:"
  text "ZANZIBAR"
  wait_for "ZANZIBAR"
  keys Enter
  # Found, the dialog stays and Escape closes it; not found, Escape would only
  # close the message and the dialog would stay.
  keys Escape
  wait_gone "Find what:"
  screen | grep -q "Cannot find" && fail "$locale: the word was not found"
  text "X"
  wait_for "holds X here"
  keys C-s
  for _ in $(seq 50); do grep -q "holds X here" "$WORK/find.txt" && break; sleep 0.1; done
  grep -q "holds X here" "$WORK/find.txt" || fail "$locale: the file was not saved with the change"
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "$locale: exit code"
  end_session
done
BIN="$real_bin"
echo "1 passed, 0 failed"
