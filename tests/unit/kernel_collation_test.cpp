// ASCII compared without a collator must agree with ICU's collators.
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unicode/coll.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include "kernel/asciicollation.h"

namespace {

using os::collation::Order;

std::unique_ptr<icu::Collator> collator(const icu::Locale& locale, icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  EXPECT_TRUE(U_SUCCESS(status)) << locale.getName();
  if (c) c->setStrength(strength);
  return c;
}

Order icuOrder(icu::Collator& c, std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = c.compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                 reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
  return static_cast<Order>(r);
}

// Every pair of characters and every pair of texts from an alphabet that
// holds each kind of ASCII character: letters in both cases, digits,
// punctuation, white space, ignored controls, NUL.
TEST(AsciiCollation, OrdersAsTheRootCollator) {
  for (bool caseToo : {false, true}) {
    SCOPED_TRACE(caseToo ? "tertiary" : "secondary");
    auto root = collator(icu::Locale::getRoot(), caseToo ? icu::Collator::TERTIARY : icu::Collator::SECONDARY);
    ASSERT_TRUE(root);
    for (char16_t x = 0; x < 128; ++x)
      for (char16_t y = 0; y < 128; ++y) {
        std::u16string a(1, x), b(1, y);
        ASSERT_EQ(os::collation::compareAscii(a, b, caseToo), icuOrder(*root, a, b)) << int(x) << " " << int(y);
      }
    const std::u16string alphabet = u"aAbBwWzZ09 \t\r\n\x01\x7f-_.,'^`~[]{}@";
    std::mt19937 rng(7);
    auto text = [&] {
      std::u16string s(rng() % 7, u'\0');
      for (char16_t& c : s) c = alphabet[rng() % (alphabet.size() + 1) % alphabet.size()];
      if (rng() % 16 == 0) s += u'\0';
      return s;
    };
    for (int i = 0; i < 20000; ++i) {
      std::u16string a = text(), b = a;
      if (rng() % 2) {
        b = text();
      } else {
        for (char16_t& c : b)  // the other case (or another character) here and there
          if (rng() % 3 == 0) c ^= 0x20;
      }
      ASSERT_EQ(os::collation::compareAscii(a, b, caseToo), icuOrder(*root, a, b))
          << std::string(a.begin(), a.end()) << " | " << std::string(b.begin(), b.end());
    }
  }
}

// Each locale said to order ASCII as the root does: every collation ICU has
// for its language has no tailored string with ASCII in it, no script
// reordering and the root's attributes.
TEST(AsciiCollation, LocalesOfTheListTailorNothingOfAscii) {
  auto root = collator(icu::Locale::getRoot(), icu::Collator::TERTIARY);
  ASSERT_TRUE(root);
  int32_t count = 0;
  const icu::Locale* all = icu::Collator::getAvailableLocales(count);
  int checked = 0;
  for (int32_t i = 0; i < count; ++i) {
    std::string name = all[i].getName();
    if (!os::collation::asciiAsRoot(name)) continue;
    SCOPED_TRACE(name);
    ++checked;
    auto c = collator(all[i], icu::Collator::TERTIARY);
    ASSERT_TRUE(c);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::UnicodeSet> tailored(c->getTailoredSet(status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (icu::UnicodeSetIterator it(*tailored); it.next();) {
      icu::UnicodeString s = it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
      for (int32_t k = 0; k < s.length(); ++k) EXPECT_GE(s[k], 0x80) << "tailored: " << k;
    }
    EXPECT_EQ(c->getReorderCodes(nullptr, 0, status), 0);
    for (int a = 0; a < UCOL_ATTRIBUTE_COUNT; ++a) {
      UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
      EXPECT_EQ(c->getAttribute(static_cast<UColAttribute>(a), s1),
                root->getAttribute(static_cast<UColAttribute>(a), s2))
          << "attribute " << a;
    }
    EXPECT_EQ(c->getMaxVariable(), root->getMaxVariable());
  }
  EXPECT_GE(checked, 15);
  // Names as the host gives them, and those left to the collator.
  for (const char* yes : {"en", "en_US", "en_GB", "de_DE", "fr_FR", "pt_BR", "nl_BE"})
    EXPECT_TRUE(os::collation::asciiAsRoot(yes)) << yes;
  for (const char* no : {"en_US_POSIX", "fr_CA", "tr_TR", "da_DK", "cs_CZ", "et", "es_ES", "", "english"})
    EXPECT_FALSE(os::collation::asciiAsRoot(no)) << no;
}

TEST(AsciiCollation, IsAscii) {
  EXPECT_TRUE(os::collation::isAscii(u""));
  EXPECT_TRUE(os::collation::isAscii(u"Find \x7f\t"));
  EXPECT_FALSE(os::collation::isAscii(u"caf\u00e9"));
  EXPECT_FALSE(os::collation::isAscii(u"\u0100"));
  EXPECT_FALSE(os::collation::isAscii(u"x\xd83d\xde00"));
}

}  // namespace
