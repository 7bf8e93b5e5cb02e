// The document: New, Open, Save, Save As, Exit, the save-changes question,
// the window title and the file dialogs.
#include "winproc/winproc.h"

#include "editor/editor.h"
#include "winmain/winmain.h"

// Holds the open document's identity and drives New, Open, Save, Save As and Exit around it.
// CurrentPath is a LocalAlloc'd path owned here, and it is null for an untitled document.
// CurrentFileState and CurrentFileInfo record how the file on disk looked when it was last read or
// written, so a later save can notice that it was changed, replaced or deleted meanwhile. Commands
// ask ConfirmSaveChanges before discarding modified text, get names through ShowFileDialog, load
// or write through LoadTextFile and SaveTextFile, then refresh the title and clear the modified
// flag.
LPWSTR CurrentPath;
WCHAR FileFilter[80];
BY_HANDLE_FILE_INFORMATION CurrentFileInfo;
int CurrentFileState;
int ToldTooLarge;

// Copied into a local record for each dialog; callers fill in the owner, the path buffer and the
// title, and Save As drops OFN_FILEMUSTEXIST.
const OPENFILENAMEW FileDialogTemplate = {
    OPENFILENAMEW_DEVICE_SIZE,                 // lStructSize
    nullptr,                                   // hwndOwner
    nullptr,                                   // hInstance
    FileFilter,                                // lpstrFilter
    nullptr,                                   // lpstrCustomFilter
    0,                                         // nMaxCustFilter
    1,                                         // nFilterIndex: the text files
    nullptr,                                   // lpstrFile
    0,                                         // nMaxFile
    nullptr,                                   // lpstrFileTitle
    0,                                         // nMaxFileTitle
    nullptr,                                   // lpstrInitialDir
    nullptr,                                   // lpstrTitle
    OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT,   // Flags
    0,                                         // nFileOffset
    0,                                         // nFileExtension
    u"txt",                                    // lpstrDefExt
    0,                                         // lCustData
    nullptr,                                   // lpfnHook
    nullptr,                                   // lpTemplateName
};

namespace {

// The part of a path after its last backslash or colon.
LPCWSTR NamePart(LPCWSTR path) {
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    // For "A:\docs\note.txt" the last separator is the backslash before "note.txt", which is
    // returned; a path with no separator comes back whole.
    if (*p == u'\\' || *p == u':') name = p + 1;
  }
  return name;
}

// The shell's display name of a path; the file name when the shell has none
// (for instance for a file not created yet).
void DisplayName(LPCWSTR path, SHFILEINFO* info) {
  *info = SHFILEINFO{};
  // The record is zeroed first, so a call that succeeds but leaves the name empty is caught too;
  // the fallback is the name part, cut to MAX_PATH.
  if (!SHGetFileInfo(path, 0, info, sizeof(SHFILEINFO), SHGFI_DISPLAYNAME) ||
      info->szDisplayName[0] == 0) {
    lstrcpynW(info->szDisplayName, NamePart(path), MAX_PATH);
  }
}

}  // namespace

void SetCurrentPath(LPWSTR path) {
  // Takes ownership of path; passing the current pointer again keeps it alive instead of freeing
  // it.
  if (CurrentPath && CurrentPath != path) LocalFree(CurrentPath);
  CurrentPath = path;
  // The old snapshot belonged to the previous file, so the state is unknown until
  // RememberCurrentFile runs.
  CurrentFileState = FILE_NOT_SEEN;
  ToldTooLarge = 0;
}

void ReleaseCurrentPath() {
  if (CurrentPath) LocalFree(CurrentPath);
  CurrentPath = nullptr;
  CurrentFileState = FILE_NOT_SEEN;
  ToldTooLarge = 0;
}

void TellIfSavedTooLarge() {
  if (!CurrentPath || CurrentFileState != FILE_SEEN) return;
  // Too large means a nonzero high size word (at least 4 GiB) or a low word above MaxTextFileSize.
  int tooLarge = CurrentFileInfo.nFileSizeHigh != 0 || CurrentFileInfo.nFileSizeLow > MaxTextFileSize;
  if (!tooLarge) {
    ToldTooLarge = 0;
    return;
  }
  // Two saves above the limit in a row give one message; a save that fits resets the flag so the
  // next oversize save is told again.
  if (ToldTooLarge) return;
  ToldTooLarge = 1;
  LPWSTR text = BuildFileMessage(CurrentPath, IDS_FILE_BEFORE, IDS_SAVED_TOO_LARGE, 0);
  if (!text) {
    ReportOutOfMemory();
    return;
  }
  MessageBoxW(MainWindow, text, AppCaption, MB_ICONINFORMATION);
  LocalFree(text);
}

