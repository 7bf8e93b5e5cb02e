// Top-level windows of other processes on the same device: each process
// publishes its windows in the device's private runtime folder and takes
// posted messages on a Unix socket whose peer must be the same user. An entry
// is alive while its process holds the entry's lock: a process id alone
// proves nothing once the process is gone and its id is given to another.
#include "gwes/wm/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "gwes/wm/wm.h"
#include "kernel/replace.h"

namespace os::ipc {
namespace {

constexpr std::uintptr_t kRemoteTag = std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - 2);
constexpr std::uint32_t kMagic = 0x51494D31;  // "QIM1"

enum class Op : std::uint32_t { Post = 1, Activate = 2 };

struct Packet {
  std::uint32_t magic;
  Op op;
  std::uint64_t handle;
  std::uint32_t message;
  std::uint32_t pad;
  std::uint64_t wParam;
  std::int64_t lParam;
};

// A peer's connection until its one record has come in whole.
struct Pending {
  std::size_t got = 0;
  Packet packet{};
  std::uint64_t since = 0;
};

// Connections that have not sent their record yet; a peer that stays silent
// holds one of these, never the loop.
constexpr std::size_t kMaxPending = 16;

struct State {
  int listenFd = -1;
  int lockFd = -1;
  std::string dir;
  std::string sockPath;
  std::string winPath;
  std::string lockPath;
  std::string published;
  std::map<int, Pending> pending;
};

State& state() {
  static State s;
  return s;
}

std::string runDir() { return runFolder(); }

std::string entryPath(const std::string& dir, pid_t pid, const char* suffix) {
  return dir + "/" + std::to_string(pid) + suffix;
}

bool sameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the process of an entry runs: it holds the entry's lock. An entry
// whose lock nobody holds is removed, under that lock, so a process that gets
// the same id later never finds its fresh entry taken away (it re-checks that
// the lock it holds is still the one the folder names).
bool entryAlive(const std::string& dir, pid_t pid) {
  if (pid <= 0) return false;
  std::string lockPath = entryPath(dir, pid, ".lock");
  int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  }
  if (sameFile(fd, lockPath)) {
    ::unlink(entryPath(dir, pid, ".win").c_str());
    ::unlink(entryPath(dir, pid, ".sock").c_str());
    ::unlink(lockPath.c_str());
  }
  ::close(fd);
  return false;
}

// Takes this process's entry lock for its whole life.
bool lockEntry(State& s) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(s.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    // A reader may hold it for a moment while it removes a dead entry of an
    // earlier process with our id; then the file is gone and we start over.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, s.lockPath)) {
      s.lockFd = fd;
      return true;
    }
    ::close(fd);
    ::usleep(2000);
  }
  return false;
}

int connectTo(pid_t pid) {
  std::string path = runDir() + "/" + std::to_string(pid) + ".sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Never blocks: a peer whose queue is full is as good as gone.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send(HWND remote, Op op, UINT message, WPARAM wp, LPARAM lp) {
  auto v = reinterpret_cast<std::uintptr_t>(remote);
  pid_t pid = static_cast<pid_t>((v & ~kRemoteTag) >> 24);
  int fd = connectTo(pid);
  if (fd < 0) return false;
  Packet p{kMagic, op, v & 0xFFFFFF, message, 0, wp, lp};
  // A fresh connection's buffer always takes one small record at once.
  bool ok = ::send(fd, &p, sizeof p, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof p);
  ::close(fd);
  return ok;
}

bool acceptable(UINT message) { return message == WM_CLOSE || message == WM_NULL || (message >= WM_USER && message < 0x8000); }

void deliver(const Packet& p) {
  if (p.magic != kMagic) return;
  HWND local = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(p.handle));
  wm::Window* w = wm::get(local);
  if (!w || wm::isChild(w)) return;
  if (p.op == Op::Activate) {
    SetForegroundWindow(local);
  } else if (p.op == Op::Post && acceptable(p.message)) {
    PostMessageW(local, p.message, static_cast<WPARAM>(p.wParam), static_cast<LPARAM>(p.lParam));
  }
}

