// Where an installed program finds its files, and the launcher that every new
// device gets in its \Windows folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "kernel/internal.h"
#include "kernel/kernel.h"

namespace os {
namespace {

// "\Windows\pword.exe": the default other editor for files that are too large.
// It opens the file in the user's own editor, the way other Linux programs do.
constexpr char kLauncher[] = R"sh(#!/bin/sh
# pword.exe: opens a file in your own editor: $VISUAL, else $EDITOR, else the
# system's editor (editor, nano or vi); xdg-open under the window display.
# Quillery put it here when this device was made. Edit it as you like.
# The file comes as one argument, byte for byte (quotes are part of its name).
# quillery-check: QUILLERY_CHECK=1 asks whether this can start
# (Quillery asks first, so that it can say at once when nothing would open.)
IFS=' '
file="$*"
case $file in
  \\*) file="${QUILLERY_DEVICE:-.}$(printf '%s' "$file" | tr '\\' /)" ;;
esac
# An absolute name: the editor never takes it for an option (-x, +cmd).
case $file in
  /*) ;;
  ?*) file="$PWD/$file" ;;
esac
if [ -z "$file" ]; then
  echo "pword.exe: no file given" >&2
  exit 2
fi
if [ "${QUILLERY_DISPLAY:-}" = window ]; then
  if command -v xdg-open >/dev/null 2>&1; then
    [ -n "${QUILLERY_CHECK:-}" ] && exit 0
    exec xdg-open "$file"
  fi
  echo "pword.exe: xdg-open is not installed" >&2
  exit 1
fi
editor=${VISUAL:-${EDITOR:-}}
if [ -z "$editor" ]; then
  for e in editor nano vi; do
    if command -v "$e" >/dev/null 2>&1; then editor=$e; break; fi
  done
fi
if [ -z "$editor" ]; then
  echo "pword.exe: no editor found; set VISUAL or EDITOR" >&2
  exit 1
fi
if ! command -v "${editor%% *}" >/dev/null 2>&1; then
  echo "pword.exe: ${editor%% *} is not installed" >&2
  exit 1
fi
[ -n "${QUILLERY_CHECK:-}" ] && exit 0
if [ "${QUILLERY_DISPLAY:-}" = tty ] && [ ! -t 0 ]; then
  echo "pword.exe: the terminal is still in use; $editor was not started" >&2
  exit 1
fi
exec sh -c "$editor \"\$@\"" "$editor" "$file"
)sh";

bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

static_assert(std::string_view(kLauncher).find(kernel::kCheckFirstLine) != std::string_view::npos,
              "the launcher asks to be checked first");

std::vector<std::string> installFolders(const std::string& programDir) {
  if (programDir.empty()) return {};
  return {programDir, programDir + "/../lib/quillery", programDir + "/../share/quillery"};
}

void installLauncher(const std::string& windowsDir) {
  std::string path = windowsDir + "/pword.exe";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return;  // already there, or the folder cannot take it: the editor reports a failed start
  bool ok = writeAll(fd, kLauncher, sizeof kLauncher - 1);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
}

}  // namespace os
