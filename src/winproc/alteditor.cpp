// Handing a file that is too large to another editor named in the settings.
#include "winproc/winproc.h"

#include "settings/settings.h"
#include "winmain/winmain.h"

LPCWSTR FileNamePart(LPCWSTR path) {
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    if (*p == u'\\' || *p == u':') name = p + 1;
  }
  return name;
}

int ParseEditorSetting(LPWSTR setting, LPCWSTR* displayName, LPCWSTR* programPath) {
  LPWSTR colon = setting;
  while (*colon && *colon != u':') ++colon;
  if (*colon == 0) {
    *programPath = setting;
    *displayName = FileNamePart(setting);
    return 1;
  }
  *colon = 0;
  *displayName = setting;
  if (colon[1] == u':') {
    *programPath = colon + 2;
    return 2;
  }
  *programPath = colon + 1;
  return 1;
}

namespace {

// Formats one string resource around the display name into a 256-character
// buffer; a display name too long for it is cut.
void FormatEditorMessage(UINT id, LPCWSTR displayName, LPWSTR message) {
  WCHAR format[256] = {};
  LoadStringW(ResourceModule, id, format, 256);
  WCHAR name[128] = {};
  lstrcpynW(name, displayName, 128);
  WCHAR formatted[1024] = {};
  wsprintfW(formatted, format, name);
  lstrcpynW(message, formatted, 256);
}

}  // namespace

int OfferAlternativeEditor(LPCWSTR path) {
  WCHAR setting[281] = {};
  DWORD size = sizeof(setting);
  if (ReadSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Alternative Editor", setting, &size) !=
      ERROR_SUCCESS) {
    LoadStringW(ResourceModule, 40084, setting, 281);
  }
  setting[280] = 0;

  LPCWSTR displayName = nullptr;
  LPCWSTR programPath = nullptr;
  int kind = ParseEditorSetting(setting, &displayName, &programPath);

  WCHAR message[256] = {};
  FormatEditorMessage(40078, displayName, message);
  if (MessageBoxW(MainWindow, message, AppCaption, MB_ICONINFORMATION | MB_YESNO) != IDYES) {
    return 0;
  }

  // The command line carries only the argument; a path too long for the
  // quoted form is cut.
  WCHAR quoted[256] = {};
  LPWSTR commandLine = nullptr;
  LPWSTR plain = nullptr;
  if (kind == 2) {
    quoted[0] = u'"';
    lstrcpynW(quoted + 1, path, 254);
    lstrcatW(quoted, u"\"");
    commandLine = quoted;
  } else {
    plain = CopyPath(path);
    if (!plain) {
      ReportOutOfMemory();
      return 0;
    }
    commandLine = plain;
  }

  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(programPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &process);
  if (plain) LocalFree(plain);
  if (!started) {
    FormatEditorMessage(40076, displayName, message);
    MessageBoxW(MainWindow, message, AppCaption, MB_ICONERROR);
    return 0;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  return started;
}
