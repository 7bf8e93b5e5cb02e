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

// CreateProcessW splits a command line at blanks outside double quotes;
// inside them 2n backslashes before a quote stand for n and the quote ends
// the argument, 2n+1 for n and a literal quote. Quoting by those rules keeps
// any path one argument: blanks, quotes and trailing backslashes included.
LPWSTR EditorCommandLine(LPCWSTR path, int kind) {
  int length = lstrlenW(path);
  int plain = kind != 2;
  for (int i = 0; i < length && plain; ++i) {
    if (path[i] == u' ' || path[i] == u'\t' || path[i] == u'"') plain = 0;
  }
  if (plain && length > 0) return CopyPath(path);
  // Every character may double, plus the two quotes and the terminator.
  LPWSTR line = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (static_cast<UINT_PTR>(length) * 2 + 3) * sizeof(WCHAR)));
  if (!line) return nullptr;
  int out = 0;
  line[out++] = u'"';
  for (int i = 0; i <= length; ++i) {
    int slashes = 0;
    while (i < length && path[i] == u'\\') {
      ++slashes;
      ++i;
    }
    if (i == length) {
      // Before the closing quote every backslash doubles.
      for (int k = 0; k < slashes * 2; ++k) line[out++] = u'\\';
      break;
    }
    if (path[i] == u'"') {
      for (int k = 0; k < slashes * 2 + 1; ++k) line[out++] = u'\\';
    } else {
      for (int k = 0; k < slashes; ++k) line[out++] = u'\\';
    }
    line[out++] = path[i];
  }
  line[out++] = u'"';
  line[out] = 0;
  return line;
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
    LoadStringW(ResourceModule, IDS_DEFAULT_EDITOR, setting, 281);
  }
  setting[280] = 0;

  LPCWSTR displayName = nullptr;
  LPCWSTR programPath = nullptr;
  int kind = ParseEditorSetting(setting, &displayName, &programPath);

  WCHAR message[256] = {};
  FormatEditorMessage(IDS_TOO_LARGE, displayName, message);
  if (MessageBoxW(MainWindow, message, AppCaption, MB_ICONINFORMATION | MB_YESNO) != IDYES) {
    return 0;
  }

  // The command line carries only the argument, whole however long.
  LPWSTR commandLine = EditorCommandLine(path, kind);
  if (!commandLine) {
    ReportOutOfMemory();
    return 0;
  }

  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(programPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &process);
  LocalFree(commandLine);
  if (!started) {
    FormatEditorMessage(IDS_LAUNCH_FAILED, displayName, message);
    MessageBoxW(MainWindow, message, AppCaption, MB_ICONERROR);
    return 0;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  return started;
}
