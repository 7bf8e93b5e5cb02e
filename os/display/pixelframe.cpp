/*
 * Draws into an in-memory frame of host pixels: the device screen scaled by a whole zoom, with the
 * button strip to its right. allocate must run first, since hostStride() and hostRows() depend on
 * its width, height and zoom. fill turns device rectangles into host ones, blend lays glyph
 * coverage over host pixels, and invertCaret and drawButtonFaces paint through fillHost or px_
 * directly. pixel() converts each colour to the stored byte order, and damage compares two frames
 * to find what changed.
 */
#include "display/pixelframe.h"

#include <algorithm>
#include <cstring>

namespace display {

Rect buttonRect(int i, int deviceW, int deviceH) {
  // The buttons stack down the strip, centred: with 4 buttons total is 4*28+3*12 = 148, so a
  // 320-high screen puts the first at top 86; top never goes above 4.
  const int size = 28, gap = 12;
  int total = kButtons * size + (kButtons - 1) * gap;
  int top = std::max(4, (deviceH - total) / 2);
  int left = deviceW + (kStripWidth - size) / 2;
  return Rect{left, top + i * (size + gap), left + size, top + i * (size + gap) + size};
}

int buttonAt(int x, int y, int deviceW, int deviceH) {
  for (int i = 0; i < kButtons; ++i) {
    Rect r = buttonRect(i, deviceW, deviceH);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

Rect damage(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, int stride, int rows) {
  // Starts inverted so the first differing row sets every edge; frames of different size count as
  // wholly changed.
  Rect r{stride, rows, 0, 0};
  if (before.size() != after.size()) return Rect{0, 0, stride, rows};
  for (int y = 0; y < rows; ++y) {
    const std::uint32_t* a = before.data() + static_cast<std::size_t>(y) * stride;
    const std::uint32_t* b = after.data() + static_cast<std::size_t>(y) * stride;
    if (std::memcmp(a, b, sizeof(std::uint32_t) * static_cast<std::size_t>(stride)) == 0) continue;
    // Both scans stop inside the row, since memcmp found at least one pixel that differs.
    int l = 0;
    while (a[l] == b[l]) ++l;
    int rt = stride;
    while (a[rt - 1] == b[rt - 1]) --rt;
    r.left = std::min(r.left, l);
    r.right = std::max(r.right, rt);
    r.top = std::min(r.top, y);
    // Rows are visited in ascending order, so the last changed row sets the bottom.
    r.bottom = y + 1;
  }
  if (r.empty()) return Rect{};
  return r;
}

void PixelFrame::allocate(int w, int h, int zoom) {
  w_ = w;
  h_ = h;
  zoom_ = std::max(1, zoom);
  // Every host pixel starts as colour 0 in the frame's byte order.
  px_.assign(static_cast<std::size_t>(hostStride()) * static_cast<std::size_t>(hostRows()), pixel(0));
}

std::uint32_t PixelFrame::pixel(Color c) const {
  // For Xrgb the low and third bytes swap: 0x123456 becomes 0x563412; RgbaBytes keeps the colour
  // and sets the top byte opaque.
  if (order_ == Order::RgbaBytes) return 0xFF000000u | (c & 0xFFFFFF);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void PixelFrame::fillHost(int l, int t, int r, int b, std::uint32_t p) {
  l = std::max(0, l), t = std::max(0, t), r = std::min(hostStride(), r), b = std::min(hostRows(), b);
  if (l >= r || t >= b) return;
  for (int y = t; y < b; ++y) std::fill_n(px_.data() + static_cast<std::size_t>(y) * hostStride() + l, r - l, p);
}

void PixelFrame::fill(const Rect& r, Color c) {
  int l = std::max(0, r.left), t = std::max(0, r.top), rt = std::min(w_, r.right), b = std::min(h_, r.bottom);
  if (l >= rt || t >= b) return;
  // Zoom 2 turns device [1,3) x [1,2) into host [2,6) x [2,4).
  fillHost(l * zoom_, t * zoom_, rt * zoom_, b * zoom_, pixel(c));
}

void PixelFrame::blend(int x, int y, const std::uint8_t* alpha, int width, int height, const Rect& clip,
                       std::uint32_t p) {
  int x0 = std::max({0, clip.left, x}), x1 = std::min({hostStride(), clip.right, x + width});
  int y0 = std::max({0, clip.top, y}), y1 = std::min({hostRows(), clip.bottom, y + height});
  for (int py = y0; py < y1; ++py) {
    // The coverage row starts x0 - x pixels in, because the clip may cut the glyph's left part.
    const std::uint8_t* a = alpha + static_cast<std::size_t>(py - y) * width + (x0 - x);
    std::uint32_t* d = px_.data() + static_cast<std::size_t>(py) * hostStride() + x0;
    for (int px = x0; px < x1; ++px, ++a, ++d) {
      int al = *a;
      if (!al) continue;
      if (al == 255) {
        *d = p;
        continue;
      }
      // Each colour byte moves from background toward p by al/255: bg 0, fg 255, al 128 gives 128.
      std::uint32_t out = p & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        int bg = static_cast<int>((*d >> shift) & 0xFF), fg = static_cast<int>((p >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>(bg + (fg - bg) * al / 255) << shift;
      }
      *d = out;
    }
  }
}

void PixelFrame::invertCaret(int x, int y, int height) {
  // At x = 0 the caret stays in column 0; the XOR of the low 24 bits undoes itself on a second
  // call.
  int col = std::max(0, x - 1);
  if (x < 0 || col >= w_) return;
  for (int hy = std::max(0, y * zoom_); hy < std::min(hostRows(), (y + height) * zoom_); ++hy)
    for (int hx = col * zoom_; hx < (col + 1) * zoom_; ++hx) px_[static_cast<std::size_t>(hy) * hostStride() + hx] ^= 0xFFFFFF;
}

void PixelFrame::drawButtonFaces(const bool pressed[kButtons]) {
  fillHost(w_ * zoom_, 0, hostStride(), hostRows(), pixel(0x303030));
  for (int i = 0; i < kButtons; ++i) {
    Rect r = buttonRect(i, w_, h_);
    for (int y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y) {
      for (int x = r.left; x < r.right; ++x) {
        bool edge = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
        // A raised face is lit on top and left; a pressed one on bottom and right. Columns are
        // clipped by fillHost.
        bool lit = pressed[i] ? (y == r.bottom - 1 || x == r.right - 1) : (y == r.top || x == r.left);
        Color c = pressed[i] ? 0x5A5A5A : 0x9A9A9A;
        if (edge) c = lit ? 0xD8D8D8 : 0x141414;
        fillHost(x * zoom_, y * zoom_, (x + 1) * zoom_, (y + 1) * zoom_, pixel(c));
      }
    }
  }
}

}  // namespace display
