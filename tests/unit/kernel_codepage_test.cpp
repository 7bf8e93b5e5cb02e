/*
 * Tests GetACP, MultiByteToWideChar and WideCharToMultiByte on Windows-1252, UTF-8 (65001) and the
 * code pages 1251 and 932. The fixture saves os::profile().codePage in SetUp and restores it in
 * TearDown, because CP_ACP and GetACP read that shared field and tests change it. The helpers
 * toUnits and toBytes call each converter twice. The first call passes a null buffer and size 0 to
 * learn the count, and the second converts into a buffer of exactly that size. The UTF-8 tests
 * depend on invalid bytes decoding to low-surrogate units that encode back to the same bytes.
 */
#include <gtest/gtest.h>
#include <string>

#include "kernel/kernel.h"

namespace {

class KernelCodePage : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = os::profile().codePage; }
  void TearDown() override { os::profile().codePage = saved_; }
  unsigned saved_ = 0;
};

std::u16string toUnits(UINT cp, const std::string& bytes) {
  // An explicit size is passed, so n covers only the given bytes and no terminator.
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  EXPECT_GT(n, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

std::string toBytes(UINT cp, const std::u16string& units, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(cp, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr, usedDefault);
  EXPECT_GT(n, 0);
  std::string out(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, units.data(), static_cast<int>(units.size()), out.data(), n, nullptr, usedDefault), n);
  return out;
}

TEST_F(KernelCodePage, AcpFollowsTheProfile) {
  // CP_ACP is resolved from the profile at each call. Byte 0x80 therefore decodes to the euro sign
  // under 1252, while under 65001 the euro sign takes three bytes.
  os::profile().codePage = 1252;
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(toUnits(CP_ACP, "\x80"), u"\u20ac");
  os::profile().codePage = 65001;
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(toUnits(CP_ACP, "\xe2\x82\xac"), u"\u20ac");
}

TEST_F(KernelCodePage, NulTerminatedCountsIncludeTheTerminator) {
  for (UINT cp : {1252u, 65001u}) {
    SCOPED_TRACE(cp);
    // With a count of -1 the input is read up to its NUL, and the terminator is both counted and
    // written, so "abc" gives 4.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, nullptr, 0), 4);
    // The buffer is prefilled with 'x' to prove that the NUL is really written at index 3.
    WCHAR out[8] = {u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, out, 8), 4);
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    char bytes[8] = "xxxxxxx";
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"abc", -1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("abc\0", 4));
    // An explicit count converts exactly that many, terminator or not.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 2, nullptr, 0), 2);
    // An empty string with a count of -1 still gives 1, for the terminator alone.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "", -1, nullptr, 0), 1);
  }
}

TEST_F(KernelCodePage, BufferAndParameterErrors) {
  struct Case {
    const char* what;
    int result;
    DWORD error;
  };
  WCHAR units[2];
  char bytes[2];
  // All calls run while the array is built, so GetLastError afterwards would show only the last
  // one. The table therefore checks only that each result is 0.
  const Case cases[] = {
      {"mb small buffer", MultiByteToWideChar(1252, 0, "abc", -1, units, 2), ERROR_INSUFFICIENT_BUFFER},
      {"wc small buffer", WideCharToMultiByte(1252, 0, u"abc", -1, bytes, 2, nullptr, nullptr), ERROR_INSUFFICIENT_BUFFER},
      {"utf8 small buffer", WideCharToMultiByte(65001, 0, u"\u20ac", 1, bytes, 2, nullptr, nullptr), ERROR_INSUFFICIENT_BUFFER},
      {"mb bad page", MultiByteToWideChar(12345, 0, "abc", -1, nullptr, 0), ERROR_INVALID_PARAMETER},
      {"wc bad page", WideCharToMultiByte(12345, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), ERROR_INVALID_PARAMETER},
      {"mb zero count", MultiByteToWideChar(1252, 0, "abc", 0, nullptr, 0), ERROR_INVALID_PARAMETER},
      {"mb null input", MultiByteToWideChar(1252, 0, nullptr, -1, nullptr, 0), ERROR_INVALID_PARAMETER},
      {"wc null output", WideCharToMultiByte(1252, 0, u"a", -1, nullptr, 4, nullptr, nullptr), ERROR_INVALID_PARAMETER},
      {"utf8 default char", WideCharToMultiByte(65001, 0, u"a", -1, nullptr, 0, "?", nullptr), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, 0) << c.what;
  }
  // Each call sets its own error; check them one at a time.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, units, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", -1, bytes, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An unknown code page fails with ERROR_INVALID_PARAMETER even when the call only asks for a
  // size.
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // UTF-8 rejects a default character even in a size-only call.
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", -1, nullptr, 0, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(KernelCodePage, Windows1252RoundTripsEveryByte) {
  std::string all;
  // The string holds bytes 1 to 255, so units[b - 1] is the unit for byte b.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::u16string units = toUnits(1252, all);
  ASSERT_EQ(units.size(), all.size());
  EXPECT_EQ(units[0x80 - 1], u'\u20ac');
  EXPECT_EQ(units[0x9F - 1], u'\u0178');
  EXPECT_EQ(units[0xE9 - 1], u'\u00e9');
  // Under 1252 these five bytes map to the unit with the same value, which lets all 255 bytes
  // round-trip.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(units[static_cast<std::size_t>(b - 1)], char16_t(b)) << b;
  // used starts as TRUE so that EXPECT_FALSE proves the call cleared it.
  BOOL used = TRUE;
  EXPECT_EQ(toBytes(1252, units, &used), all);
  EXPECT_FALSE(used);
}

