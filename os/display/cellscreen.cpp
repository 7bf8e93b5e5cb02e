/*
 * Keeps a grid of Cell values and maps pixel-based drawing onto it, noting which cells and rows
 * really changed so the flush template in the header writes only those. fillRect, drawText and
 * drawFrame turn pixels into cells with textCol, textRow and cellsOf, and call breakWide before
 * overwriting a cell so a wide character never keeps only one half. resize and invalidate set
 * force_, so the next flush writes every cell, and rowText and text read the grid back as strings.
 */
#include "display/cellscreen.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace display {
namespace {

// Rounds toward negative infinity, unlike built-in division: floorDiv(-1, 8) is -1, not 0, so
// positions left of or above the screen still map to the right cell.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int ceilDiv(int a, int b) { return floorDiv(a + b - 1, b); }

// Spaces and control characters are stored as blanks so that a repaint with
// the same text compares equal.
bool isBlank(char32_t ch) { return ch <= 0x20 || (ch >= 0x7F && ch <= 0x9F); }

}  // namespace

// A character beyond the BMP needs two units and is dropped whole when fewer remain, never leaving
// a lone high surrogate; U+1F600 becomes 0xD83D 0xDE00. A BMP unit goes through push_back, which
// drops it when all six units are used.
void CellText::append(char32_t ch) {
  if (ch >= 0x10000) {
    if (std::size_t(size_) + 2 > kRoom) return;
    ch -= 0x10000;
    push_back(char16_t(0xD800 + (ch >> 10)));
    push_back(char16_t(0xDC00 + (ch & 0x3FF)));
  } else {
    push_back(char16_t(ch));
  }
}

CellScreen::CellScreen(int cols, int rows) { resize(cols, rows); }

void CellScreen::resize(int cols, int rows) {
  cols = std::max(cols, 0);
  rows = std::max(rows, 0);
  std::vector<Cell> cells(std::size_t(cols) * rows);
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(cols, cols_); ++c) cells[std::size_t(r) * cols + c] = at(c, r);
  // A wide character cut in half by the new right edge becomes a blank.
  if (cols > 0 && cols < cols_)
    for (int r = 0; r < std::min(rows, rows_); ++r) {
      // Old column cols is the first one cut off; if it held a tail, the head now in the last
      // column loses its text but keeps its colours.
      Cell& last = cells[std::size_t(r) * cols + cols - 1];
      if (at(cols, r).tail) last.text.clear();
    }
  cols_ = cols;
  rows_ = rows;
  cells_ = std::move(cells);
  // The flushed copy described a grid of another shape, so it is reset, and with force_ set the
  // next flush writes even cells equal to a default Cell.
  shown_.assign(cells_.size(), Cell{});
  dirty_.assign(cells_.size(), 1);
  rowDirty_.assign(std::size_t(rows), 1);
  force_ = true;
}

void CellScreen::invalidate() {
  std::fill(dirty_.begin(), dirty_.end(), 1);
  std::fill(rowDirty_.begin(), rowDirty_.end(), 1);
  force_ = true;
}

// Gives the first cell whose centre (col * 8 + 4) is at or after x: textCol(5) is 1, since cell
// 0's centre 4 lies before 5. Used as a right edge the result is exclusive, so cellsOf maps pixels
// [3, 12) to cells [0, 1).
int CellScreen::textCol(int x) { return ceilDiv(x - kCellWidth / 2, kCellWidth); }
int CellScreen::textRow(int y) { return ceilDiv(y - kCellHeight / 2, kCellHeight); }

CellScreen::CellRange CellScreen::cellsOf(const Rect& px) const {
  CellRange r;
  r.left = std::max(textCol(px.left), 0);
  r.right = std::min(textCol(px.right), cols_);
  r.top = std::max(textRow(px.top), 0);
  r.bottom = std::min(textRow(px.bottom), rows_);
  return r;
}

