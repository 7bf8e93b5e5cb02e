/*
 * Runs the real program's WinMain in a forked child against a fresh temporary device folder,
 * feeding it queued test steps and modal-window handlers. A Run makes the folder with mkdtemp,
 * points the shared os::profile() at it, and deletes the tree when destroyed. host, writeFile,
 * readFile and exists map device paths through that profile so the test can check the disk from
 * outside. step and onModal only queue closures in file-wide deques; start forks, and in the child
 * the idle and modal hooks pop one closure per call while the parent clears its own copies and
 * waits. The child reports through its exit status: either WinMain's result masked to six bits, or
 * a reserved value that the parent turns into a test failure.
 */
#include "behaviour/harness.h"

#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "start/startup.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// With AddressSanitizer, the recoverable check returns nonzero when it finds leaks; otherwise the
// macro is 0, so start never exits with kLeaked.
#define QUILLERY_LEAK_CHECK() __lsan_do_recoverable_leak_check()
#else
#define QUILLERY_LEAK_CHECK() 0
#endif

extern "C" const os::ResourceTable ProgramResources;

namespace scenario {
namespace {

std::deque<std::function<void()>> g_steps;
std::deque<std::function<void(HWND)>> g_modals;

// These are reserved child exit codes; start masks WinMain's result to 0..63 so it can never equal
// these or 99.
constexpr int kFailed = 101;
constexpr int kLeaked = 102;

void applyProfile(const Options& o, const std::string& root) {
  os::Profile& p = os::profile();
  p = os::Profile{};
  p.platformType = o.shell;
  p.majorVersion = o.major;
  p.minorVersion = o.minor;
  p.screenWidth = o.width;
  p.screenHeight = o.height;
  p.codePage = o.codePage;
  p.deviceRoot = root;
  p.programDir = std::string(QUILLERY_BUILD_DIR) + "/tests";
  devtest::useVirtualClock();
  p.display = "null";
}

// This is the nftw callback: with FTW_DEPTH, entries are removed before their folder, and a
// nonzero return stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

[[noreturn]] void failChild(const std::string& why) {
  std::fprintf(stdout, "scenario: %s\n", why.c_str());
  std::fflush(stdout);
  // _Exit skips destructors and atexit handlers, so the child never runs ~Run and never deletes
  // the device folder the parent still uses.
  std::_Exit(kFailed);
}

}  // namespace

std::string utf8(std::u16string_view s) { return os::toUtf8(s); }
std::u16string texts(HWND modal) { return devtest::windowTexts(modal); }

Run::Run(Options opts) : opts_(std::move(opts)) {
  char tmpl[] = "/tmp/quillery-bt-XXXXXX";
  char* dir = ::mkdtemp(tmpl);
  if (!dir) {
    ADD_FAILURE() << "cannot make a device folder";
    return;
  }
  root_ = dir;
  applyProfile(opts_, root_);
  os::prepareDevice();
  if (opts_.withResourceModule) {
    std::ifstream in(std::string(QUILLERY_BUILD_DIR) + '/' + "modules" + '/' + "quilx.dll", std::ios::binary);
    std::ofstream out(host(u"\\Windows\\quilx.dll"), std::ios::binary);
    out << in.rdbuf();
  }
}

Run::~Run() {
  if (!root_.empty()) ::nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string Run::host(std::u16string_view devicePath) const {
  // The profile is re-applied on every call because os::profile() is shared, and another Run may
  // have pointed it at a different root since.
  applyProfile(opts_, root_);
  return os::hostPath(devicePath);
}

void Run::writeFile(std::u16string_view devicePath, std::string_view bytes) const {
  std::ofstream out(host(devicePath), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Run::readFile(std::u16string_view devicePath) const {
  std::ifstream in(host(devicePath), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Run::exists(std::u16string_view devicePath) const { return ::access(host(devicePath).c_str(), F_OK) == 0; }

Run& Run::step(std::function<void()> fn) {
  g_steps.push_back(std::move(fn));
  return *this;
}

Run& Run::onModal(std::function<void(HWND)> fn) {
  g_modals.push_back(std::move(fn));
  return *this;
}

int Run::restart(Options opts) {
  opts_ = std::move(opts);
  return start();
}

int Run::start() {
  // Both streams are flushed before fork so buffered output is not written twice, once by each
  // process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (pid == 0) {
    applyProfile(opts_, root_);
    os::setDriver(display::makeNullDriver(opts_.width, opts_.height, -1));
    devtest::setIdleHook([] {
      if (g_steps.empty()) failChild("the program is still running after the last step");
      auto fn = std::move(g_steps.front());
      g_steps.pop_front();
      fn();
    });
    devtest::setModalHook([](HWND modal) {
      if (g_modals.empty()) failChild("a dialog nobody expected: " + utf8(texts(modal)));
      auto fn = std::move(g_modals.front());
      g_modals.pop_front();
      fn(modal);
    });
    HINSTANCE instance = os::registerProgramModule(&ProgramResources, std::string(QUILLERY_BUILD_DIR) + "/quillery");
    std::u16string cmd = opts_.commandLine;
    // WinMain gets a writable, zero-terminated copy of the command line.
    std::vector<WCHAR> buffer(cmd.begin(), cmd.end());
    buffer.push_back(0);
    int code = WinMain(instance, nullptr, buffer.data(), SW_SHOWNORMAL);
    if (!g_steps.empty()) ADD_FAILURE() << g_steps.size() << " step(s) never ran: the program ended early";
    if (!g_modals.empty()) ADD_FAILURE() << g_modals.size() << " expected dialog(s) never appeared";
    g_steps.clear();
    g_modals.clear();
    devtest::setIdleHook(nullptr);
    devtest::setModalHook(nullptr);
    std::fflush(stdout);
    if (::testing::Test::HasFailure()) std::_Exit(kFailed);
    if (QUILLERY_LEAK_CHECK()) std::_Exit(kLeaked);
    // For example, a WinMain result of 65 (0x41) leaves the child as exit code 1.
    std::_Exit(code & 0x3F);
  }
  g_steps.clear();
  g_modals.clear();
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the program crashed with signal " << WTERMSIG(status);
    return -1;
  }
  int code = WEXITSTATUS(status);
  if (code == kFailed) {
    ADD_FAILURE() << "the program run failed (see above)";
    return -1;
  }
  if (code == kLeaked) {
    ADD_FAILURE() << "the program run leaked memory (see above)";
    return -1;
  }
  if (code == 99) {
    ADD_FAILURE() << "the program waited for a user that never came (see above)";
    return -1;
  }
  return code;
}

}  // namespace scenario
