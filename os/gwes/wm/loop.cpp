// The message queue and the one event loop: posted messages, display input,
// timers, hot keys and other processes, with a single blocking wait.
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "gwes/wm/clock.h"
#include "gwes/wm/ipc.h"
#include "gwes/wm/wm.h"

namespace os::wm {
namespace {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  std::uint64_t due;
  TIMERPROC proc;
};

struct HotKey {
  HWND hwnd;
  int id;
  UINT mods;
  UINT vk;
};

// Display input as read, not yet given a window: keys go to the focus and
// the mouse to the capture or the window under the point at the moment the
// event is taken from the queue, so a burst typed across a focus change
// lands where it would have landed typed slowly.
struct RawInput {
  display::InputEvent ev;
  bool release = false;  // the release added for a driver that reports presses only
};

struct Loop {
  std::deque<QueuedMessage> queue;
  std::deque<RawInput> raw;
  std::vector<Timer> timers;
  std::vector<HotKey> hotkeys;
  unsigned curMods = 0;
  QueuedMessage current;  // the input message last taken from the queue
  bool keyDown[256] = {};
  bool asyncDown[256] = {};
  bool asyncPressed[256] = {};
  bool dirty = true;
  bool wholeScreen = true;      // the next frame repaints every window
  std::vector<HWND> invalid;    // else only these
  std::vector<HWND> modals;
  DWORD messagePos = 0;
  UINT_PTR nextTimerId = 0x7F00;
  std::uint64_t lastClick = 0;
  POINT lastClickPoint{};
  HWND lastClickWindow = nullptr;
  int lastClickButton = -1;
  bool hostGone = false;
  int stalls = 0;
  std::uint64_t inputHeldUntil = 0;
  bool timersFirst = false;
  // A scroll bar's thumb held with the mouse: its window, bar, and where on the thumb it was taken.
  HWND dragWindow = nullptr;
  int dragBar = 0;
  int dragGrab = 0;
  std::function<void(HWND)> modalHook;  // the scripted user of the tests
  std::function<void()> idleHook;
};

Loop& loop() {
  static Loop l;
  return l;
}

constexpr LPARAM kWakeMark = 0x57414B45;

bool isAppKey(int vk) { return vk >= VK_APP1 && vk <= VK_APP6; }

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

void setModsState(unsigned mods) {
  Loop& l = loop();
  l.curMods = mods;
  l.keyDown[VK_SHIFT] = (mods & display::ModShift) != 0;
  l.keyDown[VK_CONTROL] = (mods & display::ModCtrl) != 0;
  l.keyDown[VK_MENU] = (mods & display::ModAlt) != 0;
}

bool takeQueued(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  Loop& l = loop();
  for (auto it = l.queue.begin(); it != l.queue.end(); ++it) {
    if (it->msg.message != WM_QUIT && !matches(it->msg, hwnd, lo, hi)) continue;
    *msg = it->msg;
    if (remove) {
      if (!(it->msg.message == WM_NULL && it->msg.lParam == kWakeMark)) l.stalls = 0;
      if (it->input) {
        l.current = *it;
        setModsState(it->mods);
        l.messagePos = static_cast<DWORD>(MAKELONG(static_cast<WORD>(it->msg.pt.x), static_cast<WORD>(it->msg.pt.y)));
      }
      l.queue.erase(it);
    }
    return true;
  }
  return false;
}

bool dueTimer(MSG* msg, bool remove) {
  Loop& l = loop();
  std::uint64_t now = nowMs();
  Timer* best = nullptr;
  for (Timer& t : l.timers) {
    if (t.due <= now && (!best || t.due < best->due)) best = &t;
  }
  if (!best) return false;
  *msg = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc),
             static_cast<DWORD>(now), POINT{0, 0}};
  if (remove) best->due = now + std::max<UINT>(best->period, 1);
  return true;
}

std::uint64_t nextTimerDue() {
  std::uint64_t best = UINT64_MAX;
  for (const Timer& t : loop().timers) best = std::min(best, t.due);
  return best;
}

