// The edit control's text model alone: storage, selection, limit, undo.
#include <gtest/gtest.h>

#include <string>

#include "gwes/controls/edit/textmodel.h"

using os::edit::EditResult;
using os::edit::Storage;
using os::edit::TextModel;
using Undo = TextModel::Undo;
using os::edit::characterStart;
using os::edit::nextCharacter;
using os::edit::prevCharacter;
using os::edit::Whole;

namespace {

// Storage that refuses when told to and counts its blocks.
class CountingStorage final : public Storage {
 public:
  // Blocks allocated and not yet released; zero after the model is destroyed shows each block was
  // given back.
  int live = 0;
  // Counts only allocations that succeeded; refused requests are not counted.
  int allocations = 0;
  bool refuse = false;
  // Returns nullptr while refuse is set, which the model must report as noMemory without changing
  // its text.
  char16_t* allocate(std::size_t units) override {
    if (refuse) return nullptr;
    ++allocations;
    ++live;
    return new char16_t[units];
  }
  void release(char16_t* block) override {
    --live;
    delete[] block;
  }
};

// One replaceSelection per UTF-16 unit with Undo::Typing, so adjacent units join one typing run; a
// surrogate pair would reach the model in two calls.
void typeString(TextModel& m, std::u16string_view s) {
  for (char16_t c : s) m.replaceSelection(std::u16string_view(&c, 1), Undo::Typing);
}

}  // namespace

TEST(EditModel, KeepsEveryCharacterAndBreakAsGiven) {
  TextModel m;
  // CR LF, LF, CR, CR CR LF, LF and an embedded NUL; the view is built with an explicit size so
  // the NUL and the e after it are kept.
  const std::u16string text = u"a\r\nb\nc\rd\r\r\n\n\0e";
  ASSERT_TRUE(m.setText(std::u16string_view(text.data(), text.size())));
  EXPECT_EQ(m.text(), std::u16string_view(text.data(), text.size()));
  // A terminating zero follows the last unit even when the text holds a NUL of its own.
  EXPECT_EQ(m.c_str()[m.length()], 0);
}

TEST(EditModel, SetTextResetsSelectionUndoAndModified) {
  TextModel m;
  m.setText(u"hello");
  m.setSelection(5, 5);
  typeString(m, u"!");
  ASSERT_TRUE(m.modified());
  ASSERT_TRUE(m.canUndo());
  m.setSelection(1, 3);
  // Replacing the text drops the selection to 0..0 and clears both the modified flag and the undo
  // record.
  m.setText(u"new text");
  EXPECT_FALSE(m.modified());
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(m.selStart(), 0u);
  EXPECT_EQ(m.selEnd(), 0u);
}

TEST(EditModel, SetTextIsNotLimited) {
  TextModel m;
  m.setLimit(4);
  // The limit of 4 does not apply to setText: all 16 units are stored.
  ASSERT_TRUE(m.setText(u"longer than four"));
  EXPECT_EQ(m.length(), 16u);
  // Beyond the limit nothing can be typed, but deleting still works.
  m.setSelection(16, 16);
  // At length 16 with limit 4 no room is left: nothing changes and truncated is set.
  EditResult r = m.replaceSelection(u"x", Undo::Typing);
  EXPECT_FALSE(r.changed);
  EXPECT_TRUE(r.truncated);
  r = m.deleteBackward();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(m.text(), u"longer than fou");
}

TEST(EditModel, SelectionIsClampedAndOrdered) {
  TextModel m;
  m.setText(u"abcdef");
  // Reversed bounds are ordered to 2..5, and the caret takes the smaller bound.
  m.setSelection(5, 2);
  EXPECT_EQ(m.selStart(), 2u);
  EXPECT_EQ(m.selEnd(), 5u);
  EXPECT_EQ(m.caret(), 2u);
  EXPECT_EQ(m.selectedText(), u"cde");
  // Both bounds clamp to the length, 6.
  m.setSelection(100, 200);
  EXPECT_EQ(m.selStart(), 6u);
  EXPECT_EQ(m.selEnd(), 6u);
}

