#include "kernel/asciicollation.h"

#include <cstdint>

namespace os::collation {

namespace {

// The root collation's primary weight of each ASCII character (0: ignored
// altogether, as the other controls are). The two cases of a letter share
// one; each character has a single collation element.
constexpr std::uint16_t kPrimary[128] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  //
    0x0000, 0x0304, 0x0306, 0x0308, 0x030a, 0x030c, 0x0000, 0x0000,  // tab, line feed .. carriage return
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  //
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  //
    0x0400, 0x075a, 0x097c, 0x0aaa, 0x0d90, 0x0aac, 0x0aa4, 0x096e,  // space ! " # $ % & '
    0x0992, 0x0994, 0x0a94, 0x0c7a, 0x0600, 0x050e, 0x0800, 0x0a9e,  // ( ) * + , - . /
    0x1300, 0x1500, 0x1700, 0x1900, 0x1b00, 0x1d00, 0x1f00, 0x2100,  // 0 .. 7
    0x2300, 0x2500, 0x0736, 0x072a, 0x0c82, 0x0c84, 0x0c86, 0x0764,  // 8 9 : ; < = > ?
    0x0a92, 0x2a00, 0x2c00, 0x2e00, 0x3000, 0x3200, 0x3400, 0x3600,  // @ A .. G
    0x3800, 0x3a00, 0x3c00, 0x3e00, 0x4000, 0x4200, 0x4400, 0x4600,  // H .. O
    0x4800, 0x4a00, 0x4c00, 0x4e00, 0x5000, 0x5200, 0x5400, 0x5600,  // P .. W
    0x5800, 0x5a00, 0x5c00, 0x0996, 0x0aa0, 0x0998, 0x0c0a, 0x050a,  // X Y Z [ \ ] ^ _
    0x0c04, 0x2a00, 0x2c00, 0x2e00, 0x3000, 0x3200, 0x3400, 0x3600,  // ` a .. g
    0x3800, 0x3a00, 0x3c00, 0x3e00, 0x4000, 0x4200, 0x4400, 0x4600,  // h .. o
    0x4800, 0x4a00, 0x4c00, 0x4e00, 0x5000, 0x5200, 0x5400, 0x5600,  // p .. w
    0x5800, 0x5a00, 0x5c00, 0x099a, 0x0c8a, 0x099c, 0x0c8e, 0x0000,  // x y z { | } ~ delete
};

bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }

}  // namespace

bool asciiAsRoot(std::string_view locale) {
  // Languages whose collation tailors nothing of ASCII (a unit test checks
  // each against ICU), less the regional forms that do or that change an attribute.
  static constexpr std::string_view kLanguages[] = {"af", "ca", "de", "en", "fr", "ga", "id", "it",
                                                    "lb", "ms", "nl", "pt", "sw", "xh", "zu"};
  static constexpr std::string_view kOwnOrder[] = {"en_US_POSIX", "fr_CA"};
  std::string_view language = locale.substr(0, locale.find_first_of("_-@"));
  for (std::string_view own : kOwnOrder)
    if (locale.substr(0, own.size()) == own) return false;
  for (std::string_view l : kLanguages)
    if (language == l) return true;
  return false;
}

bool isAscii(std::u16string_view s) {
  char16_t any = 0;
  for (char16_t c : s) any |= c;
  return any < 0x80;
}

Order compareAscii(std::u16string_view a, std::u16string_view b, bool caseToo) {
  // Primary weights first, ignored characters skipped; a tie goes to the first
  // place where the cases differ (there the letters are the same).
  Order byCase = Order::Equal;
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && !kPrimary[a[i]]) ++i;
    while (j < b.size() && !kPrimary[b[j]]) ++j;
    if (i == a.size() || j == b.size()) {
      if (i < a.size()) return Order::Greater;
      if (j < b.size()) return Order::Less;
      return byCase;
    }
    std::uint16_t pa = kPrimary[a[i]], pb = kPrimary[b[j]];
    if (pa != pb) return pa < pb ? Order::Less : Order::Greater;
    if (caseToo && byCase == Order::Equal && isUpper(a[i]) != isUpper(b[j]))
      byCase = isUpper(a[i]) ? Order::Greater : Order::Less;
    ++i;
    ++j;
  }
}

}  // namespace os::collation