void dropPeer(int fd) {
  removeWaitSource(fd);
  state().pending.erase(fd);
  ::close(fd);
}

// Reads what a peer has sent so far without waiting. One whole record, then
// the end of the stream, is a message; anything longer is dropped unread.
void readPeer(int fd) {
  auto it = state().pending.find(fd);
  if (it == state().pending.end()) return;
  Pending& c = it->second;
  char extra;
  while (true) {
    char* into = reinterpret_cast<char*>(&c.packet) + c.got;
    std::size_t room = sizeof c.packet - c.got;
    ssize_t n = room ? ::recv(fd, into, room, MSG_DONTWAIT) : ::recv(fd, &extra, 1, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n > 0 && room) {
      c.got += static_cast<std::size_t>(n);
      continue;
    }
    // End of stream, an error, or a byte past the record.
    Packet p = c.packet;
    bool whole = n == 0 && c.got == sizeof p;
    dropPeer(fd);
    if (whole) deliver(p);
    return;
  }
}

void serveOne() {
  State& s = state();
  for (int accepted = 0; accepted < 8; ++accepted) {
    int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);
      continue;
    }
    // Too many peers that stay silent: the oldest gives way.
    if (s.pending.size() >= kMaxPending) {
      auto oldest = s.pending.begin();
      for (auto i = s.pending.begin(); i != s.pending.end(); ++i)
        if (i->second.since < oldest->second.since) oldest = i;
      dropPeer(oldest->first);
    }
    static std::uint64_t serial = 0;
    s.pending[fd].since = ++serial;
    addWaitSource(fd, [fd] { readPeer(fd); });
    readPeer(fd);
  }
}

bool startServer() {
  State& s = state();
  if (s.listenFd >= 0) return true;
  if (profile().deviceRoot.empty()) return false;
  s.dir = runDir();
  s.sockPath = entryPath(s.dir, ::getpid(), ".sock");
  s.winPath = entryPath(s.dir, ::getpid(), ".win");
  s.lockPath = entryPath(s.dir, ::getpid(), ".lock");
  if (s.lockFd < 0 && !lockEntry(s)) return false;
  // What an earlier process with our id left is not ours.
  ::unlink(s.winPath.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (s.sockPath.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return false;
  }
  std::memcpy(addr.sun_path, s.sockPath.c_str(), s.sockPath.size() + 1);
  ::unlink(s.sockPath.c_str());
  // The socket file is made with the umask's mode: ours alone (0600).
  mode_t mask = ::umask(0177);
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(mask);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  s.listenFd = fd;
  addWaitSource(fd, serveOne);
  std::atexit([] {
    State& st = state();
    if (!st.sockPath.empty()) ::unlink(st.sockPath.c_str());
    if (!st.winPath.empty()) ::unlink(st.winPath.c_str());
    if (!st.lockPath.empty()) ::unlink(st.lockPath.c_str());
  });
  return true;
}

std::string escape(const std::u16string& t) {
  std::string out;
  for (char c : toUtf8(t)) out += (c == '\t' || c == '\n') ? ' ' : c;
  return out;
}

bool sameName(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && lstrcmpiW(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0; }

}  // namespace

bool isRemote(HWND hwnd) { return (reinterpret_cast<std::uintptr_t>(hwnd) & kRemoteTag) != 0; }

DWORD remoteProcessId(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  return isRemote(hwnd) ? static_cast<DWORD>((v & ~kRemoteTag) >> 24) : 0;
}

bool remoteAlive(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  return isRemote(hwnd) && !profile().deviceRoot.empty() && entryAlive(runDir(), static_cast<pid_t>((v & ~kRemoteTag) >> 24));
}

bool postRemote(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (!acceptable(message)) return false;
  return send(hwnd, Op::Post, message, wp, lp);
}

bool activateRemote(HWND hwnd) { return send(hwnd, Op::Activate, 0, 0, 0); }

void serveNow() {
  if (state().listenFd < 0) return;
  serveOne();
  std::vector<int> fds;
  for (const auto& [fd, c] : state().pending) fds.push_back(fd);
  for (int fd : fds) readPeer(fd);
}

std::string socketPath() { return state().sockPath; }

void publish() {
  std::ostringstream out;
  for (HWND h : wm::topLevels()) {
    wm::Window* w = wm::get(h);
    if (!w || !w->cls->instance || w->destroying) continue;
    out << std::hex << reinterpret_cast<std::uintptr_t>(h) << std::dec << '\t' << escape(w->cls->name) << '\t'
        << escape(w->text) << '\n';
  }
  State& s = state();
  std::string text = out.str();
  if (text == s.published) return;
  if (!startServer()) return;
  s.published = text;
  // A fresh file of ours, never one planted at the name, then renamed in.
  std::string tmp = s.winPath + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = os::kernel::writeAllAt(fd, text.data(), text.size(), 0) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), s.winPath.c_str()) != 0) {
    ::unlink(tmp.c_str());
    s.published.clear();
  }
}

