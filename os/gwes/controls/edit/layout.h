// Breaks the text into display lines for one width function and wrap width,
// and keeps the lines current edit by edit: only the lines from the start of
// the touched paragraph up to where the old line starts agree again are laid
// out anew.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "gwes/controls/edit/textmodel.h"

namespace os::edit {

struct Line {
  std::size_t start = 0;
  std::size_t end = 0;  // end of the characters shown; a line break follows when hard
  int width = 0;        // pixels, tabs expanded
  bool hard = true;     // ends at a line break or the end of the text (not at a wrap)
};

class Layout {
 public:
  using WidthFn = std::function<int(char32_t)>;

  Layout();

  // Character widths and the tab stop interval in pixels.
  void setMetrics(WidthFn width, int tabStop);
  // Lines wrap at this width; 0 turns wrapping off.
  void setWrapWidth(int width) { wrapWidth_ = width < 0 ? 0 : width; }
  int wrapWidth() const { return wrapWidth_; }

  void rebuild(std::u16string_view text);
  // text is the text after the change.
  void update(std::u16string_view text, const Change& change);

  std::size_t lineCount() const { return lines_.size(); }
  const Line& line(std::size_t i) const { return lines_[i]; }
  // The line holding pos; a position at a wrap point belongs to the line it starts.
  std::size_t lineFromChar(std::size_t pos) const;
  // Pixels from the line's left edge to pos (clamped to the line).
  int xOf(std::u16string_view text, std::size_t line, std::size_t pos) const;
  // The position nearest to x in the line.
  std::size_t charAtX(std::u16string_view text, std::size_t line, int x) const;
  int widestLine() const;

  // Lines laid out since the counter was last reset (tests of incremental layout).
  std::size_t relaidLines() const { return relaid_; }
  void resetRelaidLines() { relaid_ = 0; }

 private:
  Line layoutLine(std::u16string_view text, std::size_t start, std::size_t* next);
  int advance(char32_t c, int x) const;

  WidthFn width_;
  std::array<std::int16_t, 128> ascii_{};  // widths of printable ASCII, asked once
  int tabStop_ = 64;
  int wrapWidth_ = 0;
  std::vector<Line> lines_;
  std::size_t relaid_ = 0;
};

}  // namespace os::edit
