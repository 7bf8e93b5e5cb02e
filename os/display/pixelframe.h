// The screen of the displays that show pixels (the window and the web
// page's canvas), kept in memory: the device screen at a whole zoom, with the
// strip of hardware application buttons right of it. The driver brings the
// glyphs and puts the pixels out; drawing them in is done here once.
#pragma once

#include <cstdint>
#include <vector>

#include "display/display.h"

namespace display {

// Width of the strip of hardware buttons right of the screen, in device pixels.
constexpr int kStripWidth = 40;
constexpr int kButtons = 4;  // VK_APP1 .. VK_APP4

// The hardware button at a device point of a screen deviceW x deviceH
// wide (-1: none), and the rectangle of button i.
int buttonAt(int x, int y, int deviceW, int deviceH);
Rect buttonRect(int i, int deviceW, int deviceH);

// The rectangle of pixels that differ between two frames of stride x rows
// (empty when none do).
Rect damage(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, int stride, int rows);

class PixelFrame {
 public:
  // How a colour is stored: 0x00RRGGBB for the window, the bytes R, G, B and
  // an opaque alpha for the canvas. Blending treats the three colour bytes
  // alike, whatever their order.
  enum class Order { Xrgb, RgbaBytes };
  explicit PixelFrame(Order order) : order_(order) {}

  // A screen of w x h device pixels and its strip, at zoom; all black.
  void allocate(int w, int h, int zoom);
  int width() const { return w_; }
  int height() const { return h_; }
  int zoom() const { return zoom_; }
  // A row of the frame, and the rows, in host pixels.
  int hostStride() const { return (w_ + kStripWidth) * zoom_; }
  int hostRows() const { return h_ * zoom_; }
  std::vector<std::uint32_t>& pixels() { return px_; }
  const std::vector<std::uint32_t>& pixels() const { return px_; }

  std::uint32_t pixel(Color c) const;
  // Host pixels [l, r) x [t, b), clipped to the frame.
  void fillHost(int l, int t, int r, int b, std::uint32_t p);
  // A device rectangle, clipped to the device screen (never the strip).
  void fill(const Rect& r, Color c);
  // Glyph coverage of width x height host pixels, its top left at host
  // (x, y), laid over the frame in pixel p inside the host clip.
  void blend(int x, int y, const std::uint8_t* alpha, int width, int height, const Rect& clip, std::uint32_t p);
  // The caret of a device column at x: drawn in the column before it, so that
  // it never covers its character's first column. Twice restores the frame.
  void invertCaret(int x, int y, int height);
  // The strip: its ground and the buttons' raised or pressed faces. The
  // digits on them are text the driver draws.
  void drawButtonFaces(const bool pressed[kButtons]);

 private:
  Order order_;
  int w_ = 0, h_ = 0, zoom_ = 1;
  std::vector<std::uint32_t> px_;
};

}  // namespace display
