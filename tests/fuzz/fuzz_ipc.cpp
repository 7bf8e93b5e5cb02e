// Messages between processes: whatever a peer sends on the socket, and
// whatever a runtime entry holds, is taken or dropped without fault.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

#include "fuzz_support.h"
#include "gwes/wm/ipc.h"

namespace {

// The target stays whatever it is told: a peer may ask it to close.
LRESULT targetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) return 0;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND target() {
  static HWND w = fuzz::topWindow(u"FuzzTarget", targetProc);
  return w;
}

// A live runtime entry of a process that does not exist: its lock is held here.
const std::string& fakeEntry() {
  static std::string path = [] {
    std::string dir = os::runFolder();
    int fd = ::open((dir + "/1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::abort();
    return dir + "/1.win";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUpDevice();
  fuzz::answerEverythingNo();
  if (!target()) std::abort();
  if (size == 0) return 0;
  std::uint8_t mode = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  std::size_t n = size - 1;

  if (mode & 1) {
    // A runtime entry as another process might have left it.
    std::ofstream(fakeEntry(), std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(n));
    HWND found = FindWindowW(mode & 2 ? u"FuzzTarget" : u"Quillery", nullptr);
    if (found && found != target()) {
      IsWindow(found);
      PostMessageW(found, WM_USER, 0, 0);
    }
    return 0;
  }

  // A peer on our own socket, which sends the bytes and ends, or stays.
  std::string path = os::ipc::socketPath();
  if (path.empty()) std::abort();
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  std::size_t sent = 0;
  while (sent < n) {
    ssize_t k = ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (k <= 0) break;
    sent += static_cast<std::size_t>(k);
    os::ipc::serveNow();
  }
  os::ipc::serveNow();
  if (!(mode & 2)) {
    ::close(fd);
    fd = -1;
  }
  os::ipc::serveNow();
  // What was taken is delivered through the queue like any posted message.
  devtest::pump();
  if (fd >= 0) ::close(fd);
  return 0;
}
