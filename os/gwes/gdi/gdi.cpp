// Device contexts, fonts, brushes, text drawing, the caret, scroll bars,
// cursors and icons, the clipboard, and composing the screen.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gwes/wm/wm.h"

namespace os::wm {
namespace {

enum class ObjKind { Font, Brush, Pen, Bitmap };

struct GdiObject {
  ObjKind kind;
  LOGFONTW font{};
  COLORREF color = 0;
  bool stock = false;
};

struct DeviceContext {
  HWND hwnd = nullptr;
  POINT origin{};  // screen position of the drawing origin
  RECT clip{};     // screen coordinates
  HFONT font = nullptr;
  COLORREF text = 0;
  COLORREF bk = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  bool paint = false;
};

struct Caret {
  HWND owner = nullptr;
  int width = 0, height = 0;
  POINT pos{};
  int hidden = 1;
};

struct Gdi {
  std::unordered_map<QHgdiobj*, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<QHdc*, std::unique_ptr<DeviceContext>> dcs;
  Caret caret;
  HCURSOR cursor = nullptr;
  std::u16string clipboard;
  bool clipboardOpen = false;
  HANDLE clipboardHandle = nullptr;
};

Gdi& gdi() {
  static Gdi g;
  return g;
}

const COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // background
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // app workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // gray text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3d dark shadow
    RGB(223, 223, 223),  // 3d light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
    RGB(192, 192, 192),  // static
    RGB(0, 0, 0),        // static text
};

GdiObject* object(HGDIOBJ h) {
  auto it = gdi().objects.find(h);
  return it == gdi().objects.end() ? nullptr : it->second.get();
}

DeviceContext* dc(HDC h) {
  auto it = gdi().dcs.find(h);
  return it == gdi().dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ newObject(ObjKind kind) {
  auto o = std::make_unique<GdiObject>();
  o->kind = kind;
  HGDIOBJ h = reinterpret_cast<HGDIOBJ>(o.get());
  gdi().objects[h] = std::move(o);
  return h;
}

HGDIOBJ stockFont() {
  static HGDIOBJ f = [] {
    HGDIOBJ h = newObject(ObjKind::Font);
    GdiObject* o = object(h);
    o->stock = true;
    o->font.lfHeight = -12;
    o->font.lfWeight = FW_NORMAL;
    return h;
  }();
  return f;
}

// System colour brushes are small handle values carrying the index flag.
bool sysBrushIndex(HBRUSH b, int* index) {
  auto v = reinterpret_cast<std::uintptr_t>(b);
  if ((v & SYS_COLOR_INDEX_FLAG) && v < (SYS_COLOR_INDEX_FLAG | 0x100)) {
    *index = static_cast<int>(v & 0xFF) - 1;
    return true;
  }
  if (v > 0 && v <= 0x40) {  // the classic COLOR_xxx + 1 form
    *index = static_cast<int>(v) - 1;
    return true;
  }
  return false;
}

display::FontSpec specOf(HFONT font) {
  display::FontSpec spec;
  GdiObject* o = object(font ? font : stockFont());
  if (!o || o->kind != ObjKind::Font) o = object(stockFont());
  const LOGFONTW& lf = o->font;
  spec.height = lf.lfHeight == 0 ? 16 : (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
  spec.cellHeight = lf.lfHeight > 0;
  spec.weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  spec.italic = lf.lfItalic != 0;
  spec.underline = lf.lfUnderline != 0;
  spec.face = lf.lfFaceName;
  return spec;
}

display::Rect toRect(const RECT& r) { return display::Rect{r.left, r.top, r.right, r.bottom}; }

HDC makeDC(HWND hwnd, bool client, bool paint) {
  auto d = std::make_unique<DeviceContext>();
  d->hwnd = hwnd;
  d->paint = paint;
  d->text = GetSysColor(COLOR_WINDOWTEXT);
  d->bk = GetSysColor(COLOR_WINDOW);
  Window* w = get(hwnd);
  if (w) {
    RECT r = client ? clientScreenRect(w) : windowScreenRect(w);
    d->origin = POINT{r.left, r.top};
    d->clip = visibleClip(w, client);
  } else {
    d->origin = POINT{0, 0};
    d->clip = RECT{0, 0, driver().width(), driver().height()};
  }
  HDC h = reinterpret_cast<HDC>(d.get());
  gdi().dcs[h] = std::move(d);
  return h;
}

int textWidth(const display::FontSpec& spec, LPCWSTR text, int count) {
  int width = 0;
  display::Driver& drv = driver();
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    width += drv.charWidth(spec, c);
  }
  return width;
}

// Where the line starting at start breaks when wrapped at width: after the
// last blank that fits, else after the last path separator that fits (a long
// path), else after as many characters as fit (at least one). Blanks at the
// end of a line take no room, so measuring and drawing at the measured width
// break alike.
int breakLine(const display::FontSpec& spec, LPCWSTR text, int start, int end, int width) {
  display::Driver& drv = driver();
  int w = 0;
  int blankBreak = -1, sepBreak = -1;
  int i = start;
  while (i < end) {
    int n = 1;
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < end && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      n = 2;
    }
    int cw = drv.charWidth(spec, c);
    if (c == ' ') {
      w += cw;
      i += n;
      blankBreak = i;
      continue;
    }
    if (w + cw > width && i > start) break;
    w += cw;
    i += n;
    if (c == '\\' || c == '/') sepBreak = i;
  }
  if (i >= end) return end;
  if (blankBreak > start) return blankBreak;
  if (sepBreak > start) return sepBreak;
  return i;
}

void drawRun(DeviceContext* d, int x, int y, LPCWSTR text, int count, const RECT* clipExtra, bool underline = false) {
  RECT clip = d->clip;
  if (clipExtra) {
    RECT r = *clipExtra;
    OffsetRect(&r, d->origin.x, d->origin.y);
    IntersectRect(&clip, &clip, &r);
  }
  if (IsRectEmpty(&clip)) return;
  display::FontSpec spec = specOf(d->font);
  if (underline) spec.underline = true;
  int sx = d->origin.x + x;
  int sy = d->origin.y + y;
  if (d->bkMode == OPAQUE) {
    RECT bg{sx, sy, sx + textWidth(spec, text, count), sy + driver().metrics(spec).height};
    IntersectRect(&bg, &bg, &clip);
    if (!IsRectEmpty(&bg)) driver().fillRect(toRect(bg), d->bk);
  }
  driver().drawText(sx, sy, toRect(clip), spec, text, count, d->text);
}

void fillScreen(const RECT& r, COLORREF c) {
  if (!IsRectEmpty(&r)) driver().fillRect(toRect(r), c);
}

void paintScrollBar(Window* w, int bar) {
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

void paintCaption(Window* w) {
  Frame f = frameOf(w);
  if (!f.captionHeight) return;
  RECT wr = windowScreenRect(w);
  RECT cap{wr.left, wr.top, wr.right, wr.top + f.captionHeight};
  bool active = GetActiveWindow() == w->handle;
  fillScreen(cap, GetSysColor(active ? COLOR_ACTIVECAPTION : 3));  // the inactive caption
  display::Driver& drv = driver();
  display::FontSpec spec;
  // Where colours may be few or none, only the active caption is bold.
  spec.weight = active || drv.drawsPixels() ? FW_BOLD : FW_NORMAL;
  drv.drawText(cap.left + 4, cap.top, toRect(cap), spec, w->text.data(), static_cast<int>(w->text.size()),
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
    drv.drawText(x, cap.top, toRect(cap), spec, box, n, GetSysColor(COLOR_CAPTIONTEXT));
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
  if (f.vscroll) paintScrollBar(w, SB_VERT);
  if (f.hscroll) paintScrollBar(w, SB_HORZ);
  HDC d = makeDC(h, true, true);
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
// the shell's chrome) lies on the point, its frame included.
bool coveredAt(HWND top, POINT p) {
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
    if (PtInRect(&r, p)) return true;
  }
  return false;
}

}  // namespace

void composeScreen() {
  display::Driver& drv = driver();
  Gdi& g = gdi();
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
    if (PtInRect(&clip, p) && !coveredAt(topLevelOf(g.caret.owner), p)) {
      drv.setCaret(true, p.x, p.y, g.caret.height);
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
  wm::gdi().clipboard = text;
  driver().setClipboard(text);
}
std::u16string clipboardText() {
  std::u16string host;
  if (driver().getClipboard(host)) return host;
  return wm::gdi().clipboard;
}
}  // namespace os

using namespace os::wm;
using os::driver;

// ---- device contexts ----

HDC GetDC(HWND hwnd) {
  if (hwnd && !get(hwnd)) return nullptr;
  return makeDC(hwnd, true, false);
}

int ReleaseDC(HWND, HDC h) {
  auto& m = gdi().dcs;
  auto it = m.find(h);
  if (it == m.end()) return 0;
  m.erase(it);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!get(hwnd) || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  HDC d = makeDC(hwnd, true, true);
  ps->hdc = d;
  ps->fErase = FALSE;
  GetClientRect(hwnd, &ps->rcPaint);
  return d;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  if (!dc(h)) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return driver().dpi();
    case HORZRES: return driver().width();
    case VERTRES: return driver().height();
    case BITSPIXEL: return 16;
    default: return 0;
  }
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DeviceContext* d = dc(h);
  GdiObject* o = object(obj);
  if (!d || !o) return nullptr;
  if (o->kind == ObjKind::Font) {
    HGDIOBJ old = d->font ? d->font : stockFont();
    d->font = obj;
    return old;
  }
  return obj;
}

BOOL DeleteObject(HGDIOBJ obj) {
  auto& m = gdi().objects;
  auto it = m.find(obj);
  if (it == m.end() || it->second->stock) return FALSE;
  for (auto& [h, d] : gdi().dcs) {
    if (d->font == obj) d->font = nullptr;
  }
  m.erase(it);
  return TRUE;
}

HGDIOBJ GetStockObject(int which) {
  if (which == SYSTEM_FONT) return stockFont();
  if (which == WHITE_BRUSH) return GetSysColorBrush(COLOR_WINDOW);
  if (which == BLACK_BRUSH) return GetSysColorBrush(COLOR_WINDOWTEXT);
  return nullptr;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGDIOBJ h = newObject(ObjKind::Font);
  object(h)->font = *lf;
  object(h)->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return h;
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  GdiObject* o = object(obj);
  if (!o) return 0;
  if (o->kind == ObjKind::Font) {
    if (!out) return sizeof(LOGFONTW);
    int n = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(out, &o->font, static_cast<std::size_t>(n));
    return n;
  }
  return 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  HGDIOBJ h = newObject(ObjKind::Brush);
  object(h)->color = color;
  return h;
}

HBRUSH GetSysColorBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(SYS_COLOR_INDEX_FLAG | static_cast<unsigned>(index + 1)));
}

