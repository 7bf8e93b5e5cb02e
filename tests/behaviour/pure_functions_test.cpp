// The program's pure helpers, called directly without starting the program.
#include <gtest/gtest.h>

#include <string>

#include "devtest.h"
#include "dialogs/dialogs.h"
#include "search/search.h"
#include "settings/settings.h"
#include "winapi.h"
#include "winproc/winproc.h"

namespace {

// Index of SearchText's result in text, or -1 for no match.
int Find(const std::u16string& text, const std::u16string& pattern, int matchCase, int searchUp) {
  LPCWSTR found = SearchText(text.c_str(), pattern.c_str(), matchCase, searchUp);
  // The pointer difference turns the result into an index; a null result becomes -1.
  return found ? static_cast<int>(found - text.c_str()) : -1;
}

// One row serves both directions: searching up reports the last match start, as in "abcb" with
// "b", which gives 1 down and 3 up.
struct SearchCase {
  const char* name;
  std::u16string text;
  std::u16string pattern;
  int matchCase;
  int down;  // expected index searching down, -1 none
  int up;    // expected index searching up, -1 none
};

class SearchTextTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTextTable, FindsTheExpectedStartBothWays) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(Find(c.text, c.pattern, c.matchCase, 0), c.down) << c.name << " down";
  EXPECT_EQ(Find(c.text, c.pattern, c.matchCase, 1), c.up) << c.name << " up";
}

// An empty pattern matches at 0 down and at the text's end up (3 for "abc"). Searching up counts
// overlapping starts, so "aaaa" with "aa" gives 2. Case-insensitive search folds the first letter
// only between ASCII letters, so "Äb" misses "äb". The name generator uses the index because test
// parameter names must be alphanumeric; the name field appears only in failure messages.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SearchTextTable,
    ::testing::Values(
        SearchCase{"empty pattern: start down, end up", u"abc", u"", 0, 0, 3},
        SearchCase{"empty pattern, empty text", u"", u"", 1, 0, 0},
        SearchCase{"pattern longer than text", u"ab", u"abc", 0, -1, -1},
        SearchCase{"pattern longer than text, case", u"ab", u"abc", 1, -1, -1},
        SearchCase{"empty text", u"", u"a", 0, -1, -1},
        SearchCase{"pattern equals text", u"hello", u"hello", 1, 0, 0},
        SearchCase{"pattern equals text, any case", u"hello", u"HeLLo", 0, 0, 0},
        SearchCase{"one letter", u"abcb", u"b", 1, 1, 3},
        SearchCase{"one letter, other case", u"aBcb", u"b", 0, 1, 3},
        SearchCase{"one letter, case must match", u"aBcb", u"b", 1, 3, 3},
        SearchCase{"overlapping equal letters", u"aaa", u"aa", 1, 0, 1},
        SearchCase{"four equal letters", u"aaaa", u"aa", 0, 0, 2},
        SearchCase{"mixed case letters", u"say HeLLo hello", u"hello", 0, 4, 10},
        SearchCase{"case must match", u"say HeLLo hello", u"hello", 1, 10, 10},
        SearchCase{"case must match, none", u"HELLO", u"hello", 1, -1, -1},
        SearchCase{"match at the very end", u"xxabc", u"abc", 1, 2, 2},
        SearchCase{"match at the very start", u"abcxx", u"abc", 0, 0, 0},
        SearchCase{"first letter recurs before the match", u"aab", u"ab", 1, 1, 1},
        SearchCase{"no match", u"abcdef", u"xyz", 0, -1, -1},
        SearchCase{"digits and marks", u"1+1=2, 1+1=2", u"1=2", 1, 2, 9},
        // The first letter is folded only between ASCII letters.
        SearchCase{"non-ASCII first letter, same case", u"\u00e4b \u00c4b", u"\u00c4b", 0, 3, 3},
        SearchCase{"non-ASCII first letter, other case", u"\u00e4b", u"\u00c4b", 0, -1, -1},
        // Later letters follow the locale's folding.
        SearchCase{"non-ASCII later letter folds", u"xa\u00e4", u"A\u00c4", 0, 1, 1},
        SearchCase{"non-ASCII later letter, case", u"xa\u00e4", u"a\u00c4", 1, -1, -1},
        SearchCase{"ASCII later letters fold", u"xAB", u"ab", 0, 1, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return "Case" + std::to_string(info.index); });

