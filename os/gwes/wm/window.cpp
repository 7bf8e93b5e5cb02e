// Window classes, the window table, geometry, visibility, focus and activation.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gwes/wm/ipc.h"
#include "gwes/wm/wm.h"

namespace os::wm {
namespace {

// This is the single process-wide window table. Windows are owned through unique_ptr keyed by
// handle value. focus, active and capture can still name destroyed windows, so their getters check
// them through get().
struct State {
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  // Handles start above the desktop handle 0x10000 and advance by 4. They are never reused, so a
  // stale HWND never finds a newer window.
  std::uintptr_t nextHandle = 0x10010;
  std::vector<HWND> topLevels;  // bottom to top
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  bool systemClassesRegistered = false;
};

State& state() {
  static State s;
  return s;
}

// Case folding covers ASCII a–z only. "edit" matches "EDIT", but non-ASCII letters must match
// exactly.
bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// An integer atom becomes "#" plus its decimal value, so MAKEINTRESOURCE(32770) is named "#32770".
// Null gives an empty name.
std::u16string nameOf(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) {
    return u"#" + fromUtf8(std::to_string(reinterpret_cast<std::uintptr_t>(name)));
  }
  return std::u16string(name);
}

// The flag is set before the hook runs, so a findClass reached from inside the hook does not run
// the hook again.
void ensureSystemClasses() {
  State& s = state();
  if (s.systemClassesRegistered) return;
  s.systemClassesRegistered = true;
  if (uiHooks().registerSystemClasses) uiHooks().registerSystemClasses();
}

LONG_PTR sendSimple(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, m, w, l); }

}  // namespace

// This is the only lookup from a handle to a Window. It returns nullptr for null, unknown or
// already erased handles. A message handler can destroy windows, so callers look up again after
// each SendMessageW.
Window* get(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& map = state().windows;
  auto it = map.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == map.end()) return nullptr;
  return it->second.get();
}

// Climbs parent links only while the window is a child. A top-level window returns itself, and an
// unknown handle returns nullptr.
HWND topLevelOf(HWND hwnd) {
  Window* w = get(hwnd);
  while (w && isChild(w) && w->parent) w = get(w->parent);
  return w ? w->handle : nullptr;
}

const std::vector<HWND>& topLevels() { return state().topLevels; }

// Moves the window to the end (the top) and then lifts the windows it directly owns above it,
// keeping their relative order. A handle not in the list changes nothing and invalidates nothing.
void bringToTop(HWND top) {
  auto& v = state().topLevels;
  auto it = std::find(v.begin(), v.end(), top);
  if (it == v.end()) return;
  v.erase(it);
  v.push_back(top);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  for (HWND h : v) {
    Window* w = get(h);
    if (w && w->owner == top) owned.push_back(h);
  }
  for (HWND h : owned) {
    v.erase(std::find(v.begin(), v.end(), h));
    v.push_back(h);
  }
  invalidateScreen();
}

// A class registered by the same instance wins. Otherwise the first class registered with that
// name by any instance is returned. With classes from instances A and B, a query from C gets A's
// class.
WindowClass* findClass(LPCWSTR name, HINSTANCE instance) {
  ensureSystemClasses();
  std::u16string n = nameOf(name);
  WindowClass* fallback = nullptr;
  for (auto& c : state().classes) {
    if (!sameName(c->name, n)) continue;
    if (c->instance == instance) return c.get();
    if (!fallback) fallback = c.get();
  }
  return fallback;
}

Frame frameOf(const Window* w) {
  Frame f;
  // Only top-level windows with the full WS_CAPTION style that are not titled by the shell get the
  // 16-row caption, the same height that SM_CYCAPTION reports.
  if ((w->style & WS_CAPTION) == WS_CAPTION && !isChild(w) && !w->shellTitled) f.captionHeight = 16;
  // A combo box's scroll style is its drop-down list's, not its own.
  bool combo = w->cls && w->cls->name == u"COMBOBOX";
  // On pixels a bordered child (an edit field, a list) has a sunken edge.
  if ((w->style & WS_BORDER) && isChild(w) && !combo && driver().drawsPixels()) f.border = 2;
  f.vscroll = (w->style & WS_VSCROLL) != 0 && !combo;
  f.hscroll = (w->style & WS_HSCROLL) != 0 && !combo;
  return f;
}

