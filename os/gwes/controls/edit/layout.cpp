/*
 * Breaks UTF-16 text into display lines. layoutLine measures one line from a given start and ends
 * it at a line break, after the last blank before the wrap width, or mid-word; rebuild and update
 * store the results in lines_. Widths come from advance, which uses the ASCII table filled by
 * setMetrics and expands tabs from the running x, so every measurement begins at a line's start
 * with x at 0. update needs lines_ to still describe the text as it was before the change.
 */
#include "gwes/controls/edit/layout.h"

#include <algorithm>

namespace os::edit {

namespace {

// The code point at i and how many units it takes.
char32_t codePointAt(std::u16string_view s, std::size_t i, std::size_t* units) {
  const char16_t c = s[i];
  // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
  // 10) + 0x200 = 0x1F600. A lone surrogate is returned as its own unit.
  if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
    *units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  *units = 1;
  return c;
}

}  // namespace

Layout::Layout() {
  setMetrics([](char32_t) { return 8; }, 64);
  // Keeps lines_ non-empty, so update and lineFromChar can index it before the first rebuild.
  lines_.push_back(Line{});
}

void Layout::setMetrics(WidthFn width, int tabStop) {
  width_ = std::move(width);
  // A stop of at least 1 keeps the modulo in advance from dividing by zero.
  tabStop_ = tabStop > 0 ? tabStop : 1;
  ascii_.fill(-1);
  for (char32_t c = 0x20; c < 0x7F; ++c) ascii_[c] = static_cast<std::int16_t>(std::clamp(width_(c), 0, 0x7FFF));
}

int Layout::advance(char32_t c, int x) const {
  if (c < 0x80 && ascii_[c] >= 0) return ascii_[c];
  // A tab reaches the next stop: with stops of 64, a tab at x = 70 is 58 wide, and one at x = 64
  // is a full 64.
  if (c == U'\t') return tabStop_ - x % tabStop_;
  return width_(c);
}

Line Layout::layoutLine(std::u16string_view text, std::size_t start, std::size_t* next) {
  ++relaid_;
  const std::size_t len = text.size();
  std::size_t i = start;
  int x = 0;
  std::size_t afterBlanks = 0;  // 0: no blank on the line yet
  int xAfterBlanks = 0;
  while (i < len) {
    const char16_t c = text[i];
    if (isBreakChar(c)) {
      *next = i + breakLength(text, i);
      return Line{start, i, x, true};
    }
    std::size_t units;
    const char32_t cp = codePointAt(text, i, &units);
    const int w = advance(cp, x);
    if (isBlank(c)) {
      // Blanks never wrap; they stay at the end of their line.
      x += w;
      i += units;
      afterBlanks = i;
      xAfterBlanks = x;
      continue;
    }
    // The test i > start keeps at least one character on each line, so a character wider than the
    // wrap width still moves the layout forward.
    if (wrapWidth_ > 0 && x + w > wrapWidth_ && i > start) {
      if (afterBlanks > start) {
        *next = afterBlanks;
        return Line{start, afterBlanks, xAfterBlanks, false};
      }
      *next = i;
      return Line{start, i, x, false};
    }
    x += w;
    i += units;
  }
  *next = len;
  return Line{start, len, x, true};
}

void Layout::rebuild(std::u16string_view text) {
  lines_.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t next;
    const Line ln = layoutLine(text, pos, &next);
    lines_.push_back(ln);
    if (ln.hard && ln.end == text.size()) break;
    pos = next;
  }
}

void Layout::update(std::u16string_view text, const Change& c) {
  // Begin at the paragraph holding the change. A CR just before it may pair
  // with an LF the change brought, so its line is taken as well.
  std::size_t from = c.pos;
  if (from > 0 && from - 1 < text.size() && text[from - 1] == u'\r') --from;
  // Old lines before c.pos are still valid. Backing up to the paragraph start lets its earlier
  // wrapped lines re-flow.
  std::size_t first = lineFromChar(from);
  while (first > 0 && !lines_[first - 1].hard) --first;

  const std::size_t editEndNew = c.pos + c.inserted;
  const std::size_t editEndOld = c.pos + c.removed;
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(c.inserted) - static_cast<std::ptrdiff_t>(c.removed);

  std::vector<Line> fresh;
  std::size_t pos = lines_[first].start;
  std::size_t old = first + 1;  // first old line that may still match
  std::size_t resume = lines_.size();
  for (;;) {
    std::size_t next;
    const Line ln = layoutLine(text, pos, &next);
    fresh.push_back(ln);
    if (ln.hard && ln.end == text.size()) break;
    pos = next;
    if (pos >= editEndNew) {
      // Past the change the old lines hold: from a start both layouts share,
      // the rest is the same.
      const std::size_t oldPos = pos - c.inserted + c.removed;
      while (old < lines_.size() && lines_[old].start < oldPos) ++old;
      // Example: 3 units inserted at 10, on a line that ends hard at 20, give next 21 and oldPos
      // 18. The old line at 18 is then reused, shifted by 3.
      if (old < lines_.size() && lines_[old].start == oldPos && oldPos >= editEndOld) {
        resume = old;
        break;
      }
    }
  }

  std::vector<Line> tail(lines_.begin() + static_cast<std::ptrdiff_t>(resume), lines_.end());
  for (Line& ln : tail) {
    // This is signed arithmetic, because delta is negative when more was removed than inserted.
    ln.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ln.start) + delta);
    ln.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ln.end) + delta);
  }
  lines_.resize(first);
  lines_.insert(lines_.end(), fresh.begin(), fresh.end());
  lines_.insert(lines_.end(), tail.begin(), tail.end());
}

std::size_t Layout::lineFromChar(std::size_t pos) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](std::size_t p, const Line& ln) { return p < ln.start; });
  // upper_bound finds the first line that starts after pos. A wrap point is the next line's start,
  // so it belongs to that next line.
  return it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin()) - 1;
}

int Layout::xOf(std::u16string_view text, std::size_t line, std::size_t pos) const {
  const Line& ln = lines_[line];
  const std::size_t stop = std::min(pos, ln.end);
  int x = 0;
  // Tab widths depend on the running x, so the sum always starts at the line's start.
  for (std::size_t i = ln.start; i < stop;) {
    std::size_t units;
    const char32_t cp = codePointAt(text, i, &units);
    x += advance(cp, x);
    i += units;
  }
  return x;
}

std::size_t Layout::charAtX(std::u16string_view text, std::size_t line, int x) const {
  const Line& ln = lines_[line];
  std::size_t end = ln.end;
  // A wrapped line's end is the next line's start; stay before its last character.
  if (!ln.hard && end > ln.start) {
    end = end - 1;
    if (end > ln.start && isLowSurrogate(text[end]) && isHighSurrogate(text[end - 1])) --end;
  }
  int cur = 0;
  for (std::size_t i = ln.start; i < end;) {
    std::size_t units;
    const char32_t cp = codePointAt(text, i, &units);
    const int w = advance(cp, cur);
    // The result stays left of a character until x reaches its midpoint, rounded up. For a 7-pixel
    // character at cur 0, x = 3 gives i and x = 4 moves on.
    if (x < cur + (w + 1) / 2) return i;
    cur += w;
    i += units;
  }
  return end;
}

int Layout::widestLine() const {
  int w = 0;
  for (const Line& ln : lines_) w = std::max(w, ln.width);
  return w;
}

}  // namespace os::edit
