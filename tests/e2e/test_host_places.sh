# A file named by a relative path is the file of the folder it was named in,
# whatever folder a later start runs in: two folders hold a file of the same
# name, and each row checks which of them changed and which did not.
source "$(dirname "$0")/lib.sh"

A="$WORK/A"
B="$WORK/B"

reset() {
  rm -rf "$A" "$B" "$DEVICE"
  mkdir -p "$A/dir" "$B/dir" "$DEVICE"
  chmod 700 "$DEVICE"
  printf 'A text\r\n' > "$A/notes.txt"
  printf 'B text\r\n' > "$B/notes.txt"
}

# run FOLDER SCRIPT ARGS...: one headless start in FOLDER, its input scripted.
run() {
  local folder="$1" script="$2"
  shift 2
  (cd "$folder" && printf '%b' "$script" | bounded 60 "$BIN" --device "$DEVICE" --display null "$@") > "$WORK/out" 2>&1 ||
    fail "exit code $? in $folder: $(cat "$WORK/out")"
}

# expect FILE TEXT: the file holds exactly TEXT; "-" for no file at all.
expect() {
  if [ "$2" = - ]; then
    [ ! -e "$1" ] || fail "$row: $1 should not exist, holds: $(od -c "$1" | head -3)"
  else
    [ "$(cat "$1" 2>/dev/null)" = "$(printf '%b' "$2")" ] || fail "$row: $1 holds: $(od -c "$1" 2>/dev/null | head -3)"
  fi
}

row_restore_then_save() {
  run "$A" 'type X\nkey ctrl+q\n' notes.txt
  run "$B" 'key ctrl+s\nkey ctrl+q\n'
  expect "$A/notes.txt" 'XA text\r\n'
  expect "$B/notes.txt" 'B text\r\n'
}

row_restore_with_file_and_yes() {
  run "$A" 'type X\nkey ctrl+q\n' notes.txt
  # The restored text of A's file is modified: opening B's asks first.
  run "$B" 'key y\ntype Y\nkey ctrl+s\nkey ctrl+q\n' notes.txt
  expect "$A/notes.txt" 'XA text\r\n'
  expect "$B/notes.txt" 'YB text\r\n'
}

row_handoff_from_other_folder() {
  mkfifo "$WORK/first.in"
  (cd "$A" && bounded 60 "$BIN" --device "$DEVICE" --display null --script "$WORK/first.in") > "$WORK/first.out" 2>&1 &
  local first=$!
  exec 3> "$WORK/first.in"
  until_ok "the first instance never showed its window" sh -c "grep -qs 'Untitled' '$DEVICE'/run/*.win"
  run "$B" '' notes.txt
  # The running instance opens B's file under its title.
  poll_for 10 sh -c "grep -qs 'notes.txt - ' '$DEVICE'/run/*.win" ||
    fail "the running instance did not open the file: $(cat "$DEVICE"/run/*.win 2>/dev/null)"
  printf 'type Z\nkey ctrl+s\nkey ctrl+q\n' >&3
  exec 3>&-
  wait "$first" || fail "the first instance ended with $?: $(cat "$WORK/first.out")"
  rm -f "$WORK/first.in"
  expect "$A/notes.txt" 'A text\r\n'
  expect "$B/notes.txt" 'ZB text\r\n'
}

# A new file named with a folder: created there after "create it?" and Save,
# whose dialog starts in that folder with the name filled in.
row_new_file_in_a_folder() {
  run "$A" 'key y\ntype N\nkey ctrl+s\nkey enter\nkey ctrl+q\n' --shell HPC dir/new.txt
  expect "$A/dir/new.txt" 'N'
  expect "$B/dir/new.txt" -
  expect "$DEVICE/My Documents/new.txt" -
  [ -z "$(find "$WORK" -name '*\\*')" ] || fail "$row: a host file named with a backslash: $(find "$WORK" -name '*\\*')"
}

row_new_file_bare_name() {
  run "$A" 'key y\ntype N\nkey ctrl+s\nkey enter\nkey ctrl+q\n' --shell HPC new.txt
  expect "$A/new.txt" 'N'
  expect "$B/new.txt" -
  expect "$DEVICE/My Documents/new.txt" -
}

for row in row_restore_then_save row_restore_with_file_and_yes row_handoff_from_other_folder \
  row_new_file_in_a_folder row_new_file_bare_name; do
  reset
  "$row"
  echo "ok: $row"
done
echo "1 passed, 0 failed"