// The rectangle is relative to the window's own corner. For a 100x50 top-level with a caption and
// WS_VSCROLL on pixels, it is {0,16,87,50}. The clamping means a very small window yields an empty
// rectangle, never a negative size.
RECT clientRectOf(const Window* w) {
  Frame f = frameOf(w);
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  r.top += f.captionHeight + f.border;
  r.left += f.border;
  r.right -= f.border;
  r.bottom -= f.border;
  if (f.vscroll) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (f.hscroll) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A child's rect is stored relative to its parent's client area. The result is built by recursing
// through each parent's clientScreenRect up to a top-level, whose rect is already in screen
// coordinates.
RECT windowScreenRect(const Window* w) {
  RECT r = w->rect;
  if (isChild(w) && w->parent) {
    Window* p = get(w->parent);
    if (p) {
      RECT pc = clientScreenRect(p);
      OffsetRect(&r, pc.left, pc.top);
    }
  }
  return r;
}

RECT clientScreenRect(const Window* w) {
  RECT wr = windowScreenRect(w);
  RECT c = clientRectOf(w);
  OffsetRect(&c, wr.left, wr.top);
  return c;
}

// Clips by the client area of every ancestor. A child lying wholly outside an ancestor's client
// area ends up with an empty rectangle.
RECT visibleClip(const Window* w, bool client) {
  RECT r = client ? clientScreenRect(w) : windowScreenRect(w);
  const Window* p = w;
  while (isChild(p) && p->parent) {
    p = get(p->parent);
    if (!p) break;
    RECT pc = clientScreenRect(p);
    IntersectRect(&r, &r, &pc);
  }
  return r;
}

// A child counts as visible only if it and every ancestor up to its top-level have WS_VISIBLE. A
// missing parent makes the answer false.
bool reallyVisible(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!isChild(w)) return true;
    w = get(w->parent);
  }
  return false;
}

bool reallyEnabled(const Window* w) {
  while (w) {
    if (w->style & WS_DISABLED) return false;
    if (!isChild(w)) return true;
    w = get(w->parent);
  }
  return false;
}

namespace {

// Follows the owner chain for at most 64 steps, so a cycle of owners ends instead of looping.
bool ownedBy(const Window* w, HWND top) {
  for (int depth = 0; w && w->owner && depth < 64; ++depth) {
    if (w->owner == top) return true;
    w = get(w->owner);
  }
  return false;
}

bool canTakeActivation(const Window* w) {
  return w && !w->destroying && reallyVisible(w) && !(w->style & WS_DISABLED);
}

// The window that takes the activation meant for a disabled top-level
// window: the modal window the program waits on (a question, a dialog),
// else the uppermost enabled popup it owns. None: no such window.
HWND popupInFront(HWND top) {
  HWND modal = currentModal();
  // The modal window is tried before any owned popup, but only if it can take activation and is
  // not the window itself.
  if (modal != top && canTakeActivation(get(modal))) return modal;
  const auto& tops = state().topLevels;
  // Walking from the end of the z-order list means the uppermost owned window wins.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* t = get(*it);
    if (*it != top && canTakeActivation(t) && ownedBy(t, top)) return *it;
  }
  return nullptr;
}

}  // namespace

