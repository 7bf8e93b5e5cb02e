/*
 * Checks the kernel's string comparison and its time and date formatting against the host locale
 * read from the environment. Before each test the KernelLocale fixture saves and then clears
 * LC_ALL, LC_COLLATE, LC_TIME and LANG, and sets LC_ALL to en_US.UTF-8. After the test it puts
 * each variable back as it was. Every helper passes LOCALE_USER_DEFAULT, so each result depends on
 * the variables set at the moment of the call. A test can therefore call use() between checks to
 * switch locale.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "kernel/kernel.h"

namespace {

// Sets the host locale for one test and puts the old one back.
class KernelLocale : public ::testing::Test {
 protected:
  // Each variable is unset after it is saved, so a LC_COLLATE or LANG left over from the host
  // cannot decide the locale once a test unsets LC_ALL.
  void SetUp() override {
    for (const char* n : {"LC_ALL", "LC_COLLATE", "LC_TIME", "LANG"}) {
      const char* v = std::getenv(n);
      // An unset variable is stored as nullopt, so TearDown can tell "was unset" apart from "was
      // set to empty text".
      saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(n);
    }
    use("en_US.UTF-8");
  }
  // This overwrites whatever the test left, so tests need not undo their own setenv calls.
  void TearDown() override {
    for (auto& [n, v] : saved_) {
      if (v) ::setenv(n.c_str(), v->c_str(), 1);
      else ::unsetenv(n.c_str());
    }
  }
  // Only LC_ALL is set; while it is set it decides the locale ahead of LC_COLLATE and LANG.
  static void use(const char* locale) { ::setenv("LC_ALL", locale, 1); }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Both lengths are -1, so each string is read up to its terminator. The result is a CSTR_* value,
// or 0 on failure.
int cmp(DWORD flags, const char16_t* a, const char16_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
}

SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  return t;
}

// The returned count includes the terminator, and n - 1 drops it. For example, "3:07 PM" gives n =
// 8 and a 7-unit string. On failure the expectation is recorded and an empty string is returned.
std::u16string timeText(DWORD flags, const SYSTEMTIME& t, const char16_t* format = nullptr) {
  WCHAR buf[64];
  int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, format, buf, 64);
  EXPECT_GT(n, 0);
  return n > 0 ? std::u16string(buf, static_cast<std::size_t>(n - 1)) : u"";
}

std::u16string dateText(DWORD flags, const SYSTEMTIME& t, const char16_t* format = nullptr) {
  WCHAR buf[64];
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, format, buf, 64);
  EXPECT_GT(n, 0);
  return n > 0 ? std::u16string(buf, static_cast<std::size_t>(n - 1)) : u"";
}

// Ignoring case folds ß to SS and Σ/σ, but accents still count: e sorts before é, in both
// directions.
TEST_F(KernelLocale, CompareIgnoringCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  } cases[] = {
      {u"abc", u"ABC", CSTR_EQUAL},
      {u"stra\u00dfe", u"STRASSE", CSTR_EQUAL},
      {u"\u00c9t\u00e9", u"\u00e9T\u00c9", CSTR_EQUAL},
      {u"\u03a3\u03bf\u03c6\u03b9\u03b1", u"\u03c3\u039f\u03a6\u0399\u0391", CSTR_EQUAL},
      {u"e", u"\u00e9", CSTR_LESS_THAN},
      {u"\u00e9", u"e", CSTR_GREATER_THAN},
      {u"apple", u"Banana", CSTR_LESS_THAN},
      {u"Zebra", u"apple", CSTR_GREATER_THAN},
      {u"", u"", CSTR_EQUAL},
      {u"", u"a", CSTR_LESS_THAN},
      {u"ab", u"a", CSTR_GREATER_THAN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cmp(NORM_IGNORECASE, c.a, c.b), c.result) << os::toUtf8(c.a) << " / " << os::toUtf8(c.b);
}

// Turkish pairs I with dotless ı and İ with i, also in ASCII texts.
TEST_F(KernelLocale, CompareIgnoringCaseInTurkish) {
  use("tr_TR.UTF-8");
  EXPECT_NE(cmp(NORM_IGNORECASE, u"TITLE", u"title"), CSTR_EQUAL);
  EXPECT_EQ(cmp(NORM_IGNORECASE, u"T\u0130TLE", u"title"), CSTR_EQUAL);
  EXPECT_EQ(cmp(NORM_IGNORECASE, u"TITLE", u"t\u0131tle"), CSTR_EQUAL);
  // Letters other than i still fold as usual under the Turkish locale.
  EXPECT_EQ(cmp(NORM_IGNORECASE, u"ABC", u"abc"), CSTR_EQUAL);
}

TEST_F(KernelLocale, CompareRespectingCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int result;
  } cases[] = {
      {u"abc", u"abc", CSTR_EQUAL},
      {u"", u"", CSTR_EQUAL},
      {u"\u00e9", u"\u00e9", CSTR_EQUAL},
      {u"apple", u"banana", CSTR_LESS_THAN},
      {u"banana", u"apple", CSTR_GREATER_THAN},
      {u"e", u"\u00e9", CSTR_LESS_THAN},
      {u"\u00e9", u"f", CSTR_LESS_THAN},  // the locale's order, not code units
  };
  for (const auto& c : cases)
    EXPECT_EQ(cmp(0, c.a, c.b), c.result) << os::toUtf8(c.a) << " / " << os::toUtf8(c.b);
  // Without NORM_IGNORECASE, case, ß against ss, and a precomposed é against e with a combining
  // accent all stay unequal.
  EXPECT_NE(cmp(0, u"abc", u"ABC"), CSTR_EQUAL);
  EXPECT_NE(cmp(0, u"stra\u00dfe", u"strasse"), CSTR_EQUAL);
  EXPECT_NE(cmp(0, u"\u00e9", u"e\u0301"), CSTR_EQUAL);  // differing units
}

// With a count of 3, only "abc" of each string is compared. A count of 3 may be mixed with -1, and
// two zero counts compare equal. A null string with a nonzero count, or a count of -2, returns 0
// and sets ERROR_INVALID_PARAMETER.
TEST_F(KernelLocale, CompareCountsAndErrors) {
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"ABCx", 3, u"abc", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"x", 0, u"y", 0), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, 1, u"y", 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"x", -2, u"y", 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringW(0x0407, NORM_IGNORECASE, u"\u00c4", -1, u"\u00e4", -1), CSTR_EQUAL);
}

TEST_F(KernelLocale, UserLocaleComesFromTheEnvironment) {
  // Swedish sorts a-ring after z; English sorts it with a.
  use("sv_SE.UTF-8");
  EXPECT_EQ(cmp(0, u"\u00e5", u"z"), CSTR_GREATER_THAN);
  // The C locale orders å before z, unlike Swedish.
  use("C");
  EXPECT_EQ(cmp(0, u"\u00e5", u"z"), CSTR_LESS_THAN);
  ::unsetenv("LC_ALL");
  ::setenv("LC_COLLATE", "sv_SE", 1);
  EXPECT_EQ(cmp(0, u"\u00e5", u"z"), CSTR_GREATER_THAN);
  ::unsetenv("LC_COLLATE");
  ::setenv("LANG", "sv_SE.UTF-8", 1);
  EXPECT_EQ(cmp(0, u"\u00e5", u"z"), CSTR_GREATER_THAN);
}

TEST_F(KernelLocale, TimeFormats) {
  // morning is 00:05, so a 12-hour format shows the hour as 12 with AM.
  const SYSTEMTIME afternoon = at(2024, 5, 3, 15, 7, 9), morning = at(2024, 5, 3, 0, 5, 0);
  struct Case {
    const char* locale;
    DWORD flags;
    SYSTEMTIME t;
    const char16_t* text;
  } cases[] = {
      {"en_US.UTF-8", TIME_NOSECONDS, afternoon, u"3:07 PM"},
      {"en_US.UTF-8", TIME_NOSECONDS, morning, u"12:05 AM"},
      {"en_US.UTF-8", 0, afternoon, u"3:07:09 PM"},
      {"en_US.UTF-8", TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, afternoon, u"15:07"},
      {"en_US.UTF-8", TIME_NOSECONDS | TIME_NOTIMEMARKER, afternoon, u"3:07"},
      {"en_US.UTF-8", TIME_NOMINUTESORSECONDS, afternoon, u"3 PM"},
      {"de_DE.UTF-8", TIME_NOSECONDS, afternoon, u"15:07"},
      {"de_DE.UTF-8", 0, morning, u"00:05:00"},
      {"C", TIME_NOSECONDS, afternoon, u"3:07 PM"},
  };
  for (const auto& c : cases) {
    use(c.locale);
    EXPECT_EQ(timeText(c.flags, c.t), c.text) << c.locale << " flags " << c.flags;
  }
  use("en_US.UTF-8");
  // The quoted h is copied literally. HH gives the 24-hour "15", while tt still adds the marker.
  EXPECT_EQ(timeText(0, afternoon, u"HH'h'mm ss tt"), u"15h07 09 PM");
}

TEST_F(KernelLocale, DateFormats) {
  const SYSTEMTIME d = at(2024, 5, 3, 15, 7, 9);
  struct Case {
    const char* locale;
    DWORD flags;
    const char16_t* text;
  } cases[] = {
      {"en_US.UTF-8", DATE_SHORTDATE, u"5/3/2024"},
      {"en_US.UTF-8", DATE_LONGDATE, u"Friday, May 3, 2024"},
      {"de_DE.UTF-8", DATE_SHORTDATE, u"03.05.2024"},
      {"de_DE.UTF-8", DATE_LONGDATE, u"Freitag, 3. Mai 2024"},
      {"en_GB.UTF-8", DATE_SHORTDATE, u"03/05/2024"},
  };
  for (const auto& c : cases) {
    use(c.locale);
    EXPECT_EQ(dateText(c.flags, d), c.text) << c.locale;
  }
  use("en_US.UTF-8");
  // dddd is the full day name, MMM the short month name, yy a two-digit year, and 'at' literal
  // text.
  EXPECT_EQ(dateText(0, d, u"dddd d MMM yyyy 'at' dd/MM/yy"), u"Friday 3 May 2024 at 03/05/24");
}

// A size query with no buffer returns the length including the terminator. A buffer exactly that
// long succeeds, and one unit less returns 0 with ERROR_INSUFFICIENT_BUFFER. "5/3/2024" is 8 units
// plus the terminator, so the date query returns 9 and an 8-unit buffer fails.
TEST_F(KernelLocale, FormatBuffersFollowThePlatformRules) {
  const SYSTEMTIME t = at(2024, 5, 3, 15, 7, 9);
  const int timeLen = 8;  // "3:07 PM" and its terminator
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, nullptr, 0), timeLen);
  WCHAR buf[32];
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, buf, timeLen), timeLen);
  EXPECT_EQ(buf[timeLen - 1], 0);
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, buf, timeLen - 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Hour 24 and February 30 are out of range. Asking for the short and long date at once is
  // refused, as is a null buffer given a nonzero size.
  SYSTEMTIME bad = t;
  bad.wHour = 24;
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, buf, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  bad = t;
  bad.wMonth = 2;
  bad.wDay = 30;
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &bad, nullptr, buf, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &t, nullptr, buf, 32), 0);
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, nullptr, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A null SYSTEMTIME formats the current time. A size above 1 means the text has at least one unit
// before its terminator.
TEST_F(KernelLocale, NullTimeMeansNowAndClockFieldsAreSane) {
  SYSTEMTIME local{}, utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  for (const SYSTEMTIME& t : {local, utc}) {
    EXPECT_GE(t.wYear, 2020);
    EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12);
    EXPECT_TRUE(t.wDay >= 1 && t.wDay <= 31);
    EXPECT_LT(t.wDayOfWeek, 7);
    EXPECT_LT(t.wHour, 24);
    EXPECT_LT(t.wMilliseconds, 1000);
  }
  EXPECT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, nullptr, 0), 1);
}

}  // namespace