// The result points into the caller's buffer itself: "needle" starts 9 characters in.
TEST(SearchText, ResultPointsIntoTheText) {
  std::u16string text = u"find the needle here";
  LPCWSTR found = SearchText(text.c_str(), u"needle", 1, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, text.c_str() + 9);
}

// Directions other than 0 and 1 return null, and the live block count before and after shows
// nothing stays allocated.
TEST(SearchText, BadDirectionFindsNothingAndKeepsNoBlock) {
  std::u16string text = u"abc abc";
  for (int matchCase : {0, 1}) {
    for (int direction : {2, -1, 100}) {
      long before = devtest::liveBlocks();
      EXPECT_EQ(SearchText(text.c_str(), u"abc", matchCase, direction), nullptr)
          << matchCase << " " << direction;
      EXPECT_EQ(devtest::liveBlocks(), before) << matchCase << " " << direction;
    }
  }
}

// Case-insensitive searches, whether they find a match or not, leave the live block count
// unchanged.
TEST(SearchText, LeavesNoBlockAfterAnyInsensitiveSearch) {
  long before = devtest::liveBlocks();
  std::u16string text = u"Abc aBC";
  EXPECT_NE(SearchText(text.c_str(), u"abc", 0, 0), nullptr);
  EXPECT_NE(SearchText(text.c_str(), u"abc", 0, 1), nullptr);
  EXPECT_EQ(SearchText(text.c_str(), u"zzz", 0, 1), nullptr);
  EXPECT_EQ(devtest::liveBlocks(), before);
}

// Between failAllocation(1) and failAllocation(0), the case-insensitive search still returns the
// match "ABc" at index 3.
TEST(SearchText, StillFindsWhenItsBlockCannotBeHad) {
  std::u16string text = u"xx ABc";
  devtest::failAllocation(1);
  LPCWSTR found = SearchText(text.c_str(), u"abc", 0, 0);
  devtest::failAllocation(0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - text.c_str(), 3);
}

// A case-insensitive search must not fold the caller's strings in place.
TEST(SearchText, ChangesNeitherTextNorPattern) {
  std::u16string text = u"Hello World";
  std::u16string pattern = u"wORLD";
  SearchText(text.c_str(), pattern.c_str(), 0, 0);
  EXPECT_EQ(text, u"Hello World");
  EXPECT_EQ(pattern, u"wORLD");
}

// The characters '@', '[', '`' and '{' sit just outside A–Z and a–z; they stay as they are, and so
// do the non-ASCII letters.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  std::u16string lower = u"AZaz@[`{\u00c9\u00e9\u0391";
  AsciiLower(lower.data());
  EXPECT_EQ(lower, u"azaz@[`{\u00c9\u00e9\u0391");
  std::u16string upper = u"AZaz@[`{\u00c9\u00e9\u03b1";
  AsciiUpper(upper.data());
  EXPECT_EQ(upper, u"AZAZ@[`{\u00c9\u00e9\u03b1");
}

// end is the expected index where parsing stopped.
struct NumberCase {
  std::u16string text;
  DWORD value;
  int end;
};

