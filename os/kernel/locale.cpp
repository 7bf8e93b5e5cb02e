// Locale services from ICU: string comparison and time and date formats.
// The user's locale is read from the environment on every call, so a change
// of LC_ALL/LANG takes effect at once.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unicode/coll.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/udata.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include "kernel/kernel.h"
#include "kernel/asciicollation.h"

namespace {

// Records the error for GetLastError and returns 0, the failure result of every function below;
// giveText uses it too, so a buffer that is too small also yields 0.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// "de_DE.UTF-8@euro" -> "de_DE"; the C locale reads as en_US.
std::string hostLocale(const char* category) {
  // Takes the first non-empty of LC_ALL, the given category, then LANG, and cuts it at the first
  // '.' or '@'. For example, "C.UTF-8" becomes "C", which reads as en_US, as does an environment
  // with none of the three set.
  const char* v = nullptr;
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* e = std::getenv(name);
    if (e && *e) {
      v = e;
      break;
    }
  }
  std::string s = v ? v : "";
  s = s.substr(0, s.find_first_of(".@"));
  if (s.empty() || s == "C" || s == "POSIX") return "en_US";
  return s;
}

// The ICU locale name for an LCID; empty when the LCID is unknown.
std::string localeFor(LCID lcid, const char* category) {
  // LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and 0 all follow the environment; any other LCID
  // goes through ICU's LCID table. Callers turn an empty name into ERROR_INVALID_PARAMETER.
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0) return hostLocale(category);
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, name, sizeof name, &status);
  if (U_FAILURE(status) || !*name) return {};
  return name;
}

// Guards collationData and the collator cache in collate(); setCollationData takes it as well.
std::mutex collatorMutex;
const void* collationData = nullptr;  // see os::setCollationData

// Compares with the locale's collator at the given strength (under the lock:
// one collator instance is shared).
UCollationResult collate(const std::string& locale, icu::Collator::ECollationStrength strength, std::u16string_view a,
                         std::u16string_view b) {
  // The lock spans the compare because setStrength changes the one shared instance per locale. A
  // locale whose collator cannot be made keeps a null slot, so creation is tried again on its next
  // call.
  std::lock_guard lock(collatorMutex);
  static auto* cache = new std::map<std::string, std::unique_ptr<icu::Collator>>();
  auto& slot = (*cache)[locale];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    if (collationData) {
      // Before ICU reads any collation data; when it fails ICU's own package serves.
      udata_setCommonData(collationData, &status);
      // Cleared so the package is offered only once, on the first collator created. The status is
      // reset so that a failed install does not carry its error into createInstance, and ICU's own
      // data serves instead.
      collationData = nullptr;
      status = U_ZERO_ERROR;
    }
    slot.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) slot.reset();
    // Without a collator, strings are ordered by plain UTF-16 code units.
    if (!slot) return a < b ? UCOL_LESS : a == b ? UCOL_EQUAL : UCOL_GREATER;
  }
  slot->setStrength(strength);
  UErrorCode status = U_ZERO_ERROR;
  return slot->compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                       reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
}

// Turkish and Azerbaijani names use the fold that keeps their dotted and dotless i apart, so they
// never take the ASCII shortcut.
std::u16string foldCase(std::u16string_view s, const std::string& locale) {
  // Turkic languages fold the dotted and dotless i their own way.
  uint32_t options = locale.rfind("tr", 0) == 0 || locale.rfind("az", 0) == 0 ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
                                                                               : U_FOLD_CASE_DEFAULT;
  if (options == U_FOLD_CASE_DEFAULT && os::collation::isAscii(s)) {
    // ASCII folds to its lowercase: no case data to read.
    std::u16string out(s);
    for (char16_t& c : out)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return out;
  }
  // Folding can lengthen text, so the buffer allows three units per input unit. On any failure,
  // including a result that does not fit, the text is returned unfolded.
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), options, &status);
  if (U_FAILURE(status)) return std::u16string(s);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Maps a sign, from a collator or a code-unit compare, to the CSTR_ results.
