// The main window, its commands, the text file codec and the document.
#pragma once

#include "resids.h"
#include "winapi.h"

// ---- main window ----
extern HWND MenuBar;
extern HFONT CustomFont;
extern HFONT OriginalFont;
extern int OriginalFontRecorded;
extern SHACTIVATEINFO ActivateInfo;
extern RECT LayoutRect;

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnCreate(HWND window);
void OnSize(HWND window);
void OnDestroy(HWND window);
void OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
void OnInitMenuPopup(HMENU popup, LPARAM lParam);

// ---- commands and menus ----
constexpr int EDITOR_ID = 901;

DWORD CheckMenuBarItem(UINT command, int checked);
void LaunchHelp(HWND window, LPCWSTR url);
void RaiseInputPanel();
int IsDocumentModified();
void ClearModified();

// ---- text file codec and failure messages ----
constexpr int LOAD_NOT_FOUND = 0;
constexpr int LOAD_TOO_LARGE = 1;
constexpr int LOAD_CANNOT_OPEN = 2;
constexpr int LOAD_OK = 3;
// Refused after LoadTextFile itself told the user why (a file holding NUL
// bytes, whose text after them would be lost by a save; a failed read,
// conversion or allocation).
constexpr int LOAD_REFUSED = 4;
constexpr DWORD MaxTextFileSize = 28671;
// A work file carries the header line in front of the editor's text: room
// for the longest header and the most the editor holds (65535 units), at
// up to 3 bytes a unit.
constexpr DWORD MaxWorkFileSize = 3 * (65535 + 302);

extern HCURSOR SavedCursor;
// The file the last LOAD_OK of LoadTextFile read, as it was then.
extern BY_HANDLE_FILE_INFORMATION LoadedFileInfo;

int LoadTextFile(LPCWSTR path, LPWSTR header, int headerCapacity);
LPCWSTR TakeHeaderLine(LPCWSTR text, LPWSTR header, int headerCapacity);
int SaveTextFile(LPCWSTR path);
// Writes the given text instead of the editor's, with the same conversion.
int SaveTextBuffer(LPCWSTR path, LPCWSTR text);
// 1 when every character of text survives the code page's conversion.
int TextFitsCodePage(LPCWSTR text);
void ReportInternalError(UINT category, LPCSTR sourcePath, int line);
void ReportOutOfMemory();
int ShowStringMessage(HWND owner, UINT id, LPCWSTR caption, UINT style);

// ---- document lifecycle ----
extern LPWSTR CurrentPath;
extern WCHAR FileFilter[80];
extern const OPENFILENAMEW FileDialogTemplate;

int ShowFileDialog(int mode, OPENFILENAMEW* record);
void EnsureFileFilter();
void UpdateTitle(HWND window);
LPWSTR BuildFileMessage(LPCWSTR path, UINT before, UINT after, int useDisplayName);
int OpenDocumentFile(LPWSTR path);
int FileOpenCommand();
int FileSaveAsCommand();
void FileSaveCommand(int closeAfter);
void OpenCommand();
void SaveAsCommand();
void OkCommand();
int ConfirmSaveChanges();
void FileNewCommand();
void FileExitCommand();
int OpenFromCommandLine(LPCWSTR path);
void NewDocument(HWND editor);
// The current file as last read or written here, to tell whether someone
// else changed it since: seen (CurrentFileInfo), absent (to be created), or
// not seen (asks nothing).
constexpr int FILE_NOT_SEEN = 0;
constexpr int FILE_SEEN = 1;
constexpr int FILE_ABSENT = 2;
extern BY_HANDLE_FILE_INFORMATION CurrentFileInfo;
extern int CurrentFileState;
// 1 when the file exists (info filled), 0 when it does not, -1 when that
// cannot be told.
int QueryFileInfo(LPCWSTR path, BY_HANDLE_FILE_INFORMATION* info);
int SameFileInfo(const BY_HANDLE_FILE_INFORMATION* a, const BY_HANDLE_FILE_INFORMATION* b);
void RememberCurrentFile(const BY_HANDLE_FILE_INFORMATION* loaded);
// Before the current file is written over: asks when it changed on disk
// since; 1 to write, 0 to keep the text unsaved.
int ConfirmFileUnchanged();
// After a save of the current file: when it grew beyond what LoadTextFile
// opens, says so, once until the path changes or the file fits again.
extern int ToldTooLarge;
void TellIfSavedTooLarge();
void SetCurrentPath(LPWSTR path);
void ReleaseCurrentPath();
LPWSTR CopyPath(LPCWSTR path);

// ---- alternative editor ----
int OfferAlternativeEditor(LPCWSTR path);
int ParseEditorSetting(LPWSTR setting, LPCWSTR* displayName, LPCWSTR* programPath);
// The command line that hands path to the other editor as exactly one
// argument (LocalAlloc; none when out of memory). kind 2 always quotes.
LPWSTR EditorCommandLine(LPCWSTR path, int kind);
LPCWSTR FileNamePart(LPCWSTR path);

// ---- hardware button ----
constexpr int APPKEY_HOTKEY_ID = 902;
constexpr UINT_PTR HOLD_TIMER_ID = 40038;
extern BYTE AppKeyCode;
extern int AppKeyRegistered;
void RegisterAppKey();
void OnHotKey(HWND window, WPARAM wParam, LPARAM lParam);
void OnHoldTimer(HWND window, WPARAM wParam);
void OnAppButtonChange(HWND window);
