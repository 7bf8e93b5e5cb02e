// Popup menus: windows of class "#32768" showing an HMENU, tracked in a
// modal loop with the mouse captured, submenus opening to the side.
#include "gwes/gdi/gdi.h"
#include "gwes/menus/popupmenu.h"

#include "gwes/controls/ctlcommon.h"
#include "gwes/menus/menu.h"

namespace {

using namespace os::ctl;
using os::MenuItemView;

// One open menu window. items is a snapshot taken when the level opened, after the owner's
// WM_INITMENUPOPUP, so changes made in that handler do show. hot is -1 when no item is marked, and
// rect is also what hit tests use.
struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<MenuItemView> items;
  int hot = -1;
  int first = 0;  // the first item shown: a menu taller than the screen scrolls
  RECT rect{};  // screen
};

// State of one tracking session. It lives on track's stack. levels runs from the outermost menu to
// the innermost. chosen 0 and barMove 0 both mean nothing happened yet, and done stops the loop.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  bool menuBar = false;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
  UINT barMove = 0;
  bool buttonDown = false;  // a press inside a menu during this tracking
};

// Set only while track runs. Only one tracking can run at a time: track refuses to start while
// this is non-null.
Tracker* g_tracker = nullptr;

// Every row is one line of the default font high. Painting, hit testing and placement all depend
// on this same height.
int rowHeight() { return fontBox(nullptr).height; }

bool isSeparator(const MenuItemView& it) { return (it.flags & MF_SEPARATOR) != 0; }
bool isGrayed(const MenuItemView& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }
bool selectable(const MenuItemView& it) { return !isSeparator(it) && !isGrayed(it); }

// The label and the accelerator text after a tab.
std::pair<std::u16string, std::u16string> splitText(const std::u16string& t) {
  auto tab = t.find(u'\t');
  if (tab == std::u16string::npos) return {withoutPrefix(t), {}};
  return {withoutPrefix(t.substr(0, tab)), t.substr(tab + 1)};
}

SIZE measure(const std::vector<MenuItemView>& items) {
  int labelW = 0, accelW = 0;
  for (const MenuItemView& it : items) {
    auto [label, accel] = splitText(it.text);
    labelW = std::max(labelW, textWidth(nullptr, label));
    accelW = std::max(accelW, textWidth(nullptr, accel));
  }
  FontBox box = fontBox(nullptr);
  // Room for the check mark, the label, the accelerator and a submenu arrow.
  int width = 2 * box.avgWidth + labelW + (accelW ? accelW + 2 * box.avgWidth : 0) + 2 * box.avgWidth;
  // An empty list still measures one row high.
  return SIZE{width, std::max(1, static_cast<int>(items.size())) * box.height};
}

// Maps a menu window back to its index in the current tracker. The answer is -1 when nothing is
// tracking or the window is no level.
int levelOf(HWND wnd) {
  if (!g_tracker) return -1;
  for (std::size_t i = 0; i < g_tracker->levels.size(); ++i) {
    if (g_tracker->levels[i].wnd == wnd) return static_cast<int>(i);
  }
  return -1;
}

