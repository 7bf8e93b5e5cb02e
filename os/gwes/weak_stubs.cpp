// Temporary weak definitions so the platform links while its pieces land;
// every real definition overrides these.
#include <cstdlib>
#include <cstring>
#include "gwes/controls.h"
#include "gwes/wm.h"

#define WEAK __attribute__((weak))

namespace os {
WEAK void registerButtonClass() {}
WEAK void registerStaticClass() {}
WEAK void registerComboBoxClass() {}
WEAK void registerListBoxClass() {}
WEAK void emergencyExit(int code) { std::_Exit(code); }
}  // namespace os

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

WEAK BOOL TrackPopupMenuEx(HMENU, UINT, int, int, HWND, TPMPARAMS*) { return FALSE; }