// Digits wrap modulo 2^32: "4294967296" gives 0 and "4294967297x" gives 1, yet end still passes
// all 10 digits. A sign, a leading space or the Arabic-Indic digit U+0661 stops parsing at once,
// and a null end pointer gives the same value.
TEST(ParseNumber, ReadsDigitsUntilTheFirstOther) {
  const NumberCase cases[] = {
      {u"123 x", 123, 3},       {u"", 0, 0},          {u"abc", 0, 0},
      {u"-5", 0, 0},            {u"007", 7, 3},       {u"4294967295", 4294967295u, 10},
      {u"4294967296", 0, 10},   {u"4294967297x", 1, 10}, {u" 12", 0, 0},
      {u"12\u0661", 12, 2},
  };
  for (const NumberCase& c : cases) {
    LPCWSTR end = nullptr;
    EXPECT_EQ(ParseNumber(c.text.c_str(), &end), c.value);
    EXPECT_EQ(end - c.text.c_str(), c.end);
    EXPECT_EQ(ParseNumber(c.text.c_str(), nullptr), c.value);
  }
}

// Codes 1 to 32 count as blanks: \x01, \x1f, space, tab, CR and LF make 6 characters skipped
// before 'x'.
TEST(SkipBlanks, SkipsCodesOneToThirtyTwo) {
  std::u16string text = u"\x01\x1f \t\r\nx y";
  EXPECT_EQ(SkipBlanks(text.c_str()), text.c_str() + 6);
  std::u16string none = u"!a";
  EXPECT_EQ(SkipBlanks(none.c_str()), none.c_str());
  std::u16string empty = u"";
  EXPECT_EQ(SkipBlanks(empty.c_str()), empty.c_str());
  std::u16string onlyBlanks = u"   ";
  EXPECT_EQ(SkipBlanks(onlyBlanks.c_str()), onlyBlanks.c_str() + 3);
}

// DupString(nullptr) still allocates an empty string. Both copies are freed with LocalFree and the
// block count returns to its start; with allocation failing, the result is null.
TEST(DupString, CopiesAndMakesEmptyFromNothing) {
  long before = devtest::liveBlocks();
  LPWSTR copy = DupString(u"\\Temp\\a b.txt");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"\\Temp\\a b.txt");
  LPWSTR empty = DupString(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  LocalFree(copy);
  LocalFree(empty);
  EXPECT_EQ(devtest::liveBlocks(), before);
  devtest::failAllocation(1);
  EXPECT_EQ(DupString(u"x"), nullptr);
  devtest::failAllocation(0);
}

struct HeaderCase {
  std::u16string text;
  std::u16string header;
  std::u16string rest;
};

// Exactly one line break is taken, whether CR LF, LF or a lone CR: "hdr\r\r\nx" leaves "\r\nx",
// and "hdr\n\r\nx" also leaves "\r\nx", since LF followed by CR LF counts as two breaks.
TEST(TakeHeaderLine, SplitsOffExactlyOneLine) {
  const HeaderCase cases[] = {
      {u"hdr\r\nrest", u"hdr", u"rest"},
      {u"hdr\nrest", u"hdr", u"rest"},
      {u"hdr\rrest", u"hdr", u"rest"},
      {u"hdr", u"hdr", u""},
      {u"", u"", u""},
      {u"hdr\r\n\r\nabc", u"hdr", u"\r\nabc"},
      {u"hdr\n\nabc", u"hdr", u"\nabc"},
      {u"hdr\r\r\nx", u"hdr", u"\r\nx"},
      {u"hdr\n\r\nx", u"hdr", u"\r\nx"},
      {u"\r\nabc", u"", u"abc"},
      {u"0 0 0 0 \r\n", u"0 0 0 0 ", u""},
  };
  for (const HeaderCase& c : cases) {
    WCHAR header[300];
    // The buffer is prefilled with '#' so a missing terminator would show in the header.
    for (WCHAR& h : header) h = u'#';
    LPCWSTR rest = TakeHeaderLine(c.text.c_str(), header, 300);
    EXPECT_EQ(std::u16string(header), c.header);
    EXPECT_EQ(std::u16string(rest), c.rest);
  }
}

// With no header buffer, nothing is consumed and the text comes back as it is.
TEST(TakeHeaderLine, WithoutHeaderBufferReturnsTheText) {
  std::u16string text = u"a\r\nb";
  EXPECT_EQ(TakeHeaderLine(text.c_str(), nullptr, 0), text.c_str());
}

