/*
 * Tests the wide string helpers from winapi.h: length, ordinal and case-insensitive comparison,
 * copying and concatenation with truncation, and wsprintfW formatting. Format cases are built
 * through FMT, which also checks each returned count against the written length, and failures
 * print through narrow.
 */
#include <gtest/gtest.h>

#include <string>

#include "winapi.h"

namespace {

// Lossy printable form: units at or above 0x80 become '?'.
std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(Strings, Length) {
  // A null pointer counts as an empty string.
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u""), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
}

// Only the sign is compared, folded to -1, 0 or 1; code units compare as numbers, so "B" sorts
// before "a" and U+FF21 after it.
TEST(Strings, CompareIsOrdinalByCodeUnit) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"abc", u"abc", 0},  {u"abc", u"abd", -1}, {u"abd", u"abc", 1},   {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},   {u"B", u"a", -1},     {u"", u"", 0},         {u"", u"a", -1},
      {u"\xFF21", u"a", 1}, {u"HPC", u"hpc", -1}, {u"Palm PC2", u"Palm PC", 1},
  };
  for (const Case& c : cases) {
    int r = lstrcmpW(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << narrow(c.a) << " vs " << narrow(c.b);
  }
}

TEST(Strings, CompareIgnoringCase) {
  EXPECT_EQ(lstrcmpiW(u"HPC", u"hpc"), 0);
  // Case folding must cover accented letters, not only ASCII.
  EXPECT_EQ(lstrcmpiW(u"\u00C9t\u00C9", u"\u00E9t\u00E9"), 0);
  EXPECT_LT(lstrcmpiW(u"apple", u"BANANA"), 0);
  EXPECT_GT(lstrcmpiW(u"Zebra", u"apple"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"ABCD"), 0);
  // '_' (0x5F) lies between 'A' (0x41) and 'a' (0x61), so this pins that letters are folded to
  // lower case before comparing.
  EXPECT_LT(lstrcmpiW(u"_", u"a"), 0);
}

TEST(Strings, CopyAndConcatenate) {
  WCHAR buf[16];
  EXPECT_EQ(lstrcpyW(buf, u"abc"), buf);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(lstrcatW(buf, u"def"), buf);
  EXPECT_EQ(std::u16string(buf), u"abcdef");
}

// Capacity counts the terminator: 4 yields "abc" and 6 still yields "abcd"; the buffer is
// pre-filled with '#' so the inner loop can detect writes past the terminator.
TEST(Strings, CopyNTruncatesAndTerminates) {
  struct Case {
    int capacity;
    const char16_t* want;
  } cases[] = {{1, u""}, {2, u"a"}, {4, u"abc"}, {5, u"abcd"}, {6, u"abcd"}};
  for (const Case& c : cases) {
    WCHAR buf[8];
    for (WCHAR& w : buf) w = u'#';
    lstrcpynW(buf, u"abcd", c.capacity);
    EXPECT_EQ(std::u16string(buf), c.want) << c.capacity;
    int len = lstrlenW(c.want);
    for (int i = len + 1; i < 8; ++i) EXPECT_EQ(buf[i], u'#') << "wrote past the terminator";
  }
}

struct FormatCase {
  std::u16string want;
  std::u16string got;
};

// Formats into a fresh 1100-unit buffer inside a lambda, checks that the returned count equals the
// written length, and pairs the expected text with the result.
#define FMT(want, ...)                       \
  [&] {                                      \
    WCHAR out[1100];                         \
    int n = wsprintfW(out, __VA_ARGS__);     \
    EXPECT_EQ(n, lstrlenW(out));             \
    return FormatCase{want, out};            \
  }()

TEST(Strings, FormatTable) {
  const char* narrowText = "ascii";
  const char* nullNarrow = nullptr;
  LPCWSTR nullWide = nullptr;
  // %u of -1 giving 4294967295 and %hd of 0xFFFF giving -1 fix 32-bit int and 16-bit short
  // conversions; %S and %hs take narrow strings, and the last case expects its two narrow bytes to
  // become the single character U+00E9.
  FormatCase cases[] = {
      FMT(u"plain", u"plain"),
      FMT(u"42", u"%d", 42),
      FMT(u"-42", u"%i", -42),
      FMT(u"4294967295", u"%u", -1),
      FMT(u"ff FF", u"%x %X", 255, 255),
      FMT(u"0xff", u"%#x", 255),
      FMT(u"   42", u"%5d", 42),
      FMT(u"42   |", u"%-5d|", 42),
      FMT(u"00042", u"%05d", 42),
      FMT(u"-0042", u"%05d", -42),
      FMT(u"  007", u"%5.3d", 7),
      FMT(u"-2147483648", u"%d", static_cast<int>(0x80000000u)),
      FMT(u"123", u"%ld", 123),
      FMT(u"-1", u"%hd", 0xFFFF),
      FMT(u"65535", u"%hu", 0xFFFF),
      FMT(u"x", u"%c", u'x'),
      FMT(u"\u00E9", u"%c", 0xE9),
      FMT(u"a - b", u"%s - %s", u"a", u"b"),
      FMT(u"wide", u"%ls", u"wide"),
      FMT(u"ascii", u"%S", narrowText),
      FMT(u"ascii", u"%hs", narrowText),
      FMT(u"(null)", u"%s", nullWide),
      FMT(u"(null)", u"%S", nullNarrow),
      FMT(u"[  abc]", u"[%5s]", u"abc"),
      FMT(u"[abc  ]", u"[%-5s]", u"abc"),
      FMT(u"[ab]", u"[%.2s]", u"abc"),
      FMT(u"[   ab]", u"[%5.2s]", u"abc"),
      FMT(u"100%", u"%d%%", 100),
      FMT(u"Untitled - Scrivet", u"%s - %s", u"Untitled", u"Scrivet"),
      FMT(u"\"C:\\a b.txt\"", u"\"%s\"", u"C:\\a b.txt"),
      FMT(u"caf\u00E9", u"%S", "caf\xC3\xA9"),
  };
  // Narrowed first for readable messages, then compared exactly.
  for (const FormatCase& c : cases) EXPECT_EQ(narrow(c.got), narrow(c.want)) << "wanted " << narrow(c.want);
  for (const FormatCase& c : cases) EXPECT_TRUE(c.got == c.want) << narrow(c.want);
}

// A 2000-character argument yields 1023 characters with the terminator at index 1023, and index
// 1024 keeps its '#', so output stops within 1024 units.
TEST(Strings, FormatStopsAt1023Characters) {
  std::u16string big(2000, u'x');
  WCHAR out[1100];
  for (WCHAR& w : out) w = u'#';
  int n = wsprintfW(out, u"%s", big.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], u'#');
  EXPECT_EQ(out[1022], u'x');
}

}  // namespace