int QueryFileInfo(LPCWSTR path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 asks only for the file's information, and sharing read and write lets this open a
  // file that another program holds open.
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Returns 1 with info filled, 0 when the file or its folder does not exist, and -1 for any
    // other failure.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
  }
  BOOL known = GetFileInformationByHandle(file, info);
  CloseHandle(file);
  return known ? 1 : -1;
}

int SameFileInfo(const BY_HANDLE_FILE_INFORMATION* a, const BY_HANDLE_FILE_INFORMATION* b) {
  // Volume serial and file index identify the file, so a file replaced under the same name
  // differs; size and last write time catch writes in place.
  return a->dwVolumeSerialNumber == b->dwVolumeSerialNumber && a->nFileIndexHigh == b->nFileIndexHigh &&
         a->nFileIndexLow == b->nFileIndexLow && a->nFileSizeHigh == b->nFileSizeHigh &&
         a->nFileSizeLow == b->nFileSizeLow &&
         a->ftLastWriteTime.dwLowDateTime == b->ftLastWriteTime.dwLowDateTime &&
         a->ftLastWriteTime.dwHighDateTime == b->ftLastWriteTime.dwHighDateTime;
}

void RememberCurrentFile(const BY_HANDLE_FILE_INFORMATION* loaded) {
  if (!CurrentPath) return;
  // After a load the snapshot from read time is kept, so changes made since the read are still
  // noticed; otherwise the file is queried now, as after a write.
  if (loaded) {
    CurrentFileInfo = *loaded;
    CurrentFileState = FILE_SEEN;
    return;
  }
  int found = QueryFileInfo(CurrentPath, &CurrentFileInfo);
  CurrentFileState = found > 0 ? FILE_SEEN : found == 0 ? FILE_ABSENT : FILE_NOT_SEEN;
}

int ConfirmFileUnchanged() {
  // Returns 1 to go ahead with the write and 0 to hold it back; without a path or a snapshot there
  // is nothing to compare.
  if (!CurrentPath || CurrentFileState == FILE_NOT_SEEN) return 1;
  BY_HANDLE_FILE_INFORMATION now = {};
  int found = QueryFileInfo(CurrentPath, &now);
  if (found < 0) return 1;  // cannot tell: the write itself says what is wrong
  // Still absent as before, or still matching the snapshot, counts as unchanged.
  if (found == 0 && CurrentFileState == FILE_ABSENT) return 1;
  if (found > 0 && CurrentFileState == FILE_SEEN && SameFileInfo(&now, &CurrentFileInfo)) return 1;
  // Changed, replaced or deleted by someone else since: written only when
  // the user says so.
  LPWSTR text = BuildFileMessage(CurrentPath, IDS_FILE_BEFORE, found ? IDS_CHANGED_ELSEWHERE : IDS_FILE_GONE, 0);
  if (!text) {
    ReportOutOfMemory();
    return 0;
  }
  int answer = MessageBoxW(MainWindow, text, AppCaption, MB_ICONWARNING | MB_YESNO);
  LocalFree(text);
  return answer == IDYES ? 1 : 0;
}

LPWSTR CopyPath(LPCWSTR path) {
  int length = lstrlenW(path);
  // Room for the terminator is included; the caller owns the copy and frees it with LocalFree or
  // hands it to SetCurrentPath.
  auto copy = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
  if (copy) lstrcpyW(copy, path);
  return copy;
}

int ShowFileDialog(int mode, OPENFILENAMEW* record) {
  // Mode 0 is Open and 1 is Save. When the library loads, its picker alone decides and a missing
  // export counts as a cancel; the common dialogs run only when the library is absent.
  HMODULE library = LoadLibraryW(u"pickdoc.dll");
  if (library) {
    BOOL result = 0;
    auto pick = reinterpret_cast<PickDocProc>(GetProcAddressW(library, u"PickDoc"));
    if (pick) result = pick(mode, record);
    FreeLibrary(library);
    return result;
  }
  return mode == 0 ? GetOpenFileNameW(record) : GetSaveFileNameW(record);
}

void EnsureFileFilter() {
  if (FileFilter[0] != 0) return;
  LoadStringW(ResourceModule, IDS_FILE_FILTER, FileFilter, 80);
  for (WCHAR* p = FileFilter; p < FileFilter + 80; ++p) {
    // The resource separates names and patterns with '/'; turning them into nulls gives the
    // null-separated pairs the filter field needs, and the zeroed tail ends the list.
    if (*p == u'/') *p = 0;
  }
}

void UpdateTitle(HWND window) {
  SHFILEINFO info;
  LPCWSTR name = UntitledName;
  if (CurrentPath) {
    DisplayName(CurrentPath, &info);
    name = info.szDisplayName;
  }
  // Four extra characters hold " - " and the terminator: a name "a" with a 5-character caption
  // needs 10.
  int length = lstrlenW(name) + lstrlenW(AppCaption) + 4;
  auto title = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, length * sizeof(WCHAR)));
  if (!title) {
    SetWindowTextW(window, AppCaption);
    return;
  }
  wsprintfW(title, u"%s - %s", name, AppCaption);
  SetWindowTextW(window, title);
  LocalFree(title);
}

