// The looks of the standard controls on a display that shows pixels: raised
// and sunken edges, the parts of buttons, scroll bars and menus, the focus
// rectangle and icons. Every control takes its looks from here, so they all
// match, and each display draws them with its own rectangles and text runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gwes/gdi/gdi.h"

namespace os::gdi {
namespace {

// Drawing in a device context's own coordinates, clipped to its clip.
class Canvas {
 public:
  explicit Canvas(HDC dc) { ok_ = placeOf(dc, origin_, clip_); }
  bool ok() const { return ok_; }
  void fill(int l, int t, int r, int b, COLORREF c) const {
    RECT s{l + origin_.x, t + origin_.y, r + origin_.x, b + origin_.y};
    if (IntersectRect(&s, &s, &clip_)) fillScreen(s, c);
  }
  void fill(const RECT& r, COLORREF c) const { fill(r.left, r.top, r.right, r.bottom, c); }
  void hline(int x0, int x1, int y, COLORREF c) const { fill(x0, y, x1, y + 1, c); }
  void vline(int x, int y0, int y1, COLORREF c) const { fill(x, y0, x + 1, y1, c); }
  void text(int x, int y, const display::FontSpec& spec, const char16_t* s, int n, COLORREF c) const {
    RECT clip = clip_;
    driver().drawText(x + origin_.x, y + origin_.y, toRect(clip), spec, s, n, c);
  }

 private:
  bool ok_ = false;
  POINT origin_{};
  RECT clip_{};
};

COLORREF sys(int index) { return GetSysColor(index); }

// One ring of an edge: top and left lines in tl, bottom and right in br.
void ring(const Canvas& c, const RECT& r, UINT sides, COLORREF tl, COLORREF br) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (sides & BF_TOP) c.hline(r.left, r.right, r.top, tl);
  if (sides & BF_LEFT) c.vline(r.left, r.top, r.bottom, tl);
  if (sides & BF_BOTTOM) c.hline(r.left, r.right, r.bottom - 1, br);
  if (sides & BF_RIGHT) c.vline(r.right - 1, r.top, r.bottom, br);
}

void shrink(RECT& r, UINT sides) {
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_RIGHT) --r.right;
  if (sides & BF_BOTTOM) --r.bottom;
}

// A filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right),
// centred in r, of the classic proportions: rows widen by two pixels.
void arrow(const Canvas& c, const RECT& r, int direction, COLORREF color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  bool vertical = direction < 2;
  int across = vertical ? w : h;
  int along = vertical ? h : w;
  int n = std::clamp((std::min(across, along * 2) + 1) / 4, 2, 64);  // rows of the triangle
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < n; ++i) {
    int half = direction == 0 || direction == 2 ? i : n - 1 - i;
    if (vertical) {
      int y = cy - n / 2 + i;
      c.hline(cx - half, cx + half + 1, y, color);
    } else {
      int x = cx - n / 2 + i;
      c.vline(x, cy - half, cy + half + 1, color);
    }
  }
}

// The classic check mark, 7 by 7 pixels, scaled to the box.
void checkMark(const Canvas& c, const RECT& r, COLORREF color) {
  static const char* const kMark[] = {
      "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
  };
  int box = std::min(r.right - r.left, r.bottom - r.top);
  int scale = std::max(1, box / 9);
  int left = r.left + (r.right - r.left - 7 * scale) / 2, top = r.top + (r.bottom - r.top - 7 * scale) / 2;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      if (kMark[y][x] == '#')
        c.fill(left + x * scale, top + y * scale, left + (x + 1) * scale, top + (y + 1) * scale, color);
}

// A disc of diameter d at (left, top) whose pixel (x, y) takes colour at(x, y, ring):
// ring 0 is the outermost pixel ring, 1 the next, 2 the inside.
template <class ColorAt>
void disc(const Canvas& c, int left, int top, int d, ColorAt at) {
  double r = d / 2.0;
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      double dx = x + 0.5 - r, dy = y + 0.5 - r;
      double dist = std::sqrt(dx * dx + dy * dy);
      if (dist > r) continue;
      int ringNo = dist > r - 1 ? 0 : dist > r - 2 ? 1 : 2;
      COLORREF col;
      if (at(x, y, ringNo, dist, col)) c.fill(left + x, top + y, left + x + 1, top + y + 1, col);
    }
  }
}