// Capacity 300 keeps 299 characters and the terminator, so the 'y' at index 298 is the last one
// kept. The rest still starts after the whole 400-character line and its break.
TEST(TakeHeaderLine, CutsALongLineToTheCapacity) {
  std::u16string line(400, u'x');
  line[0] = u'a';
  line[298] = u'y';
  line[299] = u'z';
  std::u16string text = line + u"\r\nsecond\r\nthird";
  WCHAR header[300];
  LPCWSTR rest = TakeHeaderLine(text.c_str(), header, 300);
  std::u16string got(header);
  EXPECT_EQ(got.size(), 299u);
  EXPECT_EQ(got, line.substr(0, 299));
  EXPECT_EQ(std::u16string(rest), u"second\r\nthird");

  // With capacity 1, only the terminator fits, and the line is still skipped.
  WCHAR tiny[1];
  rest = TakeHeaderLine(u"abc\ndef", tiny, 1);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(std::u16string(rest), u"def");
}

// The returned pointer sits on the terminator, so end minus buffer equals the text length; for
// example, 4294967295 gives 13 characters.
TEST(FormatThousands, GroupsDigitsByThree) {
  const std::pair<DWORD, std::u16string> cases[] = {
      {0, u"0"},           {7, u"7"},
      {999, u"999"},       {1000, u"1,000"},
      {32768, u"32,768"},  {100000, u"100,000"},
      {1234567, u"1,234,567"}, {4294967295u, u"4,294,967,295"},
  };
  for (const auto& [value, text] : cases) {
    WCHAR buffer[64];
    LPWSTR end = FormatThousands(buffer, 64, value);
    EXPECT_EQ(std::u16string(buffer), text);
    EXPECT_EQ(end, buffer + text.size());
  }
}

// A short buffer keeps the leftmost characters: capacity 4 holds "32," plus the terminator,
// capacity 3 holds "32", and capacity 1 holds only the terminator.
TEST(FormatThousands, KeepsTheLeftmostCharactersWhenShort) {
  WCHAR buffer[8];
  FormatThousands(buffer, 4, 32768);
  EXPECT_EQ(std::u16string(buffer), u"32,");
  FormatThousands(buffer, 3, 32768);
  EXPECT_EQ(std::u16string(buffer), u"32");
  FormatThousands(buffer, 1, 32768);
  EXPECT_EQ(std::u16string(buffer), u"");
}

struct EditorSettingCase {
  std::u16string setting;
  int kind;
  std::u16string name;
  std::u16string program;
};

// One colon gives kind 1 and two colons give kind 2; the split is at the first colon, so "A::B:C"
// gives A and B:C. Without a colon, the name is the last path part, as in "tool.exe", and the
// program is the whole setting.
TEST(ParseEditorSetting, SplitsNameAndProgram) {
  const EditorSettingCase cases[] = {
      {u"Pocket Word:\\Windows\\pword.exe", 1, u"Pocket Word", u"\\Windows\\pword.exe"},
      {u"Ed::\\Prog\\ed.exe", 2, u"Ed", u"\\Prog\\ed.exe"},
      {u"\\Windows\\tool.exe", 1, u"tool.exe", u"\\Windows\\tool.exe"},
      {u"A:B:C", 1, u"A", u"B:C"},
      {u"A::B:C", 2, u"A", u"B:C"},
      {u"Name:", 1, u"Name", u""},
      {u"", 1, u"", u""},
  };
  for (const EditorSettingCase& c : cases) {
    // The setting is copied into a local string so the call gets a writable buffer and the table
    // row stays unchanged.
    std::u16string setting = c.setting;
    LPCWSTR name = nullptr;
    LPCWSTR program = nullptr;
    EXPECT_EQ(ParseEditorSetting(setting.data(), &name, &program), c.kind);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(program), c.program);
  }
}

}  // namespace
