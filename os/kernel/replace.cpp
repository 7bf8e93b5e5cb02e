// Whole-or-nothing replacement of a file's content (see replace.h).
#include "kernel/replace.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernel/kernel.h"

namespace os::kernel {
namespace {

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The kernel's protected_symlinks rule: in a sticky folder that others may
// write in, a link is followed only by its owner or when the folder's owner
// made it.
bool mayFollow(const struct stat& link, const struct stat& folder) {
  if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH)) return true;
  return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

int resolveLinks(const std::string& path, std::string* real) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return errno;
    full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> rest;  // parts still to walk, the next one last
  auto push = [&rest](const std::string& p) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= p.size()) {
      std::size_t slash = p.find('/', pos);
      if (slash == std::string::npos) slash = p.size();
      if (slash > pos) parts.push_back(p.substr(pos, slash - pos));
      pos = slash + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  push(full);
  std::string done;  // walked so far, no links in it; empty is the root
  int links = 0;
  while (!rest.empty()) {
    std::string part = rest.back();
    rest.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      done = done.substr(0, done.empty() ? 0 : done.find_last_of('/'));
      continue;
    }
    std::string next = done + "/" + part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT && rest.empty()) {
        done = next;
        break;
      }
      return errno;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat folder {};
      if (::stat(done.empty() ? "/" : done.c_str(), &folder) != 0) return errno;
      if (!mayFollow(st, folder)) return EACCES;
      if (++links > 40) return ELOOP;
      std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      ssize_t n = ::readlink(next.c_str(), buf.data(), buf.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= buf.size()) return ENAMETOOLONG;
      std::string to(buf.data(), static_cast<std::size_t>(n));
      if (!to.empty() && to[0] == '/') done.clear();
      push(to);
      continue;
    }
    if (!rest.empty() && !S_ISDIR(st.st_mode)) return ENOTDIR;
    done = next;
  }
  *real = done.empty() ? "/" : done;
  return 0;
}

namespace {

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
      if (int e = writeAllAt(to, buf.data(), static_cast<std::size_t>(n), p)) return e;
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

}  // namespace

int writeAllAt(int fd, const char* p, std::size_t n, off_t at) {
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

int resolveWriteTarget(const std::string& path, Links links, WriteTarget* target) {
  *target = WriteTarget{};
  target->name = path;
  target->path = path;
  struct stat st {};
  if (links == Links::Replace) {
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) {
      target->link = true;  // replaced by the new file, never followed
      return 0;
    }
    if (!S_ISREG(st.st_mode)) return EACCES;
    target->exists = true;
    target->st = st;
    return 0;
  }
  std::string real;
  if (int e = resolveLinks(path, &real)) return e;
  target->path = real;
  // The kernel opens the name itself, with whatever protections the host
  // has on; what it opened must be the file the walk found.
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e != ENOENT) return e;
    return ::lstat(real.c_str(), &st) == 0 ? ESTALE : 0;  // a dangling link names a file to create
  }
  bool ok = ::fstat(fd, &st) == 0;
  int e = ok ? 0 : errno;
  ::close(fd);
  if (!ok) return e;
  if (!S_ISREG(st.st_mode)) return EACCES;
  struct stat walked {};
  if (::stat(real.c_str(), &walked) != 0 || !sameFile(walked, st)) return ESTALE;
  target->exists = true;
  target->st = st;
  return 0;
}

int openInPlace(const WriteTarget& target, int flags, mode_t mode) {
  const int common = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!target.exists) return ::open(target.path.c_str(), flags | common | O_CREAT | O_EXCL, mode);
  int fd = ::open(target.path.c_str(), (flags & ~O_CREAT) | common);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, target.st)) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::unique_ptr<Replacement> Replacement::begin(const WriteTarget& target, mode_t mode, Start start, bool noReplace,
                                                int* error) {
  *error = 0;
  std::unique_ptr<Replacement> r(new Replacement());
  r->noReplace_ = noReplace;
  r->target_ = target;
  const struct stat& st = target.st;
  if (target.exists) {
    uid_t me = ::geteuid();
    // A rename would split a hard link or hand the file to us: written in
    // place, from the temporary file, which holds the new text meanwhile.
    r->inPlace_ = st.st_nlink > 1 || (me != 0 && st.st_uid != me);
    // The old content of a file we may not read cannot be carried over.
    r->oldFd_ = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    struct stat now {};
    if (r->oldFd_ < 0 || ::fstat(r->oldFd_, &now) != 0 || !sameFile(now, st)) {
      if (r->oldFd_ < 0 && errno != EACCES) *error = errno;
      return nullptr;
    }
  }

  std::string folder = folderOf(target.path);
  std::string base = target.path.substr(target.path.find_last_of('/') + 1);
  if (base.size() > 200) base = "quillery";
  // Created exclusively, never through a symlink. A new file gets its mode
  // (and the folder's default ACL) as any new file would.
  std::random_device random;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = folder + "/." + base + ".";
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, target.exists ? 0600 : mode);
    if (fd >= 0) r->tmp_ = name;
    else if (errno != EEXIST) break;
  }
  if (fd < 0) {
    int e = errno;
    if (e == EACCES || e == EPERM) return nullptr;  // a folder we may not create in
    *error = e;
    return nullptr;
  }
  r->tmpFd_ = fd;
  // Owner and group first (a change of owner clears the set-id bits). A
  // group we cannot give the file means writing it in place instead.
  if (target.exists && !r->inPlace_ && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (errno != EPERM) {
      *error = errno;
      return nullptr;
    }
    r->inPlace_ = true;
  }

  // Starting empty already changes an existing file's content.
  r->changed_ = start == Start::Empty;
  if (start == Start::OldContent && target.exists && st.st_size > 0) {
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
  return 0;
}

