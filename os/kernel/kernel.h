// The kernel room: what the rest of the platform stand-in asks of the kernel
// beyond the API (the device profile, strings, device paths, modules, the wait
// set the loop polls). The kernel calls no room above it; what it must hand
// up goes through the hooks below, set by the start code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// ---- the wait set ----
// Descriptors the one blocking wait of the loop listens on besides the
// display (other processes, started programs, the hive watch). The loop
// polls them and runs the callback on the UI thread when fd is readable.
void addWaitSource(int fd, std::function<void()> onReadable);
void removeWaitSource(int fd);
const std::map<int, std::function<void()>>& waitSources();

// ---- hooks set by the start code ----
struct KernelHooks {
  // Shows what a started program wrote (its title, its text) on the device's
  // screen; without it the output is dropped.
  std::function<void(const std::u16string&, const std::u16string&)> showProgramOutput;
};
KernelHooks& kernelHooks();

}  // namespace os
