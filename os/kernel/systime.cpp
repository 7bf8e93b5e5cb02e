// The clock as the platform reports it: UTC and local time, and FILETIME
// conversions (the host's time zone database).
#include <cstdint>
#include <ctime>

#include "kernel/kernel.h"

namespace {

// Returns 0 so that a caller can set the last error and give back FALSE in one statement, as in
// `return fail(...)`.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// tm counts years from 1900 and months from 0, while SYSTEMTIME counts both from their true value,
// hence the +1900 and +1 offsets.
SYSTEMTIME fromTm(const std::tm& tm, long nanos) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(tm.tm_year + 1900);
  t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  t.wDay = static_cast<WORD>(tm.tm_mday);
  t.wHour = static_cast<WORD>(tm.tm_hour);
  t.wMinute = static_cast<WORD>(tm.tm_min);
  // A leap second reported as 60 is clamped to 59, the highest second SystemTimeToFileTime accepts
  // back.
  t.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  // Truncates to whole milliseconds: 123456789 ns gives 123.
  t.wMilliseconds = static_cast<WORD>(nanos / 1000000);
  return t;
}

}  // namespace

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  // CLOCK_REALTIME is the wall clock; gmtime_r then breaks its seconds down as UTC.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  *time = fromTm(tm, ts.tv_nsec);
}

namespace {
// FILETIME counts 100 ns since 1601-01-01; host seconds since 1970.
constexpr std::int64_t kEpochDelta = 11644473600ll;
// Joins the two 32-bit halves into one 100 ns count, high word above low.
std::uint64_t fileTimeValue(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
// FILETIME is initialised low half first, then high half.
FILETIME fileTimeFrom(std::uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }
}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
  // Every field is checked against its SYSTEMTIME range before timegm sees it. FILETIME cannot go
  // below year 1601, the epoch kEpochDelta measures from.
  if (!time || !fileTime || time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 || time->wDay > 31 ||
      time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999 ||
      time->wYear < 1601 || time->wYear > 30827) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::tm tm{};
  tm.tm_year = time->wYear - 1900;
  tm.tm_mon = time->wMonth - 1;
  tm.tm_mday = time->wDay;
  tm.tm_hour = time->wHour;
  tm.tm_min = time->wMinute;
  tm.tm_sec = time->wSecond;
  // timegm reads the fields as UTC. Adding kEpochDelta moves the count from the host epoch to the
  // FILETIME one. Each second is 10,000,000 units and each millisecond 10,000, so 250 ms adds
  // 2,500,000.
  std::int64_t seconds = static_cast<std::int64_t>(timegm(&tm)) + kEpochDelta;
  *fileTime = fileTimeFrom(static_cast<std::uint64_t>(seconds) * 10000000ull + time->wMilliseconds * 10000ull);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
  if (!fileTime || !time) return fail(ERROR_INVALID_PARAMETER);
  std::uint64_t v = fileTimeValue(*fileTime);
  // Values with the top bit set are refused, because the seconds are handled as a signed 64-bit
  // number.
  if (v >> 63) return fail(ERROR_INVALID_PARAMETER);
  // The quotient is whole seconds; the remainder in 100 ns units times 100 gives nanoseconds for
  // fromTm. For example, a remainder of 1234567 gives 123456700 ns, which is 123 ms.
  auto seconds = static_cast<time_t>(static_cast<std::int64_t>(v / 10000000ull) - kEpochDelta);
  std::tm tm{};
  if (!gmtime_r(&seconds, &tm)) return fail(ERROR_INVALID_PARAMETER);
  *time = fromTm(tm, static_cast<long>(v % 10000000ull) * 100);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime) {
  if (!fileTime || !localTime) return fail(ERROR_INVALID_PARAMETER);
  std::uint64_t v = fileTimeValue(*fileTime);
  // localtime_r is asked for the offset in force at that instant. tm_gmtoff is in seconds east of
  // UTC, so an offset of 3600 adds 36,000,000,000 units.
  auto seconds = static_cast<time_t>(static_cast<std::int64_t>(v / 10000000ull) - kEpochDelta);
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) return fail(ERROR_INVALID_PARAMETER);
  *localTime = fileTimeFrom(static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + tm.tm_gmtoff * 10000000ll));
  return TRUE;
}

// Reads the same clock as GetSystemTime, but breaks it down in the host's local time zone.
void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  *time = fromTm(tm, ts.tv_nsec);
}
