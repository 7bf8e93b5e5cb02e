// Taking drafts back at start: the documents of processes that ended
// without saving them (killed, crashed, the power gone, a signal).
#include "settings/settings.h"

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

namespace {

constexpr int MaxDrafts = 16;

// A text of string id with up to two names put in (its %s), shown with
// style; the answer.
int ShowDraftMessage(UINT id, LPCWSTR first, LPCWSTR second, UINT style) {
  WCHAR format[256] = {};
  if (LoadStringW(ResourceModule, id, format, 256) < 1) return 0;
  const int length = lstrlenW(format) + (first ? lstrlenW(first) : 0) + (second ? lstrlenW(second) : 0) + 1;
  auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, length * sizeof(WCHAR)));
  if (!text) {
    ReportOutOfMemory();
    return 0;
  }
  wsprintfW(text, format, first ? first : u"", second ? second : u"");
  const int answer = MessageBoxW(MainWindow, text, AppCaption, style);
  LocalFree(text);
  return answer;
}

// A free name \Temp\rescued-N.extension (40 characters).
int FreeRescueName(LPWSTR name, LPCWSTR extension) {
  for (int n = 1; n < 10000; ++n) {
    wsprintfW(name, u"\\Temp\\rescued-%d.%s", n, extension);
    if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return 1;
  }
  return 0;
}

// The draft's text as a text file of its own, or, when the code page would
// change it, the draft file itself under a name no start offers again.
// The draft is gone only once its text is safe; keptAs names the file.
int KeepDraftAside(const DraftRecord* record, LPWSTR keptAs) {
  if (TextFitsCodePage(record->text)) {
    if (!FreeRescueName(keptAs, u"txt") || !SaveTextBuffer(keptAs, record->text)) return 0;
    DeleteFileW(record->name);
    return 1;
  }
  return FreeRescueName(keptAs, u"drf") && MoveFileW(record->name, keptAs);
}

void KeepUnreadableAside(WCHAR unreadable[][40], int count) {
  for (int i = 0; i < count; ++i) {
    WCHAR keptAs[40] = {};
    if (FreeRescueName(keptAs, u"bad") && MoveFileW(unreadable[i], keptAs)) {
      ShowDraftMessage(IDS_DRAFT_UNREADABLE, keptAs, nullptr, MB_ICONWARNING | MB_OK);
    }
  }
}

void NameKeptDraft(const DraftRecord* record) {
  WCHAR keptAs[40] = {};
  if (KeepDraftAside(record, keptAs)) {
    ShowDraftMessage(IDS_DRAFT_KEPT, record->path[0] ? record->path : UntitledName, keptAs, MB_ICONINFORMATION | MB_OK);
  }
}

// Puts the draft's document into the editor, then takes it over: a draft
// of this process holds it before the old one goes.
void ApplyDraft(const DraftRecord* record, int keepPath) {
  ShowWindow(EditorControl, SW_HIDE);
  SetWindowTextW(EditorControl, record->text);
  if (!keepPath) {
    ReleaseCurrentPath();
    ForgetSavedText();
    if (record->path[0]) {
      LPWSTR copy = DupString(record->path);
      if (copy) SetCurrentPath(copy);
    }
  }
  RememberRestoredFile(&record->changed);
  UpdateTitle(MainWindow);
  SendMessageW(EditorControl, EM_SETSEL, record->selectionStart, static_cast<LPARAM>(record->selectionEnd));
  SendMessageW(EditorControl, EM_LINESCROLL, 0, static_cast<LPARAM>(record->firstLine));
  SendMessageW(EditorControl, EM_SCROLLCARET, 0, 0);
  SendMessageW(EditorControl, EM_SETMODIFY, record->modified ? 1 : 0, 0);
  ShowWindow(EditorControl, SW_SHOW);
  if (WriteDraft() && FlushDraft()) DeleteFileW(record->name);
}

// "date time" of a FILETIME in local time (capacity 80).
void FormatChangeTime(const FILETIME* changed, LPWSTR text, int capacity) {
  text[0] = 0;
  FILETIME local = {};
  SYSTEMTIME time = {};
  if (!FileTimeToLocalFileTime(changed, &local) || !FileTimeToSystemTime(&local, &time)) return;
  int used = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, capacity);
  if (used < 1 || used >= capacity) return;
  text[used - 1] = u' ';
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, text + used, capacity - used);
}

int SamePath(LPCWSTR a, LPCWSTR b) {
  return a && b && lstrcmpW(a, b) == 0;
}

}  // namespace

int RestoreLatestState() {
  DraftRecord drafts[MaxDrafts];
  WCHAR unreadable[8][40];
  int unreadableCount = 0;
  const int count = ListOrphanDrafts(drafts, MaxDrafts, unreadable, &unreadableCount);
  KeepUnreadableAside(unreadable, unreadableCount);

  BY_HANDLE_FILE_INFORMATION work = {};
  const int workFound = QueryFileInfo(WorkFilePath, &work) > 0;
  int newest = count - 1;
  int restored = 0;
  if (newest >= 0 && (!workFound || CompareTimes(&drafts[newest].changed, &work.ftLastWriteTime) > 0)) {
    // The work file, if any, is older: kept aside, not restored over it.
    if (workFound) {
      WCHAR keptAs[40] = {};
      KeepWorkFileAside(keptAs);
    }
    ApplyDraft(&drafts[newest], 0);
    restored = 1;
  } else {
    newest = -1;
    restored = RestoreWorkFile();
  }
  // Older drafts are not lost: each becomes a file of its own, named.
  for (int i = 0; i < count; ++i) {
    if (i != newest) NameKeptDraft(&drafts[i]);
    FreeDraftRecord(&drafts[i]);
  }
  return restored;
}

int OfferDrafts(int fileOpened) {
  DraftRecord drafts[MaxDrafts];
  WCHAR unreadable[8][40];
  int unreadableCount = 0;
  const int count = ListOrphanDrafts(drafts, MaxDrafts, unreadable, &unreadableCount);
  KeepUnreadableAside(unreadable, unreadableCount);
  int restored = 0;
  for (int i = 0; i < count; ++i) {
    DraftRecord* draft = &drafts[i];
    // Each draft waits for the start that opens its document; the untitled
    // ones for a start without a file.
    const int mine = fileOpened ? SamePath(draft->path, CurrentPath) : !CommandLine && draft->path[0] == 0;
    if (!restored && mine) {
      UpdateTitle(MainWindow);  // the question names the window it belongs to
      WCHAR changed[80] = {};
      FormatChangeTime(&draft->changed, changed, 80);
      const int answer = ShowDraftMessage(IDS_DRAFT_RESTORE, draft->path[0] ? draft->path : UntitledName, changed,
                                          MB_ICONWARNING | MB_YESNO);
      if (answer == IDYES) {
        ApplyDraft(draft, fileOpened);
        // Back as unsaved changes, whatever the draft said.
        SendMessageW(EditorControl, EM_SETMODIFY, 1, 0);
        restored = 1;
      } else if (answer == IDNO) {
        NameKeptDraft(draft);
      }
    }
    FreeDraftRecord(draft);
  }
  return restored;
}