void paintLevel(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  int li = levelOf(h);
  if (li >= 0) {
    Level& lv = g_tracker->levels[static_cast<std::size_t>(li)];
    int rowH = rowHeight();
    int cw = fontBox(nullptr).avgWidth;
    // The number of whole rows that fit the client area, never less than 1.
    int shown = std::max(1, static_cast<int>(r.bottom - r.top) / rowH);
    int count = static_cast<int>(lv.items.size());
    // The hot item stays in view.
    if (lv.hot >= 0 && lv.hot < lv.first) lv.first = lv.hot;
    // Scrolls so the hot item is the last row shown. For example, with 10 rows shown, hot 15 and
    // first 0, first becomes 6. The clamp then keeps first within 0 to count - shown.
    if (lv.hot >= lv.first + shown) lv.first = lv.hot - shown + 1;
    lv.first = std::clamp(lv.first, 0, std::max(0, count - shown));
    for (int i = lv.first; i < count && i < lv.first + shown; ++i) {
      const MenuItemView& it = lv.items[static_cast<std::size_t>(i)];
      int slot = i - lv.first;
      RECT row{r.left, r.top + slot * rowH, r.right, r.top + (slot + 1) * rowH};
      // More items above or below: an arrow in the first column.
      const char16_t* more = nullptr;
      // The down arrow on the last row wins over the up arrow when only one row is shown.
      if (slot == 0 && lv.first > 0) more = u"^";
      if (slot == shown - 1 && i + 1 < count) more = u"v";
      auto drawMore = [&] {
        if (!more) return;
        RECT m = row;
        m.right = m.left + cw;
        drawLine(dc, nullptr, m, more, Colors{GetSysColor(COLOR_MENUTEXT), GetSysColor(COLOR_MENU)});
      };
      // With pixel looks a separator is an etched line across the middle of its row; otherwise it
      // is a row of dashes sized to the width.
      if (isSeparator(it) && os::gdi::pixelLooks()) {
        RECT etch{row.left + 1, row.top + rowH / 2 - 1, row.right - 1, row.top + rowH / 2 + 1};
        DrawEdge(dc, &etch, EDGE_ETCHED, BF_TOP);
        drawMore();
        continue;
      }
      if (isSeparator(it)) {
        std::u16string line(static_cast<std::size_t>(std::max(1, static_cast<int>(r.right - r.left) / cw)), u'-');
        drawLine(dc, nullptr, row, line, Colors{GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_MENU)});
        drawMore();
        continue;
      }
      bool hot = i == lv.hot;
      if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      COLORREF fg = isGrayed(it) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
      Colors c{fg, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU)};
      auto [label, accel] = splitText(it.text);
      RECT mark = row;
      mark.right = mark.left + 2 * cw;
      bool pixels = os::gdi::pixelLooks();
      SetTextColor(dc, fg);
      if ((it.flags & MF_CHECKED) && pixels) {
        RECT box{mark.left + 2, row.top + (rowH - 9) / 2, mark.left + 11, row.top + (rowH - 9) / 2 + 9};
        // The check box is 9 pixels square, centred vertically in the row, 2 pixels in from the
        // left of the check column.
        DrawFrameControl(dc, &box, DFC_MENU, DFCS_MENUCHECK);
      } else if (it.flags & MF_CHECKED) {
        drawLine(dc, nullptr, mark, u"*", c, DT_CENTER);
      }
      RECT text = row;
      text.left = mark.right;
      text.right -= 2 * cw;
      drawLine(dc, nullptr, text, label, c);
      // The accelerator is right-aligned in the same rectangle as the label, which ends two
      // columns before the arrow column.
      if (!accel.empty()) drawLine(dc, nullptr, text, accel, c, DT_RIGHT);
      if (it.flags & MF_POPUP) {
        RECT arrow = row;
        arrow.left = row.right - 2 * cw;
        if (pixels) {
          SetTextColor(dc, fg);
          DrawFrameControl(dc, &arrow, DFC_MENU, DFCS_MENUARROW);
        } else {
          drawLine(dc, nullptr, arrow, u">", c, DT_CENTER);
        }
      }
      drawMore();
    }
  }
  EndPaint(h, &ps);
}

LRESULT MenuWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: paintLevel(h); return 0;
    // Claims the background as erased, because paintLevel fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// Registers the class on the first call only. Later calls return at once, whatever the first
// registration returned.
void ensureClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = MenuWndProc;
  wc.lpszClassName = u"#32768";
  RegisterClassW(&wc);
}