int Replacement::prepareWrite(off_t pos, bool sequential) {
  if (materialized_ || (sequential && pos == seqEnd_)) return 0;
  return materialize();
}

void Replacement::wrote(off_t pos, std::size_t length) {
  changed_ = true;
  if (materialized_) return;
  seqEnd_ = pos + static_cast<off_t>(length);
  // Every old byte written over: nothing of the old content is needed.
  if (seqEnd_ >= oldSize_) materialized_ = true;
}

int Replacement::setEnd(off_t pos) {
  changed_ = true;
  if (!materialized_ && pos == seqEnd_) {
    materialized_ = true;  // the old tail is cut off
  } else if (int e = materialize()) {
    return e;
  }
  return ::ftruncate(tmpFd_, pos) == 0 ? 0 : errno;
}

// Mode (set-id bits included), ACLs and extended attributes of the old file.
int Replacement::carryMetadata() {
  if (::perm_copy_fd(target_.path.c_str(), oldFd_, tmp_.c_str(), tmpFd_, nullptr) != 0) return errno ? errno : EPERM;
  if (::fchmod(tmpFd_, target_.st.st_mode & 07777) != 0) return errno;
  if (::attr_copy_fd(target_.path.c_str(), oldFd_, tmp_.c_str(), tmpFd_, nullptr, nullptr) != 0) return errno ? errno : EPERM;
  return 0;
}

// The new content into the old file itself: all of it first, then the end
// cut, then flushed. A kill in between leaves new text and an old tail, and
// the whole new text in the temporary file beside it.
int Replacement::writeBackInPlace() {
  struct stat st {};
  if (::fstat(tmpFd_, &st) != 0) return errno;
  int fd = openInPlace(target_, O_WRONLY, 0);
  if (fd < 0) return errno;
  std::vector<char> buf(1 << 16);
  int e = 0;
  for (off_t pos = 0; pos < st.st_size && !e;) {
    ssize_t n = ::pread(tmpFd_, buf.data(), static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buf.size()), st.st_size - pos)), pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    e = writeAllAt(fd, buf.data(), static_cast<std::size_t>(n), pos);
    pos += n;
  }
  if (!e && ::ftruncate(fd, st.st_size) != 0) e = errno;
  if (!e && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && !e) e = errno;
  return e;
}

int Replacement::commit() {
  // The destructor drops the temporary file; an existing file that nothing
  // was written to stays as it is.
  if (poisoned_ || tmpFd_ < 0 || (!changed_ && target_.exists)) return 0;
  if (int e = materialize()) return e;
  if (::fsync(tmpFd_) != 0) return errno;
  // What the old file carries that the new one cannot take: written in place.
  bool inPlace = inPlace_ || (target_.exists && carryMetadata() != 0);
  // The names must still lead to the file that was opened.
  struct stat now {};
  if (target_.exists) {
    if (::stat(target_.path.c_str(), &now) != 0 || !sameFile(now, target_.st)) return ESTALE;
    if (::stat(target_.name.c_str(), &now) != 0 || !sameFile(now, target_.st)) return ESTALE;
  }
  if (!inPlace) {
    int e = 0;
    if (noReplace_ || (!target_.exists && !target_.link)) {
      if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.path.c_str(), RENAME_NOREPLACE) != 0) {
        e = errno;
        if (e == EINVAL || e == ENOSYS) {
          // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
          e = ::link(tmp_.c_str(), target_.path.c_str()) == 0 ? 0 : errno;
          if (!e) ::unlink(tmp_.c_str());
        }
      }
    } else if (::rename(tmp_.c_str(), target_.path.c_str()) != 0) {
      e = errno;
    }
    // A bind-mounted file, or one on another file system, cannot be
    // replaced by a rename: it is written in place.
    if (e == EBUSY || e == EXDEV) {
      if (!target_.exists) return e;
      inPlace = true;
    } else if (e) {
      return e;
    } else {
      tmp_.clear();
    }
  }
  if (inPlace) {
    if (int e = writeBackInPlace()) return e;
  }
  int fd = tmpFd_;
  tmpFd_ = -1;
  ::close(fd);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  syncFolder(folderOf(target_.path));
  return 0;
}

int replaceFileContent(const std::string& path, std::string_view bytes, mode_t mode) {
  WriteTarget target;
  if (int e = resolveWriteTarget(path, insideDevice(path) ? Links::Replace : Links::Follow, &target)) return e;
  int error = 0;
  auto r = Replacement::begin(target, mode, Replacement::Start::Empty, false, &error);
  if (!r) {
    if (error) return error;
    // In place, for the few files that cannot be replaced.
    int fd = openInPlace(target, O_WRONLY, mode);
    if (fd < 0) return errno;
    int e = writeAllAt(fd, bytes.data(), bytes.size(), 0);
    if (!e && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (!e && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && !e) e = errno;
    return e;
  }
  if (int e = writeAllAt(r->fd(), bytes.data(), bytes.size(), 0)) return e;
  r->wrote(0, bytes.size());
  return r->commit();
}

bool insideDevice(const std::string& host) {
  std::string root = os::hostPath(u"\\");
  while (!root.empty() && root.back() == '/') root.pop_back();  // the root folder itself: empty
  return host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/';
}

mode_t newFileMode(const std::string& host) { return insideDevice(host) ? 0600 : 0666; }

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
