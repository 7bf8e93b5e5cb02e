// Wide string helpers and the platform's wide sprintf.
#include <cstdarg>
#include <cstdint>
#include <string>

#include <unicode/uchar.h>

#include "winapi.h"

namespace {

// ASCII letters are lowered directly; other code units use ICU's default simple case folding.
WCHAR fold(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  // Surrogate halves fold to themselves, so pairs compare by code unit.
  UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
  // A fold that lies beyond U+FFFF cannot fit one code unit, so the unit keeps its own value.
  return f <= 0xFFFF ? static_cast<WCHAR>(f) : c;
}

}  // namespace

int lstrlenW(LPCWSTR s) {
  if (!s) return 0;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Null counts as empty; the result is the difference of the first unequal code units, so "ab"
// against "ac" gives -1.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return static_cast<int>(*a) - static_cast<int>(*b);
}

// Both sides are folded before comparing, so "ABC" against "abd" gives 'c' - 'd' = -1; equal
// terminators return 0.
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    WCHAR x = fold(*a), y = fold(*b);
    if (x != y || !x) return static_cast<int>(x) - static_cast<int>(y);
  }
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  LPWSTR d = dst;
  if (src)
    while ((*d++ = *src++)) {
    }
  else
    *d = 0;
  return dst;
}

// capacity counts the terminator: "hello" with capacity 3 gives "he"; a capacity of 0 or less
// writes nothing.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int capacity) {
  if (!dst || capacity <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < capacity - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  lstrcpyW(dst + lstrlenW(dst), src);
  return dst;
}

namespace {

// Longer output is cut off silently by Out::put, which keeps one unit for the terminator.
constexpr int kMaxOut = 1024;  // characters, terminator included

// Decodes an 8-bit string for %S: UTF-8 where it is well formed, else each
// byte as its own code point.
std::u16string widen(const char* s, int limit) {
  std::u16string out;
  auto* p = reinterpret_cast<const unsigned char*>(s);
  int n = 0;
  while (p[n] && (limit < 0 || n < limit)) ++n;
  for (int i = 0; i < n;) {
    unsigned c = p[i];
    int extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : 0;
    std::uint32_t cp = c;
    bool ok = extra > 0 && i + extra < n;
    if (ok) {
      // The lead keeps 6 - extra payload bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = c & (0x3Fu >> extra);
      for (int k = 1; k <= extra; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
    }
    // Only the lead byte is emitted as itself; the walk resumes at the next byte, so its
    // continuation bytes become code points too.
    if (!ok) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    // Code points past U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return out;
}

struct Out {
  LPWSTR buf;
  int n = 0;
  void put(WCHAR c) {
    if (n < kMaxOut - 1) buf[n++] = c;
  }
  void put(const std::u16string& s) {
    for (WCHAR c : s) put(c);
  }
};

}  // namespace

int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  if (!out) return 0;
  Out o{out};
  if (!format) {
    out[0] = 0;
    return 0;
  }
  va_list ap;
  va_start(ap, format);
  // Each spec is parsed as flags, width, precision, an 'h' or 'l' size, then the conversion; there
  // is no '*' width.
  for (LPCWSTR f = format; *f; ++f) {
    if (*f != u'%') {
      o.put(*f);
      continue;
    }
    ++f;
    if (!*f) break;
    bool left = false, zero = false, alt = false;
    for (;; ++f) {
      if (*f == u'-') left = true;
      else if (*f == u'0') zero = true;
      else if (*f == u'#') alt = true;
      else break;
    }
    int width = 0;
    while (*f >= u'0' && *f <= u'9') width = width * 10 + (*f++ - u'0');
    int precision = -1;
    if (*f == u'.') {
      ++f;
      precision = 0;
      while (*f >= u'0' && *f <= u'9') precision = precision * 10 + (*f++ - u'0');
    }
    char size = 0;
    if (*f == u'l' || *f == u'h') size = static_cast<char>(*f++);
    if (!*f) break;
    WCHAR conv = *f;

    std::u16string body;
    std::u16string prefix;
    bool numeric = false;
    switch (conv) {
      case u'%':
        o.put(u'%');
        continue;
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        // 'h' forces narrow and 'l' wide; without either, %c and %s take wide arguments, %C and %S
        // narrow ones.
        bool narrow = size == 'h' || (conv == u'C' && size != 'l');
        body = narrow ? widen(std::string(1, static_cast<char>(v)).c_str(), 1)
                      : std::u16string(1, static_cast<WCHAR>(v));
        // widen returns nothing for a NUL byte, so a zero character still yields one unit.
        if (body.empty()) body = std::u16string(1, u'\0');
        break;
      }
      case u's':
      case u'S': {
        bool narrow = size == 'h' || (conv == u'S' && size != 'l');
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          body = s ? widen(s, precision) : std::u16string(u"(null)");
        } else {
          LPCWSTR s = va_arg(ap, LPCWSTR);
          if (!s) s = u"(null)";
          body = s;
        }
        if (precision >= 0 && static_cast<int>(body.size()) > precision) body.resize(precision);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X': {
        numeric = true;
        // Every integer conversion reads 32 bits; 'h' then narrows, so %hd of 65535 prints -1 and
        // %hu of -1 prints 65535.
        std::int32_t raw = va_arg(ap, std::int32_t);
        if (size == 'h') raw = (conv == u'd' || conv == u'i') ? static_cast<std::int16_t>(raw)
                                                               : static_cast<std::uint16_t>(raw);
        std::uint32_t mag;
        if ((conv == u'd' || conv == u'i') && raw < 0) {
          prefix = u"-";
          mag = static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(raw);
        } else {
          mag = static_cast<std::uint32_t>(raw);
        }
        unsigned base = (conv == u'x' || conv == u'X') ? 16 : 10;
        const char16_t* digits = conv == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
        if (alt && base == 16 && mag != 0) prefix += conv == u'X' ? u"0X" : u"0x";
        do {
          body.insert(body.begin(), digits[mag % base]);
          mag /= base;
        } while (mag);
        // A zero precision with a zero value prints no digits, and a larger precision pads them:
        // %.4x of 255 gives 00ff.
        if (precision == 0 && raw == 0) body.clear();
        if (precision > static_cast<int>(body.size())) body.insert(0, precision - body.size(), u'0');
        break;
      }
      default:
        // Unknown conversions print themselves, as the platform's does.
        o.put(conv);
        continue;
    }
    // The '-' flag wins over '0'; for numbers zeros go between the sign or 0x and the digits, so
    // %06d of -42 gives -00042.
    int len = static_cast<int>(prefix.size() + body.size());
    int pad = width > len ? width - len : 0;
    if (left) {
      o.put(prefix);
      o.put(body);
      for (int i = 0; i < pad; ++i) o.put(u' ');
    } else if (zero && numeric && precision < 0) {
      o.put(prefix);
      for (int i = 0; i < pad; ++i) o.put(u'0');
      o.put(body);
    } else if (zero && !numeric) {
      for (int i = 0; i < pad; ++i) o.put(u'0');
      o.put(body);
    } else {
      for (int i = 0; i < pad; ++i) o.put(u' ');
      o.put(prefix);
      o.put(body);
    }
  }
  va_end(ap);
  // o.n never exceeds kMaxOut - 1, so the terminator lands within the first kMaxOut units.
  out[o.n] = 0;
  return o.n;
}
