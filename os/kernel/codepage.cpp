// Code pages. UTF-8 is hand-rolled so that bytes which are not UTF-8 survive
// a decode/encode round trip; single-byte pages use a table built from ICU
// once, with every byte mapped; other pages go through ICU directly.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unicode/ucnv.h>
#include <unordered_map>

#include "kernel/kernel.h"

namespace {

// Only bytes 0x80..0xFF are ever escaped (ASCII is always valid), so escaped units fall in
// U+DC80..U+DCFF, the range encodeUtf8 turns back into bytes; for example a stray byte 0xC0
// decodes to U+DCC0.
constexpr char16_t kEscapeBase = 0xDC00;  // invalid byte B <-> lone U+DC00+B

// Thrown from decode and caught in MultiByteToWideChar, which turns the carried error into the
// thread's last error.
struct Failure {
  DWORD error;
};

// ---- UTF-8 ----

// Copies the run of ASCII from s[i], the bulk of most texts, in one go;
// returns where it ends. The run is found and copied eight bytes (four
// units) at a time.
std::uint64_t load64(const void* p) {
  std::uint64_t w;
  // memcpy reads eight bytes at any alignment without breaking aliasing rules; the caller must
  // make sure eight bytes are readable from p.
  std::memcpy(&w, p, 8);
  return w;
}

// Bytes to units: returns the index of the first byte at or above 0x80, or n. The first scan tests
// the top bit of eight bytes at once, and the second finishes byte by byte, so the result is exact
// either way.
std::size_t copyAscii(const unsigned char* s, std::size_t i, std::size_t n, std::u16string& out) {
  std::size_t run = i;
  while (run + 8 <= n && !(load64(s + run) & 0x8080808080808080ull)) run += 8;
  while (run < n && s[run] < 0x80) ++run;
  std::size_t at = out.size();
  out.resize(at + (run - i));
  char16_t* to = out.data() + at;
  std::size_t k = i;
  if constexpr (std::endian::native == std::endian::little) {
    // Widens four bytes into four 16-bit units by spreading them apart. For "abcd", four is
    // 0x64636261; the first step gives 0x0000646300006261 and the second 0x0064006300620061, which
    // a little-endian store lays out as the units a, b, c, d.
    for (; k + 4 <= run; k += 4, to += 4) {
      std::uint32_t four;
      std::memcpy(&four, s + k, 4);
      std::uint64_t x = four;  // bytes a b c d -> units a b c d
      x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
      x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
      std::memcpy(to, &x, 8);
    }
  }
  // Finishes the last one to three bytes, or the whole run where the host is big-endian.
  for (; k < run; ++k) *to++ = s[k];
  return run;
}

// Units to bytes: the mask 0xFF80 on each of four units flags any unit of 0x80 or more. Narrowing
// reverses the widening: units a b c d as 0x0064006300620061 become 0x0000646300006261 and then
// 0x64636261.
std::size_t copyAscii(const char16_t* s, std::size_t i, std::size_t n, std::string& out) {
  std::size_t run = i;
  while (run + 4 <= n && !(load64(s + run) & 0xFF80FF80FF80FF80ull)) run += 4;
  while (run < n && s[run] < 0x80) ++run;
  std::size_t at = out.size();
  out.resize(at + (run - i));
  char* to = out.data() + at;
  std::size_t k = i;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 4 <= run; k += 4, to += 4) {
      std::uint64_t x = load64(s + k);  // units a b c d -> bytes a b c d
      x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
      x = (x | (x >> 16)) & 0xFFFFFFFFull;
      auto four = static_cast<std::uint32_t>(x);
      std::memcpy(to, &four, 4);
    }
  }
  for (; k < run; ++k) *to++ = static_cast<char>(s[k]);
  return run;
}

// Sets *invalid but never clears it, so the caller starts it at false. On any bad sequence only
// the lead byte is escaped and decoding resumes at the next byte, so each of its continuation
// bytes is escaped in turn. For example, a truncated E2 82 at the end gives U+DCE2, U+DC82.
void decodeUtf8(const unsigned char* s, std::size_t n, std::u16string& out, bool* invalid) {
  std::size_t i = 0;
  while (i < n) {
    i = copyAscii(s, i, n, out);
    if (i == n) break;
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Leads C0, C1 and F5..FF, and stray continuation bytes, get a length of 0 and are escaped.
    // Starting two-byte leads at C2 already rules out overlong two-byte forms.
    std::size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    char32_t v = 0;
    bool ok = need != 0 && i + need <= n;
    if (ok) {
      v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < need && ok; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (s[i + k] & 0x3F);
      }
      // Rejects overlong three- and four-byte forms, encoded surrogates and values above U+10FFFF.
      // For example, E0 80 80 yields v = 0, which is below 0x800, so it is invalid.
      ok = ok && !(need == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) && !(need == 4 && (v < 0x10000 || v > 0x10FFFF));
    }
    if (!ok) {
      *invalid = true;
      out += static_cast<char16_t>(kEscapeBase + b);
      ++i;
      continue;
    }
    // A supplementary code point becomes a surrogate pair. For U+1F600, v - 0x10000 = 0xF600,
    // which gives a high unit of 0xD83D and a low unit of 0xDE00.
    if (v >= 0x10000) {
      v -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(v);
    }
    i += need;
  }
}

