// Drawing: device contexts, fonts, brushes, system colours, text and fills
// on the display driver. Knows no windows: a device context is an origin and
// a clip on the screen, given by whoever makes it (the window manager).
#include "gwes/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace os {
namespace {
// Function-local static shared by driver() and replaceDriver(); it stays empty until one of them
// fills it.
std::unique_ptr<display::Driver>& driverSlot() {
  static std::unique_ptr<display::Driver> d;
  return d;
}
}  // namespace

// Creates a null driver sized from the profile's screen on first use, so drawing calls made before
// any driver is installed still have a target. The returned reference belongs to the slot, so one
// taken before replaceDriver() refers to the destroyed driver.
display::Driver& driver() {
  auto& d = driverSlot();
  if (!d) d = display::makeNullDriver(profile().screenWidth, profile().screenHeight);
  return *d;
}

}  // namespace os

namespace os::gdi {

// Destroys the previous driver. Passing null empties the slot, and the next driver() call builds a
// fresh null driver.
void replaceDriver(std::unique_ptr<display::Driver> d) { driverSlot() = std::move(d); }

namespace {

enum class ObjKind { Font, Brush, Pen, Bitmap };

// One record serves every kind: font is read only for fonts and color only for brushes. Stock
// records are refused by DeleteObject.
struct GdiObject {
  ObjKind kind;
  LOGFONTW font{};
  COLORREF color = 0;
  bool stock = false;
};

// Origin and clip are both in screen coordinates. Drawing calls add origin to their logical
// coordinates, then intersect with clip. A null font means the stock font.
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

// Each handle is the address of its own record and is the key here. The maps own the records, so
// erasing a key frees the record and later lookups of that handle return null.
struct Gdi {
  std::unordered_map<QHgdiobj*, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<QHdc*, std::unique_ptr<DeviceContext>> dcs;
};

Gdi& gdi() {
  static Gdi g;
  return g;
}

// Indexed by COLOR_ value. GetSysColor answers 0 (black) for an index past the end.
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

// Unknown or freed handles give null, which the public calls below turn into a 0 or FALSE result.
GdiObject* object(HGDIOBJ h) {
  auto it = gdi().objects.find(h);
  return it == gdi().objects.end() ? nullptr : it->second.get();
}

DeviceContext* dc(HDC h) {
  auto it = gdi().dcs.find(h);
  return it == gdi().dcs.end() ? nullptr : it->second.get();
}

// The handle is the record's address, so it is unique for as long as the record lives.
HGDIOBJ newObject(ObjKind kind) {
  auto o = std::make_unique<GdiObject>();
  o->kind = kind;
  HGDIOBJ h = reinterpret_cast<HGDIOBJ>(o.get());
  gdi().objects[h] = std::move(o);
  return h;
}

// Built once on first use and marked stock. lfHeight -12 becomes a 12-unit character height in
// specOf.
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
  // Two encodings are accepted. GetSysColorBrush(5) yields flag|6, and plain 6 (COLOR_xxx + 1)
  // also works; both give index 5. Flagged values must stay below flag|0x100.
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

// Falls back to the stock font when the handle is null, unknown or not a font. Height: 0 gives 16;
// -12 gives 12 with cellHeight false; 14 gives 14 with cellHeight true.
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

}  // namespace

display::Rect toRect(const RECT& r) { return display::Rect{r.left, r.top, r.right, r.bottom}; }

// The caller must call ReleaseDC. The record stays in the map until then and starts with the
// window-text and window colours and no font.
HDC makeDC(HWND window, POINT origin, const RECT& clip, bool paint) {
  auto d = std::make_unique<DeviceContext>();
  d->hwnd = window;
  d->paint = paint;
  d->text = GetSysColor(COLOR_WINDOWTEXT);
  d->bk = GetSysColor(COLOR_WINDOW);
  d->origin = origin;
  d->clip = clip;
  HDC h = reinterpret_cast<HDC>(d.get());
  gdi().dcs[h] = std::move(d);
  return h;
}

// Lets the maker of a DC read back where it draws. For an unknown handle it returns false and
// leaves origin and clip untouched.
bool placeOf(HDC h, POINT& origin, RECT& clip) {
  DeviceContext* d = dc(h);
  if (!d) return false;
  origin = d->origin;
  clip = d->clip;
  return true;
}

// An unknown DC measures with the stock font.
display::FontSpec fontOf(HDC h) {
  DeviceContext* d = dc(h);
  return specOf(d ? d->font : nullptr);
}

// False when the driver draws character cells instead of pixels.
bool pixelLooks() { return driver().drawsPixels(); }

// Sums per-character widths, combining a surrogate pair into one code point. For example, 0xD83D
// followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is measured
// as itself, and a count of 0 or less gives 0.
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

namespace {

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
    // Blanks are added even past width and never trigger the break test, so trailing blanks never
    // force a break. The break point lands just after the blank.
    if (c == ' ') {
      w += cw;
      i += n;
      blankBreak = i;
      continue;
    }
    // Requiring i > start keeps at least one character per line, so DrawTextW's loop always
    // advances.
    if (w + cw > width && i > start) break;
    w += cw;
    i += n;
    if (c == '\\' || c == '/') sepBreak = i;
  }
  if (i >= end) return end;
  // At width 10 with one-cell characters, "ab cdefghijk" stops at 'j' (i = 10) and breaks after
  // the blank, at 3.
  if (blankBreak > start) return blankBreak;
  if (sepBreak > start) return sepBreak;
  return i;
}