RECT screenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Opens a level at a screen point; the menu's owner hears of it first.
bool openLevel(Tracker& t, HMENU menu, WORD position, int x, int y, bool alignRight, bool alignBottom, bool markFirst) {
  SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, 0));
  // The owner's WM_INITMENUPOPUP handler may end tracking. Then no level is opened, and neither is
  // one for an empty menu, so no level ever has zero items.
  if (t.done) return false;
  Level lv;
  lv.menu = menu;
  lv.items = os::menuItems(menu);
  if (lv.items.empty()) return false;
  SIZE sz = measure(lv.items);
  // The frame around the menu stays on screen too; a menu taller than the
  // screen is cut to it and scrolls.
  RECT scr = screenRect();
  SIZE fm = os::wm::frameMargin();
  InflateRect(&scr, -fm.cx, -fm.cy);
  int rowH = rowHeight();
  // Height is cut to whole rows that fit inside the screen less the frame margins, but never below
  // one row. For example, with a screen 320 high, margins of 4 and rows of 16, 312 usable pixels
  // allow 19 rows, giving 304.
  sz.cy = std::min<int>(sz.cy, std::max(rowH, static_cast<int>((scr.bottom - scr.top) / rowH) * rowH));
  if (alignRight) x -= sz.cx;
  if (alignBottom) y -= sz.cy;
  // Kept on screen: flipped up when it would run off the bottom.
  if (y + sz.cy > scr.bottom && !alignBottom) y = std::max<int>(scr.top, y - sz.cy);
  // Clamped so the menu sits inside the usable area. When it is wider or taller than that area,
  // its left or top edge stays on the area's edge.
  x = std::clamp<int>(x, scr.left, std::max<int>(scr.left, scr.right - sz.cx));
  y = std::clamp<int>(y, scr.top, std::max<int>(scr.top, scr.bottom - sz.cy));
  lv.rect = RECT{x, y, x + sz.cx, y + sz.cy};
  if (markFirst) {
    for (std::size_t i = 0; i < lv.items.size(); ++i) {
      if (selectable(lv.items[i])) {
        lv.hot = static_cast<int>(i);
        break;
      }
    }
  }
  ensureClass();
  HWND w = CreateWindowExW(WS_EX_TOPMOST, u"#32768", u"", WS_POPUP, x, y, sz.cx, sz.cy, nullptr, nullptr, nullptr, nullptr);
  if (!w) return false;
  lv.wnd = w;
  t.levels.push_back(std::move(lv));
  ShowWindow(w, SW_SHOWNA);
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Each level is pushed as modal in the order it opens. closeInnermost pops them in reverse.
  os::wm::pushModal(w);
  return true;
}

void closeInnermost(Tracker& t) {
  if (t.levels.empty()) return;
  HWND w = t.levels.back().wnd;
  t.levels.pop_back();
  os::wm::popModal(w);
  DestroyWindow(w);
  // The whole screen is invalidated so that what the closed window covered is repainted.
  InvalidateRect(nullptr, nullptr, FALSE);
}

void openSubmenu(Tracker& t, std::size_t li, int item, bool markFirst) {
  while (t.levels.size() > li + 1) closeInnermost(t);
  Level& lv = t.levels[li];
  const MenuItemView& it = lv.items[static_cast<std::size_t>(item)];
  if (!(it.flags & MF_POPUP) || isGrayed(it) || !os::isMenu(it.submenu)) return;
  int rowH = rowHeight();
  RECT parent = lv.rect;
  // The submenu's top lines up with the row of the item as it is currently shown, with scrolling
  // taken into account.
  int y = parent.top + (item - lv.first) * rowH;
  SIZE sz = measure(os::menuItems(it.submenu));
  SIZE fm = os::wm::frameMargin();
  int x = parent.right + fm.cx;
  // Opens to the right of the parent beyond its frame. When that would pass the right edge of the
  // screen, it opens to the left instead.
  if (x + sz.cx + fm.cx > screenRect().right) x = parent.left - sz.cx - fm.cx;
  // The item's index is passed as the position in the owner's WM_INITMENUPOPUP.
  openLevel(t, it.submenu, static_cast<WORD>(item), x, y, false, false, markFirst);
}

void choose(Tracker& t, const MenuItemView& it) {
  // Grayed items, separators and popups are ignored, so only a plain enabled command ends
  // tracking.
  if (!selectable(it) || (it.flags & MF_POPUP)) return;
  t.chosen = it.id;
  t.done = true;
}

// Activates an item as Enter or a click does.
void activateItem(Tracker& t, std::size_t li, int item, bool keyboard) {
  Level& lv = t.levels[li];
  if (item < 0 || item >= static_cast<int>(lv.items.size())) return;
  lv.hot = item;
  const MenuItemView& it = lv.items[static_cast<std::size_t>(item)];
  if (it.flags & MF_POPUP) {
    openSubmenu(t, li, item, keyboard);
  } else {
    choose(t, it);
  }
  InvalidateRect(nullptr, nullptr, FALSE);
}

void moveHot(Level& lv, int dir) {
  int n = static_cast<int>(lv.items.size());
  // With nothing marked, the search starts just outside the list, so +1 finds the first selectable
  // item and -1 the last. The modulo wraps past either end. When no item is selectable, hot is
  // left as it was.
  int start = lv.hot < 0 ? (dir > 0 ? -1 : n) : lv.hot;
  for (int k = 1; k <= n; ++k) {
    int i = ((start + dir * k) % n + n) % n;
    if (selectable(lv.items[static_cast<std::size_t>(i)])) {
      lv.hot = i;
      InvalidateRect(nullptr, nullptr, FALSE);
      return;
    }
  }
}