TEST(EditModel, ReplaceSelectionInsertsAndMovesCaret) {
  TextModel m;
  m.setText(u"hello world");
  m.setSelection(6, 11);
  // The change record is what Layout::update consumes: pos 6, removed 5, inserted 5; the caret
  // ends after the insertion at 6 + 5 = 11.
  EditResult r = m.replaceSelection(u"there", Undo::Record);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.change.pos, 6u);
  EXPECT_EQ(r.change.removed, 5u);
  EXPECT_EQ(r.change.inserted, 5u);
  EXPECT_EQ(m.text(), u"hello there");
  EXPECT_EQ(m.caret(), 11u);
  EXPECT_FALSE(m.hasSelection());
  EXPECT_TRUE(m.modified());
}

TEST(EditModel, EmptyReplaceWithoutSelectionChangesNothing) {
  TextModel m;
  m.setText(u"abc");
  // Empty text over an empty selection removes and inserts nothing, so changed and modified stay
  // false.
  EditResult r = m.replaceSelection(u"", Undo::Record);
  EXPECT_FALSE(r.changed);
  EXPECT_FALSE(m.modified());
}

TEST(EditModel, ReplaceWithoutUndoEmptiesTheRecord) {
  TextModel m;
  m.setText(u"abc");
  m.setSelection(3, 3);
  m.replaceSelection(u"d", Undo::Record);
  ASSERT_TRUE(m.canUndo());
  // Undo::None empties the record, so even the earlier d can no longer be undone and undo()
  // reports no change.
  m.replaceSelection(u"e", Undo::None);
  EXPECT_FALSE(m.canUndo());
  EXPECT_TRUE(m.modified());
  EXPECT_FALSE(m.undo().changed);
  EXPECT_EQ(m.text(), u"abcde");
}

TEST(EditModel, TypingRunIsOneUndoRecordAndUndoAgainRedoes) {
  TextModel m;
  m.setText(u"ab");
  m.setSelection(1, 1);
  // Three units typed at caret 1 form one run and one record.
  typeString(m, u"XYZ");
  EXPECT_EQ(m.text(), u"aXYZb");
  EditResult r = m.undo();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(m.text(), u"ab");
  EXPECT_EQ(m.caret(), 1u);
  EXPECT_FALSE(m.hasSelection());
  // After an undo the record still holds the redo, so canUndo stays true.
  EXPECT_TRUE(m.canUndo());
  // The second undo puts XYZ back and selects it, 1..4; the third switches back again.
  m.undo();
  EXPECT_EQ(m.text(), u"aXYZb");
  EXPECT_EQ(m.selStart(), 1u);
  EXPECT_EQ(m.selEnd(), 4u);
  m.undo();
  EXPECT_EQ(m.text(), u"ab");
}

TEST(EditModel, TypingElsewhereStartsANewRecord) {
  TextModel m;
  m.setText(u"0123456789");
  m.setSelection(2, 2);
  typeString(m, u"ab");
  // Moving the caret from 4 to 8 ends the run; "01ab23456789" becomes "01ab2345cd6789", and the
  // undo removes only cd.
  m.setSelection(8, 8);
  typeString(m, u"cd");
  m.undo();
  EXPECT_EQ(m.text(), u"01ab23456789");
}

TEST(EditModel, EndTypingSplitsTheRunEvenAtTheSamePlace) {
  TextModel m;
  m.setText(u"");
  typeString(m, u"ab");
  // endTyping closes the run even though the caret has not moved.
  m.endTyping();
  typeString(m, u"cd");
  m.undo();
  EXPECT_EQ(m.text(), u"ab");
}

TEST(EditModel, TypingOverSelectionUndoesToTheSelectedText) {
  TextModel m;
  m.setText(u"hello world");
  m.setSelection(0, 5);
  // The first unit replaces the selected hello and later units join the same run, so one undo
  // restores hello selected 0..5.
  typeString(m, u"HOWDY");
  EXPECT_EQ(m.text(), u"HOWDY world");
  m.undo();
  EXPECT_EQ(m.text(), u"hello world");
  EXPECT_EQ(m.selStart(), 0u);
  EXPECT_EQ(m.selEnd(), 5u);
}

TEST(EditModel, BackspaceInsideTheRunTakesBackTypedCharactersThenText) {
  TextModel m;
  m.setText(u"abc");
  m.setSelection(3, 3);
  typeString(m, u"de");
  m.deleteBackward();  // e
  m.deleteBackward();  // d
  // Backspacing from the end of the run removes the typed e and d, then c from before the run, and
  // the later X joins the same record: one undo returns to abc, the next redoes to abX.
  m.deleteBackward();  // c, from before the run
  EXPECT_EQ(m.text(), u"ab");
  typeString(m, u"X");
  EXPECT_EQ(m.text(), u"abX");
  m.undo();
  EXPECT_EQ(m.text(), u"abc");
  m.undo();
  EXPECT_EQ(m.text(), u"abX");
}

