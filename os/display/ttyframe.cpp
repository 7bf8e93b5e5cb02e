#include "display/ttyframe.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "kernel/kernel.h"

// Only the terminfo level of the library: the terminal's control strings.
#include <curses.h>
#include <term.h>

namespace display::tty {

int nearest256(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  static const int kLevels[] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  auto dist = [&](int r2, int g2, int b2) { return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2); };
  int ri = level(r), gi = level(g), bi = level(b);
  int cube = 16 + 36 * ri + 6 * gi + bi;
  int cubeDist = dist(kLevels[ri], kLevels[gi], kLevels[bi]);
  int avg = (r + g + b) / 3;
  int gi2 = avg < 8 ? 0 : avg > 238 ? 23 : (avg - 8 + 5) / 10;
  int grey = 8 + 10 * gi2;
  int greyDist = dist(grey, grey, grey);
  return greyDist < cubeDist ? 232 + gi2 : cube;
}

int nearest8(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0);
}

Shade shadeOf(Color c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  int luma = r * 3 + g * 6 + b;
  if (luma < 128 * 10) return Shade::Dark;
  bool grey = std::abs(r - g) < 16 && std::abs(g - b) < 16;
  if (grey && luma < 160 * 10) return Shade::Mid;
  return grey && luma < 232 * 10 ? Shade::Grey : Shade::Light;
}

wchar_t asciiBox(wchar_t c) {
  switch (c) {
    case L'\u2500': return L'-';
    case L'\u2502': return L'|';
    case L'\u250C': case L'\u2510': case L'\u2514': case L'\u2518': return L'+';
    case L'\u2591': return L':';   // a scroll-bar track
    case L'\u00D7': return L'x';   // the close box
    default: return c;
  }
}

namespace {
// A control string without its padding ("$<5>", delays for slow serial lines):
// the bytes reach a terminal emulator, which needs no time to catch up.
std::string stringCap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}
}  // namespace

bool loadTermCaps(TermCaps& caps, bool noColor) {
  int err = 0;
  if (setupterm(nullptr, 1, &err) != OK) return false;
  caps.cup = stringCap("cup");
  caps.cr = stringCap("cr");
  caps.down = stringCap("cud1");
  caps.setaf = stringCap("setaf");
  caps.setab = stringCap("setab");
  caps.sgr0 = stringCap("sgr0");
  caps.bold = stringCap("bold");
  caps.italic = stringCap("sitm");
  caps.underline = stringCap("smul");
  caps.reverse = stringCap("rev");
  caps.dim = stringCap("dim");
  caps.civis = stringCap("civis");
  caps.cnorm = stringCap("cnorm");
  caps.clear = stringCap("clear");
  caps.el = stringCap("el");
  caps.smcup = stringCap("smcup");
  caps.rmcup = stringCap("rmcup");
  caps.op = stringCap("op");
  caps.rmam = stringCap("rmam");
  caps.smam = stringCap("smam");
  caps.autoMargin = tigetflag(const_cast<char*>("am")) > 0;
  caps.eatNewline = tigetflag(const_cast<char*>("xenl")) > 0;
  caps.backColorErase = tigetflag(const_cast<char*>("bce")) > 0;
  int colors = tigetnum(const_cast<char*>("colors"));
  int ncv = tigetnum(const_cast<char*>("ncv"));
  if (ncv > 0) {
    caps.underlineWithColour = !(ncv & 2);
    caps.dimWithColour = !(ncv & 16);
  }
  caps.colors = 0;
  if (!noColor && !caps.setaf.empty() && !caps.setab.empty() && !caps.sgr0.empty())
    caps.colors = colors >= 256 ? 256 : colors >= 8 ? 8 : 0;
  del_curterm(cur_term);
  return !caps.cup.empty() && !caps.clear.empty();
}

std::string param(const std::string& cap, int a, int b) {
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? s : "";
}

void FrameWriter::erase() {
  attributes(0);
  out_ += caps_.clear;
  cleared_ = true;
  row_ = 0;
  col_ = 0;
}

void FrameWriter::moveTo(int col, int row) {
  if (!cleared_) erase();
  if (row_ == row && col_ == col) return;
  if (row_ >= 0 && row == row_ + 1 && col == 0 && !caps_.cr.empty() && !caps_.down.empty()) {
    // The start of the next row (never past the bottom, so never a scroll):
    // shorter than an addressed move, and no control string to fill in.
    out_ += caps_.cr;
    out_ += caps_.down;
  } else {
    out_ += param(caps_.cup, row, col);
  }
  row_ = row;
  col_ = col;
}

