// Line breaking of the edit control, and its incremental upkeep.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gwes/controls/edit/layout.h"
#include "gwes/controls/edit/textmodel.h"

using os::edit::Change;
using os::edit::Layout;
using os::edit::Line;
using os::edit::TextModel;

namespace {

// Every character 10 pixels wide, tab stops every 40.
Layout makeLayout(int wrapWidth) {
  Layout l;
  l.setMetrics([](char32_t) { return 10; }, 40);
  l.setWrapWidth(wrapWidth);
  return l;
}

std::vector<std::u16string> lineTexts(const Layout& l, std::u16string_view text) {
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < l.lineCount(); ++i) {
    const Line& ln = l.line(i);
    out.emplace_back(text.substr(ln.start, ln.end - ln.start));
  }
  return out;
}

using Lines = std::vector<std::u16string>;

}  // namespace

struct LayoutBreakCase {
  const char16_t* text;
  int wrap;
  Lines lines;
};

class EditLayoutBreaks : public ::testing::TestWithParam<LayoutBreakCase> {};

TEST_P(EditLayoutBreaks, SplitsAsExpected) {
  const LayoutBreakCase& c = GetParam();
  Layout l = makeLayout(c.wrap);
  l.rebuild(c.text);
  EXPECT_EQ(lineTexts(l, c.text), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditLayoutBreaks,
    ::testing::Values(
        LayoutBreakCase{u"", 0, {u""}}, LayoutBreakCase{u"abc", 0, {u"abc"}},
        LayoutBreakCase{u"a\r\nb", 0, {u"a", u"b"}}, LayoutBreakCase{u"a\nb", 0, {u"a", u"b"}},
        LayoutBreakCase{u"a\rb", 0, {u"a", u"b"}}, LayoutBreakCase{u"a\r\n", 0, {u"a", u""}},
        LayoutBreakCase{u"a\n\rb", 0, {u"a", u"", u"b"}},          // LF then CR: two breaks
        LayoutBreakCase{u"a\r\r\nb\n", 0, {u"a", u"", u"b", u""}},  // CR, CR LF, LF
        // No wrap: one line per hard break however long.
        LayoutBreakCase{u"aaaa bbbb cccc", 0, {u"aaaa bbbb cccc"}},
        // Wrap at 50 pixels (5 characters): at the last blank that fits,
        // blanks stay at the end of their line.
        LayoutBreakCase{u"aaaa bbbb cccc", 50, {u"aaaa ", u"bbbb ", u"cccc"}},
        LayoutBreakCase{u"aa bb cc dd", 50, {u"aa bb ", u"cc dd"}},
        LayoutBreakCase{u"aaaa      bb", 50, {u"aaaa      ", u"bb"}},
        // A word longer than the line breaks inside.
        LayoutBreakCase{u"abcdefghijkl", 50, {u"abcde", u"fghij", u"kl"}},
        LayoutBreakCase{u"ab abcdefghij", 50, {u"ab ", u"abcde", u"fghij"}},
        // Paragraphs wrap on their own.
        LayoutBreakCase{u"aaaa bbbb\r\ncc", 50, {u"aaaa ", u"bbbb", u"cc"}},
        // Tabs expand to the next stop (40 px): "a\t" is 40 px, "b" fits at 40.
        LayoutBreakCase{u"a\tb\tc", 50, {u"a\tb\t", u"c"}},
        // Too narrow: one character per line at least.
        LayoutBreakCase{u"abc", 1, {u"a", u"b", u"c"}},
        // A surrogate pair is never split.
        LayoutBreakCase{u"abcd\U0001F600e", 50, {u"abcd\U0001F600", u"e"}},
        LayoutBreakCase{u"abcde\U0001F600", 50, {u"abcde", u"\U0001F600"}}));

TEST(EditLayout, WrapAndNoWrapCountDifferentLinesForTheSameText) {
  const std::u16string text = u"one two three four five six\r\nseven eight\r\n\r\nnine";
  Layout flat = makeLayout(0);
  flat.rebuild(text);
  EXPECT_EQ(flat.lineCount(), 4u);
  Layout wrapped = makeLayout(100);
  wrapped.rebuild(text);
  EXPECT_EQ(lineTexts(wrapped, text),
            (Lines{u"one two ", u"three four ", u"five six", u"seven ", u"eight", u"", u"nine"}));
}

TEST(EditLayout, LineFromCharAndWrapPoints) {
  const std::u16string text = u"aaaa bbbb\r\ncc";
  Layout l = makeLayout(50);
  l.rebuild(text);
  ASSERT_EQ(l.lineCount(), 3u);
  EXPECT_EQ(l.lineFromChar(0), 0u);
  EXPECT_EQ(l.lineFromChar(4), 0u);
  EXPECT_EQ(l.lineFromChar(5), 1u);  // the wrap point starts the next line
  EXPECT_EQ(l.lineFromChar(9), 1u);  // the CR
  EXPECT_EQ(l.lineFromChar(10), 1u);  // between CR and LF
  EXPECT_EQ(l.lineFromChar(11), 2u);
  EXPECT_EQ(l.lineFromChar(13), 2u);
  EXPECT_EQ(l.lineFromChar(999), 2u);
  EXPECT_FALSE(l.line(0).hard);
  EXPECT_TRUE(l.line(1).hard);
}

TEST(EditLayout, XAndCharAtXWithTabs) {
  const std::u16string text = u"ab\tc\r\nxyz";
  Layout l = makeLayout(0);
  l.rebuild(text);
  EXPECT_EQ(l.xOf(text, 0, 0), 0);
  EXPECT_EQ(l.xOf(text, 0, 2), 20);
  EXPECT_EQ(l.xOf(text, 0, 3), 40);
  EXPECT_EQ(l.xOf(text, 0, 4), 50);
  EXPECT_EQ(l.xOf(text, 0, 99), 50);  // clamped to the line
  EXPECT_EQ(l.line(0).width, 50);
  EXPECT_EQ(l.charAtX(text, 0, 0), 0u);
  EXPECT_EQ(l.charAtX(text, 0, 4), 0u);
  EXPECT_EQ(l.charAtX(text, 0, 6), 1u);
  EXPECT_EQ(l.charAtX(text, 0, 25), 2u);
  EXPECT_EQ(l.charAtX(text, 0, 31), 3u);
  EXPECT_EQ(l.charAtX(text, 0, 500), 4u);  // end of the line, before its break
  EXPECT_EQ(l.charAtX(text, 1, 500), 9u);
  EXPECT_EQ(l.widestLine(), 50);
}

TEST(EditLayout, CharAtXStaysOnAWrappedLine) {
  const std::u16string text = u"aaaa bbbb";
  Layout l = makeLayout(50);
  l.rebuild(text);
  ASSERT_EQ(l.lineCount(), 2u);
  EXPECT_EQ(l.charAtX(text, 0, 500), 4u);  // before the trailing blank, not on line 1
}

namespace {

// Applies an edit to the model and the layout, returning the lines relaid.
std::size_t edit(TextModel& m, Layout& l, std::size_t from, std::size_t to, std::u16string_view s) {
  m.setSelection(from, to);
  auto r = m.replaceSelection(s, TextModel::Undo::Record, false);
  l.resetRelaidLines();
  if (r.changed) l.update(m.text(), r.change);
  return l.relaidLines();
}

std::u16string paragraphs(int count) {
  std::u16string t;
  for (int p = 0; p < count; ++p) {
    for (int w = 0; w < 30; ++w) t += u"word ";
    t += u"\r\n";
  }
  return t;
}

}  // namespace

TEST(EditLayout, AnEditInOneParagraphRelaysOnlyThatParagraph) {
  TextModel m;
  m.setText(paragraphs(40));
  Layout l = makeLayout(200);  // 20 characters, 4 words a line: 8 lines a paragraph
  l.rebuild(m.text());
  ASSERT_EQ(l.lineCount(), 40u * 8 + 1);
  const std::size_t para = 152 * 20;  // start of paragraph 20
  // A character typed in the middle of paragraph 20's third line.
  std::size_t relaid = edit(m, l, para + 45, para + 45, u"x");
  EXPECT_GE(relaid, 1u);
  EXPECT_LE(relaid, 8u);
  // A new word pushes lines down to the end of the paragraph, no further.
  relaid = edit(m, l, para + 2, para + 2, u"longer words here ");
  EXPECT_LE(relaid, 9u);
  // A new paragraph break splits one paragraph into two.
  relaid = edit(m, l, para + 60, para + 60, u"\r\n");
  EXPECT_LE(relaid, 10u);
  Layout full = makeLayout(200);
  full.rebuild(m.text());
  EXPECT_EQ(lineTexts(l, m.text()), lineTexts(full, m.text()));
}

TEST(EditLayout, AnEditWithoutWrapRelaysOneLine) {
  TextModel m;
  m.setText(paragraphs(100));
  Layout l = makeLayout(0);
  l.rebuild(m.text());
  EXPECT_EQ(edit(m, l, 5000, 5000, u"q"), 1u);
  EXPECT_EQ(edit(m, l, 5000, 5001, u""), 1u);
}

TEST(EditLayout, JoiningCrWithAnInsertedLfRelaysTheLineBefore) {
  TextModel m;
  m.setText(u"a\rb");
  Layout l = makeLayout(0);
  l.rebuild(m.text());
  ASSERT_EQ(l.lineCount(), 2u);
  edit(m, l, 2, 2, u"\n");
  EXPECT_EQ(lineTexts(l, m.text()), (Lines{u"a", u"b"}));
  edit(m, l, 2, 2, u"x");  // between CR and LF again
  EXPECT_EQ(lineTexts(l, m.text()), (Lines{u"a", u"x", u"b"}));
}

// Random edits of all kinds: the incremental lines always equal a rebuild.
TEST(EditLayout, IncrementalMatchesRebuildUnderRandomEdits) {
  std::mt19937 rng(12345);
  const char16_t alphabet[] = u"ab  \t\r\n\r\nxyzw";
  const std::size_t letters = sizeof(alphabet) / sizeof(alphabet[0]) - 1;
  for (int wrap : {0, 35, 70, 130}) {
    TextModel m;
    Layout l = makeLayout(wrap);
    l.rebuild(m.text());
    for (int step = 0; step < 1500; ++step) {
      const std::size_t len = m.length();
      std::size_t a = len ? rng() % (len + 1) : 0;
      std::size_t b = std::min(len, a + (rng() % 3 == 0 ? rng() % 12 : 0));
      std::u16string ins;
      const std::size_t n = rng() % (m.length() > 400 ? 3 : 9);
      for (std::size_t k = 0; k < n; ++k) ins += alphabet[rng() % letters];
      edit(m, l, a, b, ins);
      Layout full = makeLayout(wrap);
      full.rebuild(m.text());
      ASSERT_EQ(l.lineCount(), full.lineCount()) << "wrap " << wrap << " step " << step;
      for (std::size_t i = 0; i < l.lineCount(); ++i) {
        ASSERT_EQ(l.line(i).start, full.line(i).start) << "wrap " << wrap << " step " << step << " line " << i;
        ASSERT_EQ(l.line(i).end, full.line(i).end);
        ASSERT_EQ(l.line(i).width, full.line(i).width);
        ASSERT_EQ(l.line(i).hard, full.line(i).hard);
      }
    }
  }
}