TEST(EditModel, DeleteForwardJoinsTheRun) {
  TextModel m;
  m.setText(u"abcdef");
  m.setSelection(2, 2);
  typeString(m, u"X");
  // Two forward deletes after typing X at 2 remove c and d and join the typing run, so one undo
  // restores abcdef.
  m.deleteForward();
  m.deleteForward();
  EXPECT_EQ(m.text(), u"abXef");
  m.undo();
  EXPECT_EQ(m.text(), u"abcdef");
}

// A text, the caret, whether Backspace (deleteBackward) or Delete (deleteForward) is used, and the
// expected text and caret afterwards.
struct ModelDeleteCase {
  const char16_t* text;
  std::size_t caret;
  bool backward;
  const char16_t* after;
  std::size_t caretAfter;
};

class EditModelDelete : public ::testing::TestWithParam<ModelDeleteCase> {};

TEST_P(EditModelDelete, TakesOneCharacterOrPair) {
  const ModelDeleteCase& c = GetParam();
  TextModel m;
  m.setText(c.text);
  m.setSelection(c.caret, c.caret);
  if (c.backward)
    m.deleteBackward();
  else
    m.deleteForward();
  EXPECT_EQ(m.text(), std::u16string_view(c.after));
  EXPECT_EQ(m.caret(), c.caretAfter);
}

// CR LF goes as one unit from either side, but Backspace from between CR and LF takes only the CR;
// a surrogate pair goes whole; Backspace at 0 and Delete at the end change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditModelDelete,
    ::testing::Values(ModelDeleteCase{u"a\r\nb", 3, true, u"ab", 1}, ModelDeleteCase{u"a\r\nb", 1, false, u"ab", 1},
                      ModelDeleteCase{u"a\nb", 2, true, u"ab", 1}, ModelDeleteCase{u"a\rb", 1, false, u"ab", 1},
                      ModelDeleteCase{u"a\r\rb", 3, true, u"a\rb", 2}, ModelDeleteCase{u"a\r\nb", 2, true, u"a\nb", 1},
                      ModelDeleteCase{u"x\U0001F600y", 3, true, u"xy", 1},
                      ModelDeleteCase{u"x\U0001F600y", 1, false, u"xy", 1}, ModelDeleteCase{u"ab", 0, true, u"ab", 0},
                      ModelDeleteCase{u"ab", 2, false, u"ab", 2},
                      // Delete takes a character's combining marks along;
                      // Backspace takes back the last mark alone.
                      ModelDeleteCase{u"xe\u0301\u0323y", 1, false, u"xy", 1},
                      ModelDeleteCase{u"xe\u0301\u0323y", 4, true, u"xe\u0301y", 3},
                      ModelDeleteCase{u"x\U0001F600\u20E3y", 1, false, u"xy", 1},
                      // A mark after a break stands alone.
                      ModelDeleteCase{u"\n\u0301a", 1, false, u"\na", 1},
                      // Lone surrogates are single characters.
                      ModelDeleteCase{u"a\xDCFF\xDCFE" u"b", 1, false, u"a\xDCFE" u"b", 1},
                      ModelDeleteCase{u"a\xD83D" u"b", 2, true, u"ab", 1}));

// A position and level with the expected start of the character holding it, and the next and
// previous boundaries.
struct WholeCase {
  const char16_t* text;
  std::size_t pos;
  Whole level;
  std::size_t start, next, prev;
};

class EditModelWhole : public ::testing::TestWithParam<WholeCase> {};

// Where a position falls in a character, and the characters around it.
TEST_P(EditModelWhole, CharacterBounds) {
  const WholeCase& c = GetParam();
  const std::u16string_view t(c.text);
  EXPECT_EQ(characterStart(t, c.pos, c.level), c.start);
  EXPECT_EQ(nextCharacter(t, c.pos, c.level), c.next);
  EXPECT_EQ(prevCharacter(t, c.pos, c.level), c.prev);
}