COLORREF GetSysColor(int index) {
  index &= 0xFF;
  if (index < 0 || index >= static_cast<int>(sizeof kSysColors / sizeof kSysColors[0])) return 0;
  return kSysColors[index];
}

COLORREF SetTextColor(HDC h, COLORREF color) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  COLORREF old = d->text;
  d->text = color;
  return old;
}

COLORREF SetBkColor(HDC h, COLORREF color) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  COLORREF old = d->bk;
  d->bk = color;
  return old;
}

int SetBkMode(HDC h, int mode) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  int old = d->bkMode;
  d->bkMode = mode;
  return old;
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DeviceContext* d = dc(h);
  if (!d || !rect) return 0;
  COLORREF color;
  int index;
  if (sysBrushIndex(brush, &index)) {
    color = GetSysColor(index);
  } else if (GdiObject* o = object(brush); o && o->kind == ObjKind::Brush) {
    color = o->color;
  } else {
    return 0;
  }
  RECT r = *rect;
  OffsetRect(&r, d->origin.x, d->origin.y);
  IntersectRect(&r, &r, &d->clip);
  fillScreen(r, color);
  return 1;
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int*) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  if ((options & ETO_OPAQUE) && rect) {
    RECT r = *rect;
    OffsetRect(&r, d->origin.x, d->origin.y);
    IntersectRect(&r, &r, &d->clip);
    fillScreen(r, d->bk);
  }
  if (text && count) {
    int mode = d->bkMode;
    if (options & ETO_OPAQUE) d->bkMode = TRANSPARENT;
    drawRun(d, x, y, text, static_cast<int>(count), (options & ETO_CLIPPED) ? rect : nullptr);
    d->bkMode = mode;
  }
  return TRUE;
}

int DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rect, UINT format) {
  DeviceContext* d = dc(h);
  if (!d || !text || !rect) return 0;
  if (count < 0) count = lstrlenW(text);
  // "&x" underlines x (the control's mnemonic), "&&" is one ampersand.
  std::u16string plain;
  int marked = -1;
  if (!(format & DT_NOPREFIX)) {
    plain.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      if (text[k] == '&' && k + 1 < count) {
        ++k;
        if (text[k] != '&' && marked < 0) marked = static_cast<int>(plain.size());
      } else if (text[k] == '&') {
        continue;
      }
      plain += text[k];
    }
    text = plain.c_str();
    count = static_cast<int>(plain.size());
  }
  display::FontSpec spec = specOf(d->font);
  int lineHeight = driver().metrics(spec).height;
  // Split into lines: hard breaks, and with DT_WORDBREAK at blanks that fit.
  std::vector<std::pair<int, int>> lines;
  int width = rect->right - rect->left;
  int i = 0;
  while (i <= count) {
    int start = i;
    int end = i;
    while (end < count && text[end] != '\n' && text[end] != '\r') ++end;
    if (!(format & DT_SINGLELINE) && (format & DT_WORDBREAK)) {
      int lineStart = start;
      while (lineStart < end) {
        int brk = breakLine(spec, text, lineStart, end, width);
        int trimmed = brk;
        while (trimmed > lineStart && text[trimmed - 1] == ' ') --trimmed;
        lines.emplace_back(lineStart, trimmed - lineStart);
        lineStart = brk;
        // A continuation line starts at its first word.
        while (lineStart < end && text[lineStart] == ' ') ++lineStart;
      }
      if (start == end) lines.emplace_back(start, 0);
    } else {
      lines.emplace_back(start, end - start);
    }
    if (format & DT_SINGLELINE) break;
    if (end >= count) break;
    i = end + 1;
    if (text[end] == '\r' && i < count && text[i] == '\n') ++i;
  }
  if (format & DT_SINGLELINE) lines.assign(1, {0, count});
  int total = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int maxw = 0;
    for (auto& [s, n] : lines) maxw = std::max(maxw, textWidth(spec, text + s, n));
    rect->right = rect->left + maxw;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  for (auto& [s, n] : lines) {
    int w = textWidth(spec, text + s, n);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    if (marked >= s && marked < s + n) {
      int before = marked - s;
      drawRun(d, x, y, text + s, before, rect);
      int ux = x + textWidth(spec, text + s, before);
      drawRun(d, ux, y, text + marked, 1, rect, true);
      drawRun(d, ux + textWidth(spec, text + marked, 1), y, text + marked + 1, n - before - 1, rect);
    } else {
      drawRun(d, x, y, text + s, n, rect);
    }
    y += lineHeight;
  }
  return total;
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, SIZE* size) {
  DeviceContext* d = dc(h);
  if (!d || !size) return FALSE;
  display::FontSpec spec = specOf(d->font);
  size->cx = text ? textWidth(spec, text, count) : 0;
  size->cy = driver().metrics(spec).height;
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC h, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  display::FontSpec spec = specOf(d->font);
  int total = 0;
  int fitted = 0;
  for (int i = 0; i < count; ++i) {
    total += driver().charWidth(spec, text[i]);
    if (dx) dx[i] = total;
    if (total <= maxExtent) fitted = i + 1;
  }
  if (fit) *fit = fitted;
  if (size) {
    size->cx = total;
    size->cy = driver().metrics(spec).height;
  }
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, TEXTMETRICW* tm) {
  DeviceContext* d = dc(h);
  if (!d || !tm) return FALSE;
  display::FontSpec spec = specOf(d->font);
  display::FontMetrics m = driver().metrics(spec);
  std::memset(tm, 0, sizeof *tm);
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmAveCharWidth = m.aveCharWidth;
  tm->tmMaxCharWidth = m.maxCharWidth;
  tm->tmWeight = spec.weight;
  tm->tmItalic = spec.italic ? 1 : 0;
  tm->tmCharSet = DEFAULT_CHARSET;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFD;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = driver().dpi();
  return TRUE;
}

