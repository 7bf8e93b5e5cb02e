// Temporary weak definitions so the platform links while its pieces land;
// every real definition overrides these.
#include <cstdlib>
#include <cstring>
#include "gwes/controls.h"
#include "gwes/wm.h"

// The weak attribute makes each definition below lose to a strong one of the same name anywhere in
// the link.
#define WEAK __attribute__((weak))

namespace os {
WEAK void registerButtonClass() {}
WEAK void registerStaticClass() {}
WEAK void registerComboBoxClass() {}
WEAK void registerListBoxClass() {}
WEAK std::string toUtf8(std::u16string_view s) {
  std::string out;
  // Passes only ASCII through unchanged. Every other code unit becomes a single '?'.
  for (char16_t c : s) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}
WEAK std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  // Each byte becomes one code unit, so a multi-byte UTF-8 sequence turns into several units
  // rather than one character.
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}
// std::_Exit ends the process without running atexit handlers or flushing streams.
WEAK void emergencyExit(int code) { std::_Exit(code); }
WEAK bool prepareDevice() { return true; }
WEAK std::string defaultDeviceRoot() { return "device"; }
WEAK std::string hostPath(std::u16string_view p) { return toUtf8(p); }
WEAK HINSTANCE registerProgramModule(const ResourceTable*, const std::string&) {
  static int token;
  // Every call returns the same non-null handle, the address of one static int.
  return reinterpret_cast<HINSTANCE>(&token);
}
}  // namespace os

namespace {
// One error slot per thread, as GetLastError and SetLastError behave.
thread_local DWORD weakLastError;
}
WEAK DWORD GetLastError() { return weakLastError; }
WEAK void SetLastError(DWORD e) { weakLastError = e; }
WEAK int lstrlenW(LPCWSTR s) {
  int n = 0;
  while (s && s[n]) ++n;
  return n;
}
// A request of zero bytes is allocated as one byte. LMEM_ZEROINIT selects zero-filled memory from
// calloc.
WEAK HLOCAL LocalAlloc(UINT flags, std::size_t n) { return flags & LMEM_ZEROINIT ? std::calloc(1, n ? n : 1) : std::malloc(n ? n : 1); }
WEAK HLOCAL LocalFree(HLOCAL p) {
  std::free(p);
  return nullptr;
}
WEAK HRSRC FindResourceW(HMODULE, LPCWSTR, LPCWSTR) { return nullptr; }
WEAK BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }
WEAK HWND GetDlgItem(HWND, int) { return nullptr; }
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
  // Every character measures 8 pixels wide, and poll never delivers input.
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

WEAK LONG RegOpenKeyExW(HKEY, LPCWSTR, DWORD, DWORD, PHKEY) { return ERROR_FILE_NOT_FOUND; }
WEAK LONG RegQueryValueExW(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_FILE_NOT_FOUND; }
WEAK LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }
WEAK LPVOID LockResource(HGLOBAL d) { return d; }
WEAK HGLOBAL LoadResource(HMODULE, HRSRC) { return nullptr; }
WEAK DWORD SizeofResource(HMODULE, HRSRC) { return 0; }
WEAK HMENU LoadMenuW(HINSTANCE, LPCWSTR) { return nullptr; }
WEAK BOOL DestroyMenu(HMENU) { return FALSE; }
WEAK HMENU GetSubMenu(HMENU, int) { return nullptr; }
WEAK int GetMenuStringW(HMENU, UINT, LPWSTR, int, UINT) { return 0; }
WEAK int LoadStringW(HINSTANCE, UINT, LPWSTR b, int c) {
  // An empty string is written into any non-null buffer with a non-zero capacity, and 0 is
  // returned.
  if (b && c) b[0] = 0;
  return 0;
}
WEAK BOOL TrackPopupMenuEx(HMENU, UINT, int, int, HWND, TPMPARAMS*) { return FALSE; }
WEAK int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  while (*a && *b) {
    // Only ASCII a to z are folded to upper case. Other code units compare by their plain values.
    char16_t x = *a >= 'a' && *a <= 'z' ? *a - 32 : *a, y = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
    if (x != y) return x < y ? -1 : 1;
    ++a, ++b;
  }
  // When one string is a prefix of the other, the shorter one sorts first.
  return *a ? 1 : *b ? -1 : 0;
}
