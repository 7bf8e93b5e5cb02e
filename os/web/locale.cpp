// Locale services in the browser: comparison, time and date formats through
// the browser's Intl, in the browser's language. Caseless comparison folds
// first (simple folding, os/web/unicode.cpp), as on the host.
#include <emscripten.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <string>

#include "kernel/kernel.h"

namespace {

// Sets the error that GetLastError reports and returns 0, which is the failure result of every
// locale call below, so each check can fail in one statement.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// clang-format off
// Order of a and b (UTF-16 in the heap) by the browser's collator: -1, 0, 1.
EM_JS(int, intlCompare, (const char16_t* a, int na, const char16_t* b, int nb, int caseToo), {
  const text = (p, n) => String.fromCharCode.apply(null, HEAPU16.subarray(p >> 1, (p >> 1) + n));
  const key = caseToo ? "variant" : "accent";
  Module.collators = Module.collators || {};
  const c = Module.collators[key] || (Module.collators[key] = new Intl.Collator(undefined, {sensitivity: key}));
  return Math.sign(c.compare(text(a, na), text(b, nb)));
});

// A time or date (fields in UTC, as given) formatted by the browser; kind:
// 0 time, 1 short date, 2 long date. The text goes to out (UTF-16) when it
// fits cap units; the result is its length.
EM_JS(int, intlFormat, (int kind, int year, int month, int day, int hour, int minute, int second, int flags,
                        char16_t* out, int cap), {
  const when = new Date(Date.UTC(year, month - 1, day, hour, minute, second));
  if (year < 100) when.setUTCFullYear(year);
  let opts = {timeZone: "UTC"};
  if (kind == 0) {
    opts.hour = "numeric";
    // Flag 1 (no minutes or seconds) drops both the minute and the second, while flag 2 (no
    // seconds) drops only the second; flags & 3 is nonzero for either, so with flag 2 alone the
    // minute stays.
    if (!(flags & 1)) opts.minute = "2-digit";
    if (!(flags & 3)) opts.second = "2-digit";
    // Flag 8 gives hours 0 to 23, whatever clock the browser's language prefers.
    if (flags & 8) opts.hourCycle = "h23";
  } else if (kind == 1) {
    // The order of the fields and their separators are the browser's language's own.
    opts.year = "numeric"; opts.month = "numeric"; opts.day = "numeric";
  } else {
    // The long date adds the weekday and the month's name, for example "Monday, January 1, 2001"
    // in English.
    opts.weekday = "long"; opts.year = "numeric"; opts.month = "long"; opts.day = "numeric";
  }
  let parts = new Intl.DateTimeFormat(undefined, opts).formatToParts(when);
  // Without the time marker (flags 4) or in 24 hours the period goes, with the blank before it.
  if (kind == 0 && (flags & 12)) {
    // The period is cut together with the literal just before it, so "3:04 PM" becomes "3:04"; a
    // literal left at the front after the cut is dropped as well.
    const at = parts.findIndex(p => p.type == "dayPeriod");
    if (at >= 0) parts.splice(at > 0 && parts[at - 1].type == "literal" ? at - 1 : at, at > 0 && parts[at - 1].type == "literal" ? 2 : 1);
    if (parts.length && parts[0].type == "literal") parts.shift();
  }
  let s = parts.map(p => p.value).join("");
  // The program writes these texts into ANSI files: plain blanks, no direction marks.
  s = s.replace(/[\u200E\u200F\u061C]/g, "").replace(/[\u202F\u00A0]/g, " ");
  if (s.length <= cap) for (let i = 0; i < s.length; ++i) HEAPU16[(out >> 1) + i] = s.charCodeAt(i);
  return s.length;
});

// Names of a month (1..12) or a weekday (0 Sunday), long or short.
EM_JS(int, intlName, (int month, int weekday, int isLong, char16_t* out, int cap), {
  const when = month ? new Date(Date.UTC(2001, month - 1, 1)) : new Date(Date.UTC(2001, 3, 1 + weekday));
  const opts = {timeZone: "UTC"};
  opts[month ? "month" : "weekday"] = isLong ? "long" : "short";
  const s = new Intl.DateTimeFormat(undefined, opts).format(when);
  if (s.length <= cap) for (let i = 0; i < s.length; ++i) HEAPU16[(out >> 1) + i] = s.charCodeAt(i);
  return s.length;
});
// clang-format on

std::u16string intlText(int kind, const SYSTEMTIME& t, int flags) {
  // intlFormat fills out only when the text fits 128 units; a longer text returns n > 128, and the
  // result is then empty rather than cut.
  std::u16string out(128, u'\0');
  int n = intlFormat(kind, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, flags, out.data(), 128);
  out.resize(n <= 128 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Works like intlText, with 64 units: a name longer than that comes back empty.
std::u16string name(int month, int weekday, bool isLong) {
  std::u16string out(64, u'\0');
  int n = intlName(month, weekday, isLong, out.data(), 64);
  out.resize(n <= 64 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Decimal digits of v, padded with leading zeros to width: number(7, 2) gives "07", and
// number(2024, 1) gives "2024".
std::u16string number(int v, std::size_t width) {
  std::u16string s;
  for (char c : std::to_string(v)) s += static_cast<char16_t>(c);
  while (s.size() < width) s.insert(s.begin(), u'0');
  return s;
}

// 0 Sunday: the caller's wDayOfWeek is not trusted.
int weekday(const SYSTEMTIME& t) {
  // Zeller's congruence counts January and February as months 13 and 14 of the year before.
  int y = t.wYear, m = t.wMonth;
  if (m < 3) {
    m += 12;
    --y;
  }
  // Example, 1 January 2001: m is 13 and y is 2000, so k = 1 + 36 + 2000 + 500 - 20 + 5 = 2522,
  // and 2522 % 7 = 2 (Monday when 0 is Saturday); (2 + 6) % 7 = 1, Monday when 0 is Sunday.
  int k = t.wDay + (13 * (m + 1)) / 5 + y + y / 4 - y / 100 + y / 400;  // 0 Saturday
  return (k + 6) % 7;
}

// The platform's picture ("dddd, MMMM d", "hh:mm tt", 'quoted').
std::u16string picture(std::u16string_view pic, const SYSTEMTIME& t) {
  // Walks the picture one run of equal letters at a time, and each run writes one field of t; the
  // names come from the browser's language and the digits are plain ASCII.
  std::u16string out;
  std::size_t i = 0;
  while (i < pic.size()) {
    char16_t c = pic[i];
    // A quoted part is copied as it stands, and two quotes inside it give one quote; a part with
    // no closing quote takes the rest of the picture, since i then passes the end.
    if (c == u'\'') {
      std::size_t end = i + 1;
      for (; end < pic.size(); ++end) {
        if (pic[end] == u'\'' && end + 1 < pic.size() && pic[end + 1] == u'\'') {
          out += u'\'';
          ++end;
        } else if (pic[end] == u'\'') {
          break;
        } else {
          out += pic[end];
        }
      }
      i = end + 1;
      continue;
    }
    // The length of the run chooses the form: "d" gives 5, "dd" gives 05, "ddd" the short weekday
    // name, and "dddd" or longer the long one.
    std::size_t run = 1;
    while (i + run < pic.size() && pic[i + run] == c) ++run;
    // The 12-hour clock shows hours 0 and 12 as 12: hour 0 gives 12, and hour 13 gives 1.
    int hour12 = t.wHour % 12 ? t.wHour % 12 : 12;
    switch (c) {
      case u'd':
        out += run <= 2 ? number(t.wDay, run) : name(0, weekday(t), run > 3);
        break;
      case u'M': out += run <= 2 ? number(t.wMonth, run) : name(t.wMonth, 0, run > 3); break;
      // "y" or "yy" give the last two digits (2007 gives "07"); three or more letters give the
      // whole year.
      case u'y': out += run <= 2 ? number(t.wYear % 100, 2) : number(t.wYear, 1); break;
      // Runs longer than two still pad to two digits: "hhh" at 9 o'clock gives "09".
      case u'h': out += number(hour12, std::min<std::size_t>(run, 2)); break;
      case u'H': out += number(t.wHour, std::min<std::size_t>(run, 2)); break;
      case u'm': out += number(t.wMinute, std::min<std::size_t>(run, 2)); break;
      case u's': out += number(t.wSecond, std::min<std::size_t>(run, 2)); break;
      // A or P for a single t, AM or PM for a longer run, in these letters whatever the language.
      case u't': out += run == 1 ? (t.wHour < 12 ? u"A" : u"P") : (t.wHour < 12 ? u"AM" : u"PM"); break;
      // The era writes nothing.
      case u'g': break;
      // Any other character, such as ':', ',' or a blank, is copied with its whole run.
      default: out.append(pic.substr(i, run));
    }
    i += run;
  }
  return out;
}

// Checks the time fields only; the date fields are checked by validDate.
bool validTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

bool validDate(const SYSTEMTIME& t) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1601 to 30827 and months 1 to 12 pass; days[] allows 29 for February, and the next
  // lines cut that to 28 outside leap years.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  // For example, 1900 is not a leap year (divisible by 100 but not by 400), while 2000 is.
  bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  return t.wDay <= (t.wMonth == 2 && !leap ? 28 : days[t.wMonth - 1]);
}

// Capacity 0 asks for the size; both that answer and a successful copy count the terminating zero,
// and a buffer too small fails with nothing written.
int giveText(const std::u16string& text, LPWSTR out, int capacity) {
  int needed = static_cast<int>(text.size()) + 1;
  if (capacity == 0) return needed;
  if (capacity < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return needed;
}

int fromOrder(int order) { return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL; }

// Takes the default constants, 0, or any identifier with nonzero primary-language bits (the low
// ten); otherwise the locale is never used, because Intl works in the browser's language.
bool knownLocale(LCID lcid) {
  return lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0 || (lcid & 0x3FF) != 0;
}

}  // namespace

// Collation here is the browser's Intl.Collator, so the data handed in is ignored.
void os::setCollationData(const void*) {}

int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int countA, LPCWSTR b, int countB) {
  // A count of -1 means the string ends at its zero unit.
  if (!a || !b || countA < -1 || countB < -1 || !knownLocale(locale)) return fail(ERROR_INVALID_PARAMETER);
  std::u16string_view sa(a, countA == -1 ? std::char_traits<char16_t>::length(a) : static_cast<std::size_t>(countA));
  std::u16string_view sb(b, countB == -1 ? std::char_traits<char16_t>::length(b) : static_cast<std::size_t>(countB));
  // Identical strings are equal at once; otherwise the variant-sensitive collator orders them, and
  // when it calls two different strings equal the code-unit order decides, so only identical
  // strings compare equal.
  if (!(flags & NORM_IGNORECASE)) {
    if (sa == sb) return CSTR_EQUAL;
    int r = intlCompare(sa.data(), static_cast<int>(sa.size()), sb.data(), static_cast<int>(sb.size()), 1);
    return r ? fromOrder(r) : fromOrder(sa.compare(sb));
  }
  UErrorCode st = U_ZERO_ERROR;
  // Each buffer gets twice the length plus one; u_strFoldCase returns the folded length, and each
  // string is cut to it.
  std::u16string fa(sa.size() * 2 + 1, u'\0'), fb(sb.size() * 2 + 1, u'\0');
  fa.resize(static_cast<std::size_t>(u_strFoldCase(fa.data(), static_cast<int32_t>(fa.size()), sa.data(),
                                                   static_cast<int32_t>(sa.size()), U_FOLD_CASE_DEFAULT, &st)));
  fb.resize(static_cast<std::size_t>(u_strFoldCase(fb.data(), static_cast<int32_t>(fb.size()), sb.data(),
                                                   static_cast<int32_t>(sb.size()), U_FOLD_CASE_DEFAULT, &st)));
  // Strings equal after simple folding are equal; otherwise the accent-sensitive collator, which
  // ignores case, orders the unfolded strings, and a tie falls back to the order of the folded
  // strings.
  if (fa == fb) return CSTR_EQUAL;
  int r = intlCompare(sa.data(), static_cast<int>(sa.size()), sb.data(), static_cast<int>(sb.size()), 0);
  return r ? fromOrder(r) : fromOrder(fa.compare(fb));
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int capacity) {
  // A null out is accepted only with capacity 0, the request for the size.
  if (capacity < 0 || (capacity > 0 && !out) || !knownLocale(locale)) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME t{};
  if (time) t = *time;
  else GetLocalTime(&t);
  if (!validTime(t)) return fail(ERROR_INVALID_PARAMETER);
  // The browser builds a whole Date even for a time, so an invalid date is replaced by 1 January
  // 2000 instead of failing.
  if (!validDate(t)) {
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
  }
  if (format) return giveText(picture(format, t), out, capacity);
  // Turns the platform's flags into the bits that intlFormat reads: 1 no minutes or seconds, 2 no
  // seconds, 4 no time marker, 8 24 hours.
  int f = (flags & TIME_NOMINUTESORSECONDS ? 1 : 0) | (flags & TIME_NOSECONDS ? 2 : 0) |
          (flags & TIME_NOTIMEMARKER ? 4 : 0) | (flags & TIME_FORCE24HOURFORMAT ? 8 : 0);
  return giveText(intlText(0, t, f), out, capacity);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int capacity) {
  if (capacity < 0 || (capacity > 0 && !out) || !knownLocale(locale)) return fail(ERROR_INVALID_PARAMETER);
  // Short and long together are refused, and so is either of them with a picture.
  if ((flags & DATE_SHORTDATE) && (flags & DATE_LONGDATE)) return fail(ERROR_INVALID_PARAMETER);
  if (format && (flags & (DATE_SHORTDATE | DATE_LONGDATE))) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME t{};
  if (date) t = *date;
  else GetLocalTime(&t);
  if (!validDate(t)) return fail(ERROR_INVALID_PARAMETER);
  // The time fields are zeroed, so h, m or s in a picture give 0 and the browser's Date falls at
  // midnight UTC.
  t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = 0;
  if (format) return giveText(picture(format, t), out, capacity);
  // The short date is used when neither flag is set.
  return giveText(intlText(flags & DATE_LONGDATE ? 2 : 1, t, 0), out, capacity);
}
