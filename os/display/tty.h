// The terminal driver: the cell screen shown in a terminal (frames written by ttyframe),
// terminal input decoded into InputEvents. The pieces below are pure so
// they can be tested without a terminal.
#pragma once

#include <string>
#include <string_view>

#include "display/display.h"

namespace display::tty {

// The nearest colour of the xterm 256-colour palette (16..255: the colour
// cube and the grey ramp; 0..15 vary between terminals and are not used).
int nearest256(Color c);
// The nearest of the 8 basic curses colours (black, red, green, yellow,
// blue, magenta, cyan, white).
int nearest8(Color c);

// How a colour reads without a full palette: dark (reverse video on a
// monochrome terminal), mid grey (a scroll-bar thumb, an inactive caption;
// as text: disabled), light grey (chrome), or light.
enum class Shade { Dark, Mid, Grey, Light };
Shade shadeOf(Color c);
// Box-drawing and other line characters as ASCII, for terminals that are not UTF-8.
wchar_t asciiBox(wchar_t c);

std::string base64(std::string_view bytes);
// The OSC 52 sequence that puts text on the terminal's clipboard.
std::string osc52(const std::u16string& text);

}  // namespace display::tty