int fromOrder(int order) { return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL; }

// ---- time and date formats ----

bool validTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The years are limited to 1601 through 30827. February has 29 days only in leap years. For
// example, 1900 is divisible by 100 but not by 400, so its 29 February fails while that of 2000
// passes.
bool validDate(const SYSTEMTIME& t) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return false;
  bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  int limit = t.wMonth == 2 && !leap ? 28 : days[t.wMonth - 1];
  return t.wDay <= limit;
}

// Turns the platform's picture ("dddd, MMMM d", "hh:mm tt", 'quoted') into an
// ICU pattern.
icu::UnicodeString pictureToPattern(std::u16string_view pic) {
  // Each run of one letter maps as a whole: "dddd" gives "EEEE", "ddd" gives "EEE", any run of y
  // of three or more gives "y", and M runs are capped at four. So "hh:mm tt" becomes "hh:mm a".
  icu::UnicodeString out;
  std::size_t i = 0;
  while (i < pic.size()) {
    char16_t c = pic[i];
    if (c == u'\'') {
      // Quoted text has the same syntax in both.
      std::size_t end = i + 1;
      while (end < pic.size()) {
        // A doubled quote inside quoted text is a literal quote and does not close it.
        if (pic[end] == u'\'' && end + 1 < pic.size() && pic[end + 1] == u'\'') end += 2;
        else if (pic[end] == u'\'') break;
        else ++end;
      }
      // Copies from the opening quote through the closing one, or through the end when there is
      // none.
      out.append(reinterpret_cast<const UChar*>(pic.data() + i), static_cast<int32_t>(std::min(end + 1, pic.size()) - i));
      // An unterminated quote is closed, so ICU never sees an open literal.
      if (end >= pic.size()) out.append(u'\'');
      i = end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pic.size() && pic[i + run] == c) ++run;
    std::u16string mapped;
    switch (c) {
      case u'd': mapped = run == 1 ? u"d" : run == 2 ? u"dd" : run == 3 ? u"EEE" : u"EEEE"; break;
      case u'M': mapped = std::u16string(std::min<std::size_t>(run, 4), u'M'); break;
      case u'y': mapped = run <= 2 ? u"yy" : u"y"; break;
      case u'g': mapped = u"G"; break;
      case u'h': mapped = run == 1 ? u"h" : u"hh"; break;
      case u'H': mapped = run == 1 ? u"H" : u"HH"; break;
      case u'm': mapped = run == 1 ? u"m" : u"mm"; break;
      case u's': mapped = run == 1 ? u"s" : u"ss"; break;
      case u't': mapped = u"a"; break;
      default:
        // Other letters would be fields to ICU, so they are quoted as literal text; digits and
        // punctuation pass as they are.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
          out.append(u'\'');
          out.append(reinterpret_cast<const UChar*>(pic.data() + i), static_cast<int32_t>(run));
          out.append(u'\'');
        } else {
          out.append(reinterpret_cast<const UChar*>(pic.data() + i), static_cast<int32_t>(run));
        }
        i += run;
        continue;
    }
    out.append(reinterpret_cast<const UChar*>(mapped.data()), static_cast<int32_t>(mapped.size()));
    i += run;
  }
  return out;
}

// Drops pattern fields of the given letter and the blanks before them.
icu::UnicodeString dropField(const icu::UnicodeString& pattern, UChar letter) {
  // A doubled quote toggles the quoted state twice and so leaves it unchanged. Every unquoted
  // occurrence of the letter is removed along with any plain, no-break or narrow no-break blanks
  // just before it: "h:mm a" without 'a' becomes "h:mm".
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    UChar c = pattern[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == letter) {
      while (out.length() && (out[out.length() - 1] == u' ' || out[out.length() - 1] == 0x202F ||
                              out[out.length() - 1] == 0x00A0))
        out.truncate(out.length() - 1);
      continue;
    }
    out.append(c);
  }
  // A marker that led the pattern leaves blanks at its start.
  while (out.length() && (out[0] == u' ' || out[0] == 0x202F || out[0] == 0x00A0)) out.remove(0, 1);
  return out;
}

