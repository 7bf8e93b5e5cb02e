// The terminal's output: changed cells turned into the bytes a terminal
// needs, with the terminal's own control strings (terminfo). The cell screen
// already knows which cells changed, so a frame is a cursor move per run of
// changed cells, the attributes when they change, and the characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/cellscreen.h"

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

// What the writer uses of a terminal. An empty string: the terminal lacks it.
struct TermCaps {
  std::string cup;                  // cursor address, parameters row and column
  std::string cr, down;             // to the row's start; one row down
  std::string setaf, setab;         // colours, parameter the palette index
  std::string sgr0, bold, italic, underline, reverse, dim;
  std::string civis, cnorm, clear, el;
  std::string smcup, rmcup, op;     // alternate screen; original colours
  std::string rmam, smam;           // automatic margins off and on
  bool autoMargin = false;          // writing the last column moves to the next line...
  bool eatNewline = false;          // ...only at the next character
  bool backColorErase = false;      // erasing fills with the current background
  int colors = 0;                   // 0, 8 or 256 used
  // Attributes the terminal cannot show together with colours (terminfo's ncv).
  bool dimWithColour = true, underlineWithColour = true;
  bool boxAscii = false;            // line characters as ASCII (not a UTF-8 terminal)
};

// The capabilities of the terminal TERM names, or false when terminfo does
// not know it or it cannot address the cursor. noColor: attributes only.
bool loadTermCaps(TermCaps& caps, bool noColor);
// A parameterised control string with its parameters filled in.
std::string param(const std::string& cap, int a, int b = 0);

class FrameWriter {
 public:
  explicit FrameWriter(TermCaps caps) : caps_(std::move(caps)) {}
  const TermCaps& caps() const { return caps_; }

  // The terminal's state is unknown (at start, after a resize or a resume):
  // the next frame starts by clearing it.
  void forget() { cleared_ = false; row_ = -1; sgr_ = kUnknown; cursor_ = -1; }
  // One cell; wide: the cell to its right is its tail. cols, rows: the screen.
  void cell(int col, int row, const Cell& cell, bool wide, int cols, int rows);
  // Erases from col to the end of row when that shows blank as these cells
  // do, and says whether it did (then the rest of the row is written).
  bool eraseRest(int col, int row, const Cell& blank, int cols);
  // Plain text in the terminal's own colours (notices).
  void text(int col, int row, std::string_view ascii);
  void erase();
  // Ends the frame: the cursor at the caret, or hidden.
  void finish(bool showCaret, int col, int row);
  // The bytes of the frame so far; sent() once they are written.
  std::string_view bytes() const { return out_; }
  void sent() { out_.clear(); }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
  void moveTo(int col, int row);
  void attributes(std::uint32_t key);
  std::uint32_t colourIndex(Color c, bool fg);

 public:
  // The attributes and colours a cell is shown with: the cell attributes in
  // bits 0..4, then the foreground and background palette indices plus one
  // (0: the terminal's own colour) in bits 5..13 and 14..22.
  std::uint32_t keyOf(const Cell& cell);
  static constexpr std::uint32_t kAttrBits = 5, kAttrMask = 0x1F, kDim = 0x10;

 private:

  TermCaps caps_;
  std::string out_;
  bool cleared_ = false;
  int row_ = -1, col_ = 0;      // where the terminal's cursor is; row -1: unknown
  std::uint32_t sgr_ = kUnknown;
  int cursor_ = -1;             // shown 1, hidden 0, unknown -1
  // The last colour looked up, each way: neighbouring cells share colours.
  Color lastColour_[2] = {0, 0};
  std::uint32_t lastIndex_[2] = {kUnknown, kUnknown};
  // The control string of each palette index, each way, as filled in once.
  const std::string& colourString(int way, std::uint32_t index);
  std::vector<std::string> colourStrings_[2];
};

// Writes the cell at col, row as the screen holds it.
void writeCell(const CellScreen& screen, FrameWriter& out, int col, int row);
// Writes the cells of screen changed since its last flush.
void writeChanges(CellScreen& screen, FrameWriter& out);

}  // namespace display::tty