// Takes every event the driver has ready; true when any arrived. A scripted
// pause stops the draining until that much platform time has passed, so
// timers due in between come first.
bool drainDriver() {
  Loop& l = loop();
  if (nowMs() < l.inputHeldUntil) return false;
  bool any = false;
  display::InputEvent ev;
  while (driver().poll(ev)) {
    if (ev.kind == display::EventKind::Wait) {
      l.inputHeldUntil = platformClock().pauseEnd(static_cast<std::uint64_t>(std::max(0, ev.ms)));
      l.timersFirst = true;
      return true;
    }
    handleInputEvent(ev);
    any = true;
  }
  return any;
}

// Updates the physical key and button state as input is read: what
// GetAsyncKeyState reports runs ahead of the messages still queued.
void readState(const display::InputEvent& ev) {
  Loop& l = loop();
  int vk = ev.vk & 0xFF;
  switch (ev.kind) {
    case display::EventKind::KeyDown:
      l.asyncPressed[vk] = true;
      // Without a host keyboard, keys other than the hardware buttons are
      // released right after their press.
      l.asyncDown[vk] = isAppKey(vk) || driver().hostKeyboard();
      break;
    case display::EventKind::KeyUp:
      l.asyncDown[vk] = false;
      break;
    case display::EventKind::MouseDown:
    case display::EventKind::MouseUp: {
      int b = ev.button == 1 ? VK_RBUTTON : VK_LBUTTON;
      bool down = ev.kind == display::EventKind::MouseDown;
      l.asyncDown[b] = down;
      if (down) l.asyncPressed[b] = true;
      break;
    }
    default:
      break;
  }
}

[[noreturn]] void stalled(const char* what) {
  std::fprintf(stderr, "quillery: %s waits for input and no scripted user acts\n", what);
  HWND m = currentModal();
  if (m) std::fprintf(stderr, "quillery: waiting in: %s\n", toUtf8(windowTexts(m)).c_str());
  std::fflush(stderr);
  std::_Exit(99);
}

// Waits for something to do. Never returns without first composing the screen.
void idleWait() {
  Loop& l = loop();
  if (l.dirty) composeScreen();
  std::vector<pollfd> fds;
  int inFd = nowMs() < l.inputHeldUntil ? -1 : driver().inputFd();
  if (inFd >= 0) fds.push_back(pollfd{inFd, POLLIN, 0});
  for (auto& [fd, cb] : os::waitSources()) fds.push_back(pollfd{fd, POLLIN, 0});
  std::uint64_t due = nextTimerDue();
  std::uint64_t now = nowMs();
  if (now < l.inputHeldUntil) due = std::min(due, l.inputHeldUntil);

  // The display is gone and the program still waits for its user: nobody
  // can answer any more.
  if (l.hostGone) emergencyExit(0);
  switch (platformClock().wait(fds, inFd >= 0, due)) {
    case Clock::Woke::Time:
      return;
    case Clock::Woke::Ready:
      for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (p.fd == inFd) {
          drainDriver();
        } else {
          auto it = os::waitSources().find(p.fd);
          if (it != os::waitSources().end()) {
            auto cb = it->second;
            cb();
          }
        }
      }
      return;
    case Clock::Woke::Idle:
      break;
  }
  // Only the scripted user of the tests can move anything now.
  std::size_t before = l.queue.size() + l.raw.size();
  HWND modal = currentModal();
  if (modal && l.modalHook) {
    l.modalHook(modal);
  } else if (!modal && l.idleHook) {
    l.idleHook();
  } else {
    stalled(modal ? "a dialog" : "the program");
  }
  if (l.queue.size() + l.raw.size() == before && !l.dirty && nextTimerDue() == UINT64_MAX) {
    if (++l.stalls > 1000) stalled("the scripted user");
    // Let the waiting loop look at its end condition again.
    QueuedMessage wake;
    wake.msg = MSG{nullptr, WM_NULL, 0, kWakeMark, static_cast<DWORD>(nowMs()), POINT{}};
    l.queue.push_back(wake);
  }
}

HWND mainTopLevel() {
  for (HWND h : topLevels()) {
    Window* w = get(h);
    if (w && !w->owner && w->cls && w->cls->instance) return h;
  }
  return nullptr;
}

