// Shared pieces of the kernel services: the handle table and error mapping.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kernel/kernel.h"

namespace os::kernel {

// A script with this line is first run with QUILLERY_CHECK=1 (no gate, no
// terminal): it ends at once, with 0 when its real start would find what it
// runs. Otherwise CreateProcessW fails, as it does for a missing program.
inline constexpr char kCheckFirstLine[] = "# quillery-check: QUILLERY_CHECK=1 asks whether this can start";

// Every kernel object behind a HANDLE. close() releases host resources;
// it runs once, when the handle is closed.
struct Object {
  enum class Kind { File, Find, Process, Thread, Mutex, Mapping };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
};

// Handles are small table indices dressed as pointers, never host descriptors.
HANDLE addHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> findHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> findHandleOf(HANDLE handle, Object::Kind kind) {
  auto o = findHandle(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
// Removes the handle; returns the object so the caller can drop it.
std::shared_ptr<Object> removeHandle(HANDLE handle);

// Maps a host errno to the platform's error code.
DWORD errorFromErrno(int err);
// ENOENT is split into file-not-found and path-not-found by whether the
// folder of the host path exists.
DWORD notFoundError(const std::string& hostPath);

// A host time as the platform's FILETIME (100 ns since 1601).
FILETIME fileTimeOf(const timespec& ts);

// Whether the file counts as read-only for us (its write bit for our user).
bool hostReadOnly(const struct stat& st, const std::string& path);

// Reaps exited children started by CreateProcessW (never blocks).
void reapChildren();
// Splits a command line into arguments: blanks separate outside double
// quotes, 2n backslashes before a quote give n and the quote delimits, 2n+1
// give n and a literal quote, "" inside quotes is one quote.
std::vector<std::u16string> splitCommandLine(std::u16string_view line);

}  // namespace os::kernel
