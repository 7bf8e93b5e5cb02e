// Handing the command line of a second start to the running instance.
#include "settings/settings.h"

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

const WCHAR HandoffFilePath[] = u"\\Temp\\quilx.tmp";

void WriteHandoffFile(HWND runningWindow) {
  HANDLE file = CreateFileW(HandoffFilePath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD count = 0;
  const DWORD bytes = static_cast<DWORD>((lstrlenW(CommandLine) + 1) * sizeof(WCHAR));
  BOOL written = WriteFile(file, CommandLine, bytes, &count, nullptr);
  CloseHandle(file);
  if (written) PostMessageW(runningWindow, WM_USER, 0, 0);
}

void ReceiveHandoff() {
  HANDLE file = CreateFileW(HandoffFilePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WCHAR text[260] = {};
  DWORD count = 0;
  BOOL read = ReadFile(file, text, sizeof(text), &count, nullptr);
  CloseHandle(file);
  DeleteFileW(HandoffFilePath);
  if (!read) return;

  // A trailing half unit is dropped; without a NUL the text is cut to 259.
  DWORD units = count / sizeof(WCHAR);
  if (units > 259) units = 259;
  text[units] = 0;
  if (text[0] == 0) return;
  if (OpenFromCommandLine(text)) ApplyLogStamp(EditorControl);
}
