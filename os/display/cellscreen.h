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
#include <string_view>
#include <vector>

#include "display/display.h"

namespace display {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

enum CellAttr : std::uint8_t { AttrBold = 1, AttrItalic = 2, AttrReverse = 4, AttrUnderline = 8 };

// What a cell shows: a character (a surrogate pair for one beyond the BMP)
// and the marks combined with it, kept in the cell itself so that a screen is
// one block of memory and cells compare and copy without the heap. Marks
// beyond the room are dropped (a terminal shows no more than five anyway).
class CellText {
 public:
  static constexpr std::size_t kRoom = 6;
  CellText() = default;
  explicit CellText(std::u16string_view s) {
    for (char16_t u : s) push_back(u);
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  char16_t operator[](std::size_t i) const { return units_[i]; }
  const char16_t* begin() const { return units_; }
  const char16_t* end() const { return units_ + size_; }
  operator std::u16string_view() const { return {units_, size_}; }
  void clear() { *this = CellText(); }
  void push_back(char16_t u) {
    if (size_ < kRoom) units_[size_++] = u;
  }
  // One character, whole or not at all.
  void append(char32_t ch);
  bool operator==(const CellText&) const = default;
  friend bool operator==(const CellText& a, std::u16string_view b) { return std::u16string_view(a) == b; }

 private:
  char16_t units_[kRoom] = {};  // unused units stay 0, so equal texts compare equal
  std::uint8_t size_ = 0;
};

struct Cell {
  Color fg = 0x000000;
  Color bg = 0xFFFFFF;
  CellText text;  // empty: blank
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
  // right and below it that darkens what lies there, inside shadowClip.
  void drawFrame(const Rect& r, Color line, Color fill, Color shadow, const Rect& shadowClip);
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