void postTo(HWND h, UINT m, WPARAM wp, LPARAM lp, const display::InputEvent* ev, POINT pt) {
  QueuedMessage q;
  q.msg = MSG{h, m, wp, lp, static_cast<DWORD>(nowMs()), pt};
  q.input = true;
  q.mods = ev ? ev->mods : 0;
  q.ch = ev ? ev->ch : 0;
  postInput(q);
}

char32_t typedChar(const display::InputEvent& ev) {
  if (ev.ch || driver().hostKeyboard()) return ev.ch;
  int vk = ev.vk;
  if (vk >= 'A' && vk <= 'Z') {
    if (ev.mods & display::ModCtrl) return static_cast<char32_t>(vk - 'A' + 1);
    if (ev.mods & display::ModAlt) return 0;
    return static_cast<char32_t>((ev.mods & display::ModShift) ? vk : vk + 32);
  }
  if (ev.mods & (display::ModCtrl | display::ModAlt)) return 0;
  if (vk >= '0' && vk <= '9') return static_cast<char32_t>(vk);
  switch (vk) {
    case VK_RETURN: return U'\r';
    case VK_TAB: return U'\t';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return U' ';
    default: return 0;
  }
}

void keyEvent(const RawInput& r) {
  Loop& l = loop();
  const display::InputEvent& ev = r.ev;
  int vk = ev.vk & 0xFF;
  bool app = isAppKey(vk);
  bool realReleases = driver().hostKeyboard();
  if (ev.kind == display::EventKind::KeyUp) {
    if (!app && !r.release && !realReleases) return;  // other keys are released right after their press
    l.keyDown[vk] = false;
    HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!target) return;
    bool alt = (ev.mods & display::ModAlt) != 0 && !app;
    postTo(target, alt ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u), &ev, POINT{});
    return;
  }
  if (shellHooks().shellKey && shellHooks().shellKey(vk, ev.mods)) return;
  UINT mods = 0;
  if (ev.mods & display::ModCtrl) mods |= MOD_CONTROL;
  if (ev.mods & display::ModShift) mods |= MOD_SHIFT;
  if (ev.mods & display::ModAlt) mods |= MOD_ALT;
  if (app) mods |= MOD_WIN;  // the hardware buttons arrive with the Windows key
  for (const HotKey& hk : l.hotkeys) {
    if (static_cast<int>(hk.vk) == vk && (hk.mods & ~MOD_KEYUP) == mods) {
      QueuedMessage q;
      q.msg = MSG{hk.hwnd, WM_HOTKEY, static_cast<WPARAM>(hk.id), MAKELPARAM(static_cast<WORD>(mods), static_cast<WORD>(vk)),
                  static_cast<DWORD>(nowMs()), POINT{}};
      postInput(q);
      return;
    }
  }
  if (vk == VK_F1 && !(ev.mods & (display::ModCtrl | display::ModAlt))) {
    HWND top = GetActiveWindow();
    if (top) PostMessageW(top, WM_HELP, 0, 0);
    return;
  }
  HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
  if (!target) return;
  bool alt = (ev.mods & display::ModAlt) != 0;
  display::InputEvent withCh = ev;
  withCh.ch = typedChar(ev);
  postTo(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1, &withCh, POINT{});
  if (!app && !realReleases) {
    // The release is routed on its own, to whichever window has the focus
    // once the press has been handled.
    RawInput release{ev, true};
    release.ev.kind = display::EventKind::KeyUp;
    release.ev.ch = 0;
    l.raw.push_front(release);
  }
}

void charEvent(const display::InputEvent& ev) {
  HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
  if (!target) return;
  char32_t c = ev.ch;
  if (c >= 0x10000) {
    c -= 0x10000;
    postTo(target, WM_CHAR, 0xD800 + (c >> 10), 1, &ev, POINT{});
    postTo(target, WM_CHAR, 0xDC00 + (c & 0x3FF), 1, &ev, POINT{});
  } else {
    postTo(target, WM_CHAR, c, 1, &ev, POINT{});
  }
}

