// Files: handles over host descriptors, with the platform's sharing rules
// enforced across processes by flock on the open file description.
#include <cstdint>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/faults.h"
#include "kernel/internal.h"
#include "kernel/replace.h"

namespace os::kernel {
namespace {

struct FileObject : Object {
  FileObject() : Object(Kind::File) {}
  ~FileObject() override {
    // When shadow is set, fd came from the replacement and is not closed here. lockFd is always
    // this object's own.
    if (fd >= 0 && !shadow) ::close(fd);
    if (lockFd >= 0) ::close(lockFd);
  }
  int fd = -1;
  // A write handle writes a replacement that lands whole at CloseHandle;
  // lockFd then holds the old file for the sharing rules.
  std::unique_ptr<Replacement> shadow;
  int lockFd = -1;
  bool inPlace = false;  // written into the file itself: flushed at the close
  bool canRead = false;
  bool canWrite = false;
  // Serialises calls that move or depend on the handle's position, and the replacement's state.
  std::mutex mutex;  // one position per handle
};

bool fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Opens without ever waiting (a FIFO, a terminal) and keeps only regular files.
int openRegular(const std::string& host, int flags, mode_t mode, int* error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = EACCES;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The replacement's copy of the old content must be in place before the
// descriptor is used other than for writing on in order.
bool prepareShadow(FileObject& f, off_t pos, bool sequential) {
  // Called with (0, false) before reads, seeks and queries, and with the write position and true
  // before a write. A failure poisons the replacement.
  if (!f.shadow) return true;
  if (int e = f.shadow->prepareWrite(pos, sequential)) {
    f.shadow->poison();
    return fail(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : errorFromErrno(e));
  }
  return true;
}

// Sets the last error on a miss, so callers can simply return their failure value.
std::shared_ptr<FileObject> fileOf(HANDLE h) {
  auto f = findHandleOf<FileObject>(h, Object::Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

}  // namespace

// The write permission of the file's mode bits for our user decides the
// read-only attribute, so it means the same when we run as root.
bool hostReadOnly(const struct stat& st, const std::string& path) {
  uid_t uid = ::geteuid();
  // Picks the owner, group or other write bit as the host's permission check would for our user.
  // Root always uses the owner bit, so a mode of 0444 reads as read-only even under root.
  mode_t bit = st.st_uid == uid ? S_IWUSR : (st.st_gid == ::getegid() ? S_IWGRP : S_IWOTH);
  if (uid == 0) bit = S_IWUSR;
  if (!(st.st_mode & bit)) return true;
  // Even with the bit set, a denied access() (a read-only mount, for instance) still means
  // read-only. ENOENT does not count, since the file may have just gone.
  return ::access(path.c_str(), W_OK) != 0 && errno != ENOENT;
}

}  // namespace os::kernel

using namespace os::kernel;
using os::kernel::Links;

// Without write access the file is opened as it stands. With write access, the content goes either
// to a replacement that lands at CloseHandle or into the file itself when Replacement::begin
// yields none.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD, HANDLE) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
      (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host = os::hostPath(path);
  bool wantRead = access & GENERIC_READ;
  bool wantWrite = access & GENERIC_WRITE;
  // The device's own files are never reached through a symlink planted there.
  Links links = insideDevice(host) ? Links::Replace : Links::Follow;

  if (!wantWrite) {
    // A query (access 0) or a read: the file as it stands, never waited on.
    struct stat st {};
    bool existed = ::stat(host.c_str(), &st) == 0;
    bool missing = !existed && errno == ENOENT;
    // A query never creates a file, and neither does OPEN_EXISTING; both report the name as not
    // found.
    if (missing && (creation == OPEN_EXISTING || !wantRead)) {
      SetLastError(notFoundError(host));
      return INVALID_HANDLE_VALUE;
    }
    if (existed && !S_ISREG(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (existed && creation == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    // A read with creation other than OPEN_EXISTING makes the missing file empty first, then opens
    // it like an existing one.
    if (missing && creation != OPEN_EXISTING) {
      // Creating a file without writing it: an empty new file.
      if (int e = replaceFileContent(host, {}, newFileMode(host))) {
        SetLastError(e == ENOENT ? notFoundError(host) : errorFromErrno(e));
        return INVALID_HANDLE_VALUE;
      }
    }
    int err = 0;
    int noFollow = links == Links::Replace ? O_NOFOLLOW : 0;
    std::string real;
    if (existed && links == Links::Follow && (err = resolveLinks(host, &real)) != 0) {
      SetLastError(errorFromErrno(err));
      return INVALID_HANDLE_VALUE;
    }
    // A query opens with O_PATH, reaching no content and taking no lock. The regular-file check at
    // the stat above stands in for openRegular's.
    int fd = wantRead ? openRegular(host, O_RDONLY | O_CLOEXEC | noFollow, 0, &err)
                      : ::open(host.c_str(), O_PATH | O_CLOEXEC | noFollow);
    if (fd < 0) {
      // openRegular reports through err, while the O_PATH open leaves its error in errno.
      if (!wantRead) err = errno;
      SetLastError(err == ENOENT ? notFoundError(host) : errorFromErrno(err));
      return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->canRead = wantRead;
    // A query shares with everybody; a read takes the file as the share mode says.
    if (wantRead && ::flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      int e = errno;
      SetLastError(e == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorFromErrno(e));
      return INVALID_HANDLE_VALUE;
    }
    HANDLE h = addHandle(std::move(f));
    // OPEN_ALWAYS on an existing file still succeeds, but reports ERROR_ALREADY_EXISTS.
    SetLastError(existed && creation == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
  }

  WriteTarget target;
  if (int e = resolveWriteTarget(host, links, &target)) {
    SetLastError(e == ENOENT ? notFoundError(host) : errorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  bool existed = target.exists;
  // CREATE_NEW also fails when a link stands at the name, even where the target reports no file.
  if ((existed || target.link) && creation == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!existed && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) {
    SetLastError(notFoundError(host));
    return INVALID_HANDLE_VALUE;
  }
  // Checked before any replacement or file is made, so a refused open leaves nothing behind.
  if (existed && hostReadOnly(target.st, target.path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  auto f = std::make_shared<FileObject>();
  int err = 0;
  // OPEN_ALWAYS and OPEN_EXISTING start from the old content. CREATE_NEW, CREATE_ALWAYS and
  // TRUNCATE_EXISTING start empty.
  bool keep = creation == OPEN_ALWAYS || creation == OPEN_EXISTING;
  f->shadow = Replacement::begin(target, newFileMode(host),
                                 keep ? Replacement::Start::OldContent : Replacement::Start::Empty,
                                 creation == CREATE_NEW, &err);
  // A null replacement with err 0 is not a failure; it selects the in-place branch below.
  if (!f->shadow && err) {
    SetLastError(err == ENOENT ? notFoundError(host) : errorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  int fd = -1;
  if (f->shadow) {
    fd = f->shadow->fd();
    // lockFd opens the old file itself, never through a link, only so that the sharing lock sits
    // on it.
    if (existed && (f->lockFd = openRegular(target.path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, &err)) < 0) {
      SetLastError(errorFromErrno(err));
      return INVALID_HANDLE_VALUE;
    }
  } else {
    // In place: new content first, the end cut after it, flushed at the close.
    fd = openInPlace(target, wantRead ? O_RDWR : O_WRONLY, newFileMode(host));
    if (fd < 0) {
      int e = errno;
      SetLastError(e == ENOENT ? notFoundError(host) : e == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(e));
      return INVALID_HANDLE_VALUE;
    }
    f->fd = fd;
    f->inPlace = true;
  }
  // Share mode 0 takes the file exclusively; any sharing open takes it
  // shared. Both fail at once rather than wait.
  int lockOn = f->lockFd >= 0 ? f->lockFd : f->shadow ? -1 : fd;
  if (lockOn >= 0 && ::flock(lockOn, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int e = errno;
    SetLastError(e == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  // Truncate only once the file is ours, never under another holder.
  if (!f->shadow && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && existed) {
    if (::ftruncate(fd, 0) != 0) {
      SetLastError(errorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
  }
  f->fd = fd;
  f->canRead = wantRead;
  f->canWrite = wantWrite;
  HANDLE h = addHandle(std::move(f));
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
  return h;
}

// Brings the replacement's content into place first, then describes whatever fd holds, outside the
// lock.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  auto f = fileOf(file);
  if (!f) return FALSE;
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard lock(f->mutex);
    if (!prepareShadow(*f, 0, false)) return FALSE;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return fail(errorFromErrno(errno));
  *info = BY_HANDLE_FILE_INFORMATION{};
  // Uses only the owner's write bit, unlike hostReadOnly.
  info->dwFileAttributes = (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  // The host's status-change time stands in for the creation time.
  info->ftCreationTime = fileTimeOf(st.st_ctim);
  info->ftLastAccessTime = fileTimeOf(st.st_atim);
  info->ftLastWriteTime = fileTimeOf(st.st_mtim);
  auto dev = static_cast<std::uint64_t>(st.st_dev);
  // Folds the 64-bit device number into 32 bits. For example, 0x0000000100000803 gives 0x00000802.
  info->dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
  auto size = static_cast<std::uint64_t>(st.st_size);
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  auto ino = static_cast<std::uint64_t>(st.st_ino);
  info->nFileIndexHigh = static_cast<DWORD>(ino >> 32);
  info->nFileIndexLow = static_cast<DWORD>(ino);
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  // Zeroed first, so every failure before the loop reports no bytes read.
  if (read) *read = 0;
  auto f = fileOf(file);
  if (!f) return FALSE;
  if (!f->canRead) return fail(ERROR_ACCESS_DENIED);
  if (!buffer && toRead) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(f->mutex);
  if (!prepareShadow(*f, 0, false)) return FALSE;
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  // Reads until toRead bytes or the end of the file, retrying on EINTR. On an error, *read still
  // reports the bytes already read.
  while (done < toRead) {
    ssize_t n = ::read(f->fd, p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (read) *read = done;
      return fail(err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : err == EIO ? ERROR_READ_FAULT : errorFromErrno(err));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto f = fileOf(file);
  if (!f) return FALSE;
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  if (!buffer && toWrite) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(f->mutex);
  // A test-injected failure poisons the replacement, so the old content stays at the close.
  if (DWORD injected = injectedFault(FaultPoint::Write)) {
    if (f->shadow) f->shadow->poison();
    return fail(injected);
  }
  // A write of zero bytes succeeds without preparing or touching anything.
  if (toWrite == 0) return TRUE;
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return fail(errorFromErrno(errno));
  if (!prepareShadow(*f, pos, true)) return FALSE;
  // Reserve the blocks before touching any byte, so a full disk is reported
  // while the old content is still whole.
  if (::fallocate(f->fd, FALLOC_FL_KEEP_SIZE, pos, toWrite) != 0) {
    int err = errno;
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
      // Too large for the process or the file system is not a full disk.
      if (f->shadow) f->shadow->poison();
      return fail(err == EFBIG ? ERROR_WRITE_FAULT : ERROR_DISK_FULL);
    }
  }
  DWORD done = 0;
  auto* p = static_cast<const char*>(buffer);
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, p + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (written) *written = done;
      // Part of the new content would land: the old one stays instead.
      if (f->shadow) f->shadow->poison();
      return fail(err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : errorFromErrno(err));
    }
    done += static_cast<DWORD>(n);
  }
  // Tells the replacement which range now holds new bytes.
  if (f->shadow) f->shadow->wrote(pos, done);
  if (written) *written = done;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = fileOf(file);
  if (!f) return FALSE;
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  std::lock_guard lock(f->mutex);
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return fail(errorFromErrno(errno));
  // With a replacement, the end is recorded there rather than cut from a file that may still hold
  // old content.
  if (f->shadow) {
    if (int e = f->shadow->setEnd(pos)) {
      f->shadow->poison();
      return fail(errorFromErrno(e));
    }
    return TRUE;
  }
  if (::ftruncate(f->fd, pos) != 0) return fail(errorFromErrno(errno));
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = fileOf(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value; with one the
  // two make a signed 64-bit value.
  std::int64_t d = distanceHigh
                       ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                   static_cast<DWORD>(distance))
                       : distance;
  std::lock_guard lock(f->mutex);
  if (!prepareShadow(*f, 0, false)) return INVALID_SET_FILE_POINTER;
  off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
  // Finding the end moves the position, so the next line restores it. A rejected target then
  // leaves the position where it was.
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cur : ::lseek(f->fd, 0, SEEK_END);
  ::lseek(f->fd, cur, SEEK_SET);
  if (base + d < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t now = ::lseek(f->fd, static_cast<off_t>(base + d), SEEK_SET);
  if (now < 0) {
    SetLastError(errorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(now) >> 32);
  // Success is set explicitly so a caller can tell a real position whose low part equals
  // INVALID_SET_FILE_POINTER from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(now);
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = fileOf(file);
  if (!f) return INVALID_FILE_SIZE;
  {
    std::lock_guard lock(f->mutex);
    if (!prepareShadow(*f, 0, false)) return INVALID_FILE_SIZE;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(errorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  // As in SetFilePointer, this lets a caller tell a real size whose low part equals
  // INVALID_FILE_SIZE from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = fileOf(file);
  if (!f) return FALSE;
  // Takes no lock and prepares no replacement; it syncs whichever descriptor fd holds.
  if (::fsync(f->fd) != 0) return fail(errorFromErrno(errno));
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  reapChildren();  // any close is a chance to collect ended children
  auto o = findHandle(handle);
  // Find handles are refused here.
  if (!o || o->kind == Object::Kind::Find) return fail(ERROR_INVALID_HANDLE);
  // The handle is removed before any commit, so it is gone even when the commit fails.
  removeHandle(handle);
  if (o->kind == Object::Kind::File) {
    // The written content lands here, whole, or the old one stays.
    auto f = std::static_pointer_cast<FileObject>(o);
    std::lock_guard lock(f->mutex);
    if (f->shadow) {
      if (DWORD injected = injectedFault(FaultPoint::Close)) {
        f->shadow.reset();  // abandoned: nothing lands
        // Resetting shadow makes the destructor's !shadow test true, so fd is cleared to keep it
        // from closing a descriptor the replacement handed out.
        f->fd = -1;
        return fail(injected);
      }
      int e = f->shadow->commit();
      f->shadow.reset();
      f->fd = -1;
      if (e) return fail(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : errorFromErrno(e));
    } else if (f->inPlace && f->canWrite && ::fsync(f->fd) != 0) {
      int e = errno;
      return fail(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : errorFromErrno(e));
    }
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string host = os::hostPath(path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    int err = errno;
    SetLastError(err == ENOENT ? notFoundError(host) : errorFromErrno(err));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  // Directories report only the directory attribute, never read-only. A result of 0 becomes
  // FILE_ATTRIBUTE_NORMAL.
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  else if (hostReadOnly(st, host)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (!path || !*path) return fail(ERROR_PATH_NOT_FOUND);
  std::string host = os::hostPath(path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    int err = errno;
    return fail(err == ENOENT ? notFoundError(host) : errorFromErrno(err));
  }
  // Directories are left alone and still report success.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears every write bit. Clearing it adds back only the owner's, so 0664 becomes
  // 0444, and 0444 becomes 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) return fail(errorFromErrno(errno));
  return TRUE;
}

namespace {
// A file held open by anyone cannot be deleted or renamed, as on the device.
bool heldOpen(const std::string& host) {
  // Each open gets its own file description, so any other holder's lock, shared or exclusive,
  // makes the exclusive try fail. A file that cannot be opened counts as not held.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Query handles take no lock and so never count as holding the file.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}
}  // namespace

BOOL DeleteFileW(LPCWSTR path) {
  if (!path || !*path) return fail(ERROR_PATH_NOT_FOUND);
  std::string host = os::hostPath(path);
  struct stat st {};
  // lstat makes a link itself the one deleted, not its target. The read-only and held checks apply
  // only to regular files.
  if (::lstat(host.c_str(), &st) != 0) {
    int err = errno;
    return fail(err == ENOENT ? notFoundError(host) : errorFromErrno(err));
  }
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && hostReadOnly(st, host)) return fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && heldOpen(host)) return fail(ERROR_SHARING_VIOLATION);
  if (::unlink(host.c_str()) != 0) return fail(errorFromErrno(errno));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  if (!from || !*from || !to || !*to) return fail(ERROR_PATH_NOT_FOUND);
  std::string src = os::hostPath(from);
  std::string dst = os::hostPath(to);
  struct stat st {};
  if (::lstat(src.c_str(), &st) != 0) {
    int err = errno;
    return fail(err == ENOENT ? notFoundError(src) : errorFromErrno(err));
  }
  if (S_ISREG(st.st_mode) && heldOpen(src)) return fail(ERROR_SHARING_VIOLATION);
  // RENAME_NOREPLACE makes an existing destination fail rather than be replaced.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // File systems without RENAME_NOREPLACE: check, then rename.
      struct stat dstStat {};
      if (::lstat(dst.c_str(), &dstStat) == 0) return fail(ERROR_ALREADY_EXISTS);
      if (::rename(src.c_str(), dst.c_str()) == 0) return TRUE;
      err = errno;
    }
    if (err == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    // ENOENT here may mean the source or the destination's folder is missing, so it is reported as
    // a path error.
    return fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(err));
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) return fail(ERROR_PATH_NOT_FOUND);
  std::string host = os::hostPath(path);
  // The umask trims the 0777 mode. ENOENT means a parent folder is missing.
  if (::mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    return fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(err));
  }
  return TRUE;
}

// ---- mapped files ----

namespace os::kernel {
namespace {

struct MappingObject : Object {
  MappingObject() : Object(Kind::Mapping) {}
  ~MappingObject() override {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;  // a duplicate: the file's lock lives while either is open
  // The mapping's length in bytes, at most which views may cover.
  std::uint64_t size = 0;
  bool writable = false;
};

struct View {
  std::size_t length;
  // Holding the mapping keeps its duplicated descriptor open after the mapping's handle is closed.
  std::shared_ptr<MappingObject> mapping;  // keeps the file (and its lock)
};
// Guards views(); every lookup and change of the map takes it.
std::mutex viewsMutex;
// Never destroyed: a window destroyed at exit (after static destructors have
// started) still unmaps its views.
std::map<const char*, View>& views() {
  static auto* v = new std::map<const char*, View>;
  return *v;
}

// The view that holds address, as [start, start + length); views().end() if none.
std::map<const char*, View>::iterator viewAt(const char* address) {
  auto& v = views();
  // upper_bound finds the first view starting after address, so its predecessor is the only one
  // that can hold it. For a view at 0x1000 of length 0x2000, address 0x2500 finds it, while 0x3000
  // does not.
  auto it = v.upper_bound(address);
  if (it == v.begin()) return v.end();
  --it;
  return address < it->first + it->second.length ? it : v.end();
}

// Makes a new name last: the folder that holds it is flushed.
void flushFolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A name with no slash lives in ".", and "/x" lives in "/".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors here are ignored: the file is already made, and only its durability is at stake.
  if (d < 0) return;
  ::fsync(d);
  ::close(d);
}

}  // namespace
}  // namespace os::kernel

HANDLE CreateFileForMappingW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation,
                             DWORD, HANDLE) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool wantWrite = access & GENERIC_WRITE;
  // Without write access, OPEN_EXISTING is the only creation allowed.
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING || (!wantWrite && creation != OPEN_EXISTING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host = os::hostPath(path);
  std::string real = host;
  int flags = (wantWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (insideDevice(host)) {
    flags |= O_NOFOLLOW;  // never through a link planted in the device
  } else if (int e = resolveLinks(host, &real)) {
    SetLastError(errorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  if (creation == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) flags |= O_CREAT;
  struct stat before {};
  // Checked on the resolved path before the open, so a file the open creates counts as new.
  bool existed = ::lstat(real.c_str(), &before) == 0;
  int err = 0;
  int fd = openRegular(real, flags, newFileMode(host), &err);
  if (fd < 0) {
    SetLastError(err == ENOENT ? notFoundError(host) : err == EEXIST ? ERROR_FILE_EXISTS
                 : err == ELOOP ? ERROR_ACCESS_DENIED : errorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  if (::flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    SetLastError(e == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  // Truncation waits until the lock is held, so it never cuts a file another holder has open.
  if (existed && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    SetLastError(errorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  if (!existed) flushFolderOf(real);
  // No replacement and no inPlace flag: writes go straight into the file, and CloseHandle does not
  // sync it.
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->canRead = true;
  f->canWrite = wantWrite;
  HANDLE h = addHandle(std::move(f));
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
  return h;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maxSizeHigh, DWORD maxSizeLow,
                          LPCWSTR) {
  auto f = fileOf(file);
  if (!f) return nullptr;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool writable = protect == PAGE_READWRITE;
  if (writable && !f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::lock_guard lock(f->mutex);
  if (f->shadow) {  // a file opened to be replaced is not mapped
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetLastError(errorFromErrno(errno));
    return nullptr;
  }
  // A size of 0 means the file's current size, and an empty file then has nothing to map.
  std::uint64_t size = (static_cast<std::uint64_t>(maxSizeHigh) << 32) | maxSizeLow;
  if (size == 0) size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Growing the file needs a writable mapping.
  if (size > static_cast<std::uint64_t>(st.st_size)) {
    if (!writable) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // Grown as the mapping wants it, the room taken on the disk now: a
    // store into the view can never find the disk full (that would kill the
    // process), and flushing a view allocates nothing. The new part reads as
    // zeros.
    if (int e = ::posix_fallocate(f->fd, st.st_size, static_cast<off_t>(size) - st.st_size)) {
      SetLastError(e == ENOSPC || e == EDQUOT || e == EFBIG ? ERROR_DISK_FULL : errorFromErrno(e));
      return nullptr;
    }
  }
  auto m = std::make_shared<MappingObject>();
  // The duplicate shares the open file description, so the flock taken on f->fd lives on through
  // it.
  m->fd = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (m->fd < 0) {
    SetLastError(errorFromErrno(errno));
    return nullptr;
  }
  m->size = size;
  m->writable = writable;
  return addHandle(std::move(m));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, DWORD bytes) {
  auto m = findHandleOf<MappingObject>(mapping, Object::Kind::Mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool write = access & FILE_MAP_WRITE;
  if (write && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  // The offset must be a page multiple and lie inside the mapping. A bytes value of 0 maps to the
  // end: with 4096-byte pages and a size of 10000, offset 8192 gives a length of 1808.
  long page = ::sysconf(_SC_PAGESIZE);
  if (offset % static_cast<std::uint64_t>(page) != 0 || offset >= m->size ||
      (bytes && offset + bytes > m->size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::size_t length = bytes ? bytes : static_cast<std::size_t>(m->size - offset);
  void* p = ::mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, m->fd,
                   static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : errorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard lock(viewsMutex);
  // The view keeps the mapping object alive after its handle is closed, until UnmapViewOfFile
  // erases it.
  views()[static_cast<const char*>(p)] = View{length, std::move(m)};
  return p;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  std::lock_guard lock(viewsMutex);
  // Only a view's exact base address is accepted, not an address inside it.
  auto it = views().find(static_cast<const char*>(address));
  if (it == views().end()) return fail(ERROR_INVALID_PARAMETER);
  ::munmap(const_cast<char*>(it->first), it->second.length);
  views().erase(it);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID address, DWORD bytes) {
  const char* p = static_cast<const char*>(address);
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const char* start = nullptr;
  std::size_t length = 0;
  {
    std::lock_guard lock(viewsMutex);
    auto it = viewAt(p);
    if (it == views().end()) return fail(ERROR_INVALID_PARAMETER);
    const char* end = it->first + it->second.length;
    // A bytes value of 0, or a range past the view's end, flushes to the end of the view.
    const char* last = bytes && p + bytes < end ? p + bytes : end;
    // The start is rounded down to a page inside the view; the base is page-aligned because it
    // came from mmap. With 4096-byte pages, a view at B, p = B + 0x1234 and bytes 0x100 give start
    // B + 0x1000 and length 0x334.
    start = it->first + ((p - it->first) / page) * page;
    length = static_cast<std::size_t>(last - start);
  }
  // msync runs after the lock is released, so a slow flush does not hold up other views.
  if (::msync(const_cast<char*>(start), length, MS_SYNC) != 0) {
    int e = errno;
    return fail(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : errorFromErrno(e));
  }
  return TRUE;
}