void key(Tracker& t, int vk) {
  // Keys always act on the innermost level, which exists because the loop runs only while levels
  // is non-empty.
  std::size_t li = t.levels.size() - 1;
  Level& lv = t.levels[li];
  switch (vk) {
    case VK_UP: moveHot(lv, -1); return;
    case VK_DOWN: moveHot(lv, +1); return;
    // Home and End clear the mark and then search from the matching end.
    case VK_HOME: lv.hot = -1; moveHot(lv, +1); return;
    case VK_END: lv.hot = -1; moveHot(lv, -1); return;
    case VK_RIGHT:
      if (lv.hot >= 0 && (lv.items[static_cast<std::size_t>(lv.hot)].flags & MF_POPUP) &&
          !isGrayed(lv.items[static_cast<std::size_t>(lv.hot)])) {
        openSubmenu(t, li, lv.hot, true);
      } else if (t.menuBar) {
        t.barMove = os::menus::kBarMoveRight;
        t.done = true;
      }
      return;
    case VK_LEFT:
      // Left and Escape first close submenus one level at a time. At the top level, Left moves the
      // menu bar and Escape cancels.
      if (t.levels.size() > 1) {
        closeInnermost(t);
      } else if (t.menuBar) {
        t.barMove = os::menus::kBarMoveLeft;
        t.done = true;
      }
      return;
    case VK_ESCAPE:
      if (t.levels.size() > 1) closeInnermost(t);
      else t.done = true;
      return;
    case VK_RETURN:
      if (lv.hot >= 0) activateItem(t, li, lv.hot, true);
      return;
    default:
      break;
  }
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    char16_t letter = fold(static_cast<char16_t>(vk));
    for (std::size_t i = 0; i < lv.items.size(); ++i) {
      const MenuItemView& it = lv.items[i];
      // The first non-separator item with that mnemonic decides. A grayed match ends the search
      // without activating anything.
      if (isSeparator(it) || mnemonicOf(it.text) != letter) continue;
      if (!isGrayed(it)) activateItem(t, li, static_cast<int>(i), true);
      return;
    }
  }
}

// The innermost level under a screen point and the item there.
bool hit(Tracker& t, POINT p, std::size_t* li, int* item) {
  for (std::size_t k = t.levels.size(); k-- > 0;) {
    const Level& lv = t.levels[k];
    if (!PtInRect(&lv.rect, p)) continue;
    *li = k;
    // For example, with rows 16 high, the top at 100 and p.y at 140, the row is 2 plus the first
    // shown index. A point below the last item gives -1.
    int i = (p.y - lv.rect.top) / rowHeight() + lv.first;
    *item = i < static_cast<int>(lv.items.size()) ? i : -1;
    return true;
  }
  return false;
}

void mouse(Tracker& t, const MSG& m) {
  POINT p = m.pt;
  std::size_t li = 0;
  int item = -1;
  bool over = hit(t, p, &li, &item);
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!over) {
        // Any press outside every level ends tracking with nothing chosen. The press is not passed
        // on.
        t.done = true;  // a tap elsewhere cancels and is used up
        return;
      }
      t.buttonDown = true;
      if (item >= 0) {
        Level& lv = t.levels[li];
        // A press on a separator clears the mark. A press on a popup opens its submenu at once,
        // without marking its first item.
        lv.hot = isSeparator(lv.items[static_cast<std::size_t>(item)]) ? -1 : item;
        if (lv.items[static_cast<std::size_t>(item)].flags & MF_POPUP) openSubmenu(t, li, item, false);
        InvalidateRect(nullptr, nullptr, FALSE);
      }
      return;
    case WM_MOUSEMOVE:
      // Moves mark items only while the button is held from a press inside a menu. Grayed items
      // and separators clear the mark.
      if (over && item >= 0 && t.buttonDown) {
        Level& lv = t.levels[li];
        lv.hot = selectable(lv.items[static_cast<std::size_t>(item)]) ? item : -1;
        InvalidateRect(nullptr, nullptr, FALSE);
      }
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The release of the press that opened the menu chooses nothing.
      if (!t.buttonDown) return;
      t.buttonDown = false;
      if (over && item >= 0) {
        const MenuItemView& it = t.levels[li].items[static_cast<std::size_t>(item)];
        if (!(it.flags & MF_POPUP)) choose(t, it);
      }
      return;
    default:
      return;
  }
}