// Marks the new active window, raises it, tells the old window it lost activation, tells the new
// window it gained it, then notifies the shell. Each message handler may destroy windows, so the
// target is looked up again before it is used.
void activate(HWND top, bool setFocus) {
  State& s = state();
  Window* w = get(top);
  if (!w) return;
  // A window disabled while its modal popup waits passes the activation on,
  // so the keyboard reaches the popup, never the window behind it.
  if (w->style & WS_DISABLED) {
    if (HWND popup = popupInFront(top)) {
      top = popup;
      w = get(top);
    }
  }
  HWND old = s.active;
  if (old != top) {
    s.active = top;
    bringToTop(top);
    if (get(old)) sendSimple(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
    // The old window's WM_ACTIVATE handler runs first and may destroy the new window. In that case
    // nothing more is sent.
    if (!get(top)) return;
    sendSimple(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    if (shellHooks().foregroundChanged) shellHooks().foregroundChanged(top);
  } else {
    bringToTop(top);
  }
  // Focus moves only when it currently lies outside this top-level window. The last focused
  // descendant is restored if it still belongs here, otherwise the top-level itself takes focus.
  if (setFocus && get(top) && topLevelOf(s.focus) != top) {
    HWND target = top;
    if (w->lastFocus && get(w->lastFocus) && topLevelOf(w->lastFocus) == top) target = w->lastFocus;
    SetFocus(target);
  }
  invalidateScreen();
}

// The shell lays windows out first, and then the change is published to other processes.
void notifyTopLevelsChanged() {
  if (shellHooks().layout) shellHooks().layout();
  os::ipc::publish();
}

ShellHooks& shellHooks() {
  static ShellHooks h;
  return h;
}

UiHooks& uiHooks() {
  static UiHooks h;
  return h;
}

}  // namespace os::wm

using namespace os::wm;

// ---- classes ----

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // A class needs both a name and a window procedure.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& classes = state().classes;
  std::u16string n = nameOf(wc->lpszClassName);
  for (auto& c : classes) {
    // The same name may be registered once per instance. Duplicates are compared with the
    // ASCII-only case folding of sameName.
    if (sameName(c->name, n) && c->instance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_unique<WindowClass>();
  c->name = n;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  classes.push_back(std::move(c));
  // The atom is derived from the class count after adding, so the first class registered gets
  // 0xC001.
  return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  auto& classes = state().classes;
  std::u16string n = nameOf(className);
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // A class still used by any live window is not removed. The call then returns FALSE without
    // setting an error.
    if (sameName((*it)->name, n) && (*it)->instance == instance) {
      for (auto& [h, w] : state().windows) {
        if (w->cls == it->get()) return FALSE;
      }
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc) {
  WindowClass* c = findClass(className, instance);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  // The class name returned is the caller's own pointer, and the menu name is always null.
  wc->lpszClassName = className;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
  Window* w = get(hwnd);
  if (!w || !buffer || capacity <= 0) return 0;
  // The name is truncated to capacity − 1 characters and terminated. "EDIT" with capacity 3 copies
  // "ED" and returns 2.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), capacity - 1);
  std::memcpy(buffer, w->cls->name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// ---- creation and destruction ----

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     LPVOID param) {
  WindowClass* cls = findClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool child = (style & WS_CHILD) != 0;
  // A child requires a live parent. A top-level window with an unknown parent simply gets no
  // owner.
  if (child && !get(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  State& s = state();
  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
  w->instance = instance;
  // Extra bytes are kept in 8-byte slots, plus 4 spare slots. A cbWndExtra of 12 gives (12+7)/8+4
  // = 6 slots.
  w->extra.assign(static_cast<std::size_t>(std::max(0, cls->wndExtra) + 7) / 8 + 4, 0);
  if (child) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menuOrId);
  } else {
    // The owner is always a top-level window: passing a child as the parent makes that child's
    // top-level the owner.
    w->owner = parent ? topLevelOf(parent) : nullptr;
  }
  // A default x also sets y, and a default width also sets height. Children default to a zero
  // rectangle. Top-levels use the shell's rectangle, or the whole screen when no hook is
  // installed.
  if (x == CW_USEDEFAULT || width == CW_USEDEFAULT) {
    RECT def{0, 0, 0, 0};
    if (!child) {
      if (shellHooks().defaultTopLevelRect) {
        def = shellHooks().defaultTopLevelRect();
      } else {
        def = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      }
    }
    if (x == CW_USEDEFAULT) {
      x = def.left;
      y = def.top;
    }
    if (width == CW_USEDEFAULT) {
      width = def.right - def.left;
      height = def.bottom - def.top;
    }
  }
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  HWND h = w->handle;
  Window* raw = w.get();
  // The window enters the table before WM_CREATE, so its procedure can already use the handle with
  // every API call.
  s.windows[reinterpret_cast<std::uintptr_t>(h)] = std::move(w);
  if (child) {
    get(parent)->children.push_back(h);
  } else {
    s.topLevels.push_back(h);
    // The window is pushed on top, then its owner is raised. bringToTop lifts the owner's owned
    // windows, this one included, above the owner.
    if (raw->owner) bringToTop(raw->owner);
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Returning -1 from WM_CREATE destroys the window and makes CreateWindowExW return nullptr.
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE. The WM_SIZE and WM_MOVE steps
  // are each checked the same way.
  Window* again = get(h);
  if (!again) return nullptr;
  again->created = true;
  RECT c = clientRectOf(again);
  SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right - c.left),
                                                      static_cast<WORD>(c.bottom - c.top)));
  if (!get(h)) return nullptr;
  SendMessageW(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(again->rect.left), static_cast<WORD>(again->rect.top)));
  if (!get(h)) return nullptr;
  if (!child) {
    notifyTopLevelsChanged();
    // A top-level window created with WS_VISIBLE is activated and receives focus.
    if (style & WS_VISIBLE) activate(h, true);
  }
  invalidateScreen();
  return h;
}

namespace {

void destroyTree(HWND h) {
  Window* w = get(h);
  // The destroying flag is set first, so a second DestroyWindow or recursion from a handler
  // returns at once.
  if (!w || w->destroying) return;
  w->destroying = true;
  State& s = state();
  // Owned top-level windows go first.
  if (!isChild(w)) {
    std::vector<HWND> owned;
    for (HWND t : s.topLevels) {
      Window* o = get(t);
      if (o && o->owner == h) owned.push_back(t);
    }
    for (HWND o : owned) destroyTree(o);
  }
  // Focus is dropped before WM_DESTROY, so the window hears WM_KILLFOCUS while it still exists.
  if (s.focus == h) SetFocus(nullptr);
  SendMessageW(h, WM_DESTROY, 0, 0);
  dropCaretOf(h);
  w = get(h);
  if (!w) return;
  // Children are destroyed after the parent's WM_DESTROY, working on a copy because each child
  // removes itself from the parent's list.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) destroyTree(k);
  w = get(h);
  if (!w) return;
  if (s.focus == h) s.focus = nullptr;
  if (s.capture == h) s.capture = nullptr;
  dropTimersOf(h);
  if (isChild(w)) {
    Window* p = get(w->parent);
    if (p) p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
  } else {
    s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), h), s.topLevels.end());
  }
  // Erasing the entry frees the Window, so any Window* pointing at it becomes invalid from here
  // on.
  s.windows.erase(reinterpret_cast<std::uintptr_t>(h));
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  bool top = !isChild(w);
  HWND owner = w->owner;
  State& s = state();
  bool wasActive = top && s.active == hwnd;
  bool focusInside = s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus));
  // The focus leaves before anything is destroyed, so the window that had it
  // hears WM_KILLFOCUS and gives up its caret while it still can.
  if (focusInside) SetFocus(nullptr);
  w = get(hwnd);
  if (!w) return TRUE;
  // The window is hidden before destruction, so the choice of the next active window can never
  // pick it.
  w->style &= ~WS_VISIBLE;
  invalidateScreen();
  destroyTree(hwnd);
  if (focusInside) s.focus = nullptr;
  if (wasActive) {
    s.active = nullptr;
    HWND next = nullptr;
    // The owner is preferred if it is visible. Otherwise the uppermost visible, enabled,
    // non-topmost window that is not being destroyed is chosen.
    if (get(owner) && reallyVisible(get(owner))) next = owner;
    for (auto it = s.topLevels.rbegin(); !next && it != s.topLevels.rend(); ++it) {
      Window* t = get(*it);
      if (t && reallyVisible(t) && reallyEnabled(t) && !t->destroying && !(t->exStyle & WS_EX_TOPMOST)) next = *it;
    }
    if (next) activate(next, true);
  }
  if (top) notifyTopLevelsChanged();
  return TRUE;
}