std::u16string formatWith(const icu::UnicodeString& pattern, const std::string& locale, const SYSTEMTIME& t) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar and the formatter both use GMT, so the SYSTEMTIME fields come out exactly as
  // given, with no zone shift. ICU months count from 0.
  icu::GregorianCalendar cal(icu::TimeZone::getGMT()->clone(), icu::Locale(locale.c_str()), status);
  cal.clear();
  cal.set(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond);
  cal.set(UCAL_MILLISECOND, t.wMilliseconds);
  UDate when = cal.getTime(status);
  icu::SimpleDateFormat fmt(pattern, icu::Locale(locale.c_str()), status);
  // The status is shared by the calendar and the formatter; ICU calls do nothing once it holds an
  // error, so a failure in either gives an empty text.
  if (U_FAILURE(status)) return {};
  fmt.adoptTimeZone(icu::TimeZone::getGMT()->clone());
  icu::UnicodeString text;
  fmt.format(when, text);
  std::u16string out;
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t c = text[i];
    if (c == 0x200E || c == 0x200F || c == 0x061C) continue;  // direction marks
    // The program writes these texts into ANSI files: plain blanks only.
    out += c == 0x202F || c == 0x00A0 ? u' ' : c;
  }
  return out;
}

// A capacity of 0 asks for the size, terminator included: "12:05" needs 6. A capacity of 5 then
// fails with ERROR_INSUFFICIENT_BUFFER and nothing is written.
int giveText(const std::u16string& text, LPWSTR out, int capacity) {
  int needed = static_cast<int>(text.size()) + 1;
  if (capacity == 0) return needed;
  if (capacity < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return needed;
}


}  // namespace

// The package is used by the next collator created and then dropped; once any collator exists, a
// later call is used only when another locale's collator is first made.
void os::setCollationData(const void* package) {
  std::lock_guard lock(collatorMutex);
  collationData = package;
}