// Pasted text as one WM_CHAR per unit, the first and the last marked.
void typeAsChars(HWND target, std::u16string_view text, const display::InputEvent* ev) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    LPARAM lp = 1;
    if (i == 0) lp |= os::kCharStartsPaste;
    if (i + 1 == text.size()) lp |= os::kCharEndsPaste;
    postTo(target, WM_CHAR, text[i], lp, ev, POINT{});
  }
}

// Texts of pastes posted to edit controls, until taken. A message that never
// arrives (its window went first) leaves its text behind: only the newest
// few are kept.
struct HeldText {
  WPARAM serial;
  std::u16string text;
};
std::deque<HeldText>& heldTexts() {
  static std::deque<HeldText> held;
  return held;
}

// Pasted text goes to the focus as typed, never as keys, so that no
// accelerator fires: an edit control takes it in one message (one edit, one
// undo step); a one-line field takes the first line only.
void textEvent(const display::InputEvent& ev) {
  HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
  if (!target || ev.text.empty()) return;
  std::u16string_view text = ev.text;
  Window* w = get(target);
  if (w && w->cls && lstrcmpiW(w->cls->name.c_str(), u"EDIT") == 0) {
    if (!(w->style & ES_MULTILINE)) text = text.substr(0, text.find(u'\r'));
    postTo(target, os::kTypedTextMessage, os::holdTypedText(std::u16string(text)), 0, &ev, POINT{});
    return;
  }
  typeAsChars(target, text, &ev);
}

WPARAM mouseKeys(const display::InputEvent& ev, bool left, bool right) {
  WPARAM k = 0;
  if (left) k |= MK_LBUTTON;
  if (right) k |= MK_RBUTTON;
  if (ev.mods & display::ModShift) k |= MK_SHIFT;
  if (ev.mods & display::ModCtrl) k |= MK_CONTROL;
  return k;
}

