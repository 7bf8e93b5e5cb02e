// Handing the command line of a second start to the running instance.
#include "settings/settings.h"

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

const WCHAR HandoffFilePath[] = u"\\Temp\\quilx.tmp";

namespace {

// A path handed over while a question or dialog was open, waiting its turn.
struct PendingHandoff {
  LPWSTR path;
  PendingHandoff* next;
};

PendingHandoff* FirstPending;
PendingHandoff* LastPending;
// Set while the waiting paths are opened, one after the other.
int TakingHandoffs;

// Reads and deletes the hand-off file; its path joins the waiting ones.
void ReadHandoffFile() {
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

  auto pending = static_cast<PendingHandoff*>(LocalAlloc(LMEM_FIXED, sizeof(PendingHandoff)));
  LPWSTR path = CopyPath(text);
  if (!pending || !path) {
    if (pending) LocalFree(pending);
    if (path) LocalFree(path);
    ReportOutOfMemory();
    return;
  }
  pending->path = path;
  pending->next = nullptr;
  if (LastPending) {
    LastPending->next = pending;
  } else {
    FirstPending = pending;
  }
  LastPending = pending;
}

LPWSTR TakeFirstPending() {
  PendingHandoff* first = FirstPending;
  if (!first) return nullptr;
  FirstPending = first->next;
  if (!FirstPending) LastPending = nullptr;
  LPWSTR path = first->path;
  LocalFree(first);
  return path;
}

}  // namespace

int WriteHandoffFile(HWND runningWindow) {
  // Starts at the same moment take turns: a file is only created where none
  // is, and the next waits until the running instance has taken it. A file
  // nobody takes within about three seconds (left by an instance that ended
  // before reading it) is written over.
  const DWORD bytes = static_cast<DWORD>((lstrlenW(CommandLine) + 1) * sizeof(WCHAR));
  for (int tries = 0;; ++tries) {
    const int turns = tries < 150;
    HANDLE file = CreateFileW(HandoffFilePath, GENERIC_WRITE, 0, nullptr, turns ? CREATE_NEW : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (turns && (error == ERROR_FILE_EXISTS || error == ERROR_SHARING_VIOLATION)) {
        Sleep(20);
        continue;
      }
      return 0;
    }
    DWORD count = 0;
    BOOL written = WriteFile(file, CommandLine, bytes, &count, nullptr);
    // What was written lands when the file is closed: only a file that
    // landed is announced. Another start's file may have landed first.
    BOOL closed = CloseHandle(file);
    if (!written) return 0;
    if (!closed) {
      if (turns && GetLastError() == ERROR_ALREADY_EXISTS) {
        Sleep(20);
        continue;
      }
      return 0;
    }
    if (PostMessageW(runningWindow, WM_USER, 0, 0)) return 1;
    // Nobody will take it: it would only hold up the next start.
    DeleteFileW(HandoffFilePath);
    return 0;
  }
}

void ReceiveHandoff() {
  ReadHandoffFile();
  // While a question or dialog waits on the main window, or an earlier path
  // is being opened, the paths wait: one question at a time, each about the
  // document it names. They are taken when the window is enabled again.
  if (TakingHandoffs) return;
  TakingHandoffs = 1;
  while (FirstPending && IsWindow(MainWindow) && IsWindowEnabled(MainWindow)) {
    LPWSTR path = TakeFirstPending();
    if (OpenFromCommandLine(path)) ApplyLogStamp(EditorControl);
    LocalFree(path);
  }
  TakingHandoffs = 0;
}

void OnMainWindowEnabled() {
  if (FirstPending) PostMessageW(MainWindow, WM_USER, 0, 0);
}

void DropPendingHandoffs() {
  while (LPWSTR path = TakeFirstPending()) LocalFree(path);
}