// clipExtra is in logical coordinates. It is shifted by the origin and narrowed by the DC clip,
// and nothing is drawn when the result is empty.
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
  // In opaque mode the run's box (its width by the font height) is filled with the background
  // colour before the text is drawn.
  if (d->bkMode == OPAQUE) {
    RECT bg{sx, sy, sx + textWidth(spec, text, count), sy + driver().metrics(spec).height};
    IntersectRect(&bg, &bg, &clip);
    if (!IsRectEmpty(&bg)) driver().fillRect(toRect(bg), d->bk);
  }
  driver().drawText(sx, sy, toRect(clip), spec, text, count, d->text);
}

}  // namespace

// Skips empty rectangles, such as the all-zero result of a failed IntersectRect.
void fillScreen(const RECT& r, COLORREF c) {
  if (!IsRectEmpty(&r)) driver().fillRect(toRect(r), c);
}

}  // namespace os::gdi

using namespace os::gdi;
using os::driver;

// ---- device contexts ----

int ReleaseDC(HWND, HDC h) {
  // The window argument is ignored. Releasing the same handle twice returns 0 the second time.
  auto& m = gdi().dcs;
  auto it = m.find(h);
  if (it == m.end()) return 0;
  m.erase(it);
  return 1;
}

// BITSPIXEL is fixed at 16, and indexes not handled here give 0.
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

// Only fonts change the DC. Other objects are handed back unchanged and do not affect drawing.
// When no font was selected the stock font is returned, so selecting the returned value restores
// the DC's font.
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

// Unselects the font from every DC that holds it, so those DCs fall back to the stock font. Stock
// and unknown handles return FALSE.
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

// The brushes are system-colour brush values, not objects. Unhandled indexes give null.
HGDIOBJ GetStockObject(int which) {
  if (which == SYSTEM_FONT) return stockFont();
  if (which == WHITE_BRUSH) return GetSysColorBrush(COLOR_WINDOW);
  if (which == BLACK_BRUSH) return GetSysColorBrush(COLOR_WINDOWTEXT);
  return nullptr;
}

// Copies the whole LOGFONTW and forces the face name to end in a terminator.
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

// A null out returns the size needed. The copy is cut to size, and objects other than fonts give
// 0.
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

// Stores index + 1 under the flag, which sysBrushIndex undoes by subtracting 1.
HBRUSH GetSysColorBrush(int index) {
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(SYS_COLOR_INDEX_FLAG | static_cast<unsigned>(index + 1)));
}