// Scroll-bar strips and the caption are handled here, not by the window.
bool nonClientClick(Window* w, POINT screen) {
  RECT wr = windowScreenRect(w);
  RECT cr = clientScreenRect(w);
  if (PtInRect(&cr, screen)) return false;
  Frame f = frameOf(w);
  HWND h = w->handle;
  if (f.captionHeight && screen.y < wr.top + f.captionHeight) {
    if (screen.x >= wr.right - 24) {
      if (w->exStyle & WS_EX_CAPTIONOKBTN) {
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      } else if (w->style & WS_SYSMENU) {
        PostMessageW(h, WM_CLOSE, 0, 0);
      }
    }
    return true;
  }
  if (driver().drawsPixels()) {
    for (int bar : {SB_VERT, SB_HORZ}) {
      ScrollParts p;
      if (!scrollParts(w, bar, p) || !PtInRect(&p.bar, screen)) continue;
      bool vert = bar == SB_VERT;
      UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
      int along = vert ? screen.y : screen.x;
      if (IsRectEmpty(&p.thumb)) return true;
      if (PtInRect(&p.less, screen)) {
        PostMessageW(h, msg, MAKEWPARAM(SB_LINEUP, 0), 0);
      } else if (PtInRect(&p.more, screen)) {
        PostMessageW(h, msg, MAKEWPARAM(SB_LINEDOWN, 0), 0);
      } else if (PtInRect(&p.thumb, screen)) {
        Loop& l = loop();
        l.dragWindow = h;
        l.dragBar = bar;
        l.dragGrab = along - (vert ? p.thumb.top : p.thumb.left);
      } else {
        PostMessageW(h, msg, MAKEWPARAM(along < (vert ? p.thumb.top : p.thumb.left) ? SB_PAGEUP : SB_PAGEDOWN, 0), 0);
      }
      return true;
    }
  }
  if (f.vscroll && screen.x >= cr.right && screen.y < cr.bottom) {
    const SCROLLINFO& si = w->scroll[SB_VERT];
    int track = cr.bottom - cr.top;
    int pos = screen.y - cr.top;
    WORD code = SB_LINEDOWN;
    if (pos < 16) {
      code = SB_LINEUP;
    } else if (pos >= track - 16) {
      code = SB_LINEDOWN;
    } else {
      int range = std::max(1, si.nMax - si.nMin + 1);
      int thumb = cr.top + 16 + static_cast<int>(static_cast<long long>(si.nPos - si.nMin) * (track - 32) / range);
      code = screen.y < thumb ? SB_PAGEUP : SB_PAGEDOWN;
    }
    PostMessageW(h, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
    return true;
  }
  if (f.hscroll && screen.y >= cr.bottom && screen.x < cr.right) {
    int pos = screen.x - cr.left;
    int track = cr.right - cr.left;
    WORD code = pos < 8 ? SB_LINEUP : pos >= track - 8 ? SB_LINEDOWN : (pos < track / 2 ? SB_PAGEUP : SB_PAGEDOWN);
    PostMessageW(h, WM_HSCROLL, MAKEWPARAM(code, 0), 0);
    return true;
  }
  return true;
}

void mouseEvent(const display::InputEvent& ev) {
  Loop& l = loop();
  POINT screen{ev.x, ev.y};
  bool down = ev.kind == display::EventKind::MouseDown;
  bool up = ev.kind == display::EventKind::MouseUp;
  if (l.dragWindow && ev.kind != display::EventKind::Wheel) {
    // The thumb follows the mouse until the button is let go, wherever it goes.
    Window* dw = get(l.dragWindow);
    HWND dh = l.dragWindow;
    if (!dw || up || down) l.dragWindow = nullptr;
    if (!dw) return;
    ScrollParts p;
    if (!scrollParts(dw, l.dragBar, p)) return;
    bool vert = l.dragBar == SB_VERT;
    int offset = (vert ? screen.y - p.track.top : screen.x - p.track.left) - l.dragGrab;
    int pos = scrollPosAt(dw, l.dragBar, offset);
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    if (!l.dragWindow) {
      PostMessageW(dh, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
      PostMessageW(dh, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    } else {
      PostMessageW(dh, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
    }
    if (!down) return;
  }
  HWND target = GetCapture();
  if (!target) target = WindowFromPoint(screen);
  if (!target) return;
  Window* w = get(target);
  if (!w) return;
  if (ev.kind == display::EventKind::Wheel) {
    Window* s = w;
    while (s && !(s->style & WS_VSCROLL) && isChild(s)) s = get(s->parent);
    if (s && (s->style & WS_VSCROLL) && reallyEnabled(s)) {
      for (int i = 0; i < 3; ++i) PostMessageW(s->handle, WM_VSCROLL, MAKEWPARAM(ev.wheel > 0 ? SB_LINEUP : SB_LINEDOWN, 0), 0);
    }
    return;
  }
  if (!GetCapture() && !reallyEnabled(w)) {
    if (ev.kind == display::EventKind::MouseDown) {
      // A tap on a window that waits for its popup brings that popup forward.
      HWND top = topLevelOf(target);
      if (top && top != GetActiveWindow() && !(get(top)->exStyle & WS_EX_TOPMOST)) activate(top, true);
      MessageBeep(0);
    }
    return;
  }
  if (down && !GetCapture()) {
    HWND top = topLevelOf(target);
    // The shell's chrome never takes the activation.
    if (top && top != GetActiveWindow() && !(get(top)->exStyle & WS_EX_TOPMOST)) activate(top, true);
    if (!get(target)) return;
    if (nonClientClick(w, screen)) return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  LPARAM lp = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(client.x)), static_cast<WORD>(static_cast<SHORT>(client.y)));
  bool right = ev.button == 1;
  UINT msg = WM_MOUSEMOVE;
  if (down) {
    msg = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    std::uint64_t now = nowMs();
    if (!right && (w->cls->style & CS_DBLCLKS) && l.lastClickWindow == target && l.lastClickButton == ev.button &&
        now - l.lastClick <= 500 && std::abs(l.lastClickPoint.x - screen.x) <= 4 &&
        std::abs(l.lastClickPoint.y - screen.y) <= 8) {
      msg = WM_LBUTTONDBLCLK;
      l.lastClickWindow = nullptr;
    } else {
      l.lastClick = now;
      l.lastClickPoint = screen;
      l.lastClickWindow = target;
      l.lastClickButton = ev.button;
    }
    l.keyDown[right ? VK_RBUTTON : VK_LBUTTON] = true;
  } else if (up) {
    msg = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    l.keyDown[right ? VK_RBUTTON : VK_LBUTTON] = false;
  }
  bool leftDown = l.keyDown[VK_LBUTTON];
  bool rightDown = l.keyDown[VK_RBUTTON];
  postTo(target, msg, mouseKeys(ev, leftDown, rightDown), lp, &ev, screen);
}

}  // namespace

void postInput(const QueuedMessage& q) { loop().queue.push_back(q); }
unsigned currentMods() { return loop().curMods; }
void setAsyncKey(int vk, bool down) {
  loop().asyncDown[vk & 0xFF] = down;
  if (down) loop().asyncPressed[vk & 0xFF] = true;
}

void dropTimersOf(HWND hwnd) {
  auto& t = loop().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  auto& hk = loop().hotkeys;
  hk.erase(std::remove_if(hk.begin(), hk.end(), [&](const HotKey& x) { return x.hwnd == hwnd; }), hk.end());
}

void dropMessagesOf(HWND hwnd) {
  auto& q = loop().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; }), q.end());
}