TEST_F(KernelCodePage, UnrepresentableCharactersBecomeTheDefaultChar) {
  BOOL used = FALSE;
  EXPECT_EQ(toBytes(1252, u"a\u4e2db", &used), "a?b");
  EXPECT_TRUE(used);
  // A surrogate pair is one character, so it yields a single '?', not two.
  EXPECT_EQ(toBytes(1252, u"\U0001F600"), "?");  // one default for a surrogate pair
  char out[8] = {};
  // The "#" argument replaces '?' as the default character, and the count 2 excludes any
  // terminator.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"x\u4e2d", 2, out, 8, "#", &used), 2);
  EXPECT_EQ(std::string(out, 2), "x#");
  EXPECT_TRUE(used);
}

TEST_F(KernelCodePage, Utf8ValidTextConvertsBothWays) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xc3\xa9", u"caf\u00e9"},
      {"\xe2\x82\xac 5", u"\u20ac 5"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xef\xbf\xbf", u"\uffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUnits(65001, c.bytes), c.units);
    EXPECT_EQ(toBytes(65001, c.units), c.bytes);
  }
}

// ASCII goes in runs of eight bytes (four units): one character outside it at
// every place of texts of every length up to three runs.
TEST_F(KernelCodePage, Utf8AsciiRunsEndWhereTheTextLeavesAscii) {
  // Each length from 1 to 26 is tried with "é" inserted before every position. When at equals
  // length nothing is inserted, so the text stays pure ASCII. For example, length 3 with at 1
  // gives the bytes "a", C3 A9, "bc".
  for (std::size_t length = 1; length <= 26; ++length)
    for (std::size_t at = 0; at <= length; ++at) {
      std::string bytes;
      std::u16string units;
      for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>('a' + i);
        if (i == at) {
          bytes += "\xc3\xa9";
          units += u'\u00e9';
        }
        bytes += c;
        units += static_cast<char16_t>(c);
      }
      SCOPED_TRACE(bytes);
      EXPECT_EQ(toUnits(65001, bytes), units);
      EXPECT_EQ(toBytes(65001, units), bytes);
    }
}

TEST_F(KernelCodePage, Utf8InvalidBytesSurviveARoundTrip) {
  const std::string cases[] = {
      "\xff", "a\x80z", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82",
      "Latin-1 caf\xe9 mixed with caf\xc3\xa9", std::string("\xf0\x9f\x98", 3) + "x",
  };
  for (const auto& bytes : cases) {
    // Each invalid byte decodes to its own escape unit, and the encoder turns that unit back into
    // the same byte, so the bytes match exactly.
    std::u16string units = toUnits(65001, bytes);
    EXPECT_EQ(toBytes(65001, units), bytes);
  }
  // Byte 0xFF becomes unit 0xDCFF, which is 0xDC00 plus the byte value.
  EXPECT_EQ(toUnits(65001, "a\xffz"), u"a\xdcffz");
  // With MB_ERR_INVALID_CHARS no escape unit is produced. The call fails with
  // ERROR_NO_UNICODE_TRANSLATION instead.
  EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "a\xff", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(KernelCodePage, Utf8UnpairedSurrogatesOtherThanByteEscapesBecomeQuestionMarks) {
  std::u16string units = u"a";
  units += char16_t(0xD83D);  // lone high
  units += u"b";
  units += char16_t(0xDC41);  // low surrogate outside the byte range
  // Every unpaired surrogate that is not a byte escape encodes as one '?', whether it is a high or
  // a low surrogate.
  EXPECT_EQ(toBytes(65001, units), "a?b?");
}

TEST_F(KernelCodePage, OtherWindowsPagesComeFromIcu) {
  // Cyrillic bytes under 1251 and a two-byte sequence under 932 must each decode and encode back
  // unchanged.
  EXPECT_EQ(toUnits(1251, "\xc0\xe0"), u"\u0410\u0430");
  EXPECT_EQ(toBytes(1251, u"\u0410\u0430"), "\xc0\xe0");
  EXPECT_EQ(toUnits(932, "\x82\xa0"), u"\u3042");
  EXPECT_EQ(toBytes(932, u"\u3042x"), "\x82\xa0x");
  // Under 932, U+0410 has a two-byte form, but U+20AC has none and becomes the default '?'.
  EXPECT_EQ(toBytes(932, u"\u0410\u20ac"), "\x84\x40?");
}

}  // namespace
