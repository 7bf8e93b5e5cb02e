// The kernel handle table and the errno to platform error mapping.
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

#include "kernel/internal.h"

namespace os::kernel {

// Interim weak stand-ins elsewhere in the library define some of these
// services too. In a static library an object is only pulled in for a symbol
// nothing else defines, so the real ones are anchored here: whoever uses a
// handle gets them.
extern const int kLinkUtf, kLinkPaths, kLinkLastError, kLinkRegistry;
[[gnu::used]] const int* const kernelAnchors[] = {&kLinkUtf, &kLinkPaths, &kLinkLastError, &kLinkRegistry};

namespace {

std::mutex tableMutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<Object>>& table() {
  static auto* t = new std::unordered_map<std::uintptr_t, std::shared_ptr<Object>>();
  return *t;
}
// Values start well above zero and step by 4 so they never look like null,
// INVALID_HANDLE_VALUE or a small resource id.
std::uintptr_t nextValue = 0x10000;

}  // namespace

HANDLE addHandle(std::shared_ptr<Object> object) {
  std::lock_guard lock(tableMutex);
  std::uintptr_t v = nextValue;
  nextValue += 4;
  table().emplace(v, std::move(object));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<Object> findHandle(HANDLE handle) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table().end() ? nullptr : it->second;
}

std::shared_ptr<Object> removeHandle(HANDLE handle) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table().end()) return nullptr;
  auto o = std::move(it->second);
  table().erase(it);
  return o;
}

DWORD errorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENOTEMPTY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_WRITE_FAULT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;
  }
}

DWORD notFoundError(const std::string& hostPath) {
  auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace os::kernel