void pushModal(HWND modal) { loop().modals.push_back(modal); }
void popModal(HWND modal) {
  auto& m = loop().modals;
  auto it = std::find(m.rbegin(), m.rend(), modal);
  if (it != m.rend()) m.erase(std::next(it).base());
}
HWND currentModal() {
  auto& m = loop().modals;
  while (!m.empty() && !get(m.back())) m.pop_back();
  return m.empty() ? nullptr : m.back();
}

void setModalHook(std::function<void(HWND)> hook) { loop().modalHook = std::move(hook); }
void setIdleHook(std::function<void()> hook) { loop().idleHook = std::move(hook); }

std::u16string windowTexts(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) return {};
  std::u16string out;
  std::function<void(Window*)> walk = [&](Window* x) {
    WCHAR buf[1024];
    int n = GetWindowTextW(x->handle, buf, 1024);
    if (n > 0) {
      if (!out.empty()) out += u'\n';
      out.append(buf, static_cast<std::size_t>(n));
    }
    for (HWND c : x->children) {
      if (Window* cw = get(c)) walk(cw);
    }
  };
  walk(w);
  return out;
}

void invalidateScreen() {
  Loop& l = loop();
  l.dirty = l.wholeScreen = true;
  l.invalid.clear();
}
void invalidateWindow(HWND hwnd) {
  Loop& l = loop();
  l.dirty = true;
  if (!l.wholeScreen && std::find(l.invalid.begin(), l.invalid.end(), hwnd) == l.invalid.end())
    l.invalid.push_back(hwnd);
}
void invalidateCaret() { loop().dirty = true; }
bool screenDirty() { return loop().dirty; }
void markClean() {
  Loop& l = loop();
  l.dirty = l.wholeScreen = false;
  l.invalid.clear();
}
bool wholeScreenInvalid() { return loop().wholeScreen; }
const std::vector<HWND>& invalidWindows() { return loop().invalid; }

void handleInputEvent(const display::InputEvent& ev) {
  if (ev.kind == display::EventKind::Wait) return;
  readState(ev);
  loop().raw.push_back(RawInput{ev, false});
}

