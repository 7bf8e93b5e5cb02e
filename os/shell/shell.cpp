// The handheld shell: title bar with its button, menu bars, the input panel,
// full-screen dialogs, gestures, button bindings, recent documents and
// display names.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "gwes/menus/popupmenu.h"
#include "gwes/wm/wm.h"
#include "kernel/replace.h"

namespace os::shell {
// Defined with the hive watcher; layout calls it once, when it first creates the chrome.
void watchButtonBindings();

namespace {

// This height applies to both the title bar at the top and the menu bar at the bottom;
// applications get the space between them.
constexpr int kBarHeight = 16;
// The app button covers client x from right-64 up to right-32, and the input-panel button covers
// the last 32 pixels.
constexpr int kAppButtonRight = 64;  // the button sits left of the input-panel button
constexpr LPCWSTR kTitleClass = u"QShellTitle";
constexpr LPCWSTR kMenuBarClass = u"QShellMenuBar";
constexpr LPCWSTR kSipClass = u"QShellSip";
// A dialog with a child of this class raises the panel when one of its edit controls takes the
// focus (see hasSipPref).
constexpr LPCWSTR kSipPrefClass = u"SIPPREF";

// The command identifies the button for SHCMBM_GETSUBMENU; submenu is a position within the bar's
// menu. The caption has its & markers removed.
struct BarButton {
  WORD command;
  WORD submenu;
  std::u16string caption;
  int left = 0, right = 0;  // in bar client pixels
};

// There is one entry per bar window. The bar belongs to parent and destroys menu when the bar
// goes.
struct MenuBar {
  HWND parent = nullptr;
  HMENU menu = nullptr;
  std::vector<BarButton> buttons;
  int sipLeft = 0;
};

// All shell state lives in one instance. laying makes a nested layout call return at once. lastW
// and lastH are 0 until the first layout.
struct Shell {
  bool ready = false;
  bool laying = false;
  HWND title = nullptr;
  HWND sip = nullptr;
  bool sipUp = false;
  std::map<HWND, MenuBar> bars;          // by bar window
  std::map<HWND, DWORD> doneState;       // SHDoneButton states by top-level window
  std::map<HWND, bool> dialogOk;         // SHInitDialog with the OK button
  HWND lastMinimized = nullptr;
  bool appButtonDown = false;
  int lastW = 0, lastH = 0;
};

Shell& shell() {
  static Shell s;
  return s;
}

int screenW() { return GetSystemMetrics(SM_CXSCREEN); }
int screenH() { return GetSystemMetrics(SM_CYSCREEN); }
// The panel takes a third of the screen height, capped at five 16-pixel rows. A height of 240
// gives 80, and a height of 120 gives 40.
int sipHeight() { return std::min(5 * 16, std::max(0, screenH() / 3)); }

// The panel sits just above the bottom bar. On a 320x240 screen it spans y 144 to 224.
RECT sipRect() { return RECT{0, screenH() - kBarHeight - sipHeight(), screenW(), screenH() - kBarHeight}; }

// With the panel up, the bottom edge becomes the panel's top; that is 144 on a 320x240 screen,
// instead of 224.
RECT visibleDesktop() {
  RECT r{0, kBarHeight, screenW(), screenH() - kBarHeight};
  if (shell().sipUp) r.bottom = sipRect().top;
  return r;
}

wm::Window* win(HWND h) { return wm::get(h); }

// The window whose menu bar and title the shell shows: the foreground
// window, or the first of its owners that has a bar.
HWND foregroundApp() {
  // Topmost windows, such as the shell's own chrome made by makeChrome, never count as the
  // application in front.
  HWND fg = GetActiveWindow();
  if (fg && win(fg) && (win(fg)->exStyle & WS_EX_TOPMOST)) fg = nullptr;
  return fg;
}

// Linear scan over all bars. Entries whose window is no longer valid are passed over.
HWND barOf(HWND parent) {
  for (auto& [bar, mb] : shell().bars) {
    if (mb.parent == parent && IsWindow(bar)) return bar;
  }
  return nullptr;
}

// Climbs the owner chain, so a dialog without a bar of its own shows its owner's bar.
HWND shownBar() {
  HWND w = foregroundApp();
  while (w) {
    if (HWND b = barOf(w)) return b;
    wm::Window* x = win(w);
    w = x ? x->owner : nullptr;
  }
  return nullptr;
}

// Skips topmost windows, and windows whose class has no instance; the shell registers its own
// classes without one.
void postSettingChange() {
  for (HWND h : wm::topLevels()) {
    wm::Window* w = win(h);
    if (w && !(w->exStyle & WS_EX_TOPMOST) && w->cls->instance) PostMessageW(h, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  }
}

// Does nothing if the state is unchanged, so repeated calls send no notices. The panel is placed
// first, then full-screen dialogs are resized to the new visible desktop, then applications are
// told, then the screen is redrawn.
void setSip(bool up) {
  Shell& s = shell();
  if (s.sipUp == up) return;
  s.sipUp = up;
  if (s.sip) {
    RECT r = sipRect();
    // The window is moved before it is shown, so it appears at the current panel size.
    MoveWindow(s.sip, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    ShowWindow(s.sip, up ? SW_SHOWNA : SW_HIDE);
  }
  // Full-screen dialogs follow the panel themselves.
  for (HWND h : wm::topLevels()) {
    wm::Window* w = win(h);
    if (w && w->shellTitled) {
      RECT v = visibleDesktop();
      MoveWindow(h, v.left, v.top, v.right - v.left, v.bottom - v.top, TRUE);
    }
  }
  postSettingChange();
  wm::invalidateScreen();
}

// ---- title bar ----

enum class TitleButton { None, Ok, Close, Minimize };

// Order of precedence: an SHInitDialog done button first, then the SHDoneButton state, then the
// caption-OK style, then Minimize for shell-titled or unowned application windows. A stored
// SHDoneButton state of 0 gives Minimize.
TitleButton buttonFor(HWND fg) {
  wm::Window* w = win(fg);
  if (!w) return TitleButton::None;
  auto ok = shell().dialogOk.find(fg);
  if (ok != shell().dialogOk.end() && ok->second) return TitleButton::Ok;
  auto st = shell().doneState.find(fg);
  if (st != shell().doneState.end()) {
    if (st->second & SHDB_SHOW) return TitleButton::Ok;
    if (st->second & SHDB_SHOWCANCEL) return TitleButton::Close;
    return TitleButton::Minimize;
  }
  if (w->exStyle & WS_EX_CAPTIONOKBTN) return TitleButton::Ok;
  if (w->shellTitled || (!w->owner && w->cls->instance)) return TitleButton::Minimize;
  return TitleButton::None;
}

// These are the text-mode forms of the button. Pixel displays draw it with titleButton instead.
const char16_t* buttonText(TitleButton b) {
  switch (b) {
    case TitleButton::Ok: return u"ok";
    case TitleButton::Close: return wm::kCloseGlyph;
    case TitleButton::Minimize: return u"_";
    default: return u"";
  }
}

// The window whose title the bar shows: the foreground window unless it is
// a small dialog with a caption of its own, then its owner.
HWND titledWindow() {
  // Moves up to the owner only while the window is an owned, non-shell-titled window with a full
  // caption.
  HWND w = foregroundApp();
  while (w) {
    wm::Window* x = win(w);
    if (!x) return nullptr;
    if (x->shellTitled || !x->owner || (x->style & WS_CAPTION) != WS_CAPTION) return w;
    w = x->owner;
  }
  return nullptr;
}

// Starts painting a piece of the shell's chrome: background filled, text
// colour set, text drawn without a background of its own.
HDC beginChromePaint(HWND h, PAINTSTRUCT& ps, RECT& r, int background, int text) {
  // The caller must end with EndPaint on the same PAINTSTRUCT.
  HDC dc = BeginPaint(h, &ps);
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(background));
  SetTextColor(dc, GetSysColor(text));
  SetBkMode(dc, TRANSPARENT);
  return dc;
}

// ---- chrome in pixels (displays without character cells) ----

bool pixelChrome() { return os::driver().drawsPixels(); }

void fillSys(HDC dc, const RECT& r, int index) { FillRect(dc, &r, GetSysColorBrush(index)); }

// Draws four one-pixel edges inside r; the interior is left untouched.
void outline(HDC dc, const RECT& r, int index) {
  fillSys(dc, RECT{r.left, r.top, r.right, r.top + 1}, index);
  fillSys(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, index);
  fillSys(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, index);
  fillSys(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, index);
}

// A cross of two diagonals, size pixels square, centred in r.
void cross(HDC dc, const RECT& r, int size, int index) {
  // Each row i draws two 2x1 dots, one moving right from x and one moving left from x+size-1,
  // which together trace the two diagonals.
  int x = (r.left + r.right - size) / 2, y = (r.top + r.bottom - size) / 2;
  for (int i = 0; i < size; ++i) {
    fillSys(dc, RECT{x + i, y + i, x + i + 2, y + i + 1}, index);
    fillSys(dc, RECT{x + size - 1 - i, y + i, x + size + 1 - i, y + i + 1}, index);
  }
}

// The program's icon in the title bar: a sheet with lines of text.
void sheetIcon(HDC dc, int x, int y) {
  // The sheet is 10x12 with three text lines. The last line is 2 pixels shorter.
  RECT sheet{x, y, x + 10, y + 12};
  fillSys(dc, sheet, COLOR_WINDOW);
  outline(dc, sheet, COLOR_WINDOWFRAME);
  for (int row = 0; row < 3; ++row) fillSys(dc, RECT{x + 2, y + 3 + row * 3, x + 8 - (row == 2 ? 2 : 0), y + 4 + row * 3}, COLOR_BTNSHADOW);
}

void titleButton(HDC dc, const RECT& bar, TitleButton b) {
  // The button is 20 pixels wide, ending 4 pixels before the bar's right edge, and inset 2 pixels
  // top and bottom.
  RECT br{bar.right - 24, bar.top + 2, bar.right - 4, bar.bottom - 2};
  switch (b) {
    case TitleButton::Ok:
      outline(dc, br, COLOR_CAPTIONTEXT);
      DrawTextW(dc, u"ok", 2, &br, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
      break;
    case TitleButton::Close:
      outline(dc, br, COLOR_CAPTIONTEXT);
      cross(dc, br, 7, COLOR_CAPTIONTEXT);
      break;
    case TitleButton::Minimize: cross(dc, br, 9, COLOR_CAPTIONTEXT); break;
    default: break;
  }
}

// A small keyboard: the input panel's button, filled while the panel is up.
void keyboardIcon(HDC dc, const RECT& r, bool up) {
  // The keyboard is an 18x10 box around r's centre. Its fill and key colours swap while the panel
  // is up.
  RECT kb{(r.left + r.right) / 2 - 9, (r.top + r.bottom) / 2 - 5, (r.left + r.right) / 2 + 9, (r.top + r.bottom) / 2 + 5};
  fillSys(dc, kb, up ? COLOR_BTNTEXT : COLOR_WINDOW);
  outline(dc, kb, COLOR_BTNTEXT);
  int keys = up ? COLOR_WINDOW : COLOR_BTNTEXT;
  for (int row = 0; row < 2; ++row) {
    // Two rows of six one-pixel keys, the second shifted right by one. The line drawn after them
    // is the space bar.
    for (int k = 0; k < 6; ++k) fillSys(dc, RECT{kb.left + 2 + k * 2 + row, kb.top + 2 + row * 2, kb.left + 3 + k * 2 + row, kb.top + 3 + row * 2}, keys);
  }
  fillSys(dc, RECT{kb.left + 4, kb.top + 7, kb.right - 4, kb.top + 8}, keys);
}

// A null label means the key shows its own character.
struct SipKey {
  RECT r;
  char16_t ch;
  const char16_t* label;
};

const char16_t* const kSipRows[] = {u"1234567890", u"qwertyuiop", u"asdfghjkl'", u"zxcvbnm,.-"};

// The keys of the input panel drawn in pixels, in a panel w x h.
std::vector<SipKey> sipKeys(int w, int h) {
  std::vector<SipKey> keys;
  // The width fits ten keys plus three quarter-key staggers in w-4: w=320 gives 1264/43, which
  // truncates to 29. h=80 gives kh=(80-2)/5=15.
  int kw = std::max(8, (w - 4) * 4 / 43);  // ten keys and a stagger of three quarters
  int kh = std::max(8, (h - 2) / 5);
  for (int row = 0; row < 4; ++row) {
    // Each row starts a quarter key further right; with kw 29, row 3 starts at 2+21.
    int x = 2 + row * kw / 4;
    for (const char16_t* c = kSipRows[row]; *c; ++c, x += kw) keys.push_back({RECT{x, 1 + row * kh, x + kw, 1 + (row + 1) * kh}, *c, nullptr});
  }
  // The bottom row is space (5 widths), backspace (character 8, 2 widths) and enter (3 widths),
  // ten widths in all like the rows above.
  int y = 1 + 4 * kh;
  keys.push_back({RECT{2, y, 2 + 5 * kw, y + kh}, u' ', u""});
  keys.push_back({RECT{2 + 5 * kw, y, 2 + 7 * kw, y + kh}, 8, u"\u2190"});
  keys.push_back({RECT{2 + 7 * kw, y, 2 + 10 * kw, y + kh}, u'\r', u"\u21B5"});
  return keys;
}

LRESULT TitleProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      RECT r;
      HDC dc = beginChromePaint(h, ps, r, COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT);
      HWND t = titledWindow();
      std::u16string title;
      if (t) {
        // Shows the title of the window chosen by titledWindow, which may be an owner of the
        // foreground window.
        title = win(t)->text;
      } else if (shell().lastMinimized && IsWindow(shell().lastMinimized)) {
        // With nothing in front, the bar offers to bring back the last minimised window.
        title = u"Today - tap to return";
      }
      RECT tr = r;
      tr.left += 4;
      // The right 32 pixels are kept for the button.
      tr.right -= 32;
      if (pixelChrome()) {
        if (t) {
          sheetIcon(dc, tr.left, (r.top + r.bottom) / 2 - 6);
          tr.left += 14;
        }
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The button follows the foreground window itself, not the titled owner.
        titleButton(dc, r, buttonFor(foregroundApp()));
        EndPaint(h, &ps);
        return 0;
      }
      DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      const char16_t* b = buttonText(buttonFor(foregroundApp()));
      RECT br{r.right - 28, r.top, r.right - 4, r.bottom};
      DrawTextW(dc, b, -1, &br, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      // The cast through SHORT sign-extends the low word of lp.
      int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
      RECT r;
      GetClientRect(h, &r);
      HWND fg = foregroundApp();
      // While nothing is in front, a tap anywhere on the bar restores the last minimised window.
      if (!fg) {
        if (shell().lastMinimized && IsWindow(shell().lastMinimized)) SetForegroundWindow(shell().lastMinimized);
        return 0;
      }
      // Only the right 32 pixels act, and only while the window in front is enabled.
      if (x < r.right - 32 || !IsWindowEnabled(fg)) return 0;
      switch (buttonFor(fg)) {
        case TitleButton::Ok: PostMessageW(fg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); break;
        case TitleButton::Close: PostMessageW(fg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); break;
        case TitleButton::Minimize:
          // Remembered so that a title-bar tap, or any key (see shellKey), can bring it back.
          shell().lastMinimized = fg;
          ShowWindow(fg, SW_MINIMIZE);
          break;
        default: break;
      }
      return 0;
    }
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

// ---- menu bar ----

void layoutBar(HWND bar) {
  // Lays buttons out from x=4, each as wide as its caption plus 16. Captions 30 and 40 pixels wide
  // give [4,50) and [50,106).
  auto it = shell().bars.find(bar);
  if (it == shell().bars.end()) return;
  HDC dc = GetDC(bar);
  int x = 4;
  for (BarButton& b : it->second.buttons) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, b.caption.c_str(), static_cast<int>(b.caption.size()), &sz);
    b.left = x;
    b.right = x + sz.cx + 16;
    x = b.right;
  }
  it->second.sipLeft = screenW() - 32;
  ReleaseDC(bar, dc);
}

// Opens a button's popup above the bar; Left and Right at a popup's top
// level move to the neighbouring button.
void openBarButton(HWND bar, std::size_t index, bool keyboard) {
  // Each Left or Right result reopens at the neighbouring button, wrapping around: Left from
  // button 0 of 3 goes to 2. Any other result ends the loop.
  for (;;) {
    auto it = shell().bars.find(bar);
    if (it == shell().bars.end() || index >= it->second.buttons.size()) return;
    MenuBar& mb = it->second;
    // A disabled parent gets no popup.
    if (!IsWindowEnabled(mb.parent)) return;
    HMENU sub = GetSubMenu(mb.menu, mb.buttons[index].submenu);
    if (!sub) return;
    RECT r;
    GetWindowRect(bar, &r);
    std::size_t count = mb.buttons.size();
    // The popup's frame stays clear of the bar.
    UINT result = os::menus::trackMenuBarPopup(sub, r.left + mb.buttons[index].left,
                                               r.top - wm::frameMargin().cy, mb.parent, keyboard);
    if (result == os::menus::kBarMoveLeft) {
      index = (index + count - 1) % count;
    } else if (result == os::menus::kBarMoveRight) {
      index = (index + 1) % count;
    } else {
      return;
    }
    // After a move, the next popup opens in keyboard mode even if a tap started the sequence.
    keyboard = true;
  }
}

// Feeds VK_APP1 through the normal input path, as a hardware key would arrive, then redraws so the
// bar shows the pressed state.
void appButton(bool down) {
  display::InputEvent ev;
  ev.kind = down ? display::EventKind::KeyDown : display::EventKind::KeyUp;
  ev.vk = VK_APP1;
  wm::handleInputEvent(ev);
  wm::invalidateScreen();
}

LRESULT MenuBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      RECT r;
      HDC dc = beginChromePaint(h, ps, r, COLOR_BTNFACE, COLOR_BTNTEXT);
      auto it = shell().bars.find(h);
      if (it != shell().bars.end()) {
        for (const BarButton& b : it->second.buttons) {
          RECT br{b.left, r.top, b.right, r.bottom};
          DrawTextW(dc, b.caption.c_str(), static_cast<int>(b.caption.size()), &br, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        }
      }
      // How to reach the menu from the keyboard, where there is room for it.
      if (it != shell().bars.end() && !it->second.buttons.empty()) {
        // The hint area runs from 8 pixels after the last button to the app button.
        RECT hr{it->second.buttons.back().right + 8, r.top, r.right - kAppButtonRight, r.bottom};
        // Tries the hints from longest to shortest and draws the first that fits. If even "F10"
        // does not fit, nothing is drawn.
        for (const char16_t* hint : {u"F10 menu  F1 help  F2 kb", u"F10 menu  F1 help", u"F10 menu", u"F10"}) {
          SIZE sz{};
          GetTextExtentPoint32W(dc, hint, lstrlenW(hint), &sz);
          if (sz.cx > hr.right - hr.left) continue;
          DrawTextW(dc, hint, -1, &hr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
          break;
        }
      }
      // sr is the input-panel button and ar is the app button, matching the hit ranges used for
      // WM_LBUTTONDOWN and WM_LBUTTONUP.
      RECT sr{r.right - 32, r.top, r.right, r.bottom};
      RECT ar{r.right - kAppButtonRight, r.top, r.right - 32, r.bottom};
      if (pixelChrome()) {
        // A one-pixel shadow line separates the bar from the content above it.
        fillSys(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
        keyboardIcon(dc, sr, shell().sipUp);
        RECT a{ar.left + 4, ar.top + 2, ar.right - 4, ar.bottom - 2};
        if (shell().appButtonDown) fillSys(dc, a, COLOR_BTNSHADOW);
        outline(dc, a, COLOR_BTNSHADOW);
        DrawTextW(dc, u"A1", -1, &a, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
      } else {
        DrawTextW(dc, shell().sipUp ? u"[kb]" : u"kb", -1, &sr, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        DrawTextW(dc, shell().appButtonDown ? u"[A1]" : u"A1", -1, &ar, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
      RECT r;
      GetClientRect(h, &r);
      // The hardware application button, held for as long as the stylus stays down.
      if (x >= r.right - kAppButtonRight && x < r.right - 32) {
        // Capture makes the release arrive here even if the stylus leaves the bar, so the key-up
        // is never lost.
        SetCapture(h);
        shell().appButtonDown = true;
        appButton(true);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
      RECT r;
      GetClientRect(h, &r);
      // A held app button is released first, wherever the stylus comes up.
      if (shell().appButtonDown) {
        shell().appButtonDown = false;
        ReleaseCapture();
        appButton(false);
        return 0;
      }
      // Within the right 64 pixels, the app-button part was already handled on press. Only the
      // last 32 pixels toggle the panel.
      if (x >= r.right - kAppButtonRight) {
        if (x < r.right - 32) return 0;
        setSip(!shell().sipUp);
        return 0;
      }
      auto it = shell().bars.find(h);
      if (it == shell().bars.end()) return 0;
      for (std::size_t i = 0; i < it->second.buttons.size(); ++i) {
        const BarButton& b = it->second.buttons[i];
        if (x >= b.left && x < b.right) {
          openBarButton(h, i, false);
          break;
        }
      }
      return 0;
    }
    // The low word of lp is a button command. The result is that button's popup, or 0 if no button
    // has it.
    case SHCMBM_GETSUBMENU: {
      auto it = shell().bars.find(h);
      if (it == shell().bars.end()) return 0;
      for (const BarButton& b : it->second.buttons) {
        if (b.command == static_cast<WORD>(lp)) return reinterpret_cast<LRESULT>(GetSubMenu(it->second.menu, b.submenu));
      }
      return 0;
    }
    case SHCMBM_GETMENU: {
      auto it = shell().bars.find(h);
      return it == shell().bars.end() ? 0 : reinterpret_cast<LRESULT>(it->second.menu);
    }
    // The bar owns its menu. Erasing the entry keeps barOf and layout from finding the bar again.
    case WM_DESTROY: {
      auto it = shell().bars.find(h);
      if (it != shell().bars.end()) {
        if (it->second.menu) DestroyMenu(it->second.menu);
        shell().bars.erase(it);
      }
      return 0;
    }
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

// ---- input panel ----

LRESULT SipProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      RECT r;
      HDC dc = beginChromePaint(h, ps, r, COLOR_BTNFACE, COLOR_BTNTEXT);
      if (pixelChrome()) {
        // The keys come from the client size, as in the hit test below, so drawing and hit-testing
        // agree.
        for (const SipKey& k : sipKeys(r.right, r.bottom)) {
          RECT cap{k.r.left + 1, k.r.top + 1, k.r.right - 1, k.r.bottom - 1};
          fillSys(dc, cap, COLOR_WINDOW);
          outline(dc, cap, COLOR_BTNSHADOW);
          char16_t one[2] = {k.ch, 0};
          DrawTextW(dc, k.label ? k.label : one, -1, &cap, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(h, &ps);
        return 0;
      }
      // In text mode, each row is a 16-pixel line with one space after each key, indented 4 pixels
      // more per row.
      for (int row = 0; row < 4; ++row) {
        std::u16string line;
        for (const char16_t* c = kSipRows[row]; *c; ++c) {
          line += *c;
          line += u' ';
        }
        ExtTextOutW(dc, 8 + row * 4, row * 16, 0, nullptr, line.c_str(), static_cast<UINT>(line.size()), nullptr);
      }
      ExtTextOutW(dc, 8, 64, 0, nullptr, u"[space]    [<-]  [enter]", 24, nullptr);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
      int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
      // Text-mode rows are 16 pixels high, matching the painting above.
      int row = y / 16;
      // Keys go to the focused window; with no focus, the tap is dropped.
      HWND target = GetFocus();
      if (!target) return 0;
      if (pixelChrome()) {
        RECT r;
        GetClientRect(h, &r);
        for (const SipKey& k : sipKeys(r.right, r.bottom)) {
          // The lParam of 1 is a repeat count of one.
          if (PtInRect(&k.r, POINT{x, y})) PostMessageW(target, WM_CHAR, k.ch, 1);
        }
        return 0;
      }
      if (row < 4) {
        // Each key is a character and a space, 16 pixels. Row 1 at x=47 gives (47-12)/16 = 2,
        // which is 'e'.
        int col = (x - 8 - row * 4) / 16;
        int n = lstrlenW(kSipRows[row]);
        if (col >= 0 && col < n) PostMessageW(target, WM_CHAR, kSipRows[row][col], 1);
      } else if (row == 4) {
        // The limits 96 and 144 match "[space]    " (11 cells) and "[<-]  " (6 cells) at 8 pixels
        // a cell.
        if (x < 8 + 11 * 8) {
          PostMessageW(target, WM_CHAR, u' ', 1);
        } else if (x < 8 + 17 * 8) {
          PostMessageW(target, WM_CHAR, 8, 1);
        } else {
          PostMessageW(target, WM_CHAR, u'\r', 1);
        }
      }
      return 0;
    }
    default: return DefWindowProcW(h, m, wp, lp);
  }
}

// The class only marks a dialog, through its presence as a child; the window does nothing itself.
LRESULT SipPrefProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

// Chrome is topmost and has no owner or instance, so foregroundApp and postSettingChange pass it
// over.
HWND makeChrome(LPCWSTR cls, const RECT& r) {
  HWND h = CreateWindowExW(WS_EX_TOPMOST, cls, u"", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, nullptr, nullptr);
  return h;
}

// Runs once. The SIPPREF class is registered separately, by SHInitExtraControls.
void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = TitleProc;
  wc.lpszClassName = kTitleClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = MenuBarProc;
  wc.lpszClassName = kMenuBarClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = SipProc;
  wc.lpszClassName = kSipClass;
  RegisterClassW(&wc);
}

// Places all chrome for the current screen size, shows only the bar of the application in front,
// keeps full-screen dialogs at the visible desktop, and redraws.
void layout() {
  Shell& s = shell();
  if (s.laying) return;
  s.laying = true;
  registerClasses();
  // The first call creates the title bar and panel, and starts watching the button bindings.
  if (!s.title) {
    watchButtonBindings();
    s.title = makeChrome(kTitleClass, RECT{0, 0, screenW(), kBarHeight});
    ShowWindow(s.title, SW_SHOWNA);
    RECT r = sipRect();
    s.sip = makeChrome(kSipClass, r);
    if (s.sipUp) ShowWindow(s.sip, SW_SHOWNA);
  }
  // A new screen size (a terminal resize) re-lays the applications too.
  if (s.lastW && (s.lastW != screenW() || s.lastH != screenH())) postSettingChange();
  // On the first call lastW is 0, so the size check above sends no notice.
  s.lastW = screenW();
  s.lastH = screenH();
  MoveWindow(s.title, 0, 0, screenW(), kBarHeight, FALSE);
  RECT r = sipRect();
  MoveWindow(s.sip, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  HWND shown = shownBar();
  for (auto& [bar, mb] : s.bars) {
    MoveWindow(bar, 0, screenH() - kBarHeight, screenW(), kBarHeight, FALSE);
    layoutBar(bar);
    // Only the bar found by shownBar is visible; every other bar is hidden.
    bool vis = bar == shown;
    // ShowWindow is called only when visibility actually changes.
    if (static_cast<bool>(IsWindowVisible(bar)) != vis) ShowWindow(bar, vis ? SW_SHOWNA : SW_HIDE);
  }
  // Full-screen dialogs follow the screen size.
  for (HWND h : wm::topLevels()) {
    wm::Window* w = win(h);
    if (w && w->shellTitled) {
      RECT v = visibleDesktop();
      // A dialog is moved only when its rectangle differs, so an unchanged dialog gets no move or
      // repaint.
      if (w->rect.left != v.left || w->rect.top != v.top || w->rect.right != v.right || w->rect.bottom != v.bottom) {
        MoveWindow(h, v.left, v.top, v.right - v.left, v.bottom - v.top, TRUE);
      }
    }
  }
  s.laying = false;
  wm::invalidateScreen();
}

// Only direct children of the dialog are checked.
bool hasSipPref(HWND dialog) {
  wm::Window* d = win(dialog);
  if (!d) return false;
  for (HWND c : d->children) {
    wm::Window* cw = win(c);
    if (cw && cw->cls->name == kSipPrefClass) return true;
  }
  return false;
}

// This only ever raises the panel: for an EDIT child whose parent holds a SIPPREF control. The
// 16-character buffer covers "EDIT".
void focusChanged(HWND focus) {
  wm::Window* f = win(focus);
  if (!f || !wm::isChild(f)) return;
  WCHAR cls[16];
  GetClassNameW(focus, cls, 16);
  bool edit = lstrcmpiW(cls, u"EDIT") == 0;
  if (edit && hasSipPref(f->parent)) setSip(true);
}

// Returning true consumes the key. F10 opens the first button of the visible bar in keyboard mode.
bool shellKey(int vk, unsigned mods) {
  if (vk == VK_F10 && !mods) {
    HWND bar = shownBar();
    if (bar) {
      openBarButton(bar, 0, true);
      return true;
    }
  }
  // The keyboard's way to the bar's input-panel button.
  if (vk == VK_F2 && !mods && shownBar()) {
    // F2 acts only while a bar is shown, like the bar's own panel button.
    setSip(!shell().sipUp);
    return true;
  }
  // With every window minimised, any key brings the last one back.
  if (!foregroundApp() && shell().lastMinimized && IsWindow(shell().lastMinimized)) {
    SetForegroundWindow(shell().lastMinimized);
    return true;
  }
  return false;
}

// This static object's constructor connects the shell to the window manager's hooks when the
// program starts.
struct Installer {
  Installer() {
    wm::ShellHooks& h = wm::shellHooks();
    h.layout = layout;
    h.foregroundChanged = [](HWND) { layout(); };
    h.focusChanged = focusChanged;
    h.shellKey = shellKey;
    // New top-level windows start below the title bar and reach the bottom of the screen.
    h.defaultTopLevelRect = [] { return RECT{0, kBarHeight, screenW(), screenH()}; };
    h.desktopRect = visibleDesktop;
    h.sipInfo = SHSipInfo;
  }
} installer;

// Accepts either the device's structure size or this build's size.
bool sizeOk(DWORD size, DWORD device, std::size_t ours) { return size == device || size == ours; }

}  // namespace

}  // namespace os::shell

using namespace os::shell;

// done stays false if registration fails, so a later call tries again.
BOOL SHInitExtraControls() {
  static bool done = false;
  if (done) return TRUE;
  WNDCLASSW wc{};
  wc.lpfnWndProc = SipPrefProc;
  wc.lpszClassName = kSipPrefClass;
  done = RegisterClassW(&wc) != 0;
  return done ? TRUE : FALSE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info || !sizeOk(info->cbSize, SHMENUBARINFO_DEVICE_SIZE, sizeof(SHMENUBARINFO)) || !IsWindow(info->hwndParent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  registerClasses();
  MenuBar mb;
  mb.parent = info->hwndParent;
  if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
    // Resource layout: the menu id at byte 0, the button count at byte 2, then one 14-byte record
    // per button, with the command at +2, the caption string id at +8 and the submenu position at
    // +12. Two buttons need at least 32 bytes.
    HRSRC res = FindResourceW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId), RT_RCDATA);
    if (!res) return FALSE;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(info->hInstRes, res)));
    DWORD size = SizeofResource(info->hInstRes, res);
    auto word = [&](DWORD off) -> WORD { return static_cast<WORD>(data[off] | (data[off + 1] << 8)); };
    // The lambda reads data only when called, so this check comes before any read.
    if (!data || size < 4) return FALSE;
    WORD menuId = word(0);
    WORD count = word(2);
    if (size < 4u + 14u * count) return FALSE;
    mb.menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(menuId));
    if (!mb.menu) return FALSE;
    for (WORD k = 0; k < count; ++k) {
      DWORD o = 4 + 14u * k;
      BarButton b;
      b.command = word(o + 2);
      WORD captionId = word(o + 8);
      b.submenu = word(o + 12);
      WCHAR buf[64] = {};
      // The caption comes from the string table, or else from the text of the menu item at the
      // submenu's position.
      if (LoadStringW(info->hInstRes, captionId, buf, 64) > 0) {
        b.caption = buf;
      } else if (GetMenuStringW(mb.menu, b.submenu, buf, 64, MF_BYPOSITION) > 0) {
        b.caption = buf;
      }
      std::u16string clean;
      // Mnemonic markers are dropped: "&File" shows as "File".
      for (char16_t c : b.caption) {
        if (c != u'&') clean += c;
      }
      b.caption = clean;
      mb.buttons.push_back(b);
    }
  }
  HWND bar = CreateWindowExW(WS_EX_TOPMOST, kMenuBarClass, u"", WS_POPUP, 0, screenH() - kBarHeight, screenW(),
                             kBarHeight, info->hwndParent, nullptr, nullptr, nullptr);
  if (!bar) {
    if (mb.menu) DestroyMenu(mb.menu);
    return FALSE;
  }
  // layout shows the new bar only if its parent is the application in front.
  shell().bars[bar] = mb;
  info->hwndMB = bar;
  layout();
  return TRUE;
}

// Finds only a bar made for exactly this window, not for one of its owners.
HWND SHFindMenuBar(HWND hwnd) { return barOf(hwnd); }

BOOL SHDoneButton(HWND hwnd, DWORD state) {
  if (!IsWindow(hwnd)) return FALSE;
  // Stored against the top-level window, so a call with a child handle sets its window's title
  // button.
  shell().doneState[os::wm::topLevelOf(hwnd)] = state;
  os::wm::invalidateScreen();
  return TRUE;
}

// Other states are ignored but still return TRUE.
BOOL SHSipPreference(HWND, DWORD state) {
  if (state == SIP_UP) {
    setSip(true);
  } else if (state == SIP_DOWN || state == SIP_FORCEDOWN) {
    setSip(false);
  }
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  // Any flags without SIPF_ON lower the panel.
  setSip((flags & SIPF_ON) != 0);
  return TRUE;
}

BOOL SHSipInfo(UINT action, UINT, LPVOID data, UINT) {
  if (action != SPI_GETSIPINFO || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIPINFO* si = static_cast<SIPINFO*>(data);
  if (!sizeOk(si->cbSize, SIPINFO_DEVICE_SIZE, sizeof(SIPINFO))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The panel always reports itself as docked.
  si->fdwFlags = shell().sipUp ? (SIPF_ON | SIPF_DOCKED) : SIPF_DOCKED;
  si->rcVisibleDesktop = visibleDesktop();
  si->rcSipRect = sipRect();
  si->dwImDataSize = 0;
  return TRUE;
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
  // info carries the window's panel state from one activation to the next. fActive is set while
  // the window is active, and hwndLastFocus is set once it has been left.
  if (!info || !sizeOk(info->cbSize, SHACTIVATEINFO_DEVICE_SIZE, sizeof(SHACTIVATEINFO))) return FALSE;
  if (LOWORD(wParam) == WA_INACTIVE) {
    // Remember the panel as the window last knew it while active: a dialog
    // that lowers it as it starts does so before its owner is left, and
    // the owner hears of that only later.
    info->fSipOnDeactivation = info->fActive ? info->fSipUp : (shell().sipUp ? 1 : 0);
    HWND focus = GetFocus();
    // Keeps the focus only if it lies inside this window; otherwise the window itself is kept.
    info->hwndLastFocus = focus && (focus == hwnd || IsChild(hwnd, focus)) ? focus : hwnd;
    info->fActive = 0;
  } else {
    // Coming back (not the first activation): the panel as it was when the
    // window lost the activation, whatever a dialog did to it meanwhile.
    if (!info->fActive && info->hwndLastFocus) setSip(info->fSipOnDeactivation != 0);
    // Recorded after any restore above, so fSipUp matches the panel as it is now.
    info->fSipUp = shell().sipUp ? 1 : 0;
    info->fActive = 1;
  }
  return TRUE;
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* info) {
  // Only panel changes are handled here; every other setting returns FALSE.
  if (wParam != SPI_SETSIPINFO || !IsWindow(hwnd)) return FALSE;
  // Followed while the window is active (or was never left).
  if (info && (info->fActive || !info->hwndLastFocus)) info->fSipUp = shell().sipUp ? 1 : 0;
  RECT v = visibleDesktop();
  HWND bar = barOf(hwnd);
  // With the panel down, the window ends at the top of its own bar. With the panel up, it ends at
  // the panel top, which is already above the bar.
  if (!shell().sipUp && bar) {
    RECT br;
    GetWindowRect(bar, &br);
    v.bottom = br.top;
  }
  MoveWindow(hwnd, v.left, v.top, v.right - v.left, v.bottom - v.top, TRUE);
  return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
  if (!info || !IsWindow(info->hDlg) || !(info->dwMask & SHIDIM_FLAGS)) return FALSE;
  os::wm::Window* w = os::wm::get(info->hDlg);
  if (info->dwFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) {
    // shellTitled keeps the dialog at the visible desktop through layout and setSip, and makes
    // titledWindow show its own title.
    w->shellTitled = true;
    RECT v = visibleDesktop();
    MoveWindow(info->hDlg, v.left, v.top, v.right - v.left, v.bottom - v.top, TRUE);
  }
  if (info->dwFlags & SHIDIF_DONEBUTTON) shell().dialogOk[info->hDlg] = true;
  if (info->dwFlags & SHIDIF_SIPDOWN) setSip(false);
  // layout reconsiders the shown bar and redraws the title for the dialog.
  layout();
  return TRUE;
}

DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (!info || !sizeOk(info->cbSize, SHRGINFO_DEVICE_SIZE, sizeof(SHRGINFO))) return 0;
  // A hold is the button kept down, not moved far, for half a second.
  if (GetAsyncKeyState(VK_LBUTTON) >= 0) return 0;
  POINT start = info->ptDown;
  ClientToScreen(info->hwndClient, &start);
  // The hold must last 500 ms from this call.
  std::uint64_t deadline = os::nowMs() + 500;
  display::InputEvent ev;
  // The input stays queued: the press's window gets it once the gesture is known.
  std::size_t seen = 0;
  while (os::wm::watchInput(deadline, seen, ev)) {
    if (ev.kind == display::EventKind::MouseUp) return 0;
    // The tolerance is 8 pixels horizontally and 16 vertically, in screen coordinates.
    if (ev.kind == display::EventKind::MouseMove && (std::abs(ev.x - start.x) > 8 || std::abs(ev.y - start.y) > 16)) {
      return 0;
    }
    if (ev.kind == display::EventKind::MouseDown || ev.kind == display::EventKind::KeyDown) return 0;
  }
  // The button must still be down when the deadline passes.
  if (GetAsyncKeyState(VK_LBUTTON) >= 0) return 0;
  if (info->dwFlags & SHRG_RETURNCMD) return GN_CONTEXTMENU;
  if (info->dwFlags & SHRG_NOTIFYPARENT) {
    HWND parent = GetParent(info->hwndClient);
    // The parent gets WM_NOTIFY with both parameters 0.
    if (parent) SendMessageW(parent, WM_NOTIFY, 0, 0);
  }
  return GN_CONTEXTMENU;
}

// Reads a value named after the program under HKLM\Shell\Keys. Only the low byte is returned, as a
// virtual key, so 0x1C1 gives 0xC1.
DWORD SHGetAppKeyAssoc(LPCWSTR program) {
  if (!program) return 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shell\\Keys", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD vk = 0, size = sizeof vk, type = 0;
  // size allows four bytes, so a longer value fails the query and gives 0.
  LONG r = RegQueryValueExW(key, program, nullptr, &type, reinterpret_cast<LPBYTE>(&vk), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return 0;
  return vk & 0xFF;
}

// The recent list is one UTF-8 path per line, newest first, at most ten entries, with no
// duplicates. It is rewritten only when its text changes.
void SHAddToRecentDocs(UINT flags, LPCVOID data) {
  if (flags != SHARD_PATH || !data) return;
  std::u16string path = static_cast<LPCWSTR>(data);
  std::string file = os::hostPath(u"\\Windows\\recent.txt");
  // At most 64 KiB of the old list is read.
  std::string old = os::kernel::readSmallFile(file, 64u << 10);
  std::vector<std::string> entries;
  // A final line without a newline is still taken. A trailing newline adds no empty entry, because
  // the loop stops at the end.
  for (std::size_t at = 0; at < old.size();) {
    std::size_t end = old.find('\n', at);
    if (end == std::string::npos) end = old.size();
    entries.push_back(old.substr(at, end - at));
    at = end + 1;
  }
  std::string p8 = os::toUtf8(path);
  // An existing copy is removed before the path goes to the front, so reopening an older document
  // moves it to the top.
  entries.erase(std::remove(entries.begin(), entries.end(), p8), entries.end());
  entries.insert(entries.begin(), p8);
  if (entries.size() > 10) entries.resize(10);
  std::string text;
  for (const std::string& e : entries) text += e + '\n';
  // Opening the first document again changes nothing: no write, no flush.
  if (text != old) os::kernel::replaceFileContent(file, text, 0600);
}

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD, SHFILEINFO* info, UINT size, UINT flags) {
  if (!path || !info || !sizeOk(size, SHFILEINFO_DEVICE_SIZE, sizeof(SHFILEINFO))) return 0;
  if (flags & SHGFI_DISPLAYNAME) {
    std::u16string p = path;
    // The name is whatever follows the last backslash, slash or colon.
    std::size_t cut = p.find_last_of(u"\\/:");
    std::u16string name = cut == std::u16string::npos ? p : p.substr(cut + 1);
    // A path that ends in a separator keeps the whole path as its name.
    if (name.empty()) name = p;
    // At most 259 characters are copied, leaving room for the terminator in the 260-character
    // field.
    std::size_t n = std::min<std::size_t>(name.size(), 259);
    std::memcpy(info->szDisplayName, name.data(), n * sizeof(WCHAR));
    info->szDisplayName[n] = 0;
  }
  // Returns 1 whenever the arguments pass, even if no flag was handled.
  return 1;
}
