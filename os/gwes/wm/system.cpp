// The display, the platform clock and system information.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gwes/wm/clock.h"
#include "gwes/wm/wm.h"

namespace os {
namespace {

// The host's monotonic clock.
class HostClock : public Clock {
 public:
  // Returns milliseconds since the first call plus 1000, so the first call gives 1000 and this
  // clock never reports a value below 1000.
  std::uint64_t now() override {
    // The start point is fixed on the first call to now(). Function-local static initialization
    // runs once, even if the first calls come from several threads.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) +
           1000;
  }
  void sleep(std::uint64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::uint64_t pauseEnd(std::uint64_t ms) override { return now() + ms; }
  // Turns an absolute deadline into a poll timeout: UINT64_MAX waits without limit, and a past
  // deadline polls without blocking. The second argument is ignored. A poll error or a timeout
  // both report Time, so callers must check the deadline again themselves.
  Woke wait(std::vector<pollfd>& fds, bool, std::uint64_t until) override {
    int timeout = -1;
    if (until != UINT64_MAX) {
      std::uint64_t t = now();
      // The timeout is capped at 60000 ms. With a deadline 90000 ms away, poll waits 60000 ms,
      // returns Time early, and the caller's loop waits again.
      timeout = until <= t ? 0 : static_cast<int>(std::min<std::uint64_t>(until - t, 60000));
    }
    return ::poll(fds.data(), fds.size(), timeout) > 0 ? Woke::Ready : Woke::Time;
  }
};

// Never destroyed: windows destroyed at exit still post and time messages.
Clock*& clockSlot() {
  static Clock* c = new HostClock();
  return c;
}

}  // namespace

// The screen is invalidated after the swap, so the next compose draws everything through the new
// driver.
void setDriver(std::unique_ptr<display::Driver> d) {
  gdi::replaceDriver(std::move(d));
  wm::invalidateScreen();
}

Clock& platformClock() { return *clockSlot(); }
// The old clock is deleted before the new one takes the slot. A Clock& obtained earlier from
// platformClock() must not be used after this call.
void setPlatformClock(std::unique_ptr<Clock> clock) {
  delete clockSlot();
  clockSlot() = clock.release();
}

std::uint64_t nowMs() { return platformClock().now(); }

}  // namespace os

// Screen sizes are read from the current driver on every call, so they follow a driver replaced by
// setDriver. Any index not listed returns 0.
int GetSystemMetrics(int index) {
  display::Driver& d = os::driver();
  switch (index) {
    case SM_CXSCREEN: return d.width();
    case SM_CYSCREEN: return d.height();
    // A cell wide (or high) on character cells; the device's arrow-button size on pixels.
    case SM_CXVSCROLL: return d.drawsPixels() ? 13 : 8;
    case SM_CYHSCROLL: return d.drawsPixels() ? 13 : 16;
    case SM_CYCAPTION: return 16;
    case SM_CYMENU: return 16;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 0;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK: return 8;
    case SM_CYDOUBLECLK: return 16;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID data, UINT winIni) {
  switch (action) {
    case SPI_GETPLATFORMTYPE: {
      const std::u16string& t = os::profile().platformType;
      // param is a byte count and must hold the type and its terminator. A 5-character type needs
      // 6 WCHARs, or 12 bytes, so a param of 10 fails with ERROR_INSUFFICIENT_BUFFER.
      if (os::profile().platformTypeQueryFails || !data || param < 2 || t.size() + 1 > param / sizeof(WCHAR)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::memcpy(data, t.c_str(), (t.size() + 1) * sizeof(WCHAR));
      return TRUE;
    }
    case SPI_GETSIPINFO:
      // SIP information comes only from an installed shell hook, which receives every argument
      // unchanged.
      if (auto& sip = os::wm::shellHooks().sipInfo) return sip(action, param, data, winIni);
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  // The caller must set dwOSVersionInfoSize to exactly sizeof(OSVERSIONINFOW). The profile can
  // also force this query to fail.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) || os::profile().versionQueryFails) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = static_cast<DWORD>(os::profile().majorVersion);
  info->dwMinorVersion = static_cast<DWORD>(os::profile().minorVersion);
  info->dwBuildNumber = 1;
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  std::uint64_t total = os::profile().totalPhysBytes;
  // Totals above 32 bits are clamped to 0xFFFFFFFF, so a 6 GiB profile reports 4294967295 bytes.
  DWORD t = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(total);
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = 40;
  status->dwTotalPhys = t;
  // Dividing before multiplying keeps the result within a DWORD. For t = 0xFFFFFFFF this gives
  // 858993459 * 3 = 2576980377, which is three fifths of the total and matches the load of 40.
  status->dwAvailPhys = t / 5 * 3;
  status->dwTotalPageFile = 0;
  status->dwAvailPageFile = 0;
  status->dwTotalVirtual = 32u << 20;
  status->dwAvailVirtual = 24u << 20;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

namespace os {
namespace {

// The two lists differ: held is cleared once flushed, while all keeps every line for the lifetime
// of the process.
struct DebugOutput {
  std::vector<std::string> held;  // while the terminal display holds the terminal
  std::vector<std::u16string> all;  // every line, for the tests
};

DebugOutput& debugOutput() {
  // The object is heap-allocated and never freed, so debug output still works during static
  // destruction at exit.
  static auto* d = new DebugOutput();
  return *d;
}

void writeDebugLine(const std::string& line) {
  std::fprintf(stderr, "quillery: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

// Writes the held lines in the order they arrived, each with the "quillery: " prefix, and then
// empties the list.
void flushDebugOutput() {
  for (const std::string& line : debugOutput().held) writeDebugLine(line);
  debugOutput().held.clear();
}

}  // namespace os

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::u16string line = text;
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
  os::debugOutput().all.push_back(line);
  // On the terminal display a line now would land on the device's screen.
  if (os::profile().display == "tty") {
    os::debugOutput().held.push_back(os::toUtf8(line));
  } else {
    os::writeDebugLine(os::toUtf8(line));
  }
}

namespace os::wm {
const std::vector<std::u16string>& debugLines() { return debugOutput().all; }
}  // namespace os::wm

void Sleep(DWORD ms) { os::platformClock().sleep(ms); }
