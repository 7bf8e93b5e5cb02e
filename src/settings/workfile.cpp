// The work file: the whole editing state kept from one run to the next on
// the palm-size shell.
#include "settings/settings.h"

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

const WCHAR WorkFilePath[] = u"\\Temp\\quilx.wrk";

DWORD ParseNumber(LPCWSTR text, LPCWSTR* end) {
  DWORD value = 0;
  while (*text >= u'0' && *text <= u'9') {
    value = value * 10u + static_cast<DWORD>(*text - u'0');
    ++text;
  }
  if (end) *end = text;
  return value;
}

LPCWSTR SkipBlanks(LPCWSTR text) {
  while (*text != 0 && *text <= 32) ++text;
  return text;
}

LPWSTR DupString(LPCWSTR text) {
  int length = text ? lstrlenW(text) : 0;
  auto copy = static_cast<LPWSTR>(LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  if (text) lstrcpyW(copy, text);
  return copy;
}

int KeepWorkFileAside(LPWSTR name) {
  for (int n = 1; n < 1000; ++n) {
    wsprintfW(name, u"\\Temp\\quilx-%d.wrk", n);
    if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) continue;
    return MoveFileW(WorkFilePath, name) ? 1 : 0;
  }
  return 0;
}

namespace {

// Whether the path can stand in the header and come back as the same path:
// the whole line within the header buffer, no line break in it, no blank
// in front (the reader skips those), and every character in the code page.
int PathFitsHeader(int numbersLength, LPCWSTR path) {
  const int length = lstrlenW(path);
  if (numbersLength + length > WorkHeaderCapacity - 1) return 0;
  if (path[0] <= 32) return 0;
  for (LPCWSTR p = path; *p; ++p) {
    if (*p == u'\r' || *p == u'\n') return 0;
  }
  char bytes[WorkHeaderCapacity * 4];
  WCHAR back[WorkHeaderCapacity];
  int byteCount = WideCharToMultiByte(CP_ACP, 0, path, length, bytes, sizeof(bytes), nullptr, nullptr);
  if (byteCount <= 0) return 0;
  int unitCount = MultiByteToWideChar(CP_ACP, 0, bytes, byteCount, back, WorkHeaderCapacity);
  if (unitCount != length) return 0;
  for (int i = 0; i < length; ++i) {
    if (back[i] != path[i]) return 0;
  }
  return 1;
}

// The restore-failed string, and the name of the file the text was kept in.
void ShowRestoreFailure(LPCWSTR keptAs) {
  if (!keptAs) {
    ShowStringMessage(MainWindow, IDS_RESTORE_FAILED, AppCaption, MB_ICONERROR);
    return;
  }
  WCHAR text[512] = {};
  LoadStringW(ResourceModule, IDS_RESTORE_FAILED, text, 256);
  WCHAR kept[128] = {};
  LoadStringW(ResourceModule, IDS_TEXT_KEPT_IN, kept, 128);
  int used = lstrlenW(text);
  wsprintfW(text + used, u"\n\n%s %s", kept, keptAs);
  MessageBoxW(MainWindow, text, AppCaption, MB_ICONERROR);
}

// Writes header and text from one buffer, for an editor that would not take
// the header in front of its text.
int SaveHeaderAndText(LPCWSTR header, int headerLength) {
  int length = GetWindowTextLengthW(EditorControl);
  if (length < 0) length = 0;
  auto buffer = static_cast<LPWSTR>(
      LocalAlloc(LMEM_FIXED, (headerLength + length + 1) * sizeof(WCHAR)));
  if (!buffer) return 0;
  lstrcpyW(buffer, header);
  buffer[headerLength] = 0;
  GetWindowTextW(EditorControl, buffer + headerLength, length + 1);
  int result = SaveTextBuffer(WorkFilePath, buffer);
  LocalFree(buffer);
  return result;
}

void RemoveLeadingText(int length) {
  if (length <= 0) return;
  SendMessageW(EditorControl, EM_SETSEL, 0, length);
  SendMessageW(EditorControl, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u""));
}

}  // namespace

// The restored document's file as it stands now; one written after the
// state was kept counts as changed since it was seen, so a save asks first.
void RememberRestoredFile(const FILETIME* workWritten) {
  RememberCurrentFile(nullptr);
  if (CurrentFileState != FILE_SEEN) return;
  const FILETIME& t = CurrentFileInfo.ftLastWriteTime;
  if (!workWritten || t.dwHighDateTime > workWritten->dwHighDateTime ||
      (t.dwHighDateTime == workWritten->dwHighDateTime && t.dwLowDateTime > workWritten->dwLowDateTime)) {
    CurrentFileInfo = {};
  }
}

namespace {

// Whether the editor's text survives the code page of the work file.
int EditorTextFitsCodePage() {
  int length = GetWindowTextLengthW(EditorControl);
  if (length < 1) return 1;
  auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
  if (!text) return 1;  // the write reports the shortage itself
  GetWindowTextW(EditorControl, text, length + 1);
  int fits = TextFitsCodePage(text);
  LocalFree(text);
  return fits;
}

}  // namespace