void radio(const Canvas& c, const RECT& r, UINT state) {
  int d = std::min(r.right - r.left, r.bottom - r.top);
  if (d < 4) return;
  int left = r.left + (r.right - r.left - d) / 2, top = r.top + (r.bottom - r.top - d) / 2;
  COLORREF inside = sys(state & (DFCS_INACTIVE | DFCS_PUSHED) ? COLOR_BTNFACE : COLOR_WINDOW);
  COLORREF dot = sys(state & DFCS_INACTIVE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  double dotR = std::max(1.5, d / 6.0);
  disc(c, left, top, d, [&](int x, int y, int ringNo, double dist, COLORREF& col) {
    bool upperLeft = x + y < d - 1;
    if (ringNo == 0) col = upperLeft ? sys(COLOR_BTNSHADOW) : sys(COLOR_BTNHIGHLIGHT);
    else if (ringNo == 1) col = upperLeft ? sys(COLOR_3DDKSHADOW) : sys(COLOR_3DLIGHT);
    else col = (state & DFCS_CHECKED) && dist <= dotR ? dot : inside;
    return true;
  });
}

void checkBox(const Canvas& c, const RECT& r, UINT state) {
  int d = std::min(r.right - r.left, r.bottom - r.top);
  RECT box{r.left + (r.right - r.left - d) / 2, r.top + (r.bottom - r.top - d) / 2, 0, 0};
  box.right = box.left + d;
  box.bottom = box.top + d;
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    ring(c, box, BF_RECT, sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME));
    shrink(box, BF_RECT);
  } else {
    ring(c, box, BF_RECT, sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT));
    shrink(box, BF_RECT);
    ring(c, box, BF_RECT, sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
    shrink(box, BF_RECT);
  }
  c.fill(box, sys(state & (DFCS_INACTIVE | DFCS_PUSHED) ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED) {
    bool mixed = (state & DFCS_BUTTON3STATE) != 0;
    checkMark(c, box, sys(state & DFCS_INACTIVE || mixed ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  }
}

void pushFrame(HDC dc, RECT r, UINT state) {
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | (state & DFCS_MONO ? BF_MONO : BF_FLAT));
  } else if (state & DFCS_PUSHED) {
    // Pressed: a dark outline and the shadow inside it, the face moved down.
    Canvas c(dc);
    ring(c, r, BF_RECT, sys(COLOR_3DDKSHADOW), sys(COLOR_3DDKSHADOW));
    shrink(r, BF_RECT);
    ring(c, r, BF_RECT, sys(COLOR_BTNSHADOW), sys(COLOR_BTNSHADOW));
    shrink(r, BF_RECT);
    c.fill(r, sys(COLOR_BTNFACE));
  } else {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

}  // namespace
}  // namespace os::gdi