// Zero-width formatting characters and conjoining jamo are settled before ICU is asked; then
// categories Mn and Me give 0, East Asian Wide or Fullwidth gives 2, and everything else,
// ambiguous width included, gives 1.
int CellScreen::cellWidth(char32_t ch) {
  if (ch < 0x300) return 1;  // fast path; also control characters draw as one blank
  if (ch == 0x200B || ch == 0x200C || ch == 0x200D || ch == 0x2060 || ch == 0xFEFF) return 0;
  if (ch >= 0x1160 && ch <= 0x11FF) return 0;  // conjoining jamo join the syllable before
  int gc = u_getIntPropertyValue(UChar32(ch), UCHAR_GENERAL_CATEGORY_MASK);
  if (gc & (U_GC_MN_MASK | U_GC_ME_MASK)) return 0;
  int eaw = u_getIntPropertyValue(UChar32(ch), UCHAR_EAST_ASIAN_WIDTH);
  return (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
}

void CellScreen::set(int col, int row, const Cell& c) {
  std::size_t i = index(col, row);
  if (cells_[i] == c) return;
  cells_[i] = c;
  dirty_[i] = 1;
  rowDirty_[row] = 1;
}

// Call before overwriting col. A tail there would leave its head showing half a character, so the
// head's text is cleared; a tail to the right loses its head and becomes an ordinary blank.
// Colours stay in both.
void CellScreen::breakWide(int col, int row) {
  const Cell& cur = at(col, row);
  if (cur.tail && col > 0) {
    Cell head = at(col - 1, row);
    head.text.clear();
    set(col - 1, row, head);
  }
  if (col + 1 < cols_ && at(col + 1, row).tail) {
    Cell tail = at(col + 1, row);
    tail.tail = false;
    tail.text.clear();
    set(col + 1, row, tail);
  }
}

// Only the edge columns can split a wide pair with a cell outside the range; pairs fully inside
// are overwritten whole. The foreground colour is left as it was.
void CellScreen::fillRect(const Rect& r, Color color) {
  CellRange cr = cellsOf(r);
  if (cr.empty()) return;
  for (int row = cr.top; row < cr.bottom; ++row) {
    breakWide(cr.left, row);
    breakWide(cr.right - 1, row);
    for (int col = cr.left; col < cr.right; ++col) {
      // In place: a frame fills most of the screen again with what it holds.
      Cell& c = cells_[index(col, row)];
      if (c.text.empty() && c.bg == color && c.attrs == 0 && !c.tail) continue;
      c.text.clear();
      c.bg = color;
      c.attrs = 0;
      c.tail = false;
      dirty_[index(col, row)] = 1;
      rowDirty_[row] = 1;
    }
  }
}

// Draws only on row textRow(y), and nothing when that row lies outside the clipped range. A
// negative count means text ends at a nul. Backgrounds stay; only text, foreground, attributes and
// the tail flag are written.
void CellScreen::drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text,
                          int count, Color fg) {
  if (!text) return;
  if (count < 0) count = int(std::char_traits<char16_t>::length(text));
  CellRange cr = cellsOf(clip);
  int row = textRow(y);
  if (cr.empty() || row < cr.top || row >= cr.bottom) return;
  std::uint8_t attrs = 0;
  if (font.weight >= 700) attrs |= AttrBold;
  if (font.italic) attrs |= AttrItalic;
  if (font.underline) attrs |= AttrUnderline;

  auto visible = [&](int col) { return col >= cr.left && col < cr.right; };
  auto put = [&](int col, const CellText& s, bool tail) {
    breakWide(col, row);
    Cell& c = cells_[index(col, row)];
    if (c.text == s && c.fg == fg && c.attrs == attrs && c.tail == tail) return;
    c.text = s;
    c.fg = fg;
    c.attrs = attrs;
    c.tail = tail;
    dirty_[index(col, row)] = 1;
    rowDirty_[row] = 1;
  };

  // col starts at the cell for x and moves by each width: "a字b" from column 0 puts a in 0, 字 in 1
  // with its tail in 2, and b in 3. Characters left of the clip still advance col.
  int col = textCol(x);
  int last = -1;  // the cell a combining mark joins
  for (int i = 0; i < count; ++i) {
    char32_t ch = codePointAt(text, count, i);
    int w = cellWidth(ch);
    if (w > 0 && col >= cr.right) break;
    if (w == 0) {
      // A mark with no visible base is dropped; a blank base gets a space first so the mark has
      // something to sit on.
      if (last >= 0) {
        Cell c = at(last, row);
        if (c.text.empty()) c.text.push_back(u' ');
        c.text.append(ch);
        set(last, row, c);
      }
      continue;
    }
    CellText s;
    if (!isBlank(ch)) s.append(ch);
    if (w == 2) {
      if (visible(col) && visible(col + 1)) {
        breakWide(col + 1, row);
        put(col, s, false);
        Cell t = at(col, row);
        t.text.clear();
        t.tail = true;
        set(col + 1, row, t);
        last = col;
      } else {
        // Half a wide character cannot be shown: blank the visible half.
        if (visible(col)) put(col, CellText(), false);
        if (visible(col + 1)) put(col + 1, CellText(), false);
        last = -1;
      }
    } else if (visible(col)) {
      put(col, s, false);
      last = col;
    } else {
      last = -1;
    }
    col += w;
  }
}

