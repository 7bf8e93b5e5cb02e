// Writing a file so that it holds either its whole old or its whole new
// content whatever instant the process dies at: the new content goes to a
// fresh temporary file beside the real target, is flushed, takes what the
// target carries (owner, group, mode, ACLs, extended attributes) and is
// renamed over it. Where a rename cannot replace the file, it is written in
// place: new content first, then the end cut, then flushed. Every writer of
// the platform goes through here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "winapi.h"

namespace os::kernel {

// The file a write lands in. A host path follows symlinks as the kernel's
// protected_symlinks rule allows (whatever the host's setting); a link the
// rule refuses is EACCES. The device's own files never follow one: a link
// planted at such a name is replaced, never written through.
struct WriteTarget {
  std::string name;     // the name as given
  std::string path;     // the real file's name, links followed
  bool exists = false;  // a regular file stands there (st is its)
  bool link = false;    // a symlink stands at the name, to be replaced
  struct stat st {};
};
enum class Links { Follow, Replace };
// The real name of path: every symlink on the way followed as that rule
// allows (EACCES where it does not). A missing last part is fine.
int resolveLinks(const std::string& path, std::string* real);
// 0 or an errno (ENOENT for a missing folder, EACCES for a refused link or
// something that is not a regular file).
int resolveWriteTarget(const std::string& path, Links links, WriteTarget* target);
// Opens the target for writing in place; the same file that was resolved, or
// -1 with errno. flags are added (O_RDWR or O_WRONLY, O_CREAT).
int openInPlace(const WriteTarget& target, int flags, mode_t mode);

class Replacement {
 public:
  enum class Start { Empty, OldContent };
  // Starts replacing the target. mode is the mode of a new file before the
  // umask. With Start::OldContent the temporary file reads as the old content
  // until written over (copied only when needed). A hard link, a file of
  // another owner or of a group we cannot give it land by writing the old
  // file over from the temporary file. Returns null with *error 0 when the
  // file must be written in place directly (a folder we may not create in, a
  // file we may not read), or null with *error set (an errno) on failure.
  static std::unique_ptr<Replacement> begin(const WriteTarget& target, mode_t mode, Start start, bool noReplace,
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
  // Flushes and renames over the target (or, where a rename cannot replace
  // it, writes it in place); 0 or an errno. After a failure, or when
  // poisoned, the target is left as it was.
  int commit();

 private:
  Replacement() = default;
  int materialize();
  int carryMetadata();
  int writeBackInPlace();

  WriteTarget target_;
  std::string tmp_;
  int tmpFd_ = -1;
  int oldFd_ = -1;  // the old file, read for its content and what it carries
  off_t oldSize_ = 0;
  off_t seqEnd_ = 0;          // written from 0 up to here, in order
  bool materialized_ = true;  // the temporary file holds all it should
  bool noReplace_ = false;
  bool poisoned_ = false;
  bool changed_ = false;  // written to, or its end set, since it began
  bool inPlace_ = false;  // lands by writing the old file over, not by a rename
};

// The bytes of a small regular file, at most limit of them; empty for a file
// that is missing or is not a regular file (never waits on a FIFO or a
// device). flags are added to the open flags (O_NOFOLLOW).
std::string readSmallFile(const std::string& path, std::size_t limit, int flags = 0);

// Replaces the whole content of a host file (inside the device folder never
// through a symlink); 0 or an errno.
int replaceFileContent(const std::string& path, std::string_view bytes, mode_t mode);

// Mode for a new file at a host path: private inside the device folder,
// else the usual one (before the umask).
mode_t newFileMode(const std::string& hostPath);
// Whether a host path lies inside the device folder.
bool insideDevice(const std::string& hostPath);

// Writes all of n bytes at offset at; 0 or an errno.
int writeAllAt(int fd, const char* p, std::size_t n, off_t at);

}  // namespace os::kernel
