// UTF-8 <-> UTF-16 for host strings. Malformed input never fails: a lone
// surrogate or an invalid byte becomes U+FFFD, or for host names the byte
// escapes to U+DC80 + byte and comes back unchanged.
#include "kernel/kernel.h"

namespace os {
namespace {

// Host-name bytes 0x80..0xFF map to 0xDC80..0xDCFF. These are low surrogates, which can never
// stand alone in well-formed UTF-16, so they cannot be mistaken for real text.
constexpr char16_t kByteEscape = 0xDC00;

// Only the 128 escape values for bytes 0x80 and up count; 0xDC00..0xDC7F are ordinary lone
// surrogates.
bool escapedByte(char32_t c) { return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF; }

// A valid surrogate pair is checked first. After that, and only for host names, an escape value is
// written back as its raw byte. Any other lone surrogate becomes U+FFFD.
std::string encode(std::u16string_view s, bool hostName) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The trailing unit
      // is consumed by the ++i below.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (hostName && escapedByte(c)) {
      // Writes the original byte, so 0xDCE9 gives 0xE9, rather than its UTF-8 form.
      out += static_cast<char>(c - kByteEscape);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Any byte that does not start a complete, minimal, in-range sequence is consumed alone. It
// becomes its escape value for host names, or U+FFFD otherwise.
std::u16string decode(std::string_view s, bool hostName) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    unsigned char b = byte(i);
    // This is the fallback value; with len 1, a bad byte costs only itself, and the next byte is
    // examined fresh.
    char32_t c = hostName && b >= 0x80 ? kByteEscape + b : 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else {
      // C0 and C1 are left out because they only start overlong forms, and F5 and above because
      // they exceed U+10FFFF. A stray continuation byte gets need 0.
      std::size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
      // A sequence cut off by the end of the input falls back to the single-byte result.
      if (need && i + need <= s.size()) {
        char32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < need; ++k) {
          unsigned char t = byte(i + k);
          if ((t & 0xC0) != 0x80) { ok = false; break; }
          v = (v << 6) | (t & 0x3F);
        }
        // Two-byte forms are always minimal because C0 and C1 were excluded. E0 80 80 decodes to 0
        // and is rejected as below 0x800.
        bool minimal = (need == 3 && v >= 0x800) || (need == 4 && v >= 0x10000) || need == 2;
        // UTF-8-encoded surrogates are rejected, so a decoded value never collides with the escape
        // range.
        if (ok && minimal && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          c = v;
          len = need;
        }
      }
    }
    // Splits into a pair, the reverse of encode: 0x1F600 minus 0x10000 is 0xF600, giving D800+0x3D
    // = D83D and DC00+0x200 = DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

}  // namespace

// Callers pass scalar values no larger than U+10FFFF. U+00E9 takes the two-byte branch: 0xC0|3 =
// C3 and 0x80|0x29 = A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string toUtf8(std::u16string_view s) { return encode(s, false); }
std::u16string fromUtf8(std::string_view s) { return decode(s, false); }
std::string toHostName(std::u16string_view s) { return encode(s, true); }
std::u16string fromHostName(std::string_view s) { return decode(s, true); }

}  // namespace os

// Referenced from the handle table so this object is always linked (see there).
namespace os::kernel {
// extern gives the constant external linkage, which a namespace-scope const object would otherwise
// not have.
extern const int kLinkUtf = 1;
}