// left and top are the cells just outside r, right and bottom the first past it: for r.left 16 and
// r.right 48, r covers columns 2 to 5 and the side lines go in 1 and 6. With no column or row
// between the lines nothing is drawn.
void CellScreen::drawFrame(const Rect& r, Color line, Color fill, Color shadow, const Rect& shadowClip) {
  int left = textCol(r.left) - 1, right = textCol(r.right);
  int top = textRow(r.top) - 1, bottom = textRow(r.bottom);
  if (right - left < 2 || bottom - top < 2) return;
  auto on = [&](int col, int row) { return col >= 0 && col < cols_ && row >= 0 && row < rows_; };
  auto put = [&](int col, int row, char16_t ch) {
    if (!on(col, row)) return;
    breakWide(col, row);
    Cell c;
    c.text.push_back(ch);
    c.fg = line;
    c.bg = fill;
    set(col, row, c);
  };
  for (int col = left + 1; col < right; ++col) {
    put(col, top, u'\u2500');
    put(col, bottom, u'\u2500');
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(left, row, u'\u2502');
    put(right, row, u'\u2502');
  }
  put(left, top, u'\u250C');
  put(right, top, u'\u2510');
  put(left, bottom, u'\u2514');
  put(right, bottom, u'\u2518');
  // The shadow keeps the text below it, dimmed.
  CellRange shaded = cellsOf(shadowClip);
  // A tail is skipped and shaded with its head instead, so a wide character is never dimmed by
  // half; text stays, only colours and attributes change.
  auto dim = [&](int col, int row) {
    if (!on(col, row) || col < shaded.left || col >= shaded.right || row < shaded.top || row >= shaded.bottom) return;
    Cell c = at(col, row);
    if (c.tail) return;
    c.bg = shadow;
    c.fg = 0x808080;
    c.attrs = 0;
    if (col + 1 < cols_ && at(col + 1, row).tail) {
      Cell t = at(col + 1, row);
      t.bg = shadow;
      set(col + 1, row, t);
    }
    set(col, row, c);
  };
  for (int row = top + 1; row <= bottom + 1; ++row) dim(right + 1, row);
  for (int col = left + 1; col <= right; ++col) dim(col, bottom + 1);
}

void CellScreen::setCaret(bool visible, int x, int y) {
  caretVisible_ = visible;
  caretCol_ = textCol(x);
  caretRow_ = textRow(y);
}

std::u16string CellScreen::rowText(int row) const {
  std::u16string s;
  for (int c = 0; c < cols_; ++c) {
    const Cell& cell = at(c, row);
    if (cell.tail) continue;
    if (cell.text.empty())
      s.push_back(u' ');
    else
      s += cell.text;
  }
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

std::vector<std::u16string> CellScreen::text() const {
  std::vector<std::u16string> out;
  out.reserve(std::size_t(rows_));
  for (int r = 0; r < rows_; ++r) out.push_back(rowText(r));
  return out;
}

}  // namespace display