int EnumFontFamiliesW(HDC h, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
  if (!dc(h) || !proc) return 0;
  int last = 1;
  for (const std::u16string& face : driver().fontFamilies()) {
    if (family && face != family) continue;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(WCHAR));
    TEXTMETRICW tm{};
    last = proc(&lf, &tm, TRUETYPE_FONTTYPE, param);
    if (!last) break;
  }
  return last;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  RECT rc{l, t, r, b};
  OffsetRect(&rc, d->origin.x, d->origin.y);
  IntersectRect(&rc, &rc, &d->clip);
  fillScreen(rc, d->bk);
  return TRUE;
}

BOOL DrawFocusRect(HDC, const RECT*) { return TRUE; }
BOOL DrawIcon(HDC, int, int, HICON) { return TRUE; }

// ---- caret ----

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!get(hwnd)) return FALSE;
  Caret& c = gdi().caret;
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
  if (gdi().caret.owner == hwnd) {
    gdi().caret = Caret{};
    invalidateCaret();
  }
}
}  // namespace os::wm

BOOL DestroyCaret() {
  gdi().caret = Caret{};
  invalidateCaret();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = gdi().caret;
  if (!c.owner) return FALSE;
  if (c.pos.x != x || c.pos.y != y) invalidateCaret();
  c.pos = POINT{x, y};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = gdi().caret;
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  if (c.hidden > 0) --c.hidden;
  invalidateCaret();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = gdi().caret;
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

// ---- cursors and icons ----

namespace {
struct IconObject {
  int size;
};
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
  Gdi& g = gdi();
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

HCURSOR GetCursor() { return gdi().cursor; }

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int, UINT) {
  if (type != IMAGE_ICON) return nullptr;
  HRSRC r = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!r) return nullptr;
  static std::vector<std::unique_ptr<IconObject>> icons;
  icons.push_back(std::make_unique<IconObject>(IconObject{cx}));
  return reinterpret_cast<HANDLE>(icons.back().get());
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 32, 32, 0));
}

BOOL DestroyIcon(HICON) { return TRUE; }

// ---- clipboard ----

BOOL OpenClipboard(HWND) {
  if (gdi().clipboardOpen) return FALSE;
  gdi().clipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  gdi().clipboardOpen = false;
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