namespace {

// Whether Alt with the key does something now (asked of the rooms above).
bool altKeyBound(int vk, unsigned mods) {
  auto& bound = uiHooks().altKeyBound;
  return bound && bound(vk, mods);
}

// An Esc read right before a key is Alt with that key where that is bound;
// then the key goes on with Alt and the Esc is used up.
bool joinEscape() {
  Loop& l = loop();
  if (l.raw.empty()) return false;
  const RawInput& next = l.raw.front();
  if (next.release || next.ev.kind != display::EventKind::KeyDown || !next.ev.vk) return false;
  if (next.ev.mods & display::ModAlt || !altKeyBound(next.ev.vk & 0xFF, next.ev.mods)) return false;
  RawInput alt = next;
  l.raw.pop_front();
  alt.ev.mods |= display::ModAlt;
  alt.ev.ch = 0;
  keyEvent(alt);
  return true;
}

// Gives the oldest raw input its window(s) now; false when none waits.
bool routeRaw() {
  Loop& l = loop();
  if (l.raw.empty()) return false;
  RawInput r = l.raw.front();
  l.raw.pop_front();
  const display::InputEvent& ev = r.ev;
  switch (ev.kind) {
    case display::EventKind::KeyDown:
      if (ev.escapesNext && joinEscape()) break;
      keyEvent(r);
      break;
    case display::EventKind::KeyUp: keyEvent(r); break;
    case display::EventKind::Char: charEvent(ev); break;
    case display::EventKind::Text: textEvent(ev); break;
    case display::EventKind::MouseDown:
    case display::EventKind::MouseUp:
    case display::EventKind::MouseMove:
    case display::EventKind::Wheel: mouseEvent(ev); break;
    case display::EventKind::Resize:
      if (uiHooks().closePopups) uiHooks().closePopups();
      notifyTopLevelsChanged();
      if (uiHooks().fitToScreen) uiHooks().fitToScreen();
      invalidateScreen();
      break;
    case display::EventKind::Wait:
      break;
    case display::EventKind::Hangup:
    case display::EventKind::EndSession:
      // Everything read before has been handled by now; nobody is asked.
      l.hostGone = ev.kind == display::EventKind::Hangup;
      emergencyExit(0);
    case display::EventKind::Close:
      // Everything read before the close request has been handled by now.
      if (HWND main = mainTopLevel()) PostMessageW(main, WM_CLOSE, 0, 0);
      else if (l.hostGone) emergencyExit(0);
      break;
  }
  return true;
}

}  // namespace

bool watchInput(std::uint64_t deadline, std::size_t& seen, display::InputEvent& ev) {
  Loop& l = loop();
  for (;;) {
    while (seen < l.raw.size()) {
      const RawInput& r = l.raw[seen++];
      if (!r.release) {
        ev = r.ev;
        return true;
      }
    }
    std::uint64_t now = nowMs();
    if (now >= deadline) return false;
    if (now >= l.inputHeldUntil) {
      display::InputEvent in;
      if (driver().poll(in)) {
        if (in.kind == display::EventKind::Wait) {
          l.inputHeldUntil = platformClock().pauseEnd(static_cast<std::uint64_t>(std::max(0, in.ms)));
        } else {
          handleInputEvent(in);
        }
        continue;
      }
    }
    if (l.dirty) composeScreen();
    int fd = now < l.inputHeldUntil ? -1 : driver().inputFd();
    std::vector<pollfd> fds;
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
    platformClock().wait(fds, fd >= 0, now < l.inputHeldUntil ? std::min(deadline, l.inputHeldUntil) : deadline);
  }
}

void typeHeldText(HWND target, WPARAM serial) {
  std::u16string text;
  if (os::takeTypedText(serial, text)) typeAsChars(target, text, nullptr);
}

}  // namespace os::wm

namespace os {

WPARAM holdTypedText(std::u16string text) {
  static WPARAM serial = 0;
  auto& held = wm::heldTexts();
  if (held.size() >= 8) held.pop_front();
  held.push_back(wm::HeldText{++serial, std::move(text)});
  return serial;
}

bool takeTypedText(WPARAM serial, std::u16string& text) {
  auto& held = wm::heldTexts();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->serial != serial) continue;
    text = std::move(it->text);
    held.erase(it);
    return true;
  }
  return false;
}

}  // namespace os

