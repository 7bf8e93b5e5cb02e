// Window painting: composing the screen (captions, scroll bars, the frames of
// popups, each window's WM_PAINT), device contexts of windows, the caret,
// cursors, the clipboard, and the default window procedure.
#include <algorithm>
#include <cstring>

#include "gwes/gdi/gdi.h"
#include "gwes/wm/wm.h"

namespace os::wm {
namespace {

using gdi::fillScreen;
using gdi::textWidth;
using gdi::toRect;

struct Caret {
  HWND owner = nullptr;
  int width = 0, height = 0;
  POINT pos{};
  int hidden = 1;
};

struct Painting {
  Caret caret;
  HCURSOR cursor = nullptr;
  std::u16string clipboard;
  bool clipboardOpen = false;
  HANDLE clipboardHandle = nullptr;
};

Painting& painting() {
  static Painting p;
  return p;
}

// A device context on the window's client area (or whole window), clipped to
// what of it shows; on the whole screen for no window.
HDC windowDC(HWND hwnd, bool client, bool paint) {
  Window* w = get(hwnd);
  if (!w) return gdi::makeDC(hwnd, POINT{0, 0}, RECT{0, 0, driver().width(), driver().height()}, paint);
  RECT r = client ? clientScreenRect(w) : windowScreenRect(w);
  return gdi::makeDC(hwnd, POINT{r.left, r.top}, visibleClip(w, client), paint);
}

// Arrow buttons, a light track and a raised thumb, as the platform draws them.
void paintPixelScrollBar(Window* w, int bar) {
  ScrollParts p;
  if (!scrollParts(w, bar, p)) return;
  RECT wr = windowScreenRect(w);
  HDC dc = gdi::makeDC(w->handle, POINT{wr.left, wr.top}, visibleClip(w, false), true);
  auto local = [&](RECT r) {
    OffsetRect(&r, -wr.left, -wr.top);
    return r;
  };
  RECT track = local(p.track);
  FillRect(dc, &track, GetSysColorBrush(COLOR_3DLIGHT));
  bool live = !IsRectEmpty(&p.thumb) && reallyEnabled(w);
  UINT inactive = live ? 0 : DFCS_INACTIVE;
  RECT less = local(p.less), more = local(p.more);
  DrawFrameControl(dc, &less, DFC_SCROLL, (bar == SB_VERT ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(dc, &more, DFC_SCROLL, (bar == SB_VERT ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  if (live) {
    RECT thumb = local(p.thumb);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  ReleaseDC(w->handle, dc);
}

void paintScrollBar(Window* w, int bar) {
  if (driver().drawsPixels()) {
    paintPixelScrollBar(w, bar);
    return;
  }
  RECT cr = clientScreenRect(w);
  RECT clip = visibleClip(w, false);
  const SCROLLINFO& si = w->scroll[bar];
  RECT track;
  if (bar == SB_VERT) {
    track = RECT{cr.right, cr.top, cr.right + GetSystemMetrics(SM_CXVSCROLL), cr.bottom};
  } else {
    track = RECT{cr.left, cr.bottom, cr.right, cr.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  }
  IntersectRect(&track, &track, &clip);
  if (IsRectEmpty(&track)) return;
  fillScreen(track, GetSysColor(COLOR_SCROLLBAR));
  int range = si.nMax - si.nMin + 1;
  int len = bar == SB_VERT ? track.bottom - track.top : track.right - track.left;
  if (range <= 0 || len <= 0) return;
  int page = si.nPage ? static_cast<int>(si.nPage) : 1;
  if (page >= range) return;
  display::Driver& drv = driver();
  if (!drv.drawsPixels()) {
    // On character cells a track with a thumb has a texture, so the thumb
    // stands out where colours cannot tell the two apart.
    display::FontSpec spec;
    const char16_t shade = u'\u2591';
    int cw = drv.charWidth(spec, shade), ch = drv.metrics(spec).height;
    for (int y = track.top; y + ch <= track.bottom; y += ch)
      for (int x = track.left; x + cw <= track.right; x += cw)
        drv.drawText(x, y, toRect(track), spec, &shade, 1, GetSysColor(COLOR_BTNSHADOW));
  }
  int thumbLen = std::max(bar == SB_VERT ? 16 : 8, static_cast<int>(static_cast<long long>(len) * page / range));
  int maxPos = std::max(1, range - page);
  int pos = std::clamp(si.nPos - si.nMin, 0, maxPos);
  int start = static_cast<int>(static_cast<long long>(len - thumbLen) * pos / maxPos);
  RECT thumb = track;
  if (bar == SB_VERT) {
    thumb.top = track.top + start;
    thumb.bottom = thumb.top + thumbLen;
  } else {
    thumb.left = track.left + start;
    thumb.right = thumb.left + thumbLen;
  }
  fillScreen(thumb, GetSysColor(COLOR_BTNSHADOW));
}

bool framed(const Window* w);

void paintCaption(Window* w) {
  Frame f = frameOf(w);
  if (!f.captionHeight) return;
  RECT wr = windowScreenRect(w);
  RECT cap{wr.left, wr.top, wr.right, wr.top + f.captionHeight};
  bool active = GetActiveWindow() == w->handle;
  fillScreen(cap, GetSysColor(active ? COLOR_ACTIVECAPTION : 3));  // the inactive caption
  display::Driver& drv = driver();
  display::FontSpec spec = captionFont();
  // Where colours may be few or none, only the active caption is bold.
  if (!active && !drv.drawsPixels()) spec.weight = FW_NORMAL;
  int textTop = cap.top + std::max(0, (f.captionHeight - drv.metrics(spec).height) / 2);
  int textX = cap.left + 4;
  if (!drv.drawsPixels()) {
    // Whole cells: a framed window's title keeps one blank after its border
    // wherever the window lies (a half cell rounded either way before).
    int cell = drv.charWidth(spec, u' ');
    int half = cap.left - cell / 2;  // the first whole cell the caption covers
    int first = half / cell + (half % cell > 0 ? 1 : 0);
    textX = (first + (framed(w) ? 1 : 0)) * cell;
  }
  drv.drawText(textX, textTop, toRect(cap), spec, w->text.data(), static_cast<int>(w->text.size()),
               GetSysColor(COLOR_CAPTIONTEXT));
  const char16_t* box = nullptr;
  if (w->exStyle & WS_EX_CAPTIONOKBTN) {
    box = u"ok";
  } else if (w->style & WS_SYSMENU) {
    box = kCloseGlyph;
  }
  if (box) {
    int n = static_cast<int>(std::char_traits<char16_t>::length(box));
    int width = textWidth(spec, box, n);
    // Right-aligned with a blank after it, as in the shell's title bar.
    int x = cap.right - width - 4;
    if (!drv.drawsPixels()) {
      int cell = drv.charWidth(spec, u' ');
      x = ((cap.right - cell / 2 + cell - 1) / cell - n - 1) * cell;
    }
    drv.drawText(x, textTop, toRect(cap), spec, box, n, GetSysColor(COLOR_CAPTIONTEXT));
  }
}

// Dialogs, message boxes and popup menus stand apart from the windows below
// them; full-screen dialogs fill the desktop and need no frame.
bool framed(const Window* w) {
  if (isChild(w) || w->shellTitled || !w->cls) return false;
  // Dialogs, popup menus and the drop-down lists of combo boxes.
  if (w->cls->name != u"#32770" && w->cls->name != u"#32768" && w->cls->name != u"COMBOLBOX") return false;
  // A popup as wide as the screen (the file dialogs) has no room for one.
  SIZE m = frameMargin();
  return w->rect.left - m.cx >= 0 || w->rect.right + m.cx <= driver().width();
}

void paintTree(HWND h) {
  Window* w = get(h);
  if (!w || !(w->style & WS_VISIBLE)) return;
  if (framed(w)) {
    RECT shade{0, 0, driver().width(), driver().height()};
    if (shellHooks().desktopRect) shade = shellHooks().desktopRect();
    driver().drawFrame(toRect(windowScreenRect(w)), GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOW),
                       RGB(64, 64, 64), toRect(shade));
  }
  paintCaption(w);
  Frame f = frameOf(w);
  if (f.border) {
    RECT wr = windowScreenRect(w);
    HDC dc = gdi::makeDC(h, POINT{wr.left, wr.top}, visibleClip(w, false), true);
    RECT edge{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    ReleaseDC(h, dc);
  }
  if (f.vscroll) paintScrollBar(w, SB_VERT);
  if (f.hscroll) paintScrollBar(w, SB_HORZ);
  HDC d = windowDC(h, true, true);
  SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(d), 0);
  ReleaseDC(h, d);
  if (!get(h)) return;
  SendMessageW(h, WM_PAINT, 0, 0);
  w = get(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) paintTree(k);
}

}  // namespace

display::FontSpec captionFont() {
  display::FontSpec spec;
  spec.weight = FW_BOLD;
  // On pixels the title fits the caption bar with room above and below.
  if (driver().drawsPixels()) spec.height = 12;
  return spec;
}

bool scrollParts(const Window* w, int bar, ScrollParts& p) {
  Frame f = frameOf(w);
  if (!(bar == SB_VERT ? f.vscroll : f.hscroll)) return false;
  RECT cr = clientScreenRect(w);
  bool vert = bar == SB_VERT;
  p.bar = vert ? RECT{cr.right, cr.top, cr.right + GetSystemMetrics(SM_CXVSCROLL), cr.bottom}
               : RECT{cr.left, cr.bottom, cr.right, cr.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  int thick = vert ? p.bar.right - p.bar.left : p.bar.bottom - p.bar.top;
  int len = vert ? p.bar.bottom - p.bar.top : p.bar.right - p.bar.left;
  int arrow = std::min(thick, len / 2);
  p.less = p.more = p.track = p.bar;
  if (vert) {
    p.less.bottom = p.track.top = p.bar.top + arrow;
    p.more.top = p.track.bottom = p.bar.bottom - arrow;
  } else {
    p.less.right = p.track.left = p.bar.left + arrow;
    p.more.left = p.track.right = p.bar.right - arrow;
  }
  p.thumb = RECT{};
  const SCROLLINFO& si = w->scroll[bar];
  int range = si.nMax - si.nMin + 1;
  int page = si.nPage ? static_cast<int>(si.nPage) : 1;
  int travel = len - 2 * arrow;
  if (range <= 0 || page >= range || travel < 8) return true;
  int thumbLen = std::clamp(static_cast<int>(static_cast<long long>(travel) * page / range), 8, travel);
  int maxPos = std::max(1, range - page);
  int pos = std::clamp(si.nPos - si.nMin, 0, maxPos);
  int start = static_cast<int>(static_cast<long long>(travel - thumbLen) * pos / maxPos);
  p.thumb = p.track;
  if (vert) {
    p.thumb.top = p.track.top + start;
    p.thumb.bottom = p.thumb.top + thumbLen;
  } else {
    p.thumb.left = p.track.left + start;
    p.thumb.right = p.thumb.left + thumbLen;
  }
  return true;
}

int scrollPosAt(const Window* w, int bar, int offset) {
  ScrollParts p;
  if (!scrollParts(w, bar, p) || IsRectEmpty(&p.thumb)) return w->scroll[bar].nPos;
  const SCROLLINFO& si = w->scroll[bar];
  bool vert = bar == SB_VERT;
  int travel = vert ? (p.track.bottom - p.track.top) - (p.thumb.bottom - p.thumb.top)
                    : (p.track.right - p.track.left) - (p.thumb.right - p.thumb.left);
  int range = si.nMax - si.nMin + 1;
  int maxPos = std::max(1, range - static_cast<int>(si.nPage ? si.nPage : 1));
  if (travel <= 0) return si.nMin;
  offset = std::clamp(offset, 0, travel);
  return si.nMin + static_cast<int>((static_cast<long long>(offset) * maxPos + travel / 2) / travel);
}

SIZE frameMargin() {
  display::Driver& drv = driver();
  int grid = drv.rowGrid();
  if (grid <= 0) return SIZE{1, 1};
  return SIZE{drv.metrics(display::FontSpec{}).aveCharWidth, grid};
}

namespace {

bool intersects(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != FALSE;
}

bool isWithin(const Window* w, HWND ancestor) {
  for (; w; w = get(w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

// Every visible window in the order a whole frame paints them.
void paintOrder(HWND h, std::vector<HWND>& out) {
  Window* w = get(h);
  if (!w || !(w->style & WS_VISIBLE)) return;
  out.push_back(h);
  for (HWND k : w->children) paintOrder(k, out);
}

// Repaints only the windows whose content changed, when that is the same as
// repainting everything: each paints its whole area itself and nothing
// painted after it overlaps it. False: the whole screen must be repainted.
bool paintChangedOnly() {
  std::vector<HWND> changed;
  for (HWND h : invalidWindows()) {
    Window* w = get(h);
    if (!w || !reallyVisible(w)) continue;  // hiding a window repaints everything
    // A window that leaves its background to its parent has the parent repainted.
    while (w && w->parent && !w->cls->background && !w->cls->paintsWholeClient) w = get(w->parent);
    if (!w || (!w->parent && !w->cls->background)) return false;
    if (std::find(changed.begin(), changed.end(), w->handle) == changed.end()) changed.push_back(w->handle);
  }
  std::vector<HWND> order;
  for (HWND t : topLevels()) paintOrder(t, order);
  // Frames and shadows of dialogs and menus reach past their rectangles.
  SIZE m = frameMargin();
  std::vector<HWND> paint;
  for (HWND h : order) {
    if (std::find(changed.begin(), changed.end(), h) == changed.end()) continue;
    Window* w = get(h);
    bool covered = false;
    for (HWND p : paint) covered = covered || isWithin(w, p);
    if (covered) continue;  // repainted with an ancestor
    RECT r = windowScreenRect(w);
    bool after = false;
    for (HWND k : order) {
      if (k == h) {
        after = true;
        continue;
      }
      Window* kw = get(k);
      if (!after || isWithin(kw, h)) continue;
      RECT kr = windowScreenRect(kw);
      if (framed(kw)) InflateRect(&kr, 2 * m.cx, 2 * m.cy);
      if (intersects(r, kr)) return false;
    }
    paint.push_back(h);
  }
  for (HWND h : paint) paintTree(h);
  return true;
}

int partFrames = 0;  // frames that repainted only what changed (for tests)

// Whether a window in front of the top-level window `top` (a menu, a dialog,
// the shell's chrome) lies on any of the rectangle, its frame included.
bool covered(HWND top, const RECT& area) {
  SIZE m = frameMargin();
  bool inFront = false;
  for (HWND h : topLevels()) {
    if (h == top) {
      inFront = true;
      continue;
    }
    Window* w = get(h);
    if (!w || !(w->style & WS_VISIBLE) || !(inFront || (w->exStyle & WS_EX_TOPMOST))) continue;
    RECT r = windowScreenRect(w);
    if (framed(w)) InflateRect(&r, 2 * m.cx, 2 * m.cy);
    if (intersects(r, area)) return true;
  }
  return false;
}

}  // namespace

void composeScreen() {
  display::Driver& drv = driver();
  Painting& g = painting();
  if (!wholeScreenInvalid() && paintChangedOnly()) {
    ++partFrames;
  } else {
    fillScreen(RECT{0, 0, drv.width(), drv.height()}, GetSysColor(COLOR_BACKGROUND));
    std::vector<HWND> tops = topLevels();
    for (HWND h : tops) paintTree(h);
  }
  if (shellHooks().paintChrome) shellHooks().paintChrome();
  Window* owner = get(g.caret.owner);
  bool caretShown = false;
  if (owner && g.caret.hidden <= 0 && GetFocus() == g.caret.owner && reallyVisible(owner)) {
    RECT c = clientScreenRect(owner);
    POINT p{c.left + g.caret.pos.x, c.top + g.caret.pos.y};
    RECT clip = visibleClip(owner, true);
    // All of its height where its window shows, nothing over another window.
    RECT caret{p.x, p.y, p.x + 1, p.y + std::max(1, g.caret.height)};
    RECT shown{};
    if (PtInRect(&clip, p) && IntersectRect(&shown, &caret, &clip) && !covered(topLevelOf(g.caret.owner), shown)) {
      drv.setCaret(true, p.x, p.y, shown.bottom - shown.top);
      caretShown = true;
    }
  }
  if (!caretShown) drv.setCaret(false, 0, 0, 0);
  if (HWND fg = GetActiveWindow()) {
    if (Window* fw = get(fg); fw && !(fw->exStyle & WS_EX_TOPMOST)) drv.setTitle(fw->text);
  }
  drv.present();
  // Painting may invalidate again (a control laid itself out); that is
  // already on this frame.
  markClean();
}

}  // namespace os::wm

namespace os {
void setClipboardText(const std::u16string& text) {
  wm::painting().clipboard = text;
  driver().setClipboard(text);
}
std::u16string clipboardText() {
  std::u16string host;
  if (driver().getClipboard(host)) return host;
  return wm::painting().clipboard;
}
}  // namespace os

using namespace os::wm;
using os::driver;

// ---- device contexts ----

HDC GetDC(HWND hwnd) {
  if (hwnd && !get(hwnd)) return nullptr;
  return windowDC(hwnd, true, false);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!get(hwnd) || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  HDC d = windowDC(hwnd, true, true);
  ps->hdc = d;
  ps->fErase = FALSE;
  GetClientRect(hwnd, &ps->rcPaint);
  return d;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

// ---- caret ----

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!get(hwnd)) return FALSE;
  Caret& c = painting().caret;
  c = Caret{};
  c.owner = hwnd;
  c.width = width;
  c.height = height;
  c.hidden = 1;
  invalidateCaret();
  return TRUE;
}

namespace os::wm {
int framesInPart() { return partFrames; }

void dropCaretOf(HWND hwnd) {
  if (painting().caret.owner == hwnd) {
    painting().caret = Caret{};
    invalidateCaret();
  }
}
}  // namespace os::wm

BOOL DestroyCaret() {
  painting().caret = Caret{};
  invalidateCaret();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = painting().caret;
  if (!c.owner) return FALSE;
  if (c.pos.x != x || c.pos.y != y) invalidateCaret();
  c.pos = POINT{x, y};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = painting().caret;
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  if (c.hidden > 0) --c.hidden;
  invalidateCaret();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = painting().caret;
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  ++c.hidden;
  invalidateCaret();
  return TRUE;
}

// ---- scroll bars ----

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL) {
  Window* w = get(hwnd);
  if (!w || !si || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  SCROLLINFO& s = w->scroll[bar];
  if (si->fMask & SIF_RANGE) {
    s.nMin = si->nMin;
    s.nMax = si->nMax;
  }
  if (si->fMask & SIF_PAGE) s.nPage = si->nPage;
  if (si->fMask & SIF_POS) s.nPos = si->nPos;
  int maxPos = s.nMax - std::max(0, static_cast<int>(s.nPage) - 1);
  s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, maxPos));
  invalidateWindow(hwnd);  // the bar is drawn with the window
  return s.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  Window* w = get(hwnd);
  if (!w || !si || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const SCROLLINFO& s = w->scroll[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = s.nMin;
    si->nMax = s.nMax;
  }
  if (si->fMask & SIF_PAGE) si->nPage = s.nPage;
  if (si->fMask & SIF_POS) si->nPos = s.nPos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.nPos;
  return TRUE;
}

// ---- cursors ----

namespace {
HCURSOR waitCursor() {
  static int token;
  return reinterpret_cast<HCURSOR>(&token);
}
HCURSOR arrowCursor() {
  static int token;
  return reinterpret_cast<HCURSOR>(&token);
}
}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  if (name == IDC_WAIT) return waitCursor();
  return arrowCursor();
}

HCURSOR SetCursor(HCURSOR cursor) {
  Painting& g = painting();
  HCURSOR old = g.cursor;
  g.cursor = cursor;
  bool wasWait = old == waitCursor();
  bool isWait = cursor == waitCursor();
  if (wasWait != isWait) {
    driver().setWaitCursor(isWait);
    invalidateScreen();
  }
  return old;
}

HCURSOR GetCursor() { return painting().cursor; }

// ---- clipboard ----

BOOL OpenClipboard(HWND) {
  if (painting().clipboardOpen) return FALSE;
  painting().clipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  painting().clipboardOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  os::setClipboardText(u"");
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format != CF_UNICODETEXT || !data) return nullptr;
  os::setClipboardText(static_cast<LPCWSTR>(data));
  LocalFree(data);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (format != CF_UNICODETEXT) return nullptr;
  static std::u16string copy;
  copy = os::clipboardText();
  return const_cast<char16_t*>(copy.c_str());
}

BOOL IsClipboardFormatAvailable(UINT format) { return format == CF_UNICODETEXT && !os::clipboardText().empty(); }

// ---- the default window procedure ----

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case os::kTypedTextMessage:
      os::wm::typeHeldText(hwnd, wParam);
      return 0;
    case WM_SETTEXT: {
      LPCWSTR t = reinterpret_cast<LPCWSTR>(lParam);
      w->text = t ? t : u"";
      if (isChild(w)) {
        invalidateWindow(hwnd);
      } else {
        invalidateScreen();
        notifyTopLevelsChanged();
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      LPWSTR buf = reinterpret_cast<LPWSTR>(lParam);
      int cap = static_cast<int>(wParam);
      if (!buf || cap <= 0) return 0;
      int n = std::min<int>(static_cast<int>(w->text.size()), cap - 1);
      std::memcpy(buf, w->text.data(), static_cast<std::size_t>(n) * sizeof(WCHAR));
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND: {
      HBRUSH b = w->cls->background;
      if (!b) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETICON: {
      int which = wParam == ICON_BIG ? 1 : 0;
      HICON old = w->icons[which];
      w->icons[which] = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_HELP:
      if (isChild(w) && w->parent) return SendMessageW(w->parent, WM_HELP, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (isChild(w) && w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}
