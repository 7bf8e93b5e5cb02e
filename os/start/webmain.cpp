// Start-up code of the web build: the page's query chooses the shell and the
// screen; the device folder lives in the browser's IndexedDB; the loop waits
// by giving the browser back its thread until input or a timer is due.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/canvas.h"
#include "gwes/wm/clock.h"
#include "kernel/kernel.h"
#include "start/startup.h"

extern "C" const os::ResourceTable ProgramResources;

namespace {

// clang-format off
// The value of a query parameter of the page's address (empty: none).
EM_JS(char*, queryValue, (const char* name), {
  const v = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
  const n = lengthBytesUTF8(v) + 1, p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

// The device folder: IndexedDB under /device, read in before the program starts.
EM_ASYNC_JS(int, mountDevice, (), {
  FS.mkdir("/device");
  FS.mount(IDBFS, {}, "/device");
  return await new Promise(resolve => FS.syncfs(true, err => resolve(err ? 0 : 1)));
});

// Writes what changed in the device folder to IndexedDB; a sync asked for
// while one runs follows it. Module.deviceSaved counts finished syncs.
EM_JS(void, syncDevice, (), {
  const s = Module.deviceSync || (Module.deviceSync = {busy: false, again: false});
  if (s.busy) { s.again = true; return; }
  s.busy = true;
  FS.syncfs(false, err => {
    s.busy = false;
    if (err) console.error("quillery: the device folder could not be saved", err);
    Module.deviceSaved = (Module.deviceSaved || 0) + 1;
    if (s.again) { s.again = false; _webSyncDevice(); }
  });
});

EM_JS(void, programEnded, (int code), {
  if (Module.onProgramEnd) Module.onProgramEnd(code);
});
// clang-format on

// Time is the browser's; a wait hands the thread back to the page.
class WebClock : public os::Clock {
 public:
  std::uint64_t now() override { return static_cast<std::uint64_t>(emscripten_get_now()) + 1000; }
  void sleep(std::uint64_t ms) override { emscripten_sleep(static_cast<unsigned>(ms)); }
  std::uint64_t pauseEnd(std::uint64_t ms) override { return now() + ms; }
  Woke wait(std::vector<pollfd>&, bool, std::uint64_t until) override {
    // What the last turn wrote reaches IndexedDB while the program waits.
    syncDevice();
    while (!display::canvas::inputWaiting()) {
      std::uint64_t t = now();
      if (until != UINT64_MAX && t >= until) return Woke::Time;
      display::canvas::waitForInput(until == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>(until - t, 60000)));
    }
    return Woke::Ready;
  }
};

std::unique_ptr<display::Driver> makeCanvas(int width, int height) {
  return display::canvas::createDriver(width, height);
}

std::string query(const char* name) {
  char* v = queryValue(name);
  std::string s = v;
  std::free(v);
  return s;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void webSyncDevice() { syncDevice(); }

int main() {
  os::StartOptions opts;
  if (std::string shell = query("shell"); !shell.empty()) opts.shell = os::fromUtf8(shell);
  if (std::string screen = query("screen"); !screen.empty()) {
    int w = 0, h = 0;
    if (std::sscanf(screen.c_str(), "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 4096 && h <= 4096) {
      opts.width = w;
      opts.height = h;
    }
  }
  if (std::string cp = query("codepage"); !cp.empty()) opts.codePage = static_cast<unsigned>(std::atoi(cp.c_str()));
  if (!opts.codePage) opts.codePage = 1252;
  opts.display = "canvas";
  opts.hostDisplay = makeCanvas;
  if (!mountDevice()) std::fprintf(stderr, "quillery: the device folder could not be read from the browser\n");
  opts.device = "/device";
  // The page's own storage is the user's alone; the mount point starts open to all.
  ::chmod("/device", 0700);
  // The program's folder in the page's file system, where its resource module
  // and help file are looked for.
  const std::string programDir = "/quillery";
  ::mkdir(programDir.c_str(), 0755);
  ::mkdir("/proc", 0755);
  ::mkdir("/proc/self", 0755);
  ::symlink((programDir + "/quillery").c_str(), "/proc/self/exe");
  if (FILE* f = std::fopen((programDir + "/quilx.dll").c_str(), "w")) std::fclose(f);
  ::setenv("HOME", "/device", 1);
  os::setPlatformClock(std::make_unique<WebClock>());
  int code = os::startProgram(opts, &ProgramResources);
  syncDevice();
  programEnded(code);
  return code;
}
