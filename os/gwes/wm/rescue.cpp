// The end of a session (an ending signal, the host display gone): each
// top-level window is told (WM_ENDSESSION) and keeps its documents itself.
// The text of a document still modified after that (a multi-line edit
// control of a program's own window, never a field of a dialog) is kept
// before the process ends: in \Temp, else in the user's state folder. The
// next start names the files; when a text could be kept nowhere, standard
// error says so and the exit code is not 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "kernel/replace.h"
#include "gwes/wm/wm.h"

namespace os {
namespace {

constexpr const char16_t* kDeviceList = u"\\Temp\\rescued.lst";

// $XDG_STATE_HOME/quillery, else ~/.local/state/quillery; empty without a home.
std::string stateFolder() {
  std::string base;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.local/state";
  } else {
    return {};
  }
  return base + "/quillery";
}

bool makePrivateFolder(const std::string& path) {
  std::string partial;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '/') continue;
    partial = path.substr(0, pos);
    ::mkdir(partial.c_str(), 0700);
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Writes bytes to a new file (never over an existing one); true when whole.
bool writeNew(const std::u16string& name, const std::string& bytes) {
  HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  return CloseHandle(f) && ok;
}

// Keeps bytes as rescued-N.txt in folder (a device path ending in a
// backslash, or a host folder ending in a slash); the name used, or empty.
std::u16string keepIn(const std::u16string& folder, const std::string& bytes) {
  for (int n = 1; n < 10000; ++n) {
    std::u16string name = folder + u"rescued-" + fromUtf8(std::to_string(n)) + u".txt";
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    return writeNew(name, bytes) ? name : std::u16string();
  }
  return {};
}

void appendToList(const std::u16string& list, const std::string& line) {
  HANDLE f = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  SetFilePointer(f, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(f);
}

bool isDocument(HWND h) {
  wm::Window* w = wm::get(h);
  if (!w || lstrcmpiW(w->cls->name.c_str(), u"EDIT") != 0 || !(w->style & ES_MULTILINE)) return false;
  HWND top = h;
  while (wm::Window* t = wm::get(top)) {
    if (!t->parent) break;
    top = t->parent;
  }
  wm::Window* t = wm::get(top);
  return t && !t->owner && lstrcmpiW(t->cls->name.c_str(), u"#32770") != 0;
}

void findDocuments(HWND h, std::vector<HWND>& found) {
  wm::Window* w = wm::get(h);
  if (!w) return;
  if (isDocument(h) && SendMessageW(h, EM_GETMODIFY, 0, 0)) found.push_back(h);
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) findDocuments(k, found);
}

std::string documentBytes(HWND h) {
  int len = GetWindowTextLengthW(h);
  std::u16string text(static_cast<std::size_t>(len > 0 ? len : 0) + 1, u'\0');
  int got = GetWindowTextW(h, text.data(), len + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  if (text.empty()) return {};
  int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  else out = toUtf8(text);  // never lose it to a conversion
  return out;
}

}  // namespace

namespace {
bool ending = false;
}  // namespace

bool sessionEnding() { return ending; }

[[noreturn]] void emergencyExit(int code) {
  if (!ending) {
    ending = true;
    std::vector<HWND> tops = wm::topLevels();
    for (HWND h : tops) {
      if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, TRUE, 0);
    }
  }
  std::vector<HWND> documents;
  for (HWND h : wm::topLevels()) findDocuments(h, documents);
  std::vector<std::string> report;
  std::string state = stateFolder();
  bool stateReady = false;
  for (HWND h : documents) {
    std::string bytes = documentBytes(h);
    std::u16string name = keepIn(u"\\Temp\\", bytes);
    std::u16string list = kDeviceList;
    if (name.empty() && !state.empty() && (stateReady || (stateReady = makePrivateFolder(state)))) {
      name = keepIn(fromUtf8(state) + u"/", bytes);
      list = fromUtf8(state) + u"/rescued.lst";
    }
    if (name.empty()) {
      code = code ? code : 1;
      report.push_back("quillery: the display went away; " + std::to_string(bytes.size()) +
                       " bytes of unsaved text could not be kept anywhere (not in the device's \\Temp, not in " +
                       (state.empty() ? std::string("a state folder") : state) + ") and are lost");
      continue;
    }
    appendToList(list, toUtf8(name) + "\n");
    report.push_back("quillery: the display went away; unsaved text was kept in " + toUtf8(name));
  }
  driver().shutdown();
  for (const auto& line : report) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

std::u16string takeRescuedFiles() {
  std::string names;
  std::vector<std::string> lists = {hostPath(kDeviceList)};
  if (std::string state = stateFolder(); !state.empty()) lists.push_back(state + "/rescued.lst");
  for (const std::string& path : lists) {
    // Read bounded, from a regular file only: never waits on a FIFO.
    std::string list = os::kernel::readSmallFile(path, 64u << 10, O_NOFOLLOW);
    std::size_t pos = 0;
    while (pos < list.size()) {
      std::size_t nl = list.find('\n', pos);
      if (nl == std::string::npos) nl = list.size();
      if (nl > pos) names += list.substr(pos, nl - pos) + "\n";
      pos = nl + 1;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
  }
  return fromUtf8(names);
}

}  // namespace os
