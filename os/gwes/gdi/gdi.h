// The drawing room: what the window manager and the rooms above ask of
// drawing beyond the API. It knows the display driver and the kernel, no
// window: a device context is an origin and a clip on the screen.
#pragma once

#include <memory>

#include "display/display.h"
#include "kernel/kernel.h"

namespace os {

// The display driver every drawing goes to (the headless one until the
// start code chooses another).
display::Driver& driver();

}  // namespace os

namespace os::gdi {

// Puts in the driver that drawing goes to from now on (the window manager's
// setDriver also has the screen repainted).
void replaceDriver(std::unique_ptr<display::Driver> d);
// A device context drawing at origin (screen coordinates), clipped to clip;
// window is what WindowFromDC-like questions would answer (may be null).
HDC makeDC(HWND window, POINT origin, const RECT& clip, bool paint);

display::Rect toRect(const RECT& r);
// Fills a screen rectangle (nothing when it is empty).
void fillScreen(const RECT& r, COLORREF c);
// The width of a text run in a font, surrogate pairs counted as one character.
int textWidth(const display::FontSpec& spec, LPCWSTR text, int count);

// Where a device context draws: its origin and clip on the screen (false: no such context).
bool placeOf(HDC dc, POINT& origin, RECT& clip);
// The font a device context draws with, as the driver takes it.
display::FontSpec fontOf(HDC dc);
// True when the display shows pixels: controls then take their three-dimensional
// looks from DrawEdge and DrawFrameControl; on character cells they keep their
// character forms, which is what the tests read back.
bool pixelLooks();

}  // namespace os::gdi
