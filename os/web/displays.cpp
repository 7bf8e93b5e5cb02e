// The displays of the host that a web page has none of: the page's canvas
// (os/display/canvas.cpp) is its only display.
#include "display/display.h"

namespace display {

std::unique_ptr<Driver> makeNullDriver(int, int, int) { return nullptr; }
std::unique_ptr<Driver> makeTtyDriver() { return nullptr; }
std::unique_ptr<Driver> makeWindowDriver(int, int, int, std::string& error, void (*)(int)) {
  error = "a web page has no window display";
  return nullptr;
}

}  // namespace display
