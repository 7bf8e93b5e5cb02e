// A character-cell screen: the drawing model of the headless and terminal
// drivers. Pixels map onto fixed 8 x 16 cells; every font draws in the one
// cell font, but the metrics stay those of a real font so layouts work.
//
// Mapping rules (the same for rectangles, text and the caret):
// - a pixel rectangle covers the cells whose centre lies inside it, so a
//   one-pixel frame line covers no cell;
// - text drawn at pixel (x, y) starts in the first cell whose centre is at or
//   after (x, y); each character then advances by its measured width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

namespace display {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

enum CellAttr : std::uint8_t { AttrBold = 1, AttrItalic = 2, AttrReverse = 4, AttrUnderline = 8 };

struct Cell {
  std::u16string text;  // empty: blank; may hold a surrogate pair and combining marks
  Color fg = 0x000000;
  Color bg = 0xFFFFFF;
  std::uint8_t attrs = 0;
  bool tail = false;  // right half of the wide character in the cell to the left
  bool operator==(const Cell&) const = default;
};

class CellScreen {
 public:
  CellScreen(int cols, int rows);

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // Keeps the overlapping content; everything is redrawn on the next flush.
  void resize(int cols, int rows);

  // Pixel geometry to cells. The cell range is [first, last), possibly empty.
  static int textCol(int x);
  static int textRow(int y);
  struct CellRange {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
  };
  CellRange cellsOf(const Rect& px) const;  // clipped to the screen

  // Widths in cells: 2 for East Asian wide, 0 for combining marks, else 1.
  static int cellWidth(char32_t ch);
  static FontMetrics metrics() { return FontMetrics{16, 13, 3, 8, 16}; }
  static int charWidth(char32_t ch) { return cellWidth(ch) * kCellWidth; }

  void fillRect(const Rect& r, Color c);
  void drawText(int x, int y, const Rect& clip, const FontSpec& font, const char16_t* text, int count,
                Color fg);
  // A box of line characters in the cells around r, and a shadow one cell
  // right and below it that darkens what lies there.
  void drawFrame(const Rect& r, Color line, Color fill, Color shadow);
  void setCaret(bool visible, int x, int y);
  bool caretVisible() const { return caretVisible_; }
  int caretCol() const { return caretCol_; }
  int caretRow() const { return caretRow_; }

  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  // One row as text: blanks as spaces, wide tails omitted, trailing blanks trimmed.
  std::u16string rowText(int row) const;
  std::vector<std::u16string> text() const;

  bool rowDirty(int row) const { return rowDirty_[row] != 0; }
  // Calls write(col, row, cell) for every cell changed since the last flush
  // (compared with what was flushed then) and returns how many there were.
  template <class F>
  int flush(F&& write);
  // Makes the next flush write every cell (terminal redraw).
  void invalidate();

 private:
  std::size_t index(int col, int row) const { return std::size_t(row) * cols_ + col; }
  void set(int col, int row, const Cell& c);
  // Blanks the other half of a wide character that col is about to lose.
  void breakWide(int col, int row);

  int cols_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<Cell> shown_;
  std::vector<std::uint8_t> dirty_;     // per cell
  std::vector<std::uint8_t> rowDirty_;  // per row
  bool force_ = true;
  bool caretVisible_ = false;
  int caretCol_ = 0, caretRow_ = 0;
};

template <class F>
int CellScreen::flush(F&& write) {
  int n = 0;
  for (int r = 0; r < rows_; ++r) {
    if (!rowDirty_[r]) continue;
    for (int c = 0; c < cols_; ++c) {
      std::size_t i = index(c, r);
      if (!dirty_[i]) continue;
      dirty_[i] = 0;
      if (!force_ && cells_[i] == shown_[i]) continue;
      shown_[i] = cells_[i];
      write(c, r, cells_[i]);
      ++n;
    }
    rowDirty_[r] = 0;
  }
  force_ = false;
  return n;
}

}  // namespace display