// A handle of another process counts as a window while the IPC layer reports it alive.
BOOL IsWindow(HWND hwnd) { return get(hwnd) != nullptr || os::ipc::remoteAlive(hwnd); }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = get(hwnd);
  return w && reallyVisible(w);
}

// Only the window's own WS_DISABLED flag is checked, not its ancestors', unlike reallyEnabled.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    State& s = state();
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    if (s.capture == hwnd) ReleaseCapture();
  }
  // WM_ENABLE is sent only on a real change. When the window was disabled (wasDisabled 1) and
  // enable is TRUE, the two match and the message goes out.
  if (static_cast<bool>(wasDisabled) == static_cast<bool>(enable)) SendMessageW(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  invalidateScreen();
  // Returns whether the window was disabled before the call, not whether this call succeeded.
  return wasDisabled;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  State& s = state();
  // SW_MINIMIZE is handled exactly like SW_HIDE.
  if (cmd == SW_HIDE || cmd == SW_MINIMIZE) {
    if (!was) return was;
    w->style &= ~WS_VISIBLE;
    SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) {
      if (isChild(w)) {
        HWND parent = w->parent;
        // When focus was inside a hidden child, it moves to the top-level of that child's parent.
        SetFocus(get(parent) ? topLevelOf(parent) : nullptr);
      } else {
        SetFocus(nullptr);
      }
    }
    if (!isChild(w) && s.active == hwnd) {
      s.active = nullptr;
      for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
        Window* t = get(*it);
        if (*it != hwnd && t && reallyVisible(t) && reallyEnabled(t) && !(t->exStyle & WS_EX_TOPMOST)) {
          activate(*it, true);
          break;
        }
      }
    }
    if (!isChild(w)) notifyTopLevelsChanged();
  } else {
    if (!was) {
      w->style |= WS_VISIBLE;
      SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (!isChild(w)) notifyTopLevelsChanged();
    }
    // A show command other than SW_SHOWNA or SW_SHOWNOACTIVATE activates a top-level window even
    // if it was already visible.
    if (!isChild(w) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && get(hwnd)) activate(hwnd, true);
  }
  invalidateScreen();
  // Returns the window's visibility before the call.
  return was;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!get(hwnd)) return FALSE;
  // The whole screen is composed, not just this window.
  composeScreen();
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  RECT old = w->rect;
  // repaint is ignored, since every move invalidates the whole screen. A negative width or height
  // becomes zero.
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  invalidateScreen();
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  if (sized) {
    RECT c = clientRectOf(w);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
  }
  if (moved && get(hwnd)) {
    // WM_MOVE carries the x and y given, packed into 16-bit words.
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  if (flags & SWP_NOMOVE) {
    x = w->rect.left;
    y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = w->rect.right - w->rect.left;
    cy = w->rect.bottom - w->rect.top;
  }
  // insertAfter is ignored. Any z-order change below simply raises a top-level window to the top.
  MoveWindow(hwnd, x, y, cx, cy, TRUE);
  if (!get(hwnd)) return FALSE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // w was fetched before MoveWindow and ShowWindow; the get check above confirms the window still
  // exists.
  if (!(flags & SWP_NOZORDER) && !isChild(w)) bringToTop(hwnd);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = get(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = clientRectOf(w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  // The desktop handle is not in the window table, so it is answered here with the screen size.
  if (hwnd == GetDesktopWindow()) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = get(hwnd);
  if (!w) return FALSE;
  *rect = windowScreenRect(w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = get(hwnd);
  if (!w || !point) return FALSE;
  RECT c = clientScreenRect(w);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = get(hwnd);
  if (!w || !point) return FALSE;
  RECT c = clientScreenRect(w);
  point->x -= c.left;
  point->y -= c.top;
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  return isChild(w) ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  // GW_CHILD returns the earliest child still present.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return isChild(w) ? nullptr : w->owner;
  const std::vector<HWND>* list = nullptr;
  if (isChild(w)) {
    Window* p = get(w->parent);
    if (!p) return nullptr;
    list = &p->children;
  } else {
    // topLevels runs bottom to top, so GW_HWNDNEXT returns the window above, and GW_HWNDFIRST the
    // bottom one.
    list = &state().topLevels;
  }
  auto it = std::find(list->begin(), list->end(), hwnd);
  if (it == list->end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list->begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

// This fixed handle lies below every handle created from nextHandle and never enters the table, so
// get() returns nullptr for it.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000)); }

namespace {
// Searches children from the last added to the first and recurses into the first visible one that
// contains the point. It returns h when no child contains it, so h must be a live window.
HWND childAt(HWND h, POINT screen) {
  Window* w = get(h);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = get(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT r = windowScreenRect(c);
    if (PtInRect(&r, screen)) return childAt(*it, screen);
  }
  return h;
}
}  // namespace

// Searches from the uppermost top-level window down. Only each window's own WS_VISIBLE flag is
// checked.
HWND WindowFromPoint(POINT point) {
  auto& tops = state().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = get(*it);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r = windowScreenRect(w);
    if (PtInRect(&r, point)) return childAt(*it, point);
  }
  return nullptr;
}

// The point is in the parent's client coordinates. Hidden children also match. The parent is
// returned when the point lies anywhere in its window rect, and nullptr outside it.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Window* p = get(parent);
  if (!p) return nullptr;
  POINT screen = point;
  ClientToScreen(parent, &screen);
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = get(*it);
    if (!c) continue;
    RECT r = windowScreenRect(c);
    if (PtInRect(&r, screen)) return *it;
  }
  RECT r = windowScreenRect(p);
  return PtInRect(&r, screen) ? parent : nullptr;
}

// Matches at any depth of parent links but stops at a top-level window. A window is never a child
// of itself.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = get(hwnd);
  while (w && isChild(w)) {
    if (w->parent == parent) return TRUE;
    w = get(w->parent);
  }
  return FALSE;
}

LONG_PTR GetWindowLongW(HWND hwnd, int index) {
  Window* w = get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    default:
      if (index >= 0) {
        // Byte offsets map to slots by dividing by 4, so index 8 reads slot 2.
        std::size_t slot = static_cast<std::size_t>(index) / 4;
        if (slot < w->extra.size()) return w->extra[slot];
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The old value is read before the switch, so it is what the call returns.
  LONG_PTR old = GetWindowLongW(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); invalidateScreen(); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); invalidateScreen(); break;
    case GWL_ID: w->id = value; break;
    case GWL_USERDATA: w->userData = value; break;
    default:
      if (index >= 0) {
        std::size_t slot = static_cast<std::size_t>(index) / 4;
        // A write beyond the current slots grows the vector, so a later read of that index
        // succeeds.
        if (slot >= w->extra.size()) w->extra.resize(slot + 1, 0);
        w->extra[slot] = value;
      }
  }
  return old;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!get(hwnd)) return FALSE;
  // A null text is sent as an empty string.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  if (!get(hwnd) || !buffer || capacity <= 0) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!get(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = get(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

