// The terminal driver: the cell screen shown in a terminal (frames written by ttyframe),
// terminal input decoded into InputEvents. The pieces below are pure so
// they can be tested without a terminal.
#pragma once

#include <string>
#include <string_view>

#include "display/display.h"

namespace display::tty {

std::string base64(std::string_view bytes);
// The OSC 52 sequence that puts text on the terminal's clipboard.
std::string osc52(const std::u16string& text);

}  // namespace display::tty
