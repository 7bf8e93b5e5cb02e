// Temporary weak definitions so the platform links while its pieces land;
// every real definition overrides these.
#include <cstdlib>
#include <cstring>
#include "gwes/controls.h"
#include "gwes/wm.h"

#define WEAK __attribute__((weak))

namespace os {
WEAK void registerEditClass() {}
WEAK std::string toUtf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}
WEAK std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}
WEAK void emergencyExit(int code) { std::_Exit(code); }
WEAK bool prepareDevice() { return true; }
WEAK std::string defaultDeviceRoot() { return "device"; }
WEAK std::string hostPath(std::u16string_view p) { return toUtf8(p); }
WEAK HINSTANCE registerProgramModule(const ResourceTable*, const std::string&) {
  static int token;
  return reinterpret_cast<HINSTANCE>(&token);
}
}  // namespace os

namespace {
thread_local DWORD weakLastError;
}
WEAK DWORD GetLastError() { return weakLastError; }
WEAK void SetLastError(DWORD e) { weakLastError = e; }
WEAK int lstrlenW(LPCWSTR s) {
  int n = 0;
  while (s && s[n]) ++n;
  return n;
}
WEAK HLOCAL LocalAlloc(UINT flags, std::size_t n) { return flags & LMEM_ZEROINIT ? std::calloc(1, n ? n : 1) : std::malloc(n ? n : 1); }
WEAK HLOCAL LocalFree(HLOCAL p) {
  std::free(p);
  return nullptr;
}
WEAK HRSRC FindResourceW(HMODULE, LPCWSTR, LPCWSTR) { return nullptr; }
WEAK BOOL SHSipInfo(UINT, UINT, LPVOID, UINT) { return FALSE; }

namespace {
class StubDriver : public display::Driver {
 public:
  StubDriver(int w, int h) : w_(w), h_(h) {}
  const char* name() const override { return "null"; }
  int width() const override { return w_; }
  int height() const override { return h_; }
  void fillRect(const display::Rect&, display::Color) override {}
  void drawText(int, int, const display::Rect&, const display::FontSpec&, const char16_t*, int, display::Color) override {}
  void setCaret(bool, int, int, int) override {}
  void present() override {}
  display::FontMetrics metrics(const display::FontSpec&) override { return {}; }
  int charWidth(const display::FontSpec&, char32_t) override { return 8; }
  std::vector<std::u16string> fontFamilies() override { return {u"Sans"}; }
  bool poll(display::InputEvent&) override { return false; }

 private:
  int w_, h_;
};
}  // namespace

namespace display {
WEAK std::unique_ptr<Driver> makeNullDriver(int width, int height, int) { return std::make_unique<StubDriver>(width, height); }
WEAK std::unique_ptr<Driver> makeTtyDriver() { return nullptr; }
}  // namespace display