using namespace os::gdi;

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  Canvas c(dc);
  if (!c.ok() || !rect) return FALSE;
  RECT r = *rect;
  UINT sides = flags & BF_RECT;
  UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (flags & (BF_FLAT | BF_MONO)) {
    COLORREF line = sys(flags & BF_MONO ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    if (outer || inner) {
      ring(c, r, sides, line, line);
      shrink(r, sides);
    }
    if (outer && inner) {
      COLORREF in = sys(flags & BF_MONO ? COLOR_WINDOW : COLOR_BTNFACE);
      ring(c, r, sides, in, in);
      shrink(r, sides);
    }
  } else {
    if (outer) {
      bool raised = outer & BDR_RAISEDOUTER;
      ring(c, r, sides, sys(raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW), sys(raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
      shrink(r, sides);
    }
    if (inner) {
      bool raised = inner & BDR_RAISEDINNER;
      ring(c, r, sides, sys(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW), sys(raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT));
      shrink(r, sides);
    }
  }
  if (flags & BF_MIDDLE) c.fill(r, sys(flags & BF_MONO ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) {
  Canvas c(dc);
  if (!c.ok() || !rect) return FALSE;
  RECT r = *rect;
  switch (type) {
    case DFC_BUTTON:
      if (state & DFCS_BUTTONPUSH) {
        pushFrame(dc, r, state);
      } else if ((state & 0xFF) == DFCS_BUTTONRADIO) {
        radio(c, r, state);
      } else {
        checkBox(c, r, state);
      }
      return TRUE;
    case DFC_SCROLL: {
      pushFrame(dc, r, state & ~DFCS_FLAT & ~DFCS_MONO);
      UINT part = state & 0xFF;
      int direction = part == DFCS_SCROLLUP ? 0 : part == DFCS_SCROLLLEFT ? 2 : part == DFCS_SCROLLRIGHT ? 3 : 1;
      if (state & DFCS_PUSHED) OffsetRect(&r, 1, 1);
      InflateRect(&r, -2, -2);
      if (state & DFCS_INACTIVE) {
        OffsetRect(&r, 1, 1);
        arrow(c, r, direction, sys(COLOR_BTNHIGHLIGHT));
        OffsetRect(&r, -1, -1);
      }
      arrow(c, r, direction, sys(state & DFCS_INACTIVE ? COLOR_BTNSHADOW : COLOR_BTNTEXT));
      return TRUE;
    }
    case DFC_MENU: {
      COLORREF ink = SetTextColor(dc, 0);
      SetTextColor(dc, ink);
      if ((state & 0xFF) == DFCS_MENUCHECK) {
        checkMark(c, r, ink);
      } else {
        arrow(c, r, 3, ink);
      }
      return TRUE;
    }
    case DFC_CAPTION: {
      pushFrame(dc, r, state);
      COLORREF ink = sys(state & DFCS_INACTIVE ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
      int d = std::min(r.right - r.left, r.bottom - r.top);
      int n = std::max(3, d / 2 - 1);
      int x0 = r.left + (r.right - r.left - n) / 2 + (state & DFCS_PUSHED ? 1 : 0);
      int y0 = r.top + (r.bottom - r.top - n) / 2 + (state & DFCS_PUSHED ? 1 : 0);
      for (int i = 0; i < n; ++i) {
        c.fill(x0 + i, y0 + i, x0 + i + 2, y0 + i + 1, ink);
        c.fill(x0 + n - 1 - i, y0 + i, x0 + n + 1 - i, y0 + i + 1, ink);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Canvas c(dc);
  if (!c.ok() || !rect) return FALSE;
  // A dotted line, every other pixel round the rectangle, as the platform marks the focus.
  COLORREF ink = sys(COLOR_WINDOWTEXT);
  const RECT& r = *rect;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return TRUE;
  int step = 0;
  auto dot = [&](int x, int y) {
    if (step++ % 2 == 0) c.fill(x, y, x + 1, y + 1, ink);
  };
  for (int x = r.left; x < r.right - 1; ++x) dot(x, r.top);
  for (int y = r.top; y < r.bottom - 1; ++y) dot(r.right - 1, y);
  for (int x = r.right - 1; x > r.left; --x) dot(x, r.bottom - 1);
  for (int y = r.bottom - 1; y > r.top; --y) dot(r.left, y);
  return TRUE;
}

// ---- icons ----

namespace os::gdi {
namespace {

enum class SystemIcon { None, Application, Hand, Question, Exclamation, Asterisk };

// An icon: a system glyph drawn at any size, or the pictures of a resource.
struct Picture {
  int size = 0;
  std::vector<COLORREF> pixels;  // kTransparent where nothing is drawn
};
constexpr COLORREF kTransparent = 0xFF000000u;

struct IconObject {
  int size = 32;
  SystemIcon system = SystemIcon::None;
  std::vector<Picture> pictures;
};

std::vector<std::unique_ptr<IconObject>>& icons() {
  static std::vector<std::unique_ptr<IconObject>> all;
  return all;
}

IconObject* iconOf(HICON h) {
  for (auto& i : icons())
    if (reinterpret_cast<HICON>(i.get()) == h) return i.get();
  return nullptr;
}

// The pictures of an icon resource: for each size, the size, the number of
// colours, the colours (two words each, 0xFF000000 transparent) and one byte
// per pixel, padded to a whole word.
std::vector<Picture> readPictures(const BYTE* data, DWORD bytes) {
  std::vector<Picture> out;
  std::size_t at = 0;
  auto word = [&](std::uint32_t& v) {
    if (at + 2 > bytes) return false;
    v = static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return true;
  };
  while (at < bytes) {
    std::uint32_t size, count;
    if (!word(size) || !word(count) || size == 0 || size > 256) break;
    std::vector<COLORREF> palette;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t lo, hi;
      if (!word(lo) || !word(hi)) return out;
      palette.push_back(lo | (hi << 16));
    }
    std::size_t n = static_cast<std::size_t>(size) * size;
    if (at + n > bytes) break;
    Picture p;
    p.size = static_cast<int>(size);
    p.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      BYTE k = data[at + i];
      p.pixels[i] = k < palette.size() ? palette[k] : kTransparent;
    }
    at += n + (n & 1);
    out.push_back(std::move(p));
  }
  return out;
}

SystemIcon systemIconOf(LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return SystemIcon::None;
  switch (reinterpret_cast<std::uintptr_t>(name)) {
    case 32512: return SystemIcon::Application;
    case 32513: return SystemIcon::Hand;
    case 32514: return SystemIcon::Question;
    case 32515: return SystemIcon::Exclamation;
    case 32516: return SystemIcon::Asterisk;
    default: return SystemIcon::None;
  }
}

// A mark of one character drawn in the middle of a system icon.
void markOf(const Canvas& c, int x, int y, int size, char16_t ch, COLORREF ink, int dy = 0) {
  display::FontSpec spec;
  spec.height = std::max(6, size * 3 / 4);
  spec.weight = 700;
  display::FontMetrics m = driver().metrics(spec);
  int w = driver().charWidth(spec, ch);
  c.text(x + (size - w) / 2, y + (size - m.height) / 2 + dy, spec, &ch, 1, ink);
}

void drawSystemIcon(const Canvas& c, int x, int y, int size, SystemIcon kind) {
  int d = size - std::max(1, size / 16);
  if (kind == SystemIcon::Exclamation) {
    // A yellow triangle with a dark edge.
    COLORREF edge = RGB(0, 0, 0), face = RGB(255, 224, 0);
    int top = y + 1, bottom = y + d;
    for (int row = top; row < bottom; ++row) {
      int half = (row - top) * (size / 2) / std::max(1, d - 1);
      int cx = x + size / 2;
      c.hline(cx - half, cx + half + 1, row, row == bottom - 1 ? edge : face);
      c.fill(cx - half, row, cx - half + 1, row + 1, edge);
      c.fill(cx + half, row, cx + half + 1, row + 1, edge);
    }
    markOf(c, x, y, size, u'!', RGB(0, 0, 0), size / 10);
    return;
  }
  COLORREF face = kind == SystemIcon::Hand ? RGB(224, 0, 0) : kind == SystemIcon::Application ? RGB(192, 192, 192) : RGB(0, 64, 192);
  COLORREF edge = kind == SystemIcon::Hand ? RGB(128, 0, 0) : RGB(0, 0, 96);
  disc(c, x + (size - d) / 2, y + (size - d) / 2, d, [&](int, int, int ringNo, double, COLORREF& col) {
    col = ringNo == 0 ? edge : face;
    return true;
  });
  char16_t ch = kind == SystemIcon::Hand ? u'X' : kind == SystemIcon::Question ? u'?' : kind == SystemIcon::Asterisk ? u'i' : 0;
  if (ch) markOf(c, x, y, size, ch, RGB(255, 255, 255));
}

const Picture* pictureFor(const IconObject& icon, int size) {
  const Picture* best = nullptr;
  for (const Picture& p : icon.pictures) {
    if (!best) best = &p;
    // The largest that fits, else the smallest there is.
    bool fits = p.size <= size, bestFits = best->size <= size;
    if ((fits && (!bestFits || p.size > best->size)) || (!fits && !bestFits && p.size < best->size)) best = &p;
  }
  return best;
}

}  // namespace
}  // namespace os::gdi

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int, UINT) {
  if (type != IMAGE_ICON) return nullptr;
  auto icon = std::make_unique<IconObject>();
  icon->size = cx > 0 ? cx : 32;
  if (!instance && (icon->system = systemIconOf(name)) != SystemIcon::None) {
    // The system's icons are shared: loading one again gives the same handle.
    for (auto& i : icons())
      if (i->system == icon->system && i->size == icon->size && i->pictures.empty()) return reinterpret_cast<HANDLE>(i.get());
    icons().push_back(std::move(icon));
    return reinterpret_cast<HANDLE>(icons().back().get());
  }
  HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;
  if (HRSRC r = FindResourceW(instance, name, RT_ICON)) {
    HGLOBAL g = LoadResource(instance, r);
    const BYTE* data = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
    if (data) icon->pictures = readPictures(data, SizeofResource(instance, r));
  }
  // An icon without pictures shows the platform's application glyph.
  if (icon->pictures.empty()) icon->system = SystemIcon::Application;
  icons().push_back(std::move(icon));
  return reinterpret_cast<HANDLE>(icons().back().get());
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 32, 32, 0));
}

BOOL DestroyIcon(HICON) { return TRUE; }

BOOL DrawIconEx(HDC dc, int x, int y, HICON h, int cx, int, UINT, HBRUSH, UINT) {
  IconObject* icon = iconOf(h);
  Canvas c(dc);
  if (!icon || !c.ok()) return FALSE;
  int size = cx > 0 ? cx : icon->size;
  // On character cells an icon takes room but is not drawn.
  if (!pixelLooks()) return TRUE;
  if (icon->system != SystemIcon::None) {
    drawSystemIcon(c, x, y, size, icon->system);
    return TRUE;
  }
  const Picture* p = pictureFor(*icon, size);
  if (!p) return FALSE;
  // Runs of one colour on a row are one rectangle each; the picture is
  // scaled by whole pixels when the size asked for is a multiple of it.
  int scale = std::max(1, size / p->size);
  int off = (size - p->size * scale) / 2;
  for (int row = 0; row < p->size; ++row) {
    int col = 0;
    while (col < p->size) {
      COLORREF k = p->pixels[static_cast<std::size_t>(row) * p->size + col];
      int end = col + 1;
      while (end < p->size && p->pixels[static_cast<std::size_t>(row) * p->size + end] == k) ++end;
      if (k != kTransparent)
        c.fill(x + off + col * scale, y + off + row * scale, x + off + end * scale, y + off + (row + 1) * scale, k);
      col = end;
    }
  }
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
