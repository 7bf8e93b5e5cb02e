// Comparing ASCII texts in the root collation order without a collator.
//
// Making a collator reads ICU's collation tables: over 0.5 MB of pages and
// most of a Find's cost in English. Where a locale leaves ASCII as the root
// orders it, texts of ASCII alone are compared here instead.
#pragma once

#include <string_view>

namespace os::collation {

enum class Order { Less = -1, Equal = 0, Greater = 1 };

// Whether the locale (an ICU name) orders ASCII as the root collation does:
// no tailoring, script reordering or attribute of it touches ASCII.
bool asciiAsRoot(std::string_view locale);

bool isAscii(std::u16string_view s);

// Both texts ASCII: the root collator's order at secondary strength (case
// ignored) or, with caseToo, at tertiary strength (lowercase first).
Order compareAscii(std::u16string_view a, std::u16string_view b, bool caseToo);

}  // namespace os::collation
