// Top-level windows of other processes on the same device: each process
// publishes its windows in the device's private runtime folder and takes
// posted messages on a Unix socket whose peer must be the same user.
#include "gwes/wm/ipc.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gwes/wm/wm.h"

namespace os::ipc {
namespace {

constexpr std::uintptr_t kRemoteTag = std::uintptr_t{1} << 62;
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

struct State {
  int listenFd = -1;
  std::string dir;
  std::string sockPath;
  std::string winPath;
  std::string published;
};

State& state() {
  static State s;
  return s;
}

std::string runDir() {
  std::string d = profile().deviceRoot + "/run";
  ::mkdir(d.c_str(), 0700);
  ::chmod(d.c_str(), 0700);
  return d;
}

bool pidAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

int connectTo(pid_t pid) {
  std::string path = runDir() + "/" + std::to_string(pid) + ".sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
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
  bool ok = ::write(fd, &p, sizeof p) == static_cast<ssize_t>(sizeof p);
  ::close(fd);
  return ok;
}

bool acceptable(UINT message) { return message == WM_CLOSE || message == WM_NULL || (message >= WM_USER && message < 0x8000); }

void serveOne() {
  State& s = state();
  int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  Packet p{};
  bool ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
  if (ok) {
    // One short record from a local peer; a peer that sends less is dropped.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ok = ::recv(fd, &p, sizeof p, MSG_WAITALL) == static_cast<ssize_t>(sizeof p) && p.magic == kMagic;
  }
  ::close(fd);
  if (!ok) return;
  HWND local = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(p.handle));
  wm::Window* w = wm::get(local);
  if (!w || wm::isChild(w)) return;
  if (p.op == Op::Activate) {
    SetForegroundWindow(local);
  } else if (p.op == Op::Post && acceptable(p.message)) {
    PostMessageW(local, p.message, static_cast<WPARAM>(p.wParam), static_cast<LPARAM>(p.lParam));
  }
}

bool startServer() {
  State& s = state();
  if (s.listenFd >= 0) return true;
  if (profile().deviceRoot.empty()) return false;
  s.dir = runDir();
  s.sockPath = s.dir + "/" + std::to_string(::getpid()) + ".sock";
  s.winPath = s.dir + "/" + std::to_string(::getpid()) + ".win";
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
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  s.listenFd = fd;
  addWaitSource(fd, serveOne);
  std::atexit([] {
    State& st = state();
    if (!st.sockPath.empty()) ::unlink(st.sockPath.c_str());
    if (!st.winPath.empty()) ::unlink(st.winPath.c_str());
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

bool remoteAlive(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  return isRemote(hwnd) && pidAlive(static_cast<pid_t>((v & ~kRemoteTag) >> 24));
}

bool postRemote(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (!acceptable(message)) return false;
  return send(hwnd, Op::Post, message, wp, lp);
}

bool activateRemote(HWND hwnd) { return send(hwnd, Op::Activate, 0, 0, 0); }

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
  std::string tmp = s.winPath + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << text;
  }
  std::rename(tmp.c_str(), s.winPath.c_str());
}

HWND findRemote(LPCWSTR className, LPCWSTR windowName) {
  if (profile().deviceRoot.empty()) return nullptr;
  std::string dir = runDir();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return nullptr;
  HWND found = nullptr;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".win") continue;
    pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
    if (pid == ::getpid()) continue;
    if (!pidAlive(pid)) {
      ::unlink((dir + "/" + name).c_str());
      continue;
    }
    std::ifstream f(dir + "/" + name);
    std::string line;
    while (!found && std::getline(f, line)) {
      std::size_t t1 = line.find('\t');
      std::size_t t2 = line.find('\t', t1 == std::string::npos ? t1 : t1 + 1);
      if (t1 == std::string::npos || t2 == std::string::npos) continue;
      std::u16string cls = fromUtf8(line.substr(t1 + 1, t2 - t1 - 1));
      std::u16string title = fromUtf8(line.substr(t2 + 1));
      if (className && !sameName(cls, className)) continue;
      if (windowName && title != windowName) continue;
      std::uintptr_t h = std::stoull(line.substr(0, t1), nullptr, 16) & 0xFFFFFF;
      found = reinterpret_cast<HWND>(kRemoteTag | (static_cast<std::uintptr_t>(pid) << 24) | h);
    }
    if (found) break;
  }
  ::closedir(d);
  return found;
}

}  // namespace os::ipc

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