// Masking to the low byte maps flagged values to their plain index.
COLORREF GetSysColor(int index) {
  index &= 0xFF;
  if (index < 0 || index >= static_cast<int>(sizeof kSysColors / sizeof kSysColors[0])) return 0;
  return kSysColors[index];
}

// Like SetBkColor and SetBkMode, returns the previous value, or 0 for an unknown DC.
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

// Accepts either brush encoding. A font or unknown handle draws nothing and returns 0. The rect is
// logical and is clipped to the DC.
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

// With ETO_OPAQUE the whole rect is filled once, then the text is drawn transparent so its runs do
// not refill; the saved mode is restored afterwards. ETO_CLIPPED adds the rect as a clip, and the
// spacing array is ignored.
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
  // A negative count means the text is terminated.
  if (count < 0) count = lstrlenW(text);
  // "&x" underlines x (the control's mnemonic), "&&" is one ampersand.
  std::u16string plain;
  int marked = -1;
  // "&Save && Quit" becomes "Save & Quit" with marked = 0. A lone trailing '&' is dropped, and
  // only the first mnemonic is marked.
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
  // Using <= lets empty text still produce one empty line.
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
      // An empty hard line keeps a zero-length entry so blank lines still take a row of height.
      if (start == end) lines.emplace_back(start, 0);
    } else {
      lines.emplace_back(start, end - start);
    }
    if (format & DT_SINGLELINE) break;
    if (end >= count) break;
    i = end + 1;
    // A "\r\n" pair counts as a single break.
    if (text[end] == '\r' && i < count && text[i] == '\n') ++i;
  }
  // Single-line mode replaces the split with the whole text as one line, break characters
  // included.
  if (format & DT_SINGLELINE) lines.assign(1, {0, count});
  int total = lineHeight * static_cast<int>(lines.size());
  // Only right and bottom change, and nothing is drawn. Three lines at height 16 give 48.
  if (format & DT_CALCRECT) {
    int maxw = 0;
    for (auto& [s, n] : lines) maxw = std::max(maxw, textWidth(spec, text + s, n));
    rect->right = rect->left + maxw;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  // Vertical centring applies only to single-line text.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  for (auto& [s, n] : lines) {
    int w = textWidth(spec, text + s, n);
    int x = rect->left;
    // Centred or right-aligned text wider than the rect starts left of rect->left.
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    // The line holding the mnemonic is drawn as three runs, with the middle character underlined.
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

// A null text gives width 0, but the height is still the font's.
BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, SIZE* size) {
  DeviceContext* d = dc(h);
  if (!d || !size) return FALSE;
  display::FontSpec spec = specOf(d->font);
  size->cx = text ? textWidth(spec, text, count) : 0;
  size->cy = driver().metrics(spec).height;
  return TRUE;
}

// dx receives running totals. fit counts characters while the running total stays within
// maxExtent.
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
  // Fields the driver does not report are left zero. Both aspect values are the driver's dpi.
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

// Calls proc once per driver face, filtered by exact name when family is given. Each call gets a
// -12 normal LOGFONTW and a zeroed TEXTMETRICW. A zero result stops the walk, and the last result
// is returned, or 1 when proc was never called.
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

// Fills with the DC's background colour and draws no outline.
BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  RECT rc{l, t, r, b};
  OffsetRect(&rc, d->origin.x, d->origin.y);
  IntersectRect(&rc, &rc, &d->clip);
  fillScreen(rc, d->bk);
  return TRUE;
}

// ---- rectangles ----

BOOL SetRect(LPRECT r, int l, int t, int rt, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
// A null rect counts as empty.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The right and bottom edges are exclusive.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Positive amounts grow the rect on both sides; negative amounts shrink it.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The result is built in a local first, so out may be a or b. An empty result is written as all
// zeros and returns FALSE.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  // An empty input is ignored, so the union is the other rect.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}
