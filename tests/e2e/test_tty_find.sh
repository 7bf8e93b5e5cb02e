# Find in the real program: words in another case on the last line of a
# 28 KB file, with the collation of the user's locale. An ASCII word is
# compared without a collator in these locales; an accented one needs the
# collator, which must tell CAFE from CAFÉ (the program keeps a small package
# of the English collation data; other locales read ICU's own). Find...
# opened again shows the last word selected, so typing replaces it.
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
lines.append("the last line holds zanzibar and CAFE CAF\u00c9 here\r\n")
open(sys.argv[1], "w", newline="", encoding="utf-8").write("".join(lines))
PY
cp "$WORK/find.txt" "$WORK/find.orig"

real_bin="$BIN"
for locale in C.UTF-8 de_DE.UTF-8; do
  cp "$WORK/find.orig" "$WORK/find.txt"
  # The terminal's characters stay UTF-8 whether or not the host has the locale.
  printf '#!/bin/sh\nexec env -u LC_ALL LANG=%s LC_CTYPE=C.UTF-8 "%s" "$@"\n' "$locale" "$real_bin" > "$WORK/in-locale"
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
  wait_for "holds X and CAFE"
  # F3 would find the last word again: Find... from the menu.
  keys F10
  wait_for "Exit"
  keys Right
  wait_for "Find..."
  keys Up Up Up Up Enter
  wait_for "Find what:"
  text "café"
  wait_for "café"
  keys Enter
  keys Escape
  wait_gone "Find what:"
  screen | grep -q "Cannot find" && fail "$locale: the accented word was not found"
  text "Y"
  wait_for "holds X and CAFE Y here"
  keys C-s
  poll_for 10 grep -q "holds X and CAFE Y here" "$WORK/find.txt" ||
    fail "$locale: the file was not saved with the change: $(tail -c 200 "$WORK/find.txt")"
  keys C-q
  [ "$(wait_exit)" = 0 ] || fail "$locale: exit code"
  end_session
done
BIN="$real_bin"
echo "1 passed, 0 failed"