int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int countA, LPCWSTR b, int countB) {
  if (!a || !b || countA < -1 || countB < -1) return fail(ERROR_INVALID_PARAMETER);
  std::string name = localeFor(locale, "LC_COLLATE");
  if (name.empty()) return fail(ERROR_INVALID_PARAMETER);
  // A count of -1 means the string runs to its terminator.
  std::u16string_view sa(a, countA == -1 ? std::char_traits<char16_t>::length(a) : static_cast<std::size_t>(countA));
  std::u16string_view sb(b, countB == -1 ? std::char_traits<char16_t>::length(b) : static_cast<std::size_t>(countB));
  // Most texts in these languages are ASCII: ordered without a collator.
  const bool ascii = os::collation::asciiAsRoot(name) && os::collation::isAscii(sa) && os::collation::isAscii(sb);
  auto order = [&](bool caseToo) {
    if (ascii) return static_cast<int>(os::collation::compareAscii(sa, sb, caseToo));
    return static_cast<int>(collate(name, caseToo ? icu::Collator::TERTIARY : icu::Collator::SECONDARY, sa, sb));
  };
  // Case-sensitive comparison uses tertiary strength, and ties fall back to code units, so only
  // identical strings compare equal.
  if (!(flags & NORM_IGNORECASE)) {
    // Equal only when every unit is; the collator orders the rest.
    if (sa == sb) return CSTR_EQUAL;
    int r = order(true);
    return r ? fromOrder(r) : fromOrder(sa.compare(sb));
  }
  // Ignoring case, both sides are folded first. Equal folds are equal; otherwise secondary
  // strength orders them, with ties broken by the folded code units.
  std::u16string fa = foldCase(sa, name), fb = foldCase(sb, name);
  if (fa == fb) return CSTR_EQUAL;
  int r = order(false);
  return r ? fromOrder(r) : fromOrder(fa.compare(fb));
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int capacity) {
  // A null output is allowed only with capacity 0, the size query.
  if (capacity < 0 || (capacity > 0 && !out)) return fail(ERROR_INVALID_PARAMETER);
  std::string name = localeFor(locale, "LC_TIME");
  if (name.empty()) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME t{};
  if (time) t = *time;
  else GetLocalTime(&t);
  if (!validTime(t)) return fail(ERROR_INVALID_PARAMETER);
  // An invalid date is replaced by the first of January 2000.
  if (!validDate(t)) {
    // Only the time of day matters here; any valid day will do.
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
  }
  icu::UnicodeString pattern;
  if (format) {
    pattern = pictureToPattern(format);
  } else {
    // "j" lets the locale choose 12 or 24 hours, while "H" forces 24. With no flags, en_US turns
    // "jmmss" into "h:mm:ss a".
    icu::UnicodeString skeleton(flags & TIME_FORCE24HOURFORMAT ? u"H" : u"j");
    if (!(flags & TIME_NOMINUTESORSECONDS)) skeleton += u"mm";
    if (!(flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS))) skeleton += u"ss";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(name.c_str()), status));
    if (U_FAILURE(status) || !gen) return fail(ERROR_INVALID_PARAMETER);
    pattern = gen->getBestPattern(skeleton, status);
    if (U_FAILURE(status)) return fail(ERROR_INVALID_PARAMETER);
  }
  // Removing the marker under TIME_FORCE24HOURFORMAT leaves the hour letters that ICU chose.
  if (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) pattern = dropField(pattern, u'a');
  if (flags & TIME_NOMINUTESORSECONDS) {
    pattern = dropField(dropField(pattern, u'm'), u's');
  } else if (flags & TIME_NOSECONDS) {
    pattern = dropField(pattern, u's');
  }
  // Separators left behind by a dropped field ("h:" -> "h").
  while (pattern.length() && (pattern.endsWith(u":") || pattern.endsWith(u".")))
    pattern.truncate(pattern.length() - 1);
  return giveText(formatWith(pattern, name, t), out, capacity);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int capacity) {
  if (capacity < 0 || (capacity > 0 && !out)) return fail(ERROR_INVALID_PARAMETER);
  // Short and long together, or either one with an explicit picture, are rejected.
  if ((flags & DATE_SHORTDATE) && (flags & DATE_LONGDATE)) return fail(ERROR_INVALID_PARAMETER);
  if (format && (flags & (DATE_SHORTDATE | DATE_LONGDATE))) return fail(ERROR_INVALID_PARAMETER);
  std::string name = localeFor(locale, "LC_TIME");
  if (name.empty()) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME t{};
  if (date) t = *date;
  else GetLocalTime(&t);
  if (!validDate(t)) return fail(ERROR_INVALID_PARAMETER);
  // Only the day is formatted; the time is zeroed so that a picture with time fields shows
  // midnight.
  t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = 0;
  icu::UnicodeString pattern;
  if (format) {
    pattern = pictureToPattern(format);
  } else {
    // DATE_LONGDATE gives ICU's full style; anything else, no flags included, gives the short
    // style.
    std::unique_ptr<icu::DateFormat> df(icu::DateFormat::createDateInstance(
        flags & DATE_LONGDATE ? icu::DateFormat::kFull : icu::DateFormat::kShort, icu::Locale(name.c_str())));
    auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(df.get());
    if (!sdf) return fail(ERROR_INVALID_PARAMETER);
    sdf->toPattern(pattern);
    // Short dates show the whole year, as the device does.
    if (!(flags & DATE_LONGDATE)) {
      // A "yy" that is not followed by another y becomes "y", so "M/d/yy" turns into "M/d/y"; a
      // pattern with "yyyy" is left unchanged.
      int32_t at = pattern.indexOf(u"yy");
      if (at >= 0 && (at + 2 >= pattern.length() || pattern[at + 2] != u'y')) pattern.replace(at, 2, u"y");
    }
  }
  return giveText(formatWith(pattern, name, t), out, capacity);
}