namespace {

// Reads a runtime entry written by another process, which may be anything:
// never more than a bounded size, never from something that is not a file.
std::string readEntry(const std::string& path) { return os::kernel::readSmallFile(path, 64u << 10, O_NOFOLLOW); }

// One line of an entry: handle in hex, class name, title, separated by tabs.
// A line that is not of that form is skipped.
bool parseEntryLine(std::string_view line, std::uintptr_t& handle, std::u16string& cls, std::u16string& title) {
  std::size_t t1 = line.find('\t');
  if (t1 == std::string_view::npos) return false;
  std::size_t t2 = line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos) return false;
  std::uint64_t h = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + t1, h, 16);
  if (ec != std::errc() || end != line.data() + t1 || t1 == 0 || h == 0 || h > 0xFFFFFF) return false;
  handle = static_cast<std::uintptr_t>(h);
  cls = fromUtf8(line.substr(t1 + 1, t2 - t1 - 1));
  title = fromUtf8(line.substr(t2 + 1));
  return true;
}

}  // namespace

HWND findRemote(LPCWSTR className, LPCWSTR windowName) {
  if (profile().deviceRoot.empty()) return nullptr;
  std::string dir = runDir();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return nullptr;
  std::vector<pid_t> pids;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".win") continue;
    int pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size() - 4, pid);
    if (ec != std::errc() || end != name.data() + name.size() - 4 || pid <= 0 || pid > 0x3FFFFFFF) continue;
    if (pid != ::getpid()) pids.push_back(pid);
  }
  ::closedir(d);
  // Every entry is checked, so dead ones are cleared even after a match.
  std::erase_if(pids, [&](pid_t pid) { return !entryAlive(dir, pid); });
  for (pid_t pid : pids) {
    std::string text = readEntry(entryPath(dir, pid, ".win"));
    std::string_view rest = text;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      std::uintptr_t h = 0;
      std::u16string cls, title;
      if (!parseEntryLine(line, h, cls, title)) continue;
      if (className && !sameName(cls, className)) continue;
      if (windowName && title != windowName) continue;
      return reinterpret_cast<HWND>(kRemoteTag | (static_cast<std::uintptr_t>(pid) << 24) | h);
    }
  }
  return nullptr;
}

}  // namespace os::ipc

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  DWORD pid = 0;
  if (os::ipc::isRemote(hwnd)) {
    if (IsWindow(hwnd)) pid = os::ipc::remoteProcessId(hwnd);
  } else if (os::wm::get(hwnd)) {
    pid = GetCurrentProcessId();
  }
  if (processId) *processId = pid;
  // One thread a process: its id is the process's.
  return pid;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  for (HWND h : os::wm::topLevels()) {
    os::wm::Window* w = os::wm::get(h);
    if (!w || w->destroying || !w->cls->instance) continue;
    if (className && lstrcmpiW(w->cls->name.c_str(), className) != 0) continue;
    if (windowName && w->text != windowName) continue;
    return h;
  }
  return os::ipc::findRemote(className, windowName);
}