// copyAscii returns the index of the next non-ASCII unit; the for loop's ++i then moves past the
// unit handled in the body. A valid pair is combined first, units U+DC80..U+DCFF go back to the
// bytes they escaped, and any other lone surrogate becomes '?' with *usedDefault set.
void encodeUtf8(const char16_t* s, std::size_t n, std::string& out, bool* usedDefault) {
  for (std::size_t i = 0; i < n; ++i) {
    i = copyAscii(s, i, n, out);
    if (i == n) break;
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);  // a byte kept from decoding
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      *usedDefault = true;
      continue;
    }
    os::appendUtf8(out, c);
  }
}

// ---- ICU converters ----

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Tries the names windows-N, cpN and ibm-N in that order and returns the first that opens. Each
// call opens a new converter, which the unique_ptr closes when it goes out of scope.
Converter openConverter(unsigned codePage) {
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    std::string name = prefix + std::to_string(codePage);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status) && c) return Converter(c);
    if (c) ucnv_close(c);
  }
  return nullptr;
}

// A single-byte page as two tables. Bytes the page leaves undefined map to
// U+0000+B (C1 controls for 0x80..0x9F), so every byte round-trips.
struct SingleByte {
  // Indexed by the byte value; every entry is filled by buildSingleByte.
  std::array<char16_t, 256> toUnit{};
  // The reverse of toUnit, used by encode before it falls back to ICU.
  std::unordered_map<char16_t, unsigned char> toByte;
};

struct CodePage {
  unsigned number = 0;
  bool utf8 = false;
  std::unique_ptr<SingleByte> sbcs;  // null for multi-byte pages
};

// Converts each byte on its own with the STOP callback, so a byte the page leaves undefined fails,
// or yields other than one unit, and maps to its own value.
std::unique_ptr<SingleByte> buildSingleByte(UConverter* conv) {
  auto t = std::make_unique<SingleByte>();
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    UChar u[4];
    UErrorCode status = U_ZERO_ERROR;
    // Resetting before each byte clears any state or error left by the previous conversion.
    ucnv_reset(conv);
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    int32_t n = ucnv_toUChars(conv, u, 4, &byte, 1, &status);
    char16_t unit = U_SUCCESS(status) && n == 1 ? u[0] : static_cast<char16_t>(b);
    t->toUnit[static_cast<std::size_t>(b)] = unit;
  }
  // The first byte that claims a unit keeps it, so the reverse is a function.
  for (int b = 0; b < 256; ++b) t->toByte.emplace(t->toUnit[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
  return t;
}

// Guards the page cache, including building a page on first use, so two threads never build the
// same page.
std::mutex pagesMutex;

// Looks the page up (building it on first use); null for unknown pages.
const CodePage* codePage(UINT requested) {
  // CP_ACP and CP_OEMCP both resolve to the profile's code page, so the two share one cache entry.
  unsigned number = requested == CP_ACP || requested == CP_OEMCP ? os::profile().codePage : requested;
  std::lock_guard lock(pagesMutex);
  // Never destroyed, and the shown code never erases an entry, so returned pointers stay valid for
  // the rest of the process.
  static auto* pages = new std::map<unsigned, std::unique_ptr<CodePage>>();
  auto it = pages->find(number);
  if (it != pages->end()) return it->second.get();
  auto page = std::make_unique<CodePage>();
  page->number = number;
  if (number == CP_UTF8) {
    page->utf8 = true;
  } else {
    Converter conv = openConverter(number);
    // An unknown page is not cached, so every later call tries to open it again.
    if (!conv) return nullptr;
    // Pages of more than one byte per character get no table. decode and encode then open ICU on
    // every call.
    if (ucnv_getMaxCharSize(conv.get()) == 1) page->sbcs = buildSingleByte(conv.get());
  }
  return pages->emplace(number, std::move(page)).first->second.get();
}

// Appends to out without clearing it. A multi-byte page opens a fresh converter on each call and
// throws Failure when none opens or ICU reports a failure.
void decode(const CodePage& page, const char* bytes, std::size_t n, std::u16string& out, bool* invalid) {
  auto* s = reinterpret_cast<const unsigned char*>(bytes);
  if (page.utf8) return decodeUtf8(s, n, out, invalid);
  if (page.sbcs) {
    for (std::size_t i = 0; i < n; ++i) out += page.sbcs->toUnit[s[i]];
    return;
  }
  Converter conv = openConverter(page.number);
  if (!conv) throw Failure{ERROR_INVALID_PARAMETER};
  std::u16string buf(n * 2 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t got = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()),
                              bytes, static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) throw Failure{ERROR_NO_UNICODE_TRANSLATION};
  buf.resize(static_cast<std::size_t>(got));
  // Any U+FFFD in the result counts as invalid, whether ICU substituted it or the bytes encoded
  // it.
  if (buf.find(u'\uFFFD') != std::u16string::npos) *invalid = true;
  out += buf;
}

