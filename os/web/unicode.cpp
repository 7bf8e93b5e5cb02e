// What the web build answers for the ICU calls of the platform (see
// os/web/include/unicode): tables written from the host's ICU at build time.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "webtables.h"

using webtables::Pair;

// ASCII folds by adding 32 to A to Z; other code points are looked up in kFold, and one that is
// not in the table folds to itself.
UChar32 u_foldCase(UChar32 c, uint32_t options) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // The Turkic option keeps the dotted capital I apart from i.
  if ((options & U_FOLD_CASE_EXCLUDE_SPECIAL_I) && (c == 0x130 || c == 0x49)) return c == 0x49 ? 0x131 : 0x69;
  // kFold is searched by binary search, so it must stay sorted by from.
  const Pair* end = webtables::kFold + webtables::kFoldCount;
  const Pair* p = std::lower_bound(webtables::kFold, end, static_cast<char32_t>(c),
                                   [](const Pair& e, char32_t v) { return e.from < v; });
  return p != end && p->from == static_cast<char32_t>(c) ? static_cast<UChar32>(p->to) : c;
}

// kMarks must stay sorted: lower_bound finds the first range that ends at or after c, and c is a
// mark only if that range also starts at or before it; with a range 0x300 to 0x36F, 0x301 is a
// mark, while 0x2FF finds the same range and fails the test on first.
int8_t u_charType(UChar32 c) {
  const webtables::Range* end = webtables::kMarks + webtables::kMarkCount;
  const webtables::Range* r = std::lower_bound(webtables::kMarks, end, static_cast<char32_t>(c),
                                               [](const webtables::Range& e, char32_t v) { return e.last < v; });
  return r != end && r->first <= static_cast<char32_t>(c) ? U_NON_SPACING_MARK : U_OTHER_CHAR;
}

namespace {

// Folds s into out, whole code points at a time; a lone surrogate stays.
std::u16string fold(const UChar* s, int32_t n, uint32_t options) {
  if (n < 0) n = static_cast<int32_t>(std::char_traits<char16_t>::length(s));
  std::u16string out;
  out.reserve(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    UChar32 c = s[i];
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    UChar32 f = u_foldCase(c, options);
    // Folds beyond the BMP are written back as a surrogate pair; the others are written as one
    // unit.
    if (f >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((f - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((f - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(f);
    }
  }
  return out;
}

}  // namespace

int32_t u_strFoldCase(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, uint32_t options,
                      UErrorCode* status) {
  // The result is the folded length whatever the capacity; when the text does not fit, nothing is
  // written and status reports overflow, so a caller can size a buffer and call again; the zero is
  // added only when room remains.
  std::u16string f = fold(src, srcLength, options);
  auto n = static_cast<int32_t>(f.size());
  if (n > destCapacity) {
    *status = U_BUFFER_OVERFLOW_ERROR;
    return n;
  }
  std::copy(f.begin(), f.end(), dest);
  if (n < destCapacity) dest[n] = 0;
  return n;
}

int32_t u_strCaseCompare(const UChar* a, int32_t aLength, const UChar* b, int32_t bLength, uint32_t options,
                         UErrorCode*) {
  // Orders the folded strings by code unit, not by language, and never sets the status.
  std::u16string fa = fold(a, aLength, options), fb = fold(b, bLength, options);
  int r = fa.compare(fb);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ---- converters ----

struct UConverter {
  // The table page that converts both ways; fallback allows its best-fit pairs when encoding.
  const webtables::Page* page;
  bool fallback = false;
};

// The number is read after a windows-, cp or ibm- prefix (windows-1252 gives 1252); a name with
// none of these leaves 0, and the converter uses the table page with that number.
UConverter* ucnv_open(const char* name, UErrorCode* status) {
  int number = 0;
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) == 0) number = std::atoi(name + n);
  }
  for (int i = 0; i < webtables::kPageCount; ++i) {
    if (webtables::kPages[i].number == number) return new UConverter{&webtables::kPages[i]};
  }
  *status = U_ILLEGAL_ARGUMENT_ERROR;
  return nullptr;
}

void ucnv_close(UConverter* c) { delete c; }
// Every page is single-byte.
int8_t ucnv_getMaxCharSize(const UConverter*) { return 1; }
void ucnv_reset(UConverter*) {}
// Of the settings, only this flag is kept: reset and the callbacks do nothing, and both directions
// stop at the first character the page cannot map.
void ucnv_setFallback(UConverter* c, bool on) { c->fallback = on; }
void ucnv_setToUCallBack(UConverter*, UConverterToUCallback, const void*, UConverterToUCallback*, const void**,
                         UErrorCode*) {}
void ucnv_setFromUCallBack(UConverter*, UConverterFromUCallback, const void*, UConverterFromUCallback*, const void**,
                           UErrorCode*) {}

int32_t ucnv_toUChars(UConverter* c, UChar* dest, int32_t destCapacity, const char* src, int32_t srcLength,
                      UErrorCode* status) {
  int32_t n = 0;
  for (int32_t i = 0; i < srcLength; ++i) {
    // Each byte indexes the page's 256-unit table directly.
    char16_t u = c->page->bytes[static_cast<unsigned char>(src[i])];
    if (u == 0xFFFF) {
      *status = U_INVALID_CHAR_FOUND;
      // Stops at the first undefined byte and returns the number of units converted before it.
      return n;
    }
    // Units past the capacity are counted but not written, so the result is the full length
    // needed, together with an overflow status.
    if (n < destCapacity) dest[n] = u;
    ++n;
  }
  if (n > destCapacity) *status = U_BUFFER_OVERFLOW_ERROR;
  return n;
}

int32_t ucnv_fromUChars(UConverter* c, char* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                        UErrorCode* status) {
  int32_t n = 0;
  for (int32_t i = 0; i < srcLength; ++i) {
    int byte = -1;
    // 0xFFFF marks an undefined byte: no unit maps to it.
    for (int b = 0; b < 256 && byte < 0 && src[i] != 0xFFFF; ++b)
      if (c->page->bytes[b] == src[i]) byte = b;
    // The best-fit pairs are searched by unit only when fallback was turned on.
    if (byte < 0 && c->fallback) {
      const Pair* end = c->page->fallback + c->page->fallbackCount;
      const Pair* p = std::lower_bound(c->page->fallback, end, static_cast<char32_t>(src[i]),
                                       [](const Pair& e, char32_t v) { return e.from < v; });
      if (p != end && p->from == src[i]) byte = static_cast<int>(p->to);
    }
    if (byte < 0) {
      *status = U_INVALID_CHAR_FOUND;
      return n;
    }
    if (n < destCapacity) dest[n] = static_cast<char>(byte);
    ++n;
  }
  if (n > destCapacity) *status = U_BUFFER_OVERFLOW_ERROR;
  return n;
}