HWND SetFocus(HWND hwnd) {
  State& s = state();
  HWND old = s.focus;
  if (hwnd) {
    Window* w = get(hwnd);
    // Focus cannot go to an unknown or disabled window; the call then returns nullptr and focus
    // stays where it was.
    if (!w || (w->style & WS_DISABLED)) return nullptr;
    HWND top = topLevelOf(hwnd);
    // The window's top-level is activated without moving focus, to avoid recursing back into
    // SetFocus.
    if (top != s.active) activate(top, false);
    if (!get(hwnd)) return nullptr;
  }
  if (old == hwnd) return old;
  // The focus is recorded before WM_KILLFOCUS, so the old window's handler already sees the new
  // focus. If that handler moves focus elsewhere, the new window gets no WM_SETFOCUS.
  s.focus = hwnd;
  if (get(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && s.focus == hwnd && get(hwnd)) {
    Window* top = get(topLevelOf(hwnd));
    // lastFocus lets activate restore this window when its top-level is activated again.
    if (top) top->lastFocus = hwnd;
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  if (shellHooks().focusChanged) shellHooks().focusChanged(GetFocus());
  invalidateScreen();
  // Returns the previous focus only if that window still exists.
  return get(old) ? old : nullptr;
}

HWND GetFocus() { return get(state().focus) ? state().focus : nullptr; }
HWND GetActiveWindow() { return get(state().active) ? state().active : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (get(hwnd)) activate(topLevelOf(hwnd), true);
  return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (os::ipc::isRemote(hwnd)) return os::ipc::activateRemote(hwnd) ? TRUE : FALSE;
  Window* w = get(hwnd);
  if (!w) return FALSE;
  HWND top = topLevelOf(hwnd);
  Window* t = get(top);
  // A hidden top-level window is shown first, and then activated.
  if (t && !(t->style & WS_VISIBLE)) ShowWindow(top, SW_SHOW);
  activate(top, true);
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old = state().capture;
  // Setting capture sends no WM_CAPTURECHANGED to the previous holder. Only ReleaseCapture sends
  // it.
  state().capture = get(hwnd) ? hwnd : nullptr;
  return get(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
  HWND old = state().capture;
  state().capture = nullptr;
  if (get(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return get(state().capture) ? state().capture : nullptr; }

// The rectangle and erase flag are ignored. A null or unknown handle invalidates the whole screen.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (hwnd && get(hwnd))
    invalidateWindow(hwnd);
  else
    invalidateScreen();
  return TRUE;
}

BOOL ValidateRect(HWND, const RECT*) { return TRUE; }
