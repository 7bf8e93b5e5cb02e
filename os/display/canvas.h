// The canvas driver: the device screen in a web page, drawn on a <canvas>
// with the hardware buttons beside it, input from the page (Emscripten's
// HTML5 API), fonts measured and drawn by the browser. Web build only.
#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"

namespace display::canvas {

// A driver for a width x height device screen on the page's canvas
// "#screen"; nullptr when the page has none.
std::unique_ptr<Driver> createDriver(int width, int height);

// True when input is waiting in the driver's queue.
bool inputWaiting();
// Lets the browser run until input arrives or ms pass (-1: no limit). The
// program's stack is kept across the wait (Asyncify).
void waitForInput(int ms);

}  // namespace display::canvas
