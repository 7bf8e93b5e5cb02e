// Writing a file so that it holds either its whole old or its whole new
// content whatever instant the process dies at: the new content goes to a
// fresh temporary file beside the real target (a symlink is written through),
// is flushed, takes the target's mode and owner, and is renamed over it.
// Every writer of the platform goes through here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "winapi.h"

namespace os::kernel {

class Replacement {
 public:
  enum class Start { Empty, OldContent };
  // Starts replacing the host file path (which may not exist yet). mode is
  // the mode of a new file before the umask. With Start::OldContent the
  // temporary file reads as the old content until written over (copied only
  // when needed). Returns null with *error 0 when the file must be written
  // in place instead (a hard link, a file of another owner, a folder we may
  // not create in), or null with *error set (an errno) on failure.
  static std::unique_ptr<Replacement> begin(const std::string& path, mode_t mode, Start start, bool noReplace,
                                            int* error);
  ~Replacement();  // abandons the replacement unless it was committed

  int fd() const { return tmpFd_; }
  // Called before a write of length bytes at pos, and before any other use
  // of the descriptor (read, seek, size) with sequential = false.
  int prepareWrite(off_t pos, bool sequential);
  void wrote(off_t pos, std::size_t length);
  // The file ends at pos. Returns 0 or an errno.
  int setEnd(off_t pos);
  // Nothing written since the last failure may land: the target stays as it was.
  void poison() { poisoned_ = true; }
  // Flushes and renames over the target; 0 or an errno. After a failure, or
  // when poisoned, the target is left as it was.
  int commit();

 private:
  Replacement() = default;
  int materialize();

  std::string target_;  // the real file (symlinks resolved)
  std::string tmp_;
  int tmpFd_ = -1;
  int oldFd_ = -1;  // the old content while it may still be needed
  off_t oldSize_ = 0;
  off_t seqEnd_ = 0;          // written from 0 up to here, in order
  bool materialized_ = true;  // the temporary file holds all it should
  bool existed_ = false;
  bool noReplace_ = false;
  bool poisoned_ = false;
  mode_t mode_ = 0600;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The bytes of a small regular file, at most limit of them; empty for a file
// that is missing or is not a regular file (never waits on a FIFO or a
// device). flags are added to the open flags (O_NOFOLLOW).
std::string readSmallFile(const std::string& path, std::size_t limit, int flags = 0);

// Replaces the whole content of a host file; 0 or an errno.
int replaceFileContent(const std::string& path, std::string_view bytes, mode_t mode);

// Mode for a new file at a host path: private inside the device folder,
// else the usual one (before the umask).
mode_t newFileMode(const std::string& hostPath);

}  // namespace os::kernel