// At Pairs level these cases split CR LF and combining marks and join only surrogate pairs, so pos
// 2 inside the pair starts at 1; at Characters level CR LF and a base with its marks are one unit,
// pos 3 giving start 1 and next 4; pos 9 past the end clamps to start 2, next 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditModelWhole,
    ::testing::Values(WholeCase{u"a\U0001F600b", 2, Whole::Pairs, 1, 3, 1},
                      WholeCase{u"a\U0001F600b", 3, Whole::Pairs, 3, 4, 1},
                      WholeCase{u"a\r\nb", 2, Whole::Pairs, 2, 3, 1},
                      WholeCase{u"a\r\nb", 2, Whole::Characters, 1, 3, 1},
                      WholeCase{u"ae\u0301\u0302b", 3, Whole::Pairs, 3, 4, 2},
                      WholeCase{u"ae\u0301\u0302b", 3, Whole::Characters, 1, 4, 1},
                      WholeCase{u"ae\u0301\u0302b", 4, Whole::Characters, 4, 5, 1},
                      WholeCase{u"\u0915\u093F\u0915", 1, Whole::Characters, 0, 2, 0},
                      WholeCase{u"\u0301\u0301x", 1, Whole::Characters, 0, 2, 0},
                      WholeCase{u"\xDCFF\xDCFF", 1, Whole::Characters, 1, 2, 0},
                      WholeCase{u"\xD83D\xDE00", 9, Whole::Characters, 2, 2, 0}));

TEST(EditModel, DeleteWithSelectionRemovesIt) {
  TextModel m;
  m.setText(u"abcdef");
  // The selection 4..1 is ordered to 1..4, and Delete removes it, bcd, rather than one character.
  m.setSelection(4, 1);
  m.deleteForward();
  EXPECT_EQ(m.text(), u"aef");
  EXPECT_EQ(m.caret(), 1u);
}

// A limit, starting text and selection, the text inserted, and the expected text and truncated
// flag.
struct ModelLimitCase {
  std::size_t limit;
  const char16_t* text;
  std::size_t selStart, selEnd;
  const char16_t* insert;
  const char16_t* after;
  bool truncated;
};

class EditModelLimit : public ::testing::TestWithParam<ModelLimitCase> {};

TEST_P(EditModelLimit, CutsInsertionsToTheLimit) {
  const ModelLimitCase& c = GetParam();
  TextModel m;
  m.setLimit(c.limit);
  m.setText(c.text);
  m.setSelection(c.selStart, c.selEnd);
  EditResult r = m.replaceSelection(c.insert, Undo::Record);
  EXPECT_EQ(m.text(), std::u16string_view(c.after));
  EXPECT_EQ(r.truncated, c.truncated);
}

// With limit 5, def after abc keeps de; XYZ over the two units at 1..3 keeps XY; the cut falls
// before a CR LF or a surrogate pair rather than inside it, leaving abcd; replacing all 3 units
// with 3 reaches the limit exactly without truncation.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditModelLimit,
    ::testing::Values(ModelLimitCase{5, u"abc", 3, 3, u"de", u"abcde", false},
                      ModelLimitCase{5, u"abc", 3, 3, u"def", u"abcde", true},
                      ModelLimitCase{5, u"abcde", 5, 5, u"f", u"abcde", true},
                      ModelLimitCase{5, u"abcde", 1, 3, u"XYZ", u"aXYde", true},
                      ModelLimitCase{5, u"abc", 3, 3, u"d\r\n", u"abcd", true},         // no half CR LF
                      ModelLimitCase{5, u"abc", 3, 3, u"d\U0001F600", u"abcd", true},  // no half pair
                      ModelLimitCase{3, u"abc", 0, 3, u"xyz", u"xyz", false}));

TEST(EditModel, DefaultLimit) {
  TextModel m;
  EXPECT_EQ(m.limit(), 30000u);
  std::u16string big(30000, u'a');
  // 30000 units fill the limit exactly; one more unit is refused as truncated.
  EditResult r = m.replaceSelection(big, Undo::Record);
  EXPECT_FALSE(r.truncated);
  r = m.replaceSelection(u"b", Undo::Typing);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(m.length(), 30000u);
}

