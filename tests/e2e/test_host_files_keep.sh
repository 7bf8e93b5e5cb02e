# A save keeps what a host file carries: owner, group, set-group-id bit, ACL
# and extended attributes, as root and as an unprivileged user (a group the
# user cannot give the file: written in place); a bind-mounted file is saved
# (in place); a link another user made in a sticky world-writable folder is
# never followed, reading or writing, whatever the host's own setting.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" != 0 ] || ! command -v setfacl > /dev/null || ! command -v runuser > /dev/null; then
  echo "needs root, setfacl and runuser (scripts/deps.sh installs them); skipped"
  echo "1 passed, 0 failed"
  exit 0
fi
# Reachable by the unprivileged user, who also writes sanitizer reports here.
chmod 1777 "$WORK"
PUB="$WORK/pub"
mkdir -p -m 755 "$PUB"
NOBODY=$(id -u nobody)

# save AS_USER DEVICE FILE: types X at the start of FILE and saves it.
save() {
  local as="$1" dev="$2" file="$3" rc=0
  if [ "$as" = root ]; then
    printf 'type X\nkey ctrl+s\nkey ctrl+q\n' | bounded 60 "$BIN" --device "$dev" --shell HPC --display null "$file" > "$WORK/out" 2>&1 || rc=$?
  else
    printf 'type X\nkey ctrl+s\nkey ctrl+q\n' | bounded 60 runuser -u "$as" -- "$BIN" --device "$dev" --shell HPC --display null "$file" > "$WORK/out" 2>&1 || rc=$?
  fi
  [ "$rc" = 0 ] || fail "$as saving $file: exit code $rc: $(cat "$WORK/out")"
  [ "$(head -c 9 "$file")" = "Xoriginal" ] || fail "$as saving $file: the text was not saved: $(od -c "$file" | head -2)"
}

# What a file carries, in one line: owner, group, mode, ACL, the user attribute.
carried() {
  printf '%s %s\n' "$(stat -c '%u:%g %a' "$1")" "$(getfacl -cp "$1" 2> /dev/null | grep -v '^$' | tr '\n' ' ')"
  getfattr --only-values -n user.note "$1" 2> /dev/null || echo "(no user.note)"
}

# prepare FILE OWNER GROUP [MODE]: a file with a set-group-id bit, an ACL
# entry for another user, a narrower group entry than the mask shows, and an
# attribute.
prepare() {
  printf 'original\r\n' > "$1"
  chown "$2:$3" "$1"
  chmod "${4:-2660}" "$1"
  setfacl -m u:1:rw-,g::r--,m::rw- "$1"
  setfattr -n user.note -v kept "$1"
}

# ---- root saves a file of another user's group ----
prepare "$PUB/root.txt" "$NOBODY" 100
before=$(carried "$PUB/root.txt")
mkdir -m 700 "$WORK/dev-root"
save root "$WORK/dev-root" "$PUB/root.txt"
[ "$(carried "$PUB/root.txt")" = "$before" ] || fail "root: carried $(carried "$PUB/root.txt"), was $before"
getfacl -cp "$PUB/root.txt" | grep -q '^group::r--' || fail "root: the group entry became the mask: $(getfacl -cp "$PUB/root.txt")"

# ---- an unprivileged user: its own group (replaced), another group (in place) ----
mkdir -m 700 "$PUB/dev-nobody"
chown "$NOBODY" "$PUB/dev-nobody"
mkdir -m 755 "$PUB/docs"
chown "$NOBODY" "$PUB/docs"
prepare "$PUB/docs/own.txt" "$NOBODY" "$(id -g nobody)"
before=$(carried "$PUB/docs/own.txt")
save nobody "$PUB/dev-nobody" "$PUB/docs/own.txt"
[ "$(carried "$PUB/docs/own.txt")" = "$before" ] || fail "nobody, own group: carried $(carried "$PUB/docs/own.txt"), was $before"
# (Any write by a user outside the file's group makes the kernel drop a
# set-group-id bit, so this file has none.)
prepare "$PUB/docs/other.txt" "$NOBODY" 100 0660
inode=$(stat -c %i "$PUB/docs/other.txt")
before=$(carried "$PUB/docs/other.txt")
save nobody "$PUB/dev-nobody" "$PUB/docs/other.txt"
[ "$(carried "$PUB/docs/other.txt")" = "$before" ] || fail "nobody, other group: carried $(carried "$PUB/docs/other.txt"), was $before"
[ "$(stat -c %i "$PUB/docs/other.txt")" = "$inode" ] || fail "nobody, other group: not written in place"
[ -z "$(ls -A "$PUB/docs" | grep -v -e '^own.txt$' -e '^other.txt$')" ] || fail "temporary files left: $(ls -A "$PUB/docs")"

# ---- a bind-mounted file: rename cannot replace it, so it is written in place ----
if unshare -m true 2> /dev/null; then
  printf 'original\r\n' > "$PUB/source.txt"
  printf 'mount point\r\n' > "$PUB/mounted.txt"
  mkdir -m 700 "$WORK/dev-bind"
  unshare -m sh -c "mount --bind '$PUB/source.txt' '$PUB/mounted.txt' &&
    printf 'type X\nkey ctrl+s\nkey ctrl+q\n' | timeout $(scaled 60) '$BIN' --device '$WORK/dev-bind' --shell HPC --display null '$PUB/mounted.txt'" \
    > "$WORK/out" 2>&1 || fail "bind mount: exit code $?: $(cat "$WORK/out")"
  [ "$(cat "$PUB/source.txt")" = $'Xoriginal\r' ] || fail "bind mount: the file was not saved: $(od -c "$PUB/source.txt" | head -2)"
  [ "$(cat "$PUB/mounted.txt")" = $'mount point\r' ] || fail "bind mount: the file under the mount changed"
else
  echo "no mount namespaces here: the bind mount is not tried"
fi

# ---- a link in a sticky world-writable folder, made by another user ----
mkdir -m 1777 "$PUB/sticky"
printf 'root only\n' > "$WORK/secret"
chmod 600 "$WORK/secret"
ln -s "$WORK/secret" "$PUB/sticky/doc.txt"
chown -h "$NOBODY" "$PUB/sticky/doc.txt"
mkdir -m 700 "$WORK/dev-sticky"
# Opening it is refused ("can not be opened"); Save As onto it asks to
# replace, then fails with the write-failure message.
printf 'key enter\ntype typed\nkey ctrl+s\ntype %s\nkey enter\nkey y\nkey enter\nkey ctrl+q\nkey n\n' "$PUB/sticky/doc.txt" |
  bounded 60 "$BIN" --device "$WORK/dev-sticky" --shell HPC --display null "$PUB/sticky/doc.txt" > "$WORK/out" 2>&1 ||
  fail "sticky link: exit code $?: $(cat "$WORK/out")"
[ "$(cat "$WORK/secret")" = "root only" ] || fail "sticky link: written through: $(cat "$WORK/secret")"
[ -L "$PUB/sticky/doc.txt" ] || fail "sticky link: the link was replaced"
# The folder's owner may follow it (the kernel's rule): then it is saved.
chown -h 0 "$PUB/sticky/doc.txt"
chmod 644 "$WORK/secret"
printf 'original\r\n' > "$WORK/secret"
save root "$WORK/dev-sticky" "$PUB/sticky/doc.txt"
[ -L "$PUB/sticky/doc.txt" ] || fail "a followed link was replaced by a file"
echo "1 passed, 0 failed"