// Encodes one code point with ICU; false when the page cannot hold it.
bool encodeWithIcu(UConverter* conv, const char16_t* units, int32_t count, bool fallback, std::string& out) {
  char buf[16];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(conv);
  ucnv_setFallback(conv, fallback);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  int32_t n = ucnv_fromUChars(conv, buf, sizeof buf, reinterpret_cast<const UChar*>(units), count, &status);
  if (U_FAILURE(status) || n <= 0) return false;
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Works code point by code point. A single-byte page tries its table first, and only with bestFit
// does it ask ICU with fallbacks on. A multi-byte page always asks ICU. Lone surrogates, and
// anything these steps fail on, take defaultChar.
void encode(const CodePage& page, const char16_t* s, std::size_t n, bool bestFit, const std::string& defaultChar,
            std::string& out, bool* usedDefault) {
  if (page.utf8) return encodeUtf8(s, n, out, usedDefault);
  Converter conv;  // opened only when a unit needs ICU
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t len = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ? 2 : 1;
    if (page.sbcs && len == 1) {
      auto it = page.sbcs->toByte.find(s[i]);
      if (it != page.sbcs->toByte.end()) {
        out += static_cast<char>(it->second);
        continue;
      }
    }
    bool isLoneSurrogate = len == 1 && s[i] >= 0xD800 && s[i] <= 0xDFFF;
    bool done = false;
    if (!isLoneSurrogate && (!page.sbcs || bestFit)) {
      if (!conv) conv = openConverter(page.number);
      if (conv) {
        std::string piece;
        done = encodeWithIcu(conv.get(), s + i, static_cast<int32_t>(len), page.sbcs != nullptr, piece);
        // A single-byte fallback must be a byte the table gives back as a
        // different character, never a substitute.
        if (done && page.sbcs && (piece.size() != 1 || piece[0] == 0x1A)) done = false;
        if (done) out += piece;
      }
    }
    if (!done) {
      out += defaultChar;
      *usedDefault = true;
    }
    // Skips the low unit of a pair, since the loop's ++i adds one more.
    i += len - 1;
  }
}

// Returns 0, the conversion functions' failure value, after setting the last error.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

UINT GetACP() { return os::profile().codePage; }

// A byteCount of -1 means NUL-terminated, with the terminator converted and counted. For example,
// "ab" with -1 gives n = 3 and returns 3. A unitCapacity of 0 only measures, and nothing is
// written unless the whole result fits.
int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR units, int unitCapacity) {
  if (!bytes || byteCount == 0 || byteCount < -1 || unitCapacity < 0 || (unitCapacity > 0 && !units) ||
      (units && static_cast<const void*>(units) == static_cast<const void*>(bytes)))
    return fail(ERROR_INVALID_PARAMETER);
  const CodePage* page = codePage(cp);
  if (!page) return fail(ERROR_INVALID_PARAMETER);
  std::size_t n = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
  std::u16string out;
  bool invalid = false;
  try {
    out.reserve(n);
    decode(*page, bytes, n, out, &invalid);
  } catch (const Failure& f) {
    return fail(f.error);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) return fail(ERROR_NO_UNICODE_TRANSLATION);
  // The count is returned as an int, so a longer result is reported as out of memory.
  if (out.size() > 0x7FFFFFFF) return fail(ERROR_NOT_ENOUGH_MEMORY);
  int needed = static_cast<int>(out.size());
  if (unitCapacity == 0) return needed;
  if (needed > unitCapacity) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(units, out.data(), out.size() * sizeof(char16_t));
  return needed;
}

int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR units, int unitCount, LPSTR bytes, int byteCapacity,
                        LPCSTR defaultChar, BOOL* usedDefault) {
  // Cleared first, so every failure path before the conversion leaves FALSE.
  if (usedDefault) *usedDefault = FALSE;
  if (!units || unitCount == 0 || unitCount < -1 || byteCapacity < 0 || (byteCapacity > 0 && !bytes) ||
      (bytes && static_cast<const void*>(units) == static_cast<const void*>(bytes)))
    return fail(ERROR_INVALID_PARAMETER);
  const CodePage* page = codePage(cp);
  if (!page) return fail(ERROR_INVALID_PARAMETER);
  // UTF-8 has no default character: asking for one is a caller error.
  if (page->utf8 && (defaultChar || usedDefault)) return fail(ERROR_INVALID_PARAMETER);
  std::size_t n = unitCount == -1 ? std::char_traits<char16_t>::length(units) + 1 : static_cast<std::size_t>(unitCount);
  std::string out;
  bool used = false;
  try {
    out.reserve(n);
    // Only the first byte of defaultChar is used. A null or empty one gives "?".
    std::string def = defaultChar && *defaultChar ? std::string(defaultChar, 1) : std::string("?");
    encode(*page, units, n, !(flags & WC_NO_BEST_FIT_CHARS), def, out, &used);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (out.size() > 0x7FFFFFFF) return fail(ERROR_NOT_ENOUGH_MEMORY);
  int needed = static_cast<int>(out.size());
  if (byteCapacity == 0) return needed;
  if (needed > byteCapacity) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(bytes, out.data(), out.size());
  return needed;
}