TEST(EditModel, OutOfStorageChangesNothing) {
  CountingStorage st;
  {
    TextModel m(&st);
    m.setText(u"abc");
    m.setSelection(3, 3);
    // More than the block holds: the edit needs a new one.
    const std::u16string more(m.capacity(), u'd');
    st.refuse = true;
    EditResult r = m.replaceSelection(more, Undo::Record);
    EXPECT_TRUE(r.noMemory);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(m.text(), u"abc");
    EXPECT_FALSE(m.modified());
    // setText fails the same way and keeps the old text.
    EXPECT_FALSE(m.setText(more + u"longer text"));
    EXPECT_EQ(m.text(), u"abc");
    // Shrinking needs no storage; neither does growing within the block.
    EXPECT_TRUE(m.deleteBackward().changed);
    EXPECT_EQ(m.text(), u"ab");
    EXPECT_TRUE(m.replaceSelection(u"c", Undo::Typing).changed);
    EXPECT_EQ(m.text(), u"abc");
    st.refuse = false;
  }
  // Leaving the scope destroyed the model, which released every block it held.
  EXPECT_EQ(st.live, 0);
}

TEST(EditModel, TheBlockGrowsInStepsNotAtEveryEdit) {
  CountingStorage st;
  TextModel m(&st);
  m.setText(u"abc");
  const int before = st.allocations;
  m.setSelection(3, 3);
  std::u16string typed = u"abc";
  for (int i = 0; i < 20000; ++i) {
    typed += static_cast<char16_t>(u'a' + i % 26);
    // Types only the newest unit, at the end of the text.
    m.replaceSelection(std::u16string_view(typed).substr(typed.size() - 1), Undo::Typing);
    ASSERT_GE(m.capacity(), m.length());
  }
  EXPECT_EQ(m.text(), typed);
  // Half again each time: about log(20000 / 32) / log(1.5) steps.
  EXPECT_LE(st.allocations - before, 17);
  // Never more than half again what the text needs, nor past the limit.
  EXPECT_LE(m.capacity(), m.length() + m.length() / 2 + TextModel::kMinCapacity);
  EXPECT_LE(m.capacity(), m.limit());
  // A deletion keeps the block, until most of it stands empty.
  const int grown = st.allocations;
  m.deleteBackward();
  EXPECT_EQ(st.allocations, grown);
  m.setSelection(0, m.length());
  // Replacing everything with x leaves most of the block empty, so exactly one smaller block is
  // allocated and the old one released: live stays 1.
  m.replaceSelection(u"x", Undo::Record);
  EXPECT_EQ(st.allocations, grown + 1);
  EXPECT_LT(m.capacity(), 100u);
  EXPECT_EQ(st.live, 1);
  // A text set whole that is longer than the limit still fits.
  const std::u16string big(TextModel::kDefaultLimit + 10, u'b');
  ASSERT_TRUE(m.setText(big));
  // The block is sized exactly to the text, past the limit that otherwise caps capacity.
  EXPECT_EQ(m.capacity(), big.size());
}

// A text and the line break Enter is expected to insert into it.
struct EnterBreakCase {
  const char16_t* text;
  const char16_t* brk;
};

class EditModelEnter : public ::testing::TestWithParam<EnterBreakCase> {};

TEST_P(EditModelEnter, UsesTheTextsFirstBreak) {
  TextModel m;
  m.setText(GetParam().text);
  EXPECT_EQ(m.enterBreak(), std::u16string_view(GetParam().brk));
}

// The first break found in the text wins; a text without breaks gets CR LF.
INSTANTIATE_TEST_SUITE_P(Cases, EditModelEnter,
                         ::testing::Values(EnterBreakCase{u"", u"\r\n"}, EnterBreakCase{u"no breaks", u"\r\n"},
                                           EnterBreakCase{u"a\nb\r\nc", u"\n"}, EnterBreakCase{u"a\rb\nc", u"\r"},
                                           EnterBreakCase{u"a\r\nb\nc", u"\r\n"}, EnterBreakCase{u"\r", u"\r"}));

TEST(EditModel, UndoOfDeletionSelectsTheRestoredText) {
  TextModel m;
  m.setText(u"one two three");
  m.setSelection(4, 8);
  // Deleting the selected "two " and undoing restores it selected as 4..8, and the text stays
  // marked modified.
  m.replaceSelection(u"", Undo::Record);
  EXPECT_EQ(m.text(), u"one three");
  m.undo();
  EXPECT_EQ(m.text(), u"one two three");
  EXPECT_EQ(m.selStart(), 4u);
  EXPECT_EQ(m.selEnd(), 8u);
  EXPECT_TRUE(m.modified());
}