// Builds "first name second" in a LocalAlloc'd string the caller frees; a null path uses
// UntitledName, and useDisplayName picks the shell name over the full path.
LPWSTR BuildFileMessage(LPCWSTR path, UINT before, UINT after, int useDisplayName) {
  SHFILEINFO info;
  LPCWSTR name = UntitledName;
  if (path) {
    if (useDisplayName) {
      DisplayName(path, &info);
      name = info.szDisplayName;
    } else {
      name = path;
    }
  }

  WCHAR work[256] = {};
  int firstLength = LoadStringW(ResourceModule, before, work, 256);
  if (firstLength < 0) firstLength = 0;
  // The second string goes behind the first, into what is left.
  WCHAR none[1] = {};
  LPWSTR second = none;
  int secondLength = 0;
  // When the first string leaves no room, the second stays the empty none.
  if (firstLength + 1 < 256) {
    // The first string keeps its terminator: with a first string of 20 characters the second
    // starts at 21 and may use 235.
    second = work + firstLength + 1;
    secondLength = LoadStringW(ResourceModule, after, second, 256 - firstLength - 1);
    if (secondLength < 0) secondLength = 0;
    second[secondLength] = 0;
  }

  int nameLength = lstrlenW(name);
  auto text = static_cast<LPWSTR>(
      LocalAlloc(LMEM_FIXED, (firstLength + nameLength + secondLength + 3) * sizeof(WCHAR)));
  if (!text) return nullptr;
  lstrcpyW(text, work);
  lstrcatW(text, u" ");
  lstrcatW(text, name);
  lstrcatW(text, u" ");
  lstrcatW(text, second);
  return text;
}

int OpenDocumentFile(LPWSTR path) {
  int result = LoadTextFile(path, nullptr, 0);
  // A missing file can be created: on Yes the editor is emptied and LOAD_OK is returned, so the
  // path becomes the document of a file not yet written.
  if (result == LOAD_NOT_FOUND) {
    LPWSTR text = BuildFileMessage(path, IDS_NOT_FOUND_BEFORE, IDS_NOT_FOUND_AFTER, 0);
    if (!text) return LOAD_NOT_FOUND;
    int answer = MessageBoxW(MainWindow, text, AppCaption, MB_ICONWARNING | MB_YESNO);
    LocalFree(text);
    if (answer == IDYES) {
      SetWindowTextW(EditorControl, u"");
      return LOAD_OK;
    }
    return LOAD_NOT_FOUND;
  }
  if (result == LOAD_CANNOT_OPEN) {
    ShowStringMessage(MainWindow, IDS_CANNOT_OPEN, AppCaption, MB_ICONERROR);
    return LOAD_CANNOT_OPEN;
  }
  // Other results, such as LOAD_TOO_LARGE, go back to the caller unchanged.
  return result;
}

namespace {

// Opens path (a heap copy this takes over) as the document; 1 when it became
// the document.
int OpenCopiedPath(LPWSTR copy) {
  int result = OpenDocumentFile(copy);
  if (result == LOAD_OK) {
    // A file read is remembered as it was read; a new one as absent.
    int read = GetFileAttributesW(copy) != INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION loaded = LoadedFileInfo;
    SetCurrentPath(copy);
    // A new file is queried here and recorded as absent, so a file created under that name by the
    // time of saving gets a question.
    RememberCurrentFile(read ? &loaded : nullptr);
    SHAddToRecentDocs(SHARD_PATH, CurrentPath);
    return 1;
  }
  // When the text is too large and the user takes another editor, this program's window is
  // destroyed.
  if (result == LOAD_TOO_LARGE && OfferAlternativeEditor(copy)) DestroyWindow(MainWindow);
  LocalFree(copy);
  return 0;
}

}  // namespace

int FileOpenCommand() {
  EnsureFileFilter();
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW record = FileDialogTemplate;
  record.hwndOwner = MainWindow;
  record.lpstrFile = file;
  record.nMaxFile = MAX_PATH;
  record.lpstrTitle = OpenDialogTitle;
  if (!ShowFileDialog(0, &record)) return 0;

  LPWSTR copy = CopyPath(file);
  if (!copy) {
    ReportOutOfMemory();
    return 0;
  }
  return OpenCopiedPath(copy);
}

void OpenCommand() {
  // ConfirmSaveChanges returns 0 for Cancel or a failed save, which stops the open; No goes on and
  // drops the changes.
  if (IsDocumentModified() && !ConfirmSaveChanges()) return;
  if (!FileOpenCommand()) return;
  UpdateTitle(MainWindow);
  // The text just loaded counts as saved, which also ends any draft.
  ClearModified();
  ApplyLogStamp(EditorControl);
}

