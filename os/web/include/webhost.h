// What the browser's C library lacks of the host's, given to every source of
// the web build: no other processes to watch, no sparse files, and a rename
// that refuses to replace is checked by hand (one thread, so no race).
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#define SYS_pidfd_open 434
#define SEEK_DATA 3
#define SEEK_HOLE 4
#define RENAME_NOREPLACE 1

inline long syscall(long, ...) {
  errno = ENOSYS;
  return -1;
}

inline int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  struct stat st;
  if ((flags & RENAME_NOREPLACE) && ::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDir, from, toDir, to);
}
