// Hardware button bindings changed by anyone (the registry tool, another
// program, an editor on the hive file) reach running programs as the shell's
// setting-change notice, as the device's control panel sends it: the hive
// file is watched, and when the bindings under HKLM\Shell\Keys differ from
// what they were, every top-level window of the program hears about it.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gwes/wm/wm.h"
#include "kernel/hive.h"

namespace os::shell {
namespace {

constexpr char16_t kKeysPath[] = u"HKEY_LOCAL_MACHINE\\Shell\\Keys";

struct Watch {
  int fd = -1;
  std::string dir;
  std::string name;  // the hive file's name in dir
  std::string bindings;
};

Watch& watch() {
  static Watch w;
  return w;
}

std::string currentBindings() {
  // The readers' snapshot: indexed and cached, where a full parse of a large
  // hive would cost every start.
  std::vector<hive::Value> values;
  hive::snapshot()->values(kKeysPath, values);
  std::string out;
  for (const hive::Value& v : values) {
    out += toUtf8(v.name);
    out += '=';
    out += std::to_string(v.type);
    out += ':';
    out.append(v.data.begin(), v.data.end());
    out += '\n';
  }
  return out;
}

void hiveChanged() {
  Watch& w = watch();
  alignas(inotify_event) char buf[4096];
  bool ours = false;
  ssize_t n;
  while ((n = ::read(w.fd, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      if (e->len && w.name == e->name) ours = true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (!ours) return;
  std::string now = currentBindings();
  if (now == w.bindings) return;
  w.bindings = now;
  for (HWND h : wm::topLevels()) {
    wm::Window* win = wm::get(h);
    if (win && !(win->exStyle & WS_EX_TOPMOST) && win->cls->instance) {
      PostMessageW(h, WM_SETTINGCHANGE, SPI_APPBUTTONCHANGE, 0);
    }
  }
}

}  // namespace

void watchButtonBindings() {
  Watch& w = watch();
  if (w.fd >= 0) return;
  std::string path = hive::filePath();
  std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  w.dir = path.substr(0, slash);
  w.name = path.substr(slash + 1);
  // The hive is replaced by a rename, or written in place by a hand.
  if (inotify_add_watch(fd, w.dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE) < 0) {
    ::close(fd);
    return;
  }
  w.fd = fd;
  w.bindings = currentBindings();
  addWaitSource(fd, hiveChanged);
}

}  // namespace os::shell