int FileSaveAsCommand() {
  EnsureFileFilter();
  // A longer current path does not fit the dialog: it starts empty then.
  WCHAR file[MAX_PATH] = {};
  if (CurrentPath && lstrlenW(CurrentPath) < MAX_PATH) lstrcpyW(file, CurrentPath);

  OPENFILENAMEW record = FileDialogTemplate;
  record.hwndOwner = MainWindow;
  record.lpstrFile = file;
  record.nMaxFile = MAX_PATH;
  record.lpstrTitle = SaveAsDialogTitle;
  // A save may name a file that does not exist yet.
  record.Flags &= ~OFN_FILEMUSTEXIST;
  if (!ShowFileDialog(1, &record)) return 0;

  LPWSTR copy = CopyPath(file);
  if (!copy) {
    ReportOutOfMemory();
    return 0;
  }
  if (!SaveTextFile(copy)) {
    LocalFree(copy);
    return 0;
  }
  SetCurrentPath(copy);
  // No snapshot is passed, so the file just written is queried from disk.
  RememberCurrentFile(nullptr);
  SHAddToRecentDocs(SHARD_PATH, CurrentPath);
  TellIfSavedTooLarge();
  return 1;
}

void SaveAsCommand() {
  if (!FileSaveAsCommand()) return;
  UpdateTitle(MainWindow);
  ClearModified();
}

void FileSaveCommand(int closeAfter) {
  DWORD attributes = CurrentPath ? GetFileAttributesW(CurrentPath) : INVALID_FILE_ATTRIBUTES;
  // Writes in place only to an existing file that is not read-only; an untitled, missing or
  // read-only file goes through Save As.
  if (CurrentPath && attributes != INVALID_FILE_ATTRIBUTES &&
      !(attributes & FILE_ATTRIBUTE_READONLY)) {
    // A declined question or a failed write leaves the modified flag set.
    if (ConfirmFileUnchanged() && SaveTextFile(CurrentPath)) {
      RememberCurrentFile(nullptr);
      ClearModified();
      TellIfSavedTooLarge();
    }
    SHAddToRecentDocs(SHARD_PATH, CurrentPath);
  } else if (FileSaveAsCommand()) {
    UpdateTitle(MainWindow);
    ClearModified();
  }
  // Closes only when nothing is left unsaved, so a cancelled or failed save keeps the window open.
  if (closeAfter && !IsDocumentModified()) DestroyWindow(MainWindow);
}

void OkCommand() {
  if (!IsDocumentModified()) {
    DestroyWindow(MainWindow);
    return;
  }
  FileSaveCommand(1);
}

int ConfirmSaveChanges() {
  LPWSTR text = BuildFileMessage(CurrentPath, IDS_CHANGED_BEFORE, IDS_CHANGED_AFTER, CompactShell);
  if (!text) {
    ReportOutOfMemory();
    return 0;
  }
  int answer = MessageBoxW(MainWindow, text, AppCaption, MB_ICONWARNING | MB_YESNOCANCEL);
  LocalFree(text);
  // Returns 1 when the caller may replace the text (saved, or No) and 0 for Cancel, a declined or
  // failed save, or no memory.
  if (answer == IDYES) {
    int saved = 0;
    if (!CurrentPath) {
      saved = FileSaveAsCommand();
    } else if (ConfirmFileUnchanged() && SaveTextFile(CurrentPath)) {
      RememberCurrentFile(nullptr);
      TellIfSavedTooLarge();
      saved = 1;
    }
    if (!saved) return 0;
    ClearModified();
    return 1;
  }
  if (answer == IDNO) return 1;
  return 0;
}

void NewDocument(HWND editor) {
  SetWindowTextW(editor, u"");
  ReleaseCurrentPath();
}

void FileNewCommand() {
  if (IsDocumentModified() && !ConfirmSaveChanges()) return;
  NewDocument(EditorControl);
  UpdateTitle(MainWindow);
  ClearModified();
  RaiseInputPanel();
}

void FileExitCommand() {
  // Only a result of 1 lets the window close.
  if (IsDocumentModified() && ConfirmSaveChanges() != 1) return;
  DestroyWindow(MainWindow);
}

int OpenFromCommandLine(LPCWSTR path) {
  if (!path) return 0;
  if (IsDocumentModified() && !ConfirmSaveChanges()) return 0;
  LPWSTR copy = CopyPath(path);
  if (!copy) {
    ReportOutOfMemory();
    return 0;
  }
  if (!OpenCopiedPath(copy)) return 0;
  UpdateTitle(MainWindow);
  ClearModified();
  return 1;
}