using namespace os::wm;

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = get(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (os::ipc::isRemote(hwnd)) {
    if (os::ipc::postRemote(hwnd, msg, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (hwnd && !get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueuedMessage q;
  q.msg = MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(os::nowMs()), POINT{}};
  loop().queue.push_back(q);
  return TRUE;
}

BOOL PostThreadMessageW(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  QueuedMessage q;
  q.msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, static_cast<DWORD>(os::nowMs()), POINT{}};
  loop().queue.push_back(q);
}

namespace os::wm {
namespace {

// The one order of the sources (GetMessageW waits, PeekMessageW does not):
// posted messages; one raw input event routed, whose messages are taken
// next; due timers first after a scripted pause; more driver input (a peek
// reads it once); due timers. With nothing there the screen is composed,
// and a wait waits.
bool takeMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove, bool wait) {
  Loop& l = loop();
  for (bool read = false;;) {
    if (takeQueued(msg, hwnd, lo, hi, remove)) return true;
    if (routeRaw()) continue;
    if (l.timersFirst) {
      if (remove) l.timersFirst = false;
      if (dueTimer(msg, remove)) return true;
    }
    if ((wait || !read) && drainDriver()) {
      read = true;
      continue;
    }
    if (dueTimer(msg, remove)) return true;
    if (!wait) {
      if (l.dirty) composeScreen();
      return false;
    }
    idleWait();
  }
}

}  // namespace
}  // namespace os::wm

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
  takeMessage(msg, hwnd, lo, hi, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  return takeMessage(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  Loop& l = loop();
  const MSG& c = l.current.msg;
  if (c.hwnd != msg->hwnd || c.message != msg->message || c.wParam != msg->wParam || c.time != msg->time) return FALSE;
  char32_t ch = l.current.ch;
  if (!ch) return FALSE;
  UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  std::vector<QueuedMessage> chars;
  auto add = [&](WPARAM unit) {
    QueuedMessage q = l.current;
    q.msg.message = m;
    q.msg.wParam = unit;
    q.ch = 0;
    chars.push_back(q);
  };
  if (ch >= 0x10000) {
    char32_t v = ch - 0x10000;
    add(0xD800 + (v >> 10));
    add(0xDC00 + (v & 0x3FF));
  } else {
    add(ch);
  }
  l.queue.insert(l.queue.begin(), chars.begin(), chars.end());
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

DWORD GetMessagePos() { return loop().messagePos; }
DWORD GetTickCount() { return static_cast<DWORD>(os::nowMs()); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Loop& l = loop();
  if (hwnd && !get(hwnd)) return 0;
  if (!hwnd) id = ++l.nextTimerId;
  // A first elapse of 0 is due at once: taken after the input already read and
  // before the next frame, without a wait. Later rounds are at least 1 ms apart.
  for (Timer& t : l.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = elapse;
      t.due = os::nowMs() + elapse;
      t.proc = proc;
      return hwnd ? 1 : id;
    }
  }
  l.timers.push_back(Timer{hwnd, id, elapse, os::nowMs() + elapse, proc});
  return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = loop().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A WM_TIMER already queued for it is not delivered either.
  auto& q = loop().queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const QueuedMessage& m) {
                           return m.msg.message == WM_TIMER && m.msg.hwnd == hwnd && m.msg.wParam == id;
                         }),
          q.end());
  return TRUE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  Loop& l = loop();
  if (hwnd && !get(hwnd)) return FALSE;
  for (const HotKey& h : l.hotkeys) {
    if (h.vk == vk && (h.mods & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP) && !(h.hwnd == hwnd && h.id == id)) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  for (HotKey& h : l.hotkeys) {
    if (h.hwnd == hwnd && h.id == id) {
      h.mods = modifiers;
      h.vk = vk;
      return TRUE;
    }
  }
  l.hotkeys.push_back(HotKey{hwnd, id, modifiers, vk});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  auto& hk = loop().hotkeys;
  auto it = std::find_if(hk.begin(), hk.end(), [&](const HotKey& h) { return h.hwnd == hwnd && h.id == id; });
  if (it == hk.end()) return FALSE;
  hk.erase(it);
  return TRUE;
}

SHORT GetAsyncKeyState(int vk) {
  Loop& l = loop();
  int k = vk & 0xFF;
  SHORT r = 0;
  if (l.asyncDown[k]) r = static_cast<SHORT>(0x8000);
  if (l.asyncPressed[k]) r |= 1;
  l.asyncPressed[k] = false;
  return r;
}

SHORT GetKeyState(int vk) {
  int k = vk & 0xFF;
  return loop().keyDown[k] ? static_cast<SHORT>(0x8000) : 0;
}

void MessageBeep(UINT) {}
