// Internal services shared by the parts of the platform stand-in. The program
// never includes this; it sees only winapi.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "winapi.h"

namespace os {

// The device profile: set once by the start-up code (or a test) before WinMain.
struct Profile {
  std::string deviceRoot;                 // host folder that holds the device's storage
  std::u16string platformType = u"PocketPC";
  bool platformTypeQueryFails = false;    // tests: SPI_GETPLATFORMTYPE fails
  int majorVersion = 5;
  int minorVersion = 2;
  bool versionQueryFails = false;         // tests: GetVersionExW fails
  unsigned codePage = 65001;              // the device's ANSI code page (CP_ACP)
  int screenWidth = 240;                  // headless screen size
  int screenHeight = 320;
  std::string display = "null";           // null | tty
  std::string programDir;                 // host folder of the running program
  std::uint64_t totalPhysBytes = 64ull << 20;
};
Profile& profile();

// A small ICU data package (the common data format) to look in before ICU's
// own, put in place when the first collator is made: no ICU code runs for it
// at start. The program's start-up sets it; it must live as long as the process.
void setCollationData(const void* package);

// WM_CHAR lParam bits on the first and the last character of a pasted run:
// an edit control starts a new undo step at each, so the paste is undone on
// its own, apart from what was typed before and after it.
constexpr LPARAM kCharStartsPaste = LPARAM(1) << 24;
constexpr LPARAM kCharEndsPaste = LPARAM(1) << 25;
// A paste for an edit control comes as one message: wParam is the number
// holdTypedText gave its text, and takeTypedText hands the text over (once).
// Any other window gets the text as typed characters from DefWindowProcW.
constexpr UINT kTypedTextMessage = 0x03F0;
WPARAM holdTypedText(std::u16string text);
bool takeTypedText(WPARAM serial, std::u16string& text);

// ---- strings ----
std::string toUtf8(std::u16string_view s);
std::u16string fromUtf8(std::string_view s);
// Host names (file names, arguments) are bytes, mostly UTF-8. A byte that is
// not part of valid UTF-8 maps to the lone surrogate U+DC80 + byte and back,
// so every host name survives the round trip through UTF-16.
std::u16string fromHostName(std::string_view s);
std::string toHostName(std::u16string_view s);
// Appends one code point (at most U+10FFFF) encoded as UTF-8.
void appendUtf8(std::string& out, char32_t c);
inline std::u16string_view view(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// ---- device paths ----
// "\Temp\x" lives under the device root (Temp, Windows and My Documents are
// created on first use); any other path is a host path as given.
std::string hostPath(std::u16string_view devicePath);
bool isDevicePath(std::u16string_view path);
// Creates the device root and its standard folders; false when it cannot.
bool prepareDevice();
// The device root when none is given: $QUILLERY_DEVICE, else
// $XDG_DATA_HOME/quillery/device, else ~/.local/share/quillery/device.
std::string defaultDeviceRoot();
// False, with the reason, when the device folder (or one of its standard
// folders, or run/) belongs to another user or others may write in it.
bool deviceFolderIsPrivate(std::string& problem);
// Where an installed program's files are, from the folder of its binary: that
// folder, then ../lib/quillery and ../share/quillery (the tree may be moved).
std::vector<std::string> installFolders(const std::string& programDir);
// Puts the launcher "pword.exe" into a new device's \Windows folder.
void installLauncher(const std::string& windowsDir);
// At the end of the program: a program started just before gets the terminal,
// which is restored by then, and is waited for.
void handOverTerminal();
// Writes the lines OutputDebugStringW held back while the terminal display
// had the terminal.
void flushDebugOutput();
// The device's runtime folder (run/, private to the user): what running
// processes publish and the locks that prove they are alive.
std::string runFolder();

// ---- modules ----
struct ResourceEntry {
  LPCWSTR type;  // MAKEINTRESOURCEW number or a string
  LPCWSTR name;
  const unsigned char* data;
  unsigned size;
};
struct ResourceTable {
  unsigned count;
  const ResourceEntry* entries;
};
// The program's own module, from the resource table linked into the program.
HINSTANCE registerProgramModule(const ResourceTable* table, const std::string& path);
const ResourceTable* moduleResources(HINSTANCE module);
// Bytes from p to the end of the loaded resource that holds it; SIZE_MAX when
// p lies in none (a template the caller built in its own memory).
std::size_t resourceBytesFrom(const void* p);

// ---- display and time ----
display::Driver& driver();
void setDriver(std::unique_ptr<display::Driver> d);
// Milliseconds on the platform clock (gwes/wm/clock.h).
std::uint64_t nowMs();

// ---- clipboard (text only) ----
void setClipboardText(const std::u16string& text);
std::u16string clipboardText();

// ---- event loop ----
// Extra descriptors the one blocking wait of the loop listens on (other
// processes). The callback runs on the UI thread when fd is readable.
void addWaitSource(int fd, std::function<void()> onReadable);
void removeWaitSource(int fd);

// Runs a nested modal loop until done() is true. The modal window is
// reported to the test hook while the loop is idle. Returns false when the
// loop ended because WM_QUIT arrived (it is reposted for the outer loop).
bool runModalLoop(HWND modal, const std::function<bool()>& done);

// The end of the session (an ending signal, the host display gone): every
// top-level window gets WM_ENDSESSION and keeps what it must without a
// question; the text of an edit control still modified after that is saved
// to \Temp (else the state folder); then the process ends.
[[noreturn]] void emergencyExit(int code);
// True from the start of that end: modal windows return at once.
bool sessionEnding();
// Shows what a started program wrote, in a window of the device's screen.
void showProgramOutput(const std::u16string& title, const std::u16string& text);
// Names the files a previous emergency exit kept, once, in a message box.
void announceRescuedFiles();

}  // namespace os