std::uint32_t FrameWriter::colourIndex(Color c, bool fg) {
  int way = fg ? 0 : 1;
  if (lastIndex_[way] != kUnknown && lastColour_[way] == c) return lastIndex_[way];
  lastColour_[way] = c;
  return lastIndex_[way] = std::uint32_t(caps_.colors == 256 ? nearest256(c) : nearest8(c));
}

void FrameWriter::attributes(std::uint32_t key) {
  if (key == sgr_) return;
  std::uint32_t had = sgr_ == kUnknown ? 0 : sgr_;
  std::uint32_t fg = (key >> kAttrBits) & 0x1FF, bg = (key >> (kAttrBits + 9)) & 0x1FF;
  std::uint32_t oldFg = (had >> kAttrBits) & 0x1FF, oldBg = (had >> (kAttrBits + 9)) & 0x1FF;
  // Attributes are only ever added; taking one away starts again from none.
  if (sgr_ == kUnknown || (had & ~key & kAttrMask) || (oldFg && !fg) || (oldBg && !bg)) {
    out_ += caps_.sgr0;
    if ((oldFg && !fg) || (oldBg && !bg) || sgr_ == kUnknown) out_ += caps_.op;
    had = 0;
    oldFg = oldBg = 0;
  }
  std::uint32_t add = key & ~had;
  if (add & AttrBold) out_ += caps_.bold;
  if (add & kDim) out_ += caps_.dim;
  if (add & AttrItalic) out_ += caps_.italic;
  if (add & AttrUnderline) out_ += caps_.underline;
  if (add & AttrReverse) out_ += caps_.reverse;
  if (fg && fg != oldFg) out_ += colourString(0, fg - 1);
  if (bg && bg != oldBg) out_ += colourString(1, bg - 1);
  sgr_ = key;
}

const std::string& FrameWriter::colourString(int way, std::uint32_t index) {
  std::vector<std::string>& strings = colourStrings_[way];
  if (strings.empty()) strings.resize(256);
  std::string& s = strings[index & 0xFF];
  if (s.empty()) s = param(way == 0 ? caps_.setaf : caps_.setab, int(index & 0xFF));
  return s;
}

std::uint32_t FrameWriter::keyOf(const Cell& cell) {
  std::uint32_t attrs = cell.attrs & (AttrBold | AttrItalic | AttrReverse | AttrUnderline);
  Shade back = shadeOf(cell.bg), fore = shadeOf(cell.fg);
  bool shows = !cell.text.empty() && !(cell.text.size() == 1 && cell.text[0] == u' ');
  // Grey text on a light ground: disabled items, separators, the track's
  // texture. It must stay readable and unlike black text at every depth.
  bool faint = shows && (fore == Shade::Mid || fore == Shade::Grey) && (back == Shade::Grey || back == Shade::Light);
  if (caps_.colors == 256) {
    std::uint32_t key = attrs;
    key |= (colourIndex(cell.fg, true) + 1) << kAttrBits | (colourIndex(cell.bg, false) + 1) << (kAttrBits + 9);
    return key;
  }
  if (caps_.colors == 0) {
    // Attributes only: what is dark or grey behind shows in reverse video,
    // grey text dim, or underlined where the terminal cannot dim.
    if (back != Shade::Light) attrs ^= AttrReverse;
    if (faint) attrs |= caps_.dim.empty() ? std::uint32_t(AttrUnderline) : kDim;
    return attrs;
  }
  // Eight colours: white, black, blue, cyan and red carry the looks.
  std::uint32_t bg;
  switch (back) {
    case Shade::Light: bg = 7; break;                 // the document, dialogs, menus
    case Shade::Grey: bg = 6; break;                  // chrome: bars, input panel, track
    case Shade::Mid: bg = 0; break;                   // thumb, inactive caption
    default: bg = std::uint32_t(nearest8(cell.bg));   // highlight, caption, shadow
  }
  std::uint32_t fg;
  // Where bold is how the terminal shows bright colours (it cannot dim while
  // colours are on), bold black is grey: it is kept for faint text.
  bool boldIsGrey = caps_.dim.empty() || !caps_.dimWithColour;
  if (faint) {
    fg = 0;
    if (!boldIsGrey) attrs |= kDim;
    else if (!caps_.bold.empty()) attrs |= AttrBold;
    else fg = 4;
  } else {
    if (fore == Shade::Mid || fore == Shade::Grey) fg = 7;  // grey on dark: light text
    else fg = std::uint32_t(nearest8(cell.fg));
    if (fg == 0 && boldIsGrey) attrs &= ~std::uint32_t(AttrBold);
  }
  // Text never takes the colour of its ground.
  if (fg == bg && shows) fg = (bg == 0 || bg == 1 || bg == 4 || bg == 5) ? 7 : 0;
  // Underlining that the terminal would show as a colour of its own shows in red.
  if ((attrs & AttrUnderline) && !caps_.underlineWithColour) {
    attrs &= ~std::uint32_t(AttrUnderline);
    fg = bg == 1 ? 3 : 1;
  }
  return attrs | (fg + 1) << kAttrBits | (bg + 1) << (kAttrBits + 9);
}

