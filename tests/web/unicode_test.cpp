// The web build's stand-in for ICU (os/web/unicode.cpp over the tables
// tools/webtables.cpp writes), built here under other names and held against
// the host's ICU itself: folding, marks, and every byte and unit of the code
// pages, with and without best fit.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <string>

// os/web/unicode.cpp, renamed when built for this test (tests/CMakeLists.txt).
struct WebConverter;
// Checks the web build's Unicode functions, declared here under web-prefixed names, against the
// host ICU. Case folding and the mark test are compared for every code point, and string case
// comparison is compared by sign on a few pairs. Each listed code page is opened under the first
// name ICU accepts. Both sides then decode every byte and encode every BMP unit outside the
// surrogates, with best fit off and on, and must agree on success and result.
int32_t webFoldCase(int32_t c, uint32_t options);
int8_t webCharType(int32_t c);
int32_t webStrCaseCompare(const char16_t* a, int32_t na, const char16_t* b, int32_t nb, uint32_t options, int* status);
WebConverter* webConverterOpen(const char* name, int* status);
void webConverterClose(WebConverter* c);
void webConverterFallback(WebConverter* c, bool on);
int32_t webToUnits(WebConverter* c, char16_t* dest, int32_t cap, const char* src, int32_t n, int* status);
int32_t webFromUnits(WebConverter* c, char* dest, int32_t cap, const char16_t* src, int32_t n, int* status);

namespace {

// The three combining-mark categories; webCharType is checked only for being nonzero exactly where
// this holds.
bool isMark(UChar32 c) {
  int t = u_charType(c);
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}

TEST(WebUnicode, FoldsAndMarksAsIcu) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // ASSERT stops at the first differing code point and streams its hex value into the message,
    // rather than going on through the rest of the range.
    ASSERT_EQ(webFoldCase(c, U_FOLD_CASE_DEFAULT), u_foldCase(c, U_FOLD_CASE_DEFAULT)) << std::hex << c;
    ASSERT_EQ(webCharType(c) != 0, isMark(c)) << std::hex << c;
  }
  // The pairs cover ß, dotted capital I, a plain difference, a supplementary-plane case pair, an
  // empty string and a lone surrogate.
  struct Case {
    std::u16string a, b;
  } cases[] = {{u"Stra\u00DFe", u"STRA\u00DFE"}, {u"\u0130stanbul", u"istanbul"}, {u"abc", u"ABD"},
               {u"\U00010400x", u"\U00010428X"}, {u"", u"a"}, {u"\xD800", u"\xD800"}};
  for (const Case& k : cases) {
    int st = 0;
    UErrorCode icu = U_ZERO_ERROR;
    int web = webStrCaseCompare(k.a.data(), static_cast<int32_t>(k.a.size()), k.b.data(),
                                static_cast<int32_t>(k.b.size()), 0, &st);
    int host = u_strCaseCompare(reinterpret_cast<const UChar*>(k.a.data()), static_cast<int32_t>(k.a.size()),
                                reinterpret_cast<const UChar*>(k.b.data()), static_cast<int32_t>(k.b.size()),
                                U_FOLD_CASE_DEFAULT, &icu);
    // Only the signs are compared, since the two may return different magnitudes; the failure
    // message shows the first string's length.
    EXPECT_EQ(web < 0, host < 0) << static_cast<int>(k.a.size());
    EXPECT_EQ(web == 0, host == 0) << static_cast<int>(k.a.size());
  }
}

TEST(WebUnicode, CodePagesAsIcu) {
  for (int page : {437, 850, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    // The names in the order the platform tries them (os/kernel/codepage.cpp).
    std::string name;
    UErrorCode st = U_ZERO_ERROR;
    UConverter* icu = nullptr;
    // name keeps the first prefix that opens, so the web converter is asked for exactly that name.
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
      name = prefix + std::to_string(page);
      st = U_ZERO_ERROR;
      icu = ucnv_open(name.c_str(), &st);
      if (U_SUCCESS(st) && icu) break;
    }
    ASSERT_TRUE(icu) << page;
    int wst = 0;
    WebConverter* web = webConverterOpen(name.c_str(), &wst);
    ASSERT_NE(web, nullptr) << name;
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      UChar u[4];
      char16_t w[4];
      st = U_ZERO_ERROR;
      wst = 0;
      ucnv_reset(icu);
      // A reset and a STOP callback make an undefined byte an error rather than a substitution, so
      // a byte counts as mapped only when it decodes to one unit.
      ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
      int32_t n = ucnv_toUChars(icu, u, 4, &byte, 1, &st);
      int32_t m = webToUnits(web, w, 4, &byte, 1, &wst);
      // Both sides must agree on whether the byte maps; the web side succeeds only with status 0
      // and one unit.
      ASSERT_EQ(U_SUCCESS(st) && n == 1, wst == 0 && m == 1) << name << " byte " << b;
      if (m == 1) {
        ASSERT_EQ(static_cast<char16_t>(u[0]), w[0]) << name << " byte " << b;
      }
    }
    for (bool fallback : {false, true}) {
      webConverterFallback(web, fallback);
      // Unit 0 and the surrogate range are left out, and every other BMP unit is encoded on its
      // own.
      for (UChar32 c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        UChar u = static_cast<UChar>(c);
        char16_t w = static_cast<char16_t>(c);
        char ib[8], wb[8];
        st = U_ZERO_ERROR;
        wst = 0;
        ucnv_reset(icu);
        // Fallback is set after the reset, matching the web side for this pass.
        ucnv_setFallback(icu, fallback);
        ucnv_setFromUCallBack(icu, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
        int32_t n = ucnv_fromUChars(icu, ib, sizeof ib, &u, 1, &st);
        int32_t m = webFromUnits(web, wb, sizeof wb, &w, 1, &wst);
        // What the platform takes of ICU: one byte, which is not the substitute
        // unless the page maps that byte to this very unit.
        bool icuGives = U_SUCCESS(st) && n == 1;
        if (icuGives && ib[0] == 0x1A) {
          UChar back[4];
          UErrorCode bst = U_ZERO_ERROR;
          ucnv_reset(icu);
          icuGives = ucnv_toUChars(icu, back, 4, ib, 1, &bst) == 1 && back[0] == u;
        }
        // The web side counts only status 0 with one byte, and its byte is compared only where ICU
        // gives one.
        bool webGives = wst == 0 && m == 1;
        ASSERT_EQ(icuGives, webGives) << name << " unit " << std::hex << c << " fallback " << fallback;
        if (icuGives) {
          ASSERT_EQ(ib[0], wb[0]) << name << " unit " << std::hex << c;
        }
      }
    }
    webConverterClose(web);
    ucnv_close(icu);
  }
}

}  // namespace
