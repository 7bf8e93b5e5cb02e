// Whole-or-nothing replacement of a file's content (see replace.h).
#include "kernel/replace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core.h"

namespace os::kernel {
namespace {

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int writeAll(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return 0;
}

// Copies [start, end) of from into to at the same offsets, leaving holes of a
// sparse file as holes, and makes to end at end.
int copyRange(int from, int to, off_t start, off_t end) {
  std::vector<char> buf(1 << 16);
  off_t pos = start;
  while (pos < end) {
    off_t data = ::lseek(from, pos, SEEK_DATA);
    off_t hole = end;
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (errno != EINVAL) return errno;
      data = pos;  // no hole support: copy everything
    } else {
      hole = ::lseek(from, data, SEEK_HOLE);
      if (hole < 0 || hole > end) hole = end;
    }
    if (data >= end) break;
    for (off_t p = data; p < hole;) {
      ssize_t n = ::pread(from, buf.data(), static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buf.size()), hole - p)), p);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;  // the old file shrank under us
      if (int e = writeAll(to, buf.data(), static_cast<std::size_t>(n), p)) return e;
      p += n;
    }
    pos = hole;
  }
  struct stat st {};
  if (::fstat(to, &st) != 0) return errno;
  if (st.st_size < end && ::ftruncate(to, end) != 0) return errno;
  return 0;
}

void syncFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<Replacement> Replacement::begin(const std::string& path, mode_t mode, Start start, bool noReplace,
                                                int* error) {
  *error = 0;
  std::unique_ptr<Replacement> r(new Replacement());
  r->noReplace_ = noReplace;
  r->target_ = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return nullptr;  // a dangling link: written in place, which creates its target
    r->target_ = real;
    std::free(real);
  }
  r->existed_ = ::stat(r->target_.c_str(), &st) == 0;
  if (r->existed_) {
    if (!S_ISREG(st.st_mode)) {
      *error = EACCES;
      return nullptr;
    }
    uid_t me = ::geteuid();
    // A rename would split a hard link or hand the file to us; the old
    // content of a file we may not read cannot be carried over.
    if (st.st_nlink > 1 || (me != 0 && st.st_uid != me) || ::access(r->target_.c_str(), R_OK) != 0) return nullptr;
    r->mode_ = st.st_mode & 07777;
    r->uid_ = st.st_uid;
    r->gid_ = st.st_gid;
  } else {
    r->mode_ = mode & ~currentUmask();
  }

  std::string folder = folderOf(r->target_);
  std::string base = r->target_.substr(r->target_.find_last_of('/') + 1);
  if (base.size() > 200) base = "quillery";
  std::string tmpl = folder + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  // mkostemp creates exclusively with mode 0600: never through a symlink.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == EACCES || e == EPERM) return nullptr;  // a folder we may not create in
    *error = e;
    return nullptr;
  }
  r->tmpFd_ = fd;
  r->tmp_ = name.data();

  if (start == Start::OldContent && r->existed_ && st.st_size > 0) {
    r->oldFd_ = ::open(r->target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (r->oldFd_ < 0) {
      *error = errno;
      return nullptr;
    }
    r->oldSize_ = st.st_size;
    r->materialized_ = false;
  }
  return r;
}

Replacement::~Replacement() {
  if (tmpFd_ >= 0) ::close(tmpFd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  if (oldFd_ >= 0) ::close(oldFd_);
}

int Replacement::materialize() {
  if (materialized_) return 0;
  int e = oldSize_ > seqEnd_ ? copyRange(oldFd_, tmpFd_, seqEnd_, oldSize_) : 0;
  if (e) return e;
  materialized_ = true;
  ::close(oldFd_);
  oldFd_ = -1;
  return 0;
}

int Replacement::prepareWrite(off_t pos, bool sequential) {
  if (materialized_ || (sequential && pos == seqEnd_)) return 0;
  return materialize();
}

void Replacement::wrote(off_t pos, std::size_t length) {
  if (materialized_) return;
  seqEnd_ = pos + static_cast<off_t>(length);
  if (seqEnd_ >= oldSize_) {
    // Every old byte is written over: nothing of it is needed any more.
    materialized_ = true;
    ::close(oldFd_);
    oldFd_ = -1;
  }
}

int Replacement::setEnd(off_t pos) {
  if (!materialized_ && pos == seqEnd_) {
    materialized_ = true;  // the old tail is cut off
    ::close(oldFd_);
    oldFd_ = -1;
  } else if (int e = materialize()) {
    return e;
  }
  return ::ftruncate(tmpFd_, pos) == 0 ? 0 : errno;
}

int Replacement::commit() {
  if (poisoned_ || tmpFd_ < 0) return 0;  // the destructor drops the temporary file
  if (int e = materialize()) return e;
  if (::fsync(tmpFd_) != 0) return errno;
  if (::fchmod(tmpFd_, mode_) != 0) return errno;
  if (existed_ && ::fchown(tmpFd_, uid_, gid_) != 0 && errno != EPERM) return errno;
  int fd = tmpFd_;
  tmpFd_ = -1;
  if (::close(fd) != 0) return errno;
  if (noReplace_) {
    if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return errno;
      // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
      if (::link(tmp_.c_str(), target_.c_str()) != 0) return errno;
      ::unlink(tmp_.c_str());
    }
  } else if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    return errno;
  }
  tmp_.clear();
  syncFolder(folderOf(target_));
  return 0;
}

int replaceFileContent(const std::string& path, std::string_view bytes, mode_t mode) {
  int error = 0;
  auto r = Replacement::begin(path, mode, Replacement::Start::Empty, false, &error);
  if (!r) {
    if (error) return error;
    // In place, for the few files that cannot be replaced.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return errno;
    struct stat st {};
    int e = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EACCES : 0;
    if (!e) e = writeAll(fd, bytes.data(), bytes.size(), 0);
    if (!e && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (!e && ::fsync(fd) != 0) e = errno;
    ::close(fd);
    return e;
  }
  if (int e = writeAll(r->fd(), bytes.data(), bytes.size(), 0)) return e;
  return r->commit();
}

mode_t newFileMode(const std::string& host) {
  std::string root = os::hostPath(u"\\");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  bool inside = host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/';
  return inside ? 0600 : 0666;
}

std::string readSmallFile(const std::string& path, std::size_t limit, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n;
    while (text.size() < limit && (n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()))) > 0)
      text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace os::kernel