bool FrameWriter::eraseRest(int col, int row, const Cell& blank, int cols) {
  if (caps_.el.empty() || cols - col < 4) return false;
  if (!blank.text.empty() && !(blank.text.size() == 1 && blank.text[0] == u' ')) return false;
  std::uint32_t key = keyOf(blank);
  // Erased cells take the background colour (with bce) and no other attribute.
  if (key & kAttrMask) return false;
  if ((key >> kAttrBits) && !caps_.backColorErase) return false;
  moveTo(col, row);
  attributes(key);
  out_ += caps_.el;
  return true;
}

void FrameWriter::cell(int col, int row, const Cell& cell, bool wide, int cols, int rows) {
  char32_t chars[CellText::kRoom];
  int n = 0;
  const CellText& t = cell.text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    }
    chars[n++] = c;
  }
  if (n == 0) chars[n++] = U' ';
  if (caps_.boxAscii && n == 1) chars[0] = char32_t(asciiBox(wchar_t(chars[0])));
  // When the terminal's idea of the width differs from ours, show something
  // that keeps the columns in place.
  int w = chars[0] >= 0x20 && chars[0] < 0x7F ? 1 : wcwidth(wchar_t(chars[0]));
  if (w != (wide ? 2 : 1)) {
    chars[0] = U'?';
    n = 1;
  }
  std::uint32_t key = keyOf(cell);
  int span = wide ? 2 : 1;
  // The last cell of a terminal that scrolls when it is written: written
  // with the margins off, or not at all.
  bool corner = row == rows - 1 && col + span >= cols && caps_.autoMargin && !caps_.eatNewline;
  if (corner && (caps_.rmam.empty() || caps_.smam.empty())) return;
  moveTo(col, row);
  attributes(key);
  if (corner) out_ += caps_.rmam;
  for (int i = 0; i < n; ++i) os::appendUtf8(out_, chars[i]);
  if (wide && w != 2) out_ += ' ';
  if (corner) out_ += caps_.smam;
  col_ += span;
  // At the last column the cursor waits to wrap: where it goes next is the terminal's choice.
  if (col_ >= cols) row_ = -1;
}

void FrameWriter::text(int col, int row, std::string_view ascii) {
  moveTo(col, row);
  attributes(0);
  out_ += ascii;
  col_ += int(ascii.size());
  row_ = -1;  // notices may end at the margin
}

void FrameWriter::finish(bool showCaret, int col, int row) {
  if (!cleared_) erase();
  if (showCaret) moveTo(col, row);
  if (cursor_ != int(showCaret)) {
    out_ += showCaret ? caps_.cnorm : caps_.civis;
    cursor_ = int(showCaret);
  }
}

namespace {
// Where the blanks that end a row begin (cols: it ends in no blank).
int trailingBlanks(const CellScreen& screen, int row) {
  int col = screen.cols();
  const Cell& last = screen.at(col - 1, row);
  if (last.tail || !(last.text.empty() || last.text == std::u16string_view(u" "))) return col;
  while (col > 0 && screen.at(col - 1, row) == last) --col;
  return col;
}
}  // namespace

void writeCell(const CellScreen& screen, FrameWriter& out, int col, int row) {
  bool wide = col + 1 < screen.cols() && screen.at(col + 1, row).tail;
  out.cell(col, row, screen.at(col, row), wide, screen.cols(), screen.rows());
}

void writeChanges(CellScreen& screen, FrameWriter& out) {
  int cols = screen.cols();
  int erasedRow = -1, erasedFrom = 0, trailRow = -1, trail = cols, lastRow = -1, lastEnd = 0;
  screen.flush([&](int col, int row, const Cell& cell) {
    if (cell.tail || (row == erasedRow && col >= erasedFrom)) return;
    // A row ending in blanks of one kind has them erased in one go.
    if (row != trailRow) {
      trailRow = row;
      trail = trailingBlanks(screen, row);
    }
    if (col >= trail && out.eraseRest(col, row, cell, cols)) {
      erasedRow = row;
      erasedFrom = col;
      return;
    }
    // A few unchanged cells between two changes are written again: shorter than a cursor move.
    if (row == lastRow && col > lastEnd && col - lastEnd <= 6)
      for (int c = lastEnd; c < col; ++c)
        if (!screen.at(c, row).tail) writeCell(screen, out, c, row);
    writeCell(screen, out, col, row);
    lastRow = row;
    lastEnd = col + (col + 1 < cols && screen.at(col + 1, row).tail ? 2 : 1);
  });
}

}  // namespace display::tty
