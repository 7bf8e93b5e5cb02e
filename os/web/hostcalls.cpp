// Calls of the host's C library the browser's has none of: each fails as a
// host without the feature would, and the platform takes its usual way
// round (no watch on the hive, no wake-up descriptor, no preallocation).
#include <cerrno>
#include <sys/types.h>

extern "C" {

int eventfd(unsigned, int) {
  errno = ENOSYS;
  return -1;
}

int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

int inotify_init1(int) {
  errno = ENOSYS;
  return -1;
}

int inotify_add_watch(int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

}
