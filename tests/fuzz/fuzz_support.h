// Shared set-up of the fuzzers: a private device folder, the headless
// display and the virtual clock, made once per process.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gwes/wm/wm.h"
#include "devtest.h"
#include "display/display.h"

namespace fuzz {

inline std::string& deviceRoot() {
  static std::string root;
  return root;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

inline void setUpDevice(std::u16string shell = u"HPC") {
  if (!deviceRoot().empty()) return;
  char tmpl[] = "/tmp/quillery-fuzz-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  deviceRoot() = tmpl;
  os::Profile& p = os::profile();
  p = os::Profile{};
  p.platformType = std::move(shell);
  p.screenWidth = 240;
  p.screenHeight = 320;
  p.deviceRoot = deviceRoot();
  devtest::useVirtualClock();
  p.display = "null";
  p.codePage = 1252;
  if (!os::prepareDevice()) std::abort();
  os::setDriver(display::makeNullDriver(p.screenWidth, p.screenHeight, -1));
  std::atexit([] { ::nftw(deviceRoot().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); });
}

// Answers every message box and dialog with its most careful button.
inline void answerEverythingNo() {
  devtest::setModalHook([](HWND modal) {
    for (int id : {IDNO, IDCANCEL, IDOK}) {
      if (GetDlgItem(modal, id)) {
        devtest::pressButton(modal, id);
        return;
      }
    }
    if (!EndDialog(modal, IDCANCEL)) devtest::pressKey(VK_ESCAPE);
  });
  devtest::setIdleHook([] {});
}

// A visible top-level window of its own class, made once per class name.
inline HWND topWindow(LPCWSTR className, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  return CreateWindowExW(0, className, className, WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Reads the fuzzer's bytes front to back; past the end every read is 0.
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  std::uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  std::u16string text(std::size_t most) {
    std::size_t len = byte() % (most + 1);
    std::u16string s;
    for (std::size_t i = 0; i < len && n; ++i) s += static_cast<char16_t>(u16());
    return s;
  }
};

}  // namespace fuzz
