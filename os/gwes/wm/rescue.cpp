// When the host display is gone and the program still waits for an answer,
// the text of every modified edit control is kept in \Temp before the
// process ends; the next start names the files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "display/null.h"
#include "devtest.h"
#include "gwes/wm/wm.h"

namespace os {
namespace {

std::string listPath() { return hostPath(u"\\Temp\\rescued.lst"); }

std::u16string freeName() {
  for (int n = 1; n < 10000; ++n) {
    std::u16string name = u"\\Temp\\rescued-" + fromUtf8(std::to_string(n)) + u".txt";
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
  return u"\\Temp\\rescued.txt";
}

void rescueWindow(HWND h, std::vector<std::u16string>& saved) {
  wm::Window* w = wm::get(h);
  if (!w) return;
  if (lstrcmpiW(w->cls->name.c_str(), u"EDIT") == 0 && SendMessageW(h, EM_GETMODIFY, 0, 0)) {
    int len = GetWindowTextLengthW(h);
    std::u16string text(static_cast<std::size_t>(len) + 1, u'\0');
    int got = GetWindowTextW(h, text.data(), len + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    std::u16string name = freeName();
    std::ofstream f(hostPath(name), std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (f) saved.push_back(name);
  }
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) rescueWindow(k, saved);
}

}  // namespace

[[noreturn]] void emergencyExit(int code) {
  std::vector<std::u16string> saved;
  std::vector<HWND> tops = wm::topLevels();
  for (HWND h : tops) rescueWindow(h, saved);
  if (!saved.empty()) {
    std::ofstream list(listPath(), std::ios::app);
    for (const auto& s : saved) list << toUtf8(s) << '\n';
  }
  driver().shutdown();
  for (const auto& s : saved) {
    std::fprintf(stderr, "quillery: the display went away; unsaved text was kept in %s\n", toUtf8(s).c_str());
  }
  std::fflush(stderr);
  std::_Exit(code);
}

void announceRescuedFiles() {
  std::ifstream list(listPath());
  if (!list) return;
  std::string line, names;
  while (std::getline(list, line)) {
    if (!line.empty()) names += line + "\n";
  }
  list.close();
  std::remove(listPath().c_str());
  if (names.empty()) return;
  std::u16string text = u"Text that was not saved when the display went away was kept in:\n" + fromUtf8(names);
  MessageBoxW(nullptr, text.c_str(), u"Quillery", MB_ICONINFORMATION | MB_OK);
}

}  // namespace os

namespace devtest {
std::vector<std::u16string> screenText() {
  if (os::wm::screenDirty()) os::wm::composeScreen();
  if (auto* n = dynamic_cast<display::NullDriver*>(&os::driver())) return n->screenText();
  return {};
}
}  // namespace devtest
