#include "display/display.h"

namespace display {

// The terminal driver is not ready yet: callers fall back to the null driver.
std::unique_ptr<Driver> makeTtyDriver() { return nullptr; }

}  // namespace display
