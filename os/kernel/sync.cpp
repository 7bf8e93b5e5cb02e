// Named mutexes shared by the processes of one device: a lock file in the
// device's runtime folder, locked while a process owns the mutex. The kernel
// drops a lock when its owner ends, however it ends, so a mutex never stays
// owned by a process that is gone.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "kernel/internal.h"

namespace os::kernel {
namespace {

struct MutexObject : Object {
  explicit MutexObject(int f) : Object(Kind::Mutex), fd(f) {}
  ~MutexObject() override { ::close(fd); }
  int fd;
  int owned = 0;  // recursion count of this process's ownership
};

// File names of the runtime folder carry only safe bytes; others are %XX.
std::string lockName(std::u16string_view name) {
  std::string out;
  for (unsigned char c : os::toHostName(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + ".mutex";
}

bool tryLock(MutexObject& m) {
  if (m.owned) return true;
  while (::flock(m.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace
}  // namespace os::kernel

using namespace os::kernel;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (!name || !*name) {
    // Unnamed mutexes guard nothing between processes; one thread has no use for them.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::string path = os::runFolder() + "/" + lockName(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno));
    return nullptr;
  }
  auto m = std::make_shared<MutexObject>(fd);
  // Taking the lock is what tells a new mutex from one another process owns.
  DWORD error = ERROR_SUCCESS;
  if (tryLock(*m)) {
    if (initialOwner) {
      m->owned = 1;
    } else {
      ::flock(fd, LOCK_UN);
    }
  } else {
    error = ERROR_ALREADY_EXISTS;
  }
  HANDLE h = addHandle(m);
  SetLastError(error);
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = findHandleOf<MutexObject>(mutex, Object::Kind::Mutex);
  if (!m || !m->owned) {
    SetLastError(m ? ERROR_NOT_OWNER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--m->owned == 0) ::flock(m->fd, LOCK_UN);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD ms) {
  auto m = findHandleOf<MutexObject>(object, Object::Kind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The lock of another process cannot be waited for with a bound, so it is
  // polled; the waits that use this are short and rare.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  while (!tryLock(*m)) {
    if (ms != INFINITE && std::chrono::steady_clock::now() >= until) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ++m->owned;
  return WAIT_OBJECT_0;
}
