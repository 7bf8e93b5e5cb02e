// Small helpers shared by the program's behaviour tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "behaviour/harness.h"
#include "editor/editor.h"
#include "search/search.h"
#include "settings/settings.h"
#include "winapi.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

namespace steps {

// The buffer is sized one past the reported length to hold the terminator, then trimmed to what
// GetWindowTextW copied; a four-character title gives a buffer of 5 that ends at 4. Negative
// results count as 0.
inline std::u16string WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

inline std::u16string EditorText() { return WindowText(EditorControl); }

inline void SetEditorText(const std::u16string& text) { SetWindowTextW(EditorControl, text.c_str()); }

// Any nonzero EM_GETMODIFY result is folded to 1, so tests compare against 0 or 1.
inline int Modified() { return SendMessageW(EditorControl, EM_GETMODIFY, 0, 0) ? 1 : 0; }

inline void SetModified(int on) { SendMessageW(EditorControl, EM_SETMODIFY, on, 0); }

inline std::pair<int, int> Selection() {
  // EM_GETSEL packs the start in the low word and the end in the high word, so each half holds at
  // most 65535.
  DWORD s = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  return {LOWORD(s), HIWORD(s)};
}

inline void Select(int start, int end) { SendMessageW(EditorControl, EM_SETSEL, start, end); }

inline void Command(UINT id) { SendMessageW(MainWindow, WM_COMMAND, id, 0); }

// An unset CurrentPath yields an empty string.
inline std::u16string Path() { return CurrentPath ? std::u16string(CurrentPath) : std::u16string(); }

inline std::u16string String(UINT id) {
  // The buffer is zero-filled so a string that fails to load reads as empty; LoadStringW keeps at
  // most 255 characters plus the terminator.
  WCHAR text[256] = {};
  LoadStringW(ResourceModule, id, text, 256);
  return text;
}

// A DWORD setting as stored now; present tells whether it exists.
inline DWORD Setting(LPCWSTR name, bool* present) {
  // The value starts at 0, so an absent setting returns 0.
  DWORD value = 0;
  *present = ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, name, &value) == ERROR_SUCCESS;
  return value;
}

inline void Seed(LPCWSTR name, DWORD value) {
  WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, name, value);
}

inline bool Contains(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

// Presses a message box button after checking that its text holds part.
inline std::function<void(HWND)> Answer(int button, std::u16string part = u"") {
  // An empty part matches any text. The button is pressed even when the check fails, so the
  // program goes on.
  return [button, part](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, part)) << scenario::utf8(texts);
    devtest::pressButton(box, button);
  };
}

}  // namespace steps

namespace steps {

// Installs the scripted file-dialog library as the device's pickdoc.dll.
// picks: the paths chosen by successive dialogs, ';'-separated, an empty
// entry cancels. The records received are logged for log().
class Picker {
 public:
  // The environment is set in the test process before start forks, so the child inherits it;
  // QUILLERY_PICK_CALLS is cleared so each Picker begins from nothing.
  Picker(scenario::Run& run, const std::string& picks, const char* library = "scriptedpick.dll")
      : run_(run) {
    std::ifstream in(std::string(QUILLERY_BUILD_DIR) + '/' + "fixtures" + '/' + library, std::ios::binary);
    std::ofstream out(run.host(u"\\Windows\\pickdoc.dll"), std::ios::binary);
    out << in.rdbuf();
    logPath_ = run.deviceRoot() + "/picklog.txt";
    ::setenv("QUILLERY_PICK", picks.c_str(), 1);
    ::setenv("QUILLERY_PICK_LOG", logPath_.c_str(), 1);
    ::unsetenv("QUILLERY_PICK_CALLS");
  }
  // The variables are unset here so a later test does not inherit this Picker's script.
  ~Picker() {
    ::unsetenv("QUILLERY_PICK");
    ::unsetenv("QUILLERY_PICK_LOG");
    ::unsetenv("QUILLERY_PICK_CALLS");
  }
  std::string log() const {
    std::ifstream in(logPath_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // This is a reference only, so the Run must outlive the Picker.
  scenario::Run& run_;
  std::string logPath_;
};

}  // namespace steps
