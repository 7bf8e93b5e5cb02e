// The terminal's frames, read back by a small terminal: after every frame the
// terminal must show what the cell screen holds, whatever changed and however
// the writer chose to send it (cursor moves, rewritten cells, erased row ends).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "display/tty.h"
#include "display/ttyframe.h"

namespace display {
namespace {

// An xterm-like terminal: cursor addressing, SGR with the 256-colour palette,
// erase in line and display with the current background, automatic margins
// (with the delayed wrap when eatNewline), cursor visibility.
class Term {
 public:
  // One terminal cell. text is the printed character plus any zero-width marks joined to it, attrs
  // and the colours are the SGR state when it was written (-1 is the default colour), and tail
  // marks the right half of a wide character, whose text is empty.
  struct Cell {
    std::u32string text = U" ";
    unsigned attrs = 0;
    int fg = -1, bg = -1;
    bool tail = false;
  };
  // backColorErase chooses whether erased cells take the current background, as xterm's bce does,
  // or the default colour.
  Term(int cols, int rows, bool eatNewline, bool backColorErase = true)
      : cols_(cols), rows_(rows), eatNewline_(eatNewline), bce_(backColorErase), cells_(cols * rows) {}

  // Reads bytes in order: Esc hands off to control, CR and LF move the cursor, and anything else
  // is decoded as one UTF-8 character and printed.
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = control(bytes, i + 1);
        continue;
      }
      if (b == '\r') {
        col_ = 0;
        wrapPending_ = false;
        ++i;
        continue;
      }
      if (b == '\n') {  // down a row; at the bottom the screen scrolls
        // Scrolling is only recorded, not carried out: the tests require it never to happen, since
        // it would shift every row.
        if (row_ + 1 < rows_) ++row_;
        else scrolled_ = true;
        wrapPending_ = false;
        ++i;
        continue;
      }
      char32_t c = b;
      // The length comes from the lead byte, and the lead keeps its low 8 - (len + 1) bits before
      // each continuation adds 6 more. For example "\xc3\xa9": len 2, 0xC3 & 0x1F = 3, then 3 << 6
      // | 0x29 = 0xE9.
      int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (len > 1) c = b & (0xFF >> (len + 1));
      for (int k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += std::size_t(len);
      print(c);
    }
  }
  const Cell& at(int col, int row) const { return cells_[std::size_t(row * cols_ + col)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool scrolled() const { return scrolled_; }
  // Every sequence the model cannot interpret is recorded here, so a writer that uses anything
  // outside the modelled subset fails the frame test.
  std::vector<std::string> unknown;

 private:
  Cell& cell(int col, int row) { return cells_[std::size_t(row * cols_ + col)]; }
  void erase(int from, int to) {  // cells [from, to) of the screen, row-major
    for (int i = from; i < to; ++i) {
      // An erased cell loses its text and attributes; under bce it keeps only the current
      // background.
      cells_[std::size_t(i)] = Cell();
      cells_[std::size_t(i)].bg = bce_ ? bg_ : -1;
    }
  }
  // i points just past the Esc. A non-CSI sequence records the Esc and up to three following bytes
  // and consumes nothing more. A CSI parses an optional '?', decimal parameters separated by ';'
  // (an empty one counts as 0) and a final byte, and returns the index after that final byte.
  std::size_t control(const std::string& s, std::size_t i) {
    if (i >= s.size() || s[i] != '[') {
      unknown.push_back(s.substr(i - 1, 4));
      return i;
    }
    ++i;
    bool priv = i < s.size() && s[i] == '?';
    if (priv) ++i;
    // p starts as a single 0, so a sequence without parameters reads as 0: "\x1b[K" matches erase
    // to end of line, and "\x1b[H" goes to the home cell.
    std::vector<int> p(1, 0);
    bool any = false;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'); ++i) {
      if (s[i] == ';') {
        p.push_back(0);
      } else {
        p.back() = p.back() * 10 + (s[i] - '0');
        any = true;
      }
    }
    char f = s[i++];
    if (priv && (f == 'h' || f == 'l') && p[0] == 25) {
      cursorVisible_ = f == 'h';
    } else if (priv && (f == 'h' || f == 'l') && p[0] == 7) {
      autoMargin_ = f == 'h';
    } else if (!priv && f == 'H') {
      // CUP parameters are 1-based and a missing or zero one counts as 1: "\x1b[3;5H" gives row 2,
      // col 4. Addressing also cancels a pending wrap.
      row_ = std::max(1, p[0]) - 1;
      col_ = std::max(1, p.size() > 1 ? p[1] : 1) - 1;
      wrapPending_ = false;
    } else if (!priv && f == 'J' && p[0] == 2) {
      erase(0, cols_ * rows_);
    } else if (!priv && f == 'K' && p[0] == 0) {
      // Row-major indices: with 24 columns, the cursor at row 1, col 5 erases cells 29 through 47.
      erase(row_ * cols_ + col_, (row_ + 1) * cols_);
    } else if (!priv && f == 'm') {
      // A parameter list with no digits at all, such as "\x1b[m" or "\x1b[;m", collapses to a
      // single reset.
      if (!any) p.assign(1, 0);
      for (std::size_t k = 0; k < p.size(); ++k) {
        switch (p[k]) {
          case 0: attrs_ = 0; fg_ = bg_ = -1; break;
          case 1: attrs_ |= AttrBold; break;
          case 3: attrs_ |= AttrItalic; break;
          case 4: attrs_ |= AttrUnderline; break;
          case 7: attrs_ |= AttrReverse; break;
          case 39: fg_ = -1; break;
          case 49: bg_ = -1; break;
          // The 256-colour form 38;5;n: the index sits two places on, and k skips over the 5 and
          // the n.
          case 38: fg_ = p[k + 2]; k += 2; break;
          case 48: bg_ = p[k + 2]; k += 2; break;
          default: unknown.push_back("m" + std::to_string(p[k]));
        }
      }
    } else {
      unknown.push_back(std::string(1, f));
    }
    return i;
  }
  void print(char32_t c) {
    // The width depends on LC_CTYPE, which the fixture sets to C.UTF-8.
    int w = wcwidth(wchar_t(c));
    if (w == 0) {
      // Marks join the character written last, wherever the cursor went since.
      if (lastCol_ >= 0) cell(lastCol_, lastRow_).text += c;
      return;
    }
    // A character that would not fit wraps before it is written, as does any character printed
    // while a wrap is pending: at col 23 of 24, a wide character goes to col 0 of the next row.
    if (wrapPending_ || col_ + w > cols_) {
      wrapPending_ = false;
      col_ = 0;
      if (++row_ == rows_) {
        scrolled_ = true;
        row_ = rows_ - 1;
      }
    }
    Cell& at = cell(col_, row_);
    at = Cell{std::u32string(1, c), attrs_, fg_, bg_, false};
    lastCol_ = col_;
    lastRow_ = row_;
    // A wide character also takes the cell to its right as a tail with empty text, matching the
    // tail cells that difference compares.
    if (w == 2) cell(col_ + 1, row_) = Cell{U"", attrs_, fg_, bg_, true};
    col_ += w;
    // Reaching the right edge: with margins off the cursor stays on the last column. With
    // eatNewline it stays there with a wrap pending until the next printable character, CR, LF or
    // CUP. Otherwise it wraps at once, and at the bottom-right cell that is an immediate scroll.
    if (col_ == cols_) {
      if (!autoMargin_) {
        col_ = cols_ - 1;
      } else if (eatNewline_) {
        col_ = cols_ - 1;
        wrapPending_ = true;
      } else {
        col_ = 0;
        if (++row_ == rows_) {
          scrolled_ = true;
          row_ = rows_ - 1;
        }
      }
    }
  }

  int cols_, rows_;
  bool eatNewline_, bce_;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0;
  // lastCol_ stays -1 until something has been printed, so a mark that arrives before any
  // character is dropped.
  int lastCol_ = -1, lastRow_ = 0;
  bool wrapPending_ = false, autoMargin_ = true, scrolled_ = false, cursorVisible_ = true;
  unsigned attrs_ = 0;
  int fg_ = -1, bg_ = -1;
};

// Terminfo-style capabilities for an xterm with 256 colours, automatic margins, the eat-newline
// glitch and bce. %i in cup makes both parameters 1-based. The tests copy these and clear fields
// to model lesser terminals.
tty::TermCaps xtermCaps() {
  tty::TermCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.cr = "\r";
  c.down = "\n";
  c.setaf = "\x1b[38;5;%p1%dm";
  c.setab = "\x1b[48;5;%p1%dm";
  c.sgr0 = "\x1b[m";
  c.bold = "\x1b[1m";
  c.italic = "\x1b[3m";
  c.underline = "\x1b[4m";
  c.reverse = "\x1b[7m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.clear = "\x1b[H\x1b[2J";
  c.el = "\x1b[K";
  c.op = "\x1b[39;49m";
  c.rmam = "\x1b[?7l";
  c.smam = "\x1b[?7h";
  c.autoMargin = true;
  c.eatNewline = true;
  c.backColorErase = true;
  c.colors = 256;
  return c;
}

// Compares what the terminal shows with the screen; returns the first difference.
std::string difference(const CellScreen& s, const Term& t, bool skipCorner) {
  for (int row = 0; row < s.rows(); ++row)
    for (int col = 0; col < s.cols(); ++col) {
      if (skipCorner && row == s.rows() - 1 && col == s.cols() - 1) continue;
      const Cell& want = s.at(col, row);
      const Term::Cell& got = t.at(col, row);
      char where[32];
      std::snprintf(where, sizeof where, "at %d,%d", col, row);
      if (want.tail != got.tail) return std::string(where) + ": tail";
      if (want.tail) continue;
      std::u32string text;
      for (std::size_t i = 0; i < want.text.size(); ++i) {
        char32_t c = want.text[i];
        // A surrogate pair is joined into one code point: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (want.text[++i] - 0xDC00);
        text += c;
      }
      // A screen cell with no text shows as the model's default single space.
      if (text.empty()) text.push_back(U' ');
      if (text != got.text) {
        auto show = [](const std::u32string& t) {
          std::string o;
          for (char32_t c : t) o += " U+" + std::to_string(unsigned(c));
          return o;
        };
        return std::string(where) + ": text" + show(text) + " shown as" + show(got.text);
      }
      if (unsigned(want.attrs) != got.attrs) return std::string(where) + ": attributes";
      if (tty::nearest256(want.bg) != got.bg) return std::string(where) + ": background";
      // A space shows no foreground, so the foreground is only checked for visible text.
      if (text != U" " && tty::nearest256(want.fg) != got.fg) return std::string(where) + ": foreground";
    }
  return {};
}

class TtyFrames : public ::testing::Test {
 protected:
  // Term::print relies on wcwidth giving widths for CJK text and emoji, which the "C" locale would
  // not; the locale is restored afterwards.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  // Frames of random changes: fills, text of every width, attributes, the caret.
  void runFrames(tty::TermCaps caps, bool termEatsNewline, bool skipCorner, unsigned seed) {
    const int cols = 24, rows = 6;
    CellScreen screen(cols, rows);
    tty::FrameWriter out(caps);
    out.forget();
    Term term(cols, rows, termEatsNewline, caps.backColorErase);
    std::mt19937 rng(seed);
    // pick(n) gives a value from 0 to n - 1.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const Color colours[] = {0xFFFFFF, 0x000000, 0x800000, 0xC0C0C0, 0xE1FFFF, 0x404040};
    // The words cover narrow, wide and combining text, box drawing, an emoji stored as a surrogate
    // pair, and text long enough to reach the right edge.
    const char16_t* words[] = {u"abc", u"\u3042\u3044", u"e\u0301", u" ", u"xyz ", u"\u2502\u2500", u"\U0001F600", u"long words here"};
    for (int frame = 0; frame < 300; ++frame) {
      for (int op = pick(4); op >= 0; --op) {
        // Positions are in pixels and are multiples of the cell size, so every operation lands on
        // cell boundaries.
        int x = pick(cols) * kCellWidth, y = pick(rows) * kCellHeight;
        if (pick(3) == 0) {
          // A fill spans 1 to cols columns and 1 to 3 rows, and may run past the screen edge.
          screen.fillRect(Rect{x, y, x + (1 + pick(cols)) * kCellWidth, y + (1 + pick(3)) * kCellHeight},
                          colours[pick(6)]);
        } else {
          FontSpec font;
          font.weight = pick(2) ? 700 : 400;
          font.underline = pick(4) == 0;
          font.italic = pick(4) == 0;
          std::u16string w = words[pick(8)];
          screen.drawText(x, y, Rect{0, 0, cols * kCellWidth, rows * kCellHeight}, font, w.data(), int(w.size()),
                          colours[pick(6)]);
        }
      }
      screen.setCaret(pick(4) != 0, pick(cols) * kCellWidth, pick(rows) * kCellHeight);
      tty::writeChanges(screen, out);
      out.finish(screen.caretVisible(), screen.caretCol(), screen.caretRow());
      term.feed(std::string(out.bytes()));
      // sent follows the feed, so the next frame's writeChanges starts from what the terminal has
      // already been shown.
      out.sent();
      ASSERT_EQ(difference(screen, term, skipCorner), "") << "frame " << frame;
      ASSERT_FALSE(term.scrolled()) << "frame " << frame;
      ASSERT_TRUE(term.unknown.empty()) << term.unknown.front();
      ASSERT_EQ(term.cursorVisible(), screen.caretVisible());
      if (screen.caretVisible()) {
        ASSERT_EQ(term.col(), screen.caretCol()) << "frame " << frame;
        ASSERT_EQ(term.row(), screen.caretRow()) << "frame " << frame;
      }
    }
  }
};

TEST_F(TtyFrames, TerminalShowsTheScreenAfterEveryFrame) {
  // Three seeds against the full xterm capabilities, whose terminal has the delayed wrap.
  for (unsigned seed : {1u, 2u, 3u}) runFrames(xtermCaps(), true, false, seed);
}

TEST_F(TtyFrames, LastCellOfATerminalThatScrollsAtOnce) {
  // Margins switched off around it...
  tty::TermCaps caps = xtermCaps();
  // The terminal now wraps, and at the bottom-right cell scrolls, as soon as it writes the last
  // column.
  caps.eatNewline = false;
  runFrames(caps, false, false, 4);
  // ...or, lacking that, left unwritten: never a scroll.
  caps.rmam.clear();
  caps.smam.clear();
  caps.el.clear();
  // skipCorner: with no way to switch margins off, the bottom-right cell may be left unwritten.
  runFrames(caps, false, true, 5);
}

TEST_F(TtyFrames, TerminalWithoutEraseOrBackgroundErase) {
  tty::TermCaps caps = xtermCaps();
  // Erasing now gives the default background, not the current one.
  caps.backColorErase = false;
  runFrames(caps, true, false, 6);
  // With no erase in line, the ends of rows have to be written out.
  caps.el.clear();
  runFrames(caps, true, false, 7);
}

TEST_F(TtyFrames, RowEndsOfUnderlinedOrDarkBlanksAreWrittenNotErased) {
  // Erasing shows the background alone: underline, or the reverse video that
  // marks dark cells without colours, would be lost.
  for (int colors : {256, 0}) {
    tty::TermCaps caps = xtermCaps();
    caps.colors = colors;
    // Row 0 holds underlined blanks on white, row 1 white, and row 2 a dark red fill with no text.
    CellScreen screen(20, 3);
    tty::FrameWriter out(caps);
    out.forget();
    Term term(20, 3, true);
    FontSpec underlined;
    underlined.underline = true;
    std::u16string blanks(20, u' ');
    screen.fillRect(Rect{0, 0, 20 * kCellWidth, 3 * kCellHeight}, 0xFFFFFF);
    screen.drawText(0, 0, Rect{0, 0, 20 * kCellWidth, 3 * kCellHeight}, underlined, blanks.data(), 20, 0);
    screen.fillRect(Rect{0, 2 * kCellHeight, 20 * kCellWidth, 3 * kCellHeight}, 0x800000);
    tty::writeChanges(screen, out);
    out.finish(false, 0, 0);
    term.feed(std::string(out.bytes()));
    for (int col = 0; col < 20; ++col) {
      EXPECT_EQ(term.at(col, 0).attrs, unsigned(AttrUnderline)) << col;
      // With 256 colours the dark row carries no attributes; with none it is marked in reverse
      // video.
      EXPECT_EQ(term.at(col, 2).attrs, colors ? 0u : unsigned(AttrReverse)) << col;
    }
  }
}

TEST_F(TtyFrames, CharacterOfAnotherWidthOnTheTerminalKeepsTheColumns) {
  // U+0378 is unassigned: the terminal would give it no width at all.
  CellScreen screen(10, 1);
  tty::FrameWriter out(xtermCaps());
  out.forget();
  Term term(10, 1, true);
  screen.drawText(0, 0, Rect{0, 0, 10 * kCellWidth, kCellHeight}, FontSpec{}, u"a\u0378b", 3, 0);
  tty::writeChanges(screen, out);
  out.finish(false, 0, 0);
  term.feed(std::string(out.bytes()));
  EXPECT_EQ(term.at(0, 0).text, U"a");
  // The character the terminal would give no width to appears as '?', so b stays in column 2.
  EXPECT_EQ(term.at(1, 0).text, U"?");
  EXPECT_EQ(term.at(2, 0).text, U"b");
}

TEST_F(TtyFrames, UnchangedFramesSendNothing) {
  CellScreen screen(30, 5);
  tty::FrameWriter out(xtermCaps());
  out.forget();
  screen.fillRect(Rect{0, 0, 30 * kCellWidth, 5 * kCellHeight}, 0xFFFFFF);
  screen.setCaret(true, 16, 16);
  tty::writeChanges(screen, out);
  out.finish(true, screen.caretCol(), screen.caretRow());
  // The first frame must send the fill and the caret.
  EXPECT_FALSE(out.bytes().empty());
  out.sent();
  tty::writeChanges(screen, out);
  out.finish(true, screen.caretCol(), screen.caretRow());
  // A second frame with nothing changed sends no bytes at all.
  EXPECT_EQ(out.bytes(), "");
  // One character typed: the character and the caret's move, no more.
  out.sent();
  screen.drawText(16, 16, Rect{0, 0, 30 * kCellWidth, 5 * kCellHeight}, FontSpec{}, u"a", 1, 0x000000);
  screen.setCaret(true, 24, 16);
  tty::writeChanges(screen, out);
  out.finish(true, screen.caretCol(), screen.caretRow());
  // Printing the character advances the terminal cursor onto the new caret cell by itself, so no
  // cursor move is sent.
  EXPECT_EQ(out.bytes(), "a");
}

}  // namespace
}  // namespace display
