// The test controls of devtest.h: linked into the tests only, never into the
// program. They reach the platform through the seams it offers (the clock,
// the kernel's fault points, the scripted user, the driver's read-back).
#include "devtest.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gwes/menus/popupmenu.h"
#include "gwes/wm/clock.h"
#include "gwes/wm/wm.h"
#include "kernel/faults.h"

namespace {

// Time moves only when the loop would wait, to the next timer at once.
class VirtualClock : public os::Clock {
 public:
  std::uint64_t now() override { return t_; }
  void sleep(std::uint64_t ms) override { t_ += ms; }
  std::uint64_t pauseEnd(std::uint64_t ms) override { return t_ += ms; }
  Woke wait(std::vector<pollfd>& fds, bool input, std::uint64_t until) override {
    if (input && until == UINT64_MAX) return ::poll(fds.data(), fds.size(), -1) > 0 ? Woke::Ready : Woke::Time;
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0) return Woke::Ready;
    if (until == UINT64_MAX) return Woke::Idle;
    t_ = std::max(t_, until);
    return Woke::Time;
  }
  void advance(std::uint64_t ms) { t_ += ms; }

 private:
  std::uint64_t t_ = 1000;
};

VirtualClock* virtualClock = nullptr;

// A failure armed at a point: the nth call from now fails with the error.
struct Armed {
  std::atomic<int> countdown{0};
  std::atomic<DWORD> error{0};

  void arm(int nth, DWORD e) {
    error = e;
    countdown = nth < 0 ? 0 : nth;
  }
  DWORD take() {
    int n = countdown.load();
    while (n > 0) {
      if (countdown.compare_exchange_weak(n, n - 1)) return n == 1 ? error.load() : 0;
    }
    return 0;
  }
};

Armed armed[3];  // by os::kernel::FaultPoint

void arm(os::kernel::FaultPoint point, int nth, DWORD error) {
  os::kernel::faultHook = [](os::kernel::FaultPoint p) { return armed[static_cast<int>(p)].take(); };
  armed[static_cast<int>(point)].arm(nth, error);
}

void sendEvent(display::EventKind kind, int vk, int x, int y, bool right) {
  display::InputEvent ev;
  ev.kind = kind;
  ev.vk = vk;
  ev.x = x;
  ev.y = y;
  ev.button = right ? 1 : 0;
  os::wm::handleInputEvent(ev);
}

}  // namespace

namespace devtest {

// ---- heap and files ----

void failAllocation(int nth) { arm(os::kernel::FaultPoint::Allocation, nth, ERROR_NOT_ENOUGH_MEMORY); }
long liveBlocks() { return os::kernel::liveLocalBlocks(); }
void failWrite(int nth, DWORD error) { arm(os::kernel::FaultPoint::Write, nth, error); }
void failClose(int nth, DWORD error) { arm(os::kernel::FaultPoint::Close, nth, error); }

// ---- the scripted user ----

void setModalHook(ModalHook hook) { os::wm::setModalHook(std::move(hook)); }
void setIdleHook(IdleHook hook) { os::wm::setIdleHook(std::move(hook)); }

std::vector<std::u16string> debugOutput() { return os::wm::debugLines(); }

std::u16string windowTexts(HWND hwnd) { return os::wm::windowTexts(hwnd); }

std::u16string className(HWND hwnd) {
  os::wm::Window* w = os::wm::get(hwnd);
  return w ? w->cls->name : std::u16string();
}

void pressButton(HWND dialog, int id) {
  HWND ctl = GetDlgItem(dialog, id);
  // A button is clicked as the user would (a disabled or hidden one is not);
  // without a control the command is sent as the caption's OK button does.
  if (ctl && className(ctl) == u"BUTTON") {
    PostMessageW(ctl, BM_CLICK, 0, 0);
    return;
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

void typeText(const std::u16string& text) {
  // Typed as the display reports it: each character goes where the focus is
  // when it is taken.
  for (std::size_t i = 0; i < text.size(); ++i) {
    display::InputEvent ev;
    ev.kind = display::EventKind::Char;
    ev.ch = text[i];
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ev.ch = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    os::wm::handleInputEvent(ev);
  }
}

void pasteText(const std::u16string& text) {
  display::InputEvent ev;
  ev.kind = display::EventKind::Text;
  ev.text = text;
  os::wm::handleInputEvent(ev);
}

void pressKey(int vk, unsigned mods) {
  display::InputEvent ev;
  ev.kind = display::EventKind::KeyDown;
  ev.vk = vk;
  if (mods & MOD_CONTROL) ev.mods |= display::ModCtrl;
  if (mods & MOD_SHIFT) ev.mods |= display::ModShift;
  if (mods & MOD_ALT) ev.mods |= display::ModAlt;
  os::wm::handleInputEvent(ev);
}

void holdButton(int vk) { sendEvent(display::EventKind::KeyDown, vk, 0, 0, false); }
void releaseButton(int vk) { sendEvent(display::EventKind::KeyUp, vk, 0, 0, false); }
void mouseDown(int x, int y, bool right) { sendEvent(display::EventKind::MouseDown, 0, x, y, right); }
void mouseUp(int x, int y, bool right) { sendEvent(display::EventKind::MouseUp, 0, x, y, right); }
void tap(int x, int y, bool right) {
  mouseDown(x, y, right);
  mouseUp(x, y, right);
}

void chooseMenuItem(HWND popup, UINT id) {
  // A tap at the middle of the item, as the user would.
  POINT at{};
  if (os::menus::itemMiddle(popup, id, at)) tap(at.x, at.y);
}

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    HWND modal = os::wm::currentModal();
    if (modal && IsDialogMessageW(modal, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// ---- the display ----

std::vector<std::u16string> screenText() {
  if (os::wm::screenDirty()) os::wm::composeScreen();
  std::vector<std::u16string> rows;
  os::driver().readScreenText(rows);
  return rows;
}

bool caretCell(int& col, int& row) {
  bool visible = false;
  if (!os::driver().readCaretCell(col, row, visible)) return false;
  if (os::wm::screenDirty()) os::wm::composeScreen();
  os::driver().readCaretCell(col, row, visible);
  return visible;
}

int framesInPart() { return os::wm::framesInPart(); }

// ---- time ----

void useVirtualClock() {
  if (virtualClock) return;
  auto clock = std::make_unique<VirtualClock>();
  virtualClock = clock.get();
  os::setPlatformClock(std::move(clock));
}

void advanceClock(unsigned ms) {
  if (virtualClock) virtualClock->advance(ms);
}

}  // namespace devtest