int SaveWorkFile() {
  ShowWindow(EditorControl, SW_HIDE);
  const int first = static_cast<int>(SendMessageW(EditorControl, EM_GETFIRSTVISIBLELINE, 0, 0));
  const DWORD selection = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  const int start = LOWORD(selection);
  const int end = HIWORD(selection);
  const int modified = SendMessageW(EditorControl, EM_GETMODIFY, 0, 0) != 0 ? 1 : 0;
  const int flags = (modified ? 2 : 0) + (WordWrapOn ? 1 : 0);

  int saved = 0;
  int inserted = 0;
  const int pathLength = CurrentPath ? lstrlenW(CurrentPath) : 0;
  auto header = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (pathLength + 35) * sizeof(WCHAR)));
  // Text the work file's code page would change is never kept that way: the
  // close goes on as after a failed write, which asks.
  if (header && !EditorTextFitsCodePage()) {
    LocalFree(header);
    header = nullptr;
    ShowStringMessage(MainWindow, IDS_WORK_FILE_LOSS, AppCaption, MB_ICONWARNING);
  }
  if (header) {
    // The numbers are formatted, the path appended. A path that would not
    // come back whole is left out: the text returns as an untitled document
    // rather than under a cut or changed name that may be another file.
    wsprintfW(header, u"%d %d %d %d ", flags, first, start, end);
    if (CurrentPath && PathFitsHeader(lstrlenW(header), CurrentPath)) lstrcatW(header, CurrentPath);
    lstrcatW(header, u"\r\n");
    const int headerLength = lstrlenW(header);

    const int before = GetWindowTextLengthW(EditorControl);
    SendMessageW(EditorControl, EM_SETSEL, 0, 0);
    SendMessageW(EditorControl, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(header));
    const int grown = GetWindowTextLengthW(EditorControl) - before;
    if (grown == headerLength) {
      inserted = headerLength;
      LocalFree(header);
      saved = SaveTextFile(WorkFilePath);
    } else {
      // The editor refused the header (text limit): take back any part of
      // it and write both from one buffer.
      RemoveLeadingText(grown);
      saved = SaveHeaderAndText(header, headerLength);
      LocalFree(header);
    }
  }

  if (saved) {
    DestroyWindow(MainWindow);
    return 1;
  }

  // Nothing safe on disk: put the document back as it was and ask instead,
  // so that no text is thrown away.
  RemoveLeadingText(inserted);
  SendMessageW(EditorControl, EM_SETSEL, start, end);
  const int now = static_cast<int>(SendMessageW(EditorControl, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageW(EditorControl, EM_LINESCROLL, 0, first - now);
  SendMessageW(EditorControl, EM_SETMODIFY, modified, 0);
  ShowWindow(EditorControl, SW_SHOW);
  FileExitCommand();
  return 0;
}

int RestoreWorkFile() {
  if (GetFileAttributesW(WorkFilePath) == INVALID_FILE_ATTRIBUTES) return 0;
  ShowWindow(EditorControl, SW_HIDE);
  // When the work file was written: the document's file changed after that
  // was changed by someone else.
  BY_HANDLE_FILE_INFORMATION work = {};
  const int workKnown = QueryFileInfo(WorkFilePath, &work) > 0;

  // An empty work file has no header: it reads as all fields 0, no path.
  // One character more than a header may have tells a cut line.
  WCHAR header[WorkHeaderCapacity + 1] = {};
  int result = LoadTextFile(WorkFilePath, header, WorkHeaderCapacity + 1) == LOAD_OK ? 1 : 0;
  WCHAR keptAs[40] = {};
  int kept = 0;
  if (result) {
    DeleteFileW(WorkFilePath);
  } else {
    // It may hold the only copy of unsaved text: keep it for the user.
    kept = KeepWorkFileAside(keptAs);
  }

  if (result) {
    LPCWSTR p = header;
    const DWORD flags = ParseNumber(p, &p);
    const DWORD first = ParseNumber(SkipBlanks(p), &p);
    const DWORD start = ParseNumber(SkipBlanks(p), &p);
    const DWORD end = ParseNumber(SkipBlanks(p), &p);
    LPCWSTR path = SkipBlanks(p);
    // A longer line than a header may have: its path was cut.
    if (lstrlenW(header) >= WorkHeaderCapacity) path = u"";

    ReleaseCurrentPath();
    if (*path) {
      LPWSTR copy = DupString(path);
      if (copy) {
        SetCurrentPath(copy);
        RememberRestoredFile(workKnown ? &work.ftLastWriteTime : nullptr);
      } else {
        result = 0;
      }
    }
    UpdateTitle(MainWindow);
    SendMessageW(EditorControl, EM_SETSEL, start, static_cast<LPARAM>(end));
    SendMessageW(EditorControl, EM_LINESCROLL, 0, static_cast<LPARAM>(first));
    // Saved on a larger screen, the caret may lie below the view now: the
    // view follows it (it stays as saved when the caret is in it).
    SendMessageW(EditorControl, EM_SCROLLCARET, 0, 0);
    SendMessageW(EditorControl, EM_SETMODIFY, (flags & 2) ? 1 : 0, 0);
    // The work file is gone: unsaved text is in a draft from now on.
    ForgetSavedText();
    if (flags & 2) WriteDraft();
  }

  ShowWindow(EditorControl, SW_SHOW);
  if (!result) ShowRestoreFailure(kept ? keptAs : nullptr);
  return result;
}
