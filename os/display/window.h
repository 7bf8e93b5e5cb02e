// The window driver (SDL2): the device screen in a host window at an
// integer zoom, with the hardware application buttons beside it. The pieces
// below are pure so they can be tested without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/pixelframe.h"

namespace display::window {

// The driver itself (see makeWindowDriver); emergencyExit is called when the
// host display goes away under it.
std::unique_ptr<Driver> createDriver(int width, int height, int zoom, std::string& error,
                                     void (*emergencyExit)(int));

using display::kButtons;
using display::kStripWidth;

// The zoom for a host of hostDpi (0: unknown) whose usable area is
// usableW x usableH (0: unknown): about twice the pixel size on a 96 DPI
// host, smaller when the window would not fit, at least 1.
int chooseZoom(float hostDpi, int deviceW, int deviceH, int usableW, int usableH);
// The largest zoom up to `zoom` at which the window fits the usable area
// (at least 1; unchanged when the area is unknown).
int fitZoom(int zoom, int deviceW, int deviceH, int usableW, int usableH);

// The device screen for a host window of hostW x hostH pixels.
void deviceSizeFor(int hostW, int hostH, int zoom, int& deviceW, int& deviceH);

}  // namespace display::window
