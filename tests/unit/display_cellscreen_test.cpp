#include <gtest/gtest.h>

#include "display/cellscreen.h"

namespace display {
namespace {

constexpr Color kRed = 0x0000FF;
constexpr Color kBlue = 0xFF0000;
constexpr Color kGrey = 0xC0C0C0;
const Rect kAll{0, 0, 10000, 10000};

void draw(CellScreen& s, int x, int y, const std::u16string& text, Color fg = 0, const Rect& clip = kAll,
          int weight = 400) {
  FontSpec f;
  f.weight = weight;
  s.drawText(x, y, clip, f, text.data(), int(text.size()), fg);
}

struct RangeCase {
  Rect px;
  int left, top, right, bottom;
};

class DisplayCellRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DisplayCellRange, CoversCellsWhoseCentreLiesInside) {
  CellScreen s(10, 5);
  const RangeCase& c = GetParam();
  CellScreen::CellRange r = s.cellsOf(c.px);
  EXPECT_EQ(r.left, c.left);
  EXPECT_EQ(r.top, c.top);
  EXPECT_EQ(r.right, c.right);
  EXPECT_EQ(r.bottom, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    DisplayRects, DisplayCellRange,
    ::testing::Values(RangeCase{{0, 0, 80, 80}, 0, 0, 10, 5},     // whole screen
                      RangeCase{{0, 0, 8, 16}, 0, 0, 1, 1},       // exactly one cell
                      RangeCase{{4, 8, 5, 9}, 0, 0, 1, 1},        // just the centre pixel
                      RangeCase{{5, 9, 12, 24}, 1, 1, 1, 1},      // misses every centre
                      RangeCase{{0, 0, 1, 80}, 0, 0, 0, 5},       // a 1-pixel vertical line: no column
                      RangeCase{{0, 15, 80, 16}, 0, 1, 10, 1},    // a 1-pixel horizontal line: no row
                      RangeCase{{3, 7, 13, 25}, 0, 0, 2, 2},      // partial cells with centres inside
                      RangeCase{{-50, -50, 20, 20}, 0, 0, 2, 1},  // clipped at the top left
                      RangeCase{{60, 60, 500, 500}, 7, 4, 10, 5}  // clipped at the bottom right
                      ));

TEST(DisplayCellScreen, TextStartsInFirstCellWhoseCentreIsAtOrAfterThePoint) {
  EXPECT_EQ(CellScreen::textCol(0), 0);
  EXPECT_EQ(CellScreen::textCol(4), 0);
  EXPECT_EQ(CellScreen::textCol(5), 1);
  EXPECT_EQ(CellScreen::textCol(12), 1);
  EXPECT_EQ(CellScreen::textCol(13), 2);
  EXPECT_EQ(CellScreen::textCol(-3), 0);
  EXPECT_EQ(CellScreen::textCol(-4), -1);
  EXPECT_EQ(CellScreen::textCol(-11), -1);
  EXPECT_EQ(CellScreen::textCol(-12), -2);
  EXPECT_EQ(CellScreen::textRow(8), 0);
  EXPECT_EQ(CellScreen::textRow(9), 1);
  EXPECT_EQ(CellScreen::textRow(16), 1);
}

TEST(DisplayCellScreen, TextAndItsBackgroundRectangleCoverTheSameCells) {
  // A layout that fills the box of a text run with its measured width and
  // then draws the text there must get text and background in the same cells.
  for (int x = 0; x < 24; ++x) {
    CellScreen s(10, 2);
    std::u16string t = u"abc";
    int w = 0;
    for (char16_t ch : t) w += CellScreen::charWidth(ch);
    s.fillRect({x, 0, x + w, 16}, kGrey);
    draw(s, x, 0, t);
    int first = CellScreen::textCol(x);
    for (int c = 0; c < 10; ++c) {
      bool inText = c >= first && c < first + 3;
      EXPECT_EQ(s.at(c, 0).bg == kGrey, inText) << "x=" << x << " col=" << c;
      EXPECT_EQ(!s.at(c, 0).text.empty(), inText) << "x=" << x << " col=" << c;
    }
  }
}

TEST(DisplayCellScreen, MetricsIgnoreTheFont) {
  FontMetrics m = CellScreen::metrics();
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.ascent, 13);
  EXPECT_EQ(m.descent, 3);
  EXPECT_EQ(m.aveCharWidth, 8);
  EXPECT_EQ(m.maxCharWidth, 16);
}

struct WidthCase {
  char32_t ch;
  int width;
};
class DisplayCharWidth : public ::testing::TestWithParam<WidthCase> {};
TEST_P(DisplayCharWidth, Pixels) { EXPECT_EQ(CellScreen::charWidth(GetParam().ch), GetParam().width); }
INSTANTIATE_TEST_SUITE_P(DisplayChars, DisplayCharWidth,
                         ::testing::Values(WidthCase{U'a', 8}, WidthCase{U' ', 8}, WidthCase{U'\u00e9', 8},
                                           WidthCase{U'\u0301', 0},   // combining acute
                                           WidthCase{U'\u200d', 0},   // zero width joiner
                                           WidthCase{U'\u65e5', 16},  // CJK ideograph
                                           WidthCase{U'\uff21', 16},  // fullwidth A
                                           WidthCase{U'\uac00', 16},  // Hangul syllable
                                           WidthCase{U'\U0001F600', 16}, WidthCase{U'\U00020000', 16},
                                           WidthCase{U'\u0416', 8},  // Cyrillic
                                           WidthCase{U'\u2500', 8}));

TEST(DisplayCellScreen, FrameBoxesTheCellsAroundAndShadowsBelowRight) {
  CellScreen s(8, 6);
  draw(s, 0, 64, u"abcdefgh", kRed);
  s.drawFrame({16, 16, 40, 48}, kRed, kGrey, kBlue, {0, 0, 64, 96});  // cells 2..4 x 1..2
  EXPECT_EQ(s.rowText(0), u" \u250C\u2500\u2500\u2500\u2510");
  EXPECT_EQ(s.rowText(1), u" \u2502   \u2502");
  EXPECT_EQ(s.rowText(3), u" \u2514\u2500\u2500\u2500\u2518");
  EXPECT_EQ(s.at(1, 1).fg, kRed);
  EXPECT_EQ(s.at(1, 1).bg, kGrey);
  // The shadow keeps what lies below it, dimmed.
  EXPECT_EQ(s.rowText(4), u"abcdefgh");
  EXPECT_EQ(s.at(6, 4).bg, kBlue);
  EXPECT_EQ(s.at(2, 4).bg, kBlue);
  EXPECT_EQ(s.at(1, 4).bg, 0xFFFFFFu);
  EXPECT_EQ(s.at(6, 1).bg, kBlue);
  EXPECT_EQ(s.at(6, 0).bg, 0xFFFFFFu);
  // A frame around the whole screen falls outside it: nothing changes.
  s.drawFrame({0, 0, 64, 96}, kRed, kGrey, kBlue, {0, 0, 64, 96});
  EXPECT_EQ(s.rowText(4), u"abcdefgh");
  EXPECT_EQ(s.rowText(5), u"");
}

TEST(DisplayCellScreen, AShadowStaysInsideItsClip) {
  CellScreen s(8, 6);
  s.drawFrame({16, 16, 40, 48}, kRed, kGrey, kBlue, {0, 0, 64, 64});  // rows 4 and 5 are a bar
  EXPECT_EQ(s.at(6, 3).bg, kBlue);
  EXPECT_EQ(s.at(6, 4).bg, 0xFFFFFFu);
  EXPECT_EQ(s.at(3, 4).bg, 0xFFFFFFu);
}

TEST(DisplayCellScreen, FillSetsBackgroundAndClearsText) {
  CellScreen s(10, 3);
  draw(s, 0, 0, u"hello", kRed);
  s.fillRect({8, 0, 24, 16}, kBlue);
  EXPECT_EQ(s.rowText(0), u"h  lo");
  EXPECT_EQ(s.at(0, 0).bg, 0xFFFFFFu);
  EXPECT_EQ(s.at(1, 0).bg, kBlue);
  EXPECT_EQ(s.at(2, 0).bg, kBlue);
  EXPECT_EQ(s.at(3, 0).bg, 0xFFFFFFu);
}

TEST(DisplayCellScreen, TextKeepsBackgroundAndTakesForeground) {
  CellScreen s(10, 3);
  s.fillRect({0, 16, 80, 32}, kGrey);
  draw(s, 16, 16, u"ok", kRed, kAll, 700);
  EXPECT_EQ(s.rowText(1), u"  ok");
  const Cell& c = s.at(2, 1);
  EXPECT_EQ(c.fg, kRed);
  EXPECT_EQ(c.bg, kGrey);
  EXPECT_EQ(c.attrs & AttrBold, AttrBold);
  draw(s, 32, 16, u"x", kRed);
  EXPECT_EQ(s.at(4, 1).attrs & AttrBold, 0);
}

TEST(DisplayCellScreen, TextIsClippedToTheClipCells) {
  CellScreen s(10, 3);
  draw(s, 0, 0, u"abcdefghij", 0, Rect{16, 0, 40, 16});
  EXPECT_EQ(s.rowText(0), u"  cde");
  draw(s, 0, 16, u"abcdefghij", 0, Rect{0, 25, 80, 48});  // row 1's centre is outside
  EXPECT_EQ(s.rowText(1), u"");
  draw(s, 64, 32, u"abcdefghij");  // past the right edge of the screen
  EXPECT_EQ(s.rowText(2), u"        ab");
  draw(s, -16, 32, u"xyz");  // starts left of the screen
  EXPECT_EQ(s.rowText(2), u"z       ab");
  draw(s, 0, 100, u"never");
  draw(s, 0, -16, u"never");
  EXPECT_EQ(s.text(), (std::vector<std::u16string>{u"  cde", u"", u"z       ab"}));
}

TEST(DisplayCellScreen, WideCharactersTakeTwoCells) {
  CellScreen s(10, 2);
  draw(s, 0, 0, u"a\u65e5\u672cb");
  EXPECT_EQ(s.rowText(0), u"a\u65e5\u672cb");
  EXPECT_EQ(s.at(1, 0).text, u"\u65e5");
  EXPECT_TRUE(s.at(2, 0).tail);
  EXPECT_EQ(s.at(3, 0).text, u"\u672c");
  EXPECT_TRUE(s.at(4, 0).tail);
  EXPECT_EQ(s.at(5, 0).text, u"b");
}

TEST(DisplayCellScreen, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  CellScreen s(10, 2);
  draw(s, 0, 0, u"\u65e5\u672c\u8a9e");  // cells 0-1, 2-3, 4-5
  draw(s, 8, 0, u"x");                   // right half of the first
  EXPECT_EQ(s.rowText(0), u" x\u672c\u8a9e");
  EXPECT_FALSE(s.at(1, 0).tail);
  draw(s, 16, 0, u"y");  // left half of the second
  EXPECT_EQ(s.rowText(0), u" xy \u8a9e");
  EXPECT_FALSE(s.at(3, 0).tail);
  s.fillRect({40, 0, 48, 16}, kBlue);  // right half of the third, by a fill
  EXPECT_EQ(s.rowText(0), u" xy");
  EXPECT_FALSE(s.at(5, 0).tail);
  // A wide character written over the tail of another.
  CellScreen t(10, 1);
  draw(t, 0, 0, u"\u65e5\u672c");
  draw(t, 8, 0, u"\u8a9e");
  EXPECT_EQ(t.rowText(0), u" \u8a9e");
  EXPECT_TRUE(t.at(2, 0).tail);
  EXPECT_FALSE(t.at(3, 0).tail);
}

TEST(DisplayCellScreen, WideCharacterCutByTheClipLeavesBlanks) {
  CellScreen s(10, 1);
  draw(s, 0, 0, u"abcdef");
  draw(s, 24, 0, u"\u65e5", 0, Rect{0, 0, 32, 16});  // cells 3-4, clip ends after 3
  EXPECT_EQ(s.rowText(0), u"abc ef");
  draw(s, 72, 0, u"\u65e5");  // last column: no room for the right half
  EXPECT_EQ(s.rowText(0), u"abc ef");
  EXPECT_FALSE(s.at(9, 0).tail);
}

TEST(DisplayCellScreen, CombiningMarksAndSurrogatesStayInTheirCell) {
  CellScreen s(10, 1);
  draw(s, 0, 0, u"e\u0301x\U0001F600y");
  EXPECT_EQ(s.at(0, 0).text, u"e\u0301");
  EXPECT_EQ(s.at(1, 0).text, u"x");
  EXPECT_EQ(s.at(2, 0).text, u"\U0001F600");
  EXPECT_TRUE(s.at(3, 0).tail);
  EXPECT_EQ(s.at(4, 0).text, u"y");
  // A mark at the start of a run has no base to join: dropped.
  draw(s, 48, 0, u"\u0301z");
  EXPECT_EQ(s.at(6, 0).text, u"z");
}

TEST(DisplayCellScreen, SpacesAndControlsAreBlanks) {
  CellScreen s(10, 1);
  draw(s, 0, 0, u"a b\tc");
  EXPECT_TRUE(s.at(1, 0).text.empty());
  EXPECT_TRUE(s.at(3, 0).text.empty());
  EXPECT_EQ(s.rowText(0), u"a b c");
}

TEST(DisplayCellScreen, FlushWritesOnlyChangedCells) {
  CellScreen s(10, 4);
  int n = s.flush([](int, int, const Cell&) {});
  EXPECT_EQ(n, 40);  // the first flush writes everything
  for (int r = 0; r < 4; ++r) EXPECT_FALSE(s.rowDirty(r));

  draw(s, 8, 16, u"hi");
  EXPECT_FALSE(s.rowDirty(0));
  EXPECT_TRUE(s.rowDirty(1));
  std::vector<std::pair<int, int>> written;
  s.flush([&](int c, int r, const Cell&) { written.push_back({c, r}); });
  EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));

  // Recomposing the same picture (fill, then the same text) writes nothing.
  s.fillRect({0, 0, 80, 64}, 0xFFFFFF);
  draw(s, 8, 16, u"hi");
  EXPECT_EQ(s.flush([](int, int, const Cell&) {}), 0);

  // A colour change alone is a change.
  draw(s, 8, 16, u"h", kRed);
  written.clear();
  s.flush([&](int c, int r, const Cell& cell) {
    written.push_back({c, r});
    EXPECT_EQ(cell.fg, kRed);
  });
  EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{1, 1}}));

  s.invalidate();
  EXPECT_EQ(s.flush([](int, int, const Cell&) {}), 40);
}

TEST(DisplayCellScreen, ResizeKeepsTheOverlapAndRedrawsEverything) {
  CellScreen s(10, 3);
  draw(s, 0, 0, u"0123456789");
  draw(s, 56, 16, u"\u65e5");  // cells 7-8 of row 1
  s.flush([](int, int, const Cell&) {});
  s.resize(8, 2);
  EXPECT_EQ(s.cols(), 8);
  EXPECT_EQ(s.rows(), 2);
  EXPECT_EQ(s.text(), (std::vector<std::u16string>{u"01234567", u""}));
  EXPECT_EQ(s.flush([](int, int, const Cell&) {}), 16);
  s.resize(12, 3);
  EXPECT_EQ(s.text(), (std::vector<std::u16string>{u"01234567", u"", u""}));
}

TEST(DisplayCellScreen, CaretUsesTheTextRule) {
  CellScreen s(10, 3);
  s.setCaret(true, 13, 16);
  EXPECT_TRUE(s.caretVisible());
  EXPECT_EQ(s.caretCol(), 2);
  EXPECT_EQ(s.caretRow(), 1);
  s.setCaret(false, 0, 0);
  EXPECT_FALSE(s.caretVisible());
}

}  // namespace
}  // namespace display