bool isKeyMessage(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_SYSCHAR;
}
// Relies on the mouse messages forming one contiguous range, from WM_MOUSEMOVE through
// WM_MOUSEWHEEL.
bool isMouseMessage(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL; }

UINT track(HMENU menu, UINT flags, int x, int y, HWND owner, bool menuBar, bool keyboard) {
  if (g_tracker || !os::isMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  t.menuBar = menuBar;
  g_tracker = &t;
  bool opened = openLevel(t, menu, 0, x, y, (flags & TPM_RIGHTALIGN) != 0, (flags & TPM_BOTTOMALIGN) != 0, keyboard);
  bool quit = false;
  if (opened) {
    // The capture keeps mouse input coming to the loop while the pointer is outside every menu
    // window.
    SetCapture(t.levels.front().wnd);
    while (!t.done && !t.levels.empty()) {
      MSG m;
      // On WM_QUIT the loop ends. The quit is posted again after cleanup, so the caller's own loop
      // still sees it.
      if (!GetMessageW(&m, nullptr, 0, 0)) {
        quit = true;
        break;
      }
      if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        key(t, static_cast<int>(m.wParam));
      } else if (isKeyMessage(m.message)) {
        // Releases and characters of the keys above are used up.
      } else if (isMouseMessage(m.message)) {
        mouse(t, m);
      } else if (m.message == WM_CANCELMODE) {
        t.done = true;
      } else {
        DispatchMessageW(&m);
      }
      // If the owner is destroyed by a dispatched message, tracking ends, and no command is posted
      // to it.
      if (!IsWindow(owner)) t.done = true;
    }
    // Destroying the menu windows also ends the capture.
    while (!t.levels.empty()) closeInnermost(t);
  }
  g_tracker = nullptr;
  if (quit) PostQuitMessage(0);
  InvalidateRect(nullptr, nullptr, FALSE);
  // A bar move wins over any choice and is never posted as a command.
  if (t.barMove) return t.barMove;
  // A chosen command id of 0 cannot be told apart from a cancel.
  if (!t.chosen) return 0;
  if (!(flags & TPM_RETURNCMD) && IsWindow(owner)) {
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
  }
  return t.chosen;
}

}  // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  UINT id = track(menu, flags, x, y, owner, false, false);
  // With TPM_RETURNCMD the command id itself is returned, or 0 when nothing was chosen. Otherwise
  // the answer is TRUE only when a command was chosen and posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  return id ? TRUE : FALSE;
}

namespace os::menus {

UINT trackMenuBarPopup(HMENU menu, int x, int bottomY, HWND owner, bool keyboard) {
  // Bottom alignment makes bottomY the menu's lower edge, so the popup opens upwards.
  return track(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN, x, bottomY, owner, true, keyboard);
}

bool tracking() { return g_tracker != nullptr; }

void cancelTracking() {
  if (!g_tracker || g_tracker->done) return;
  g_tracker->done = true;
  // Wakes the tracking loop so it sees the end.
  PostMessageW(nullptr, WM_NULL, 0, 0);
}

bool itemMiddle(HWND popup, UINT id, POINT& at) {
  if (!g_tracker) return false;
  // An unknown popup window searches from the outermost level. Otherwise the search covers that
  // level and every deeper one.
  int start = std::max(0, levelOf(popup));
  for (std::size_t k = static_cast<std::size_t>(start); k < g_tracker->levels.size(); ++k) {
    const Level& lv = g_tracker->levels[k];
    for (std::size_t i = 0; i < lv.items.size(); ++i) {
      const MenuItemView& it = lv.items[i];
      if (isSeparator(it) || (it.flags & MF_POPUP) || it.id != id) continue;
      int rowH = rowHeight();
      at.x = (lv.rect.left + lv.rect.right) / 2;
      // The middle of the item's row as currently scrolled. An item scrolled out of view still
      // gives a point outside the window.
      at.y = lv.rect.top + (static_cast<int>(i) - lv.first) * rowH + rowH / 2;
      return true;
    }
  }
  return false;
}

}  // namespace os::menus
