// Registry settings, the work file and the hand-off file.
#pragma once

#include "winapi.h"

extern const WCHAR SettingsKey[];

LONG ReadSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name, LPVOID buffer, DWORD* size);
LONG ReadSettingDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD* value);
LONG WriteSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name, const void* data, DWORD size,
                       DWORD type);
LONG WriteSettingString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text);
LONG WriteSettingDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value);
LONG DeleteSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name);
LONG ReadFontSettings(HWND window, HKEY key, LOGFONTW* font);
void ReadStartupSettings();
void SaveWordWrapSetting();
void SaveTopButtonRoleSetting();

// ---- work file ----
extern const WCHAR WorkFilePath[];
constexpr int WorkHeaderCapacity = 300;
// Returns nonzero when the editing state was written and the window closed.
int SaveWorkFile();
int RestoreWorkFile();
DWORD ParseNumber(LPCWSTR text, LPCWSTR* end);
LPCWSTR SkipBlanks(LPCWSTR text);
LPWSTR DupString(LPCWSTR text);
// Moves an unreadable work file to a free name in \Temp (written into name,
// 40 characters); nonzero when moved.
int KeepWorkFileAside(LPWSTR name);

// The restored document's file as it stands now; one written after the
// state was kept (at keptAt) counts as changed since it was seen.
void RememberRestoredFile(const FILETIME* keptAt);

// ---- drafts of unsaved text ----
// A text change was made: the draft is written before the next frame.
void NoteTextChanged();
void OnDraftTimer(WPARAM id);
// Writes the editor's document into the draft (ends it when nothing is
// unsaved); nonzero when the draft holds it or none is needed.
int WriteDraft();
// Puts the last record on the disk; nonzero when it is there.
int FlushDraft();
// Deletes this window's draft: nothing of it is unsaved any more.
void EndDraft();
// The session ends: the document goes into the draft and onto the disk now.
// Nonzero when nothing unsaved is left outside it.
int KeepDraftAtEnd();
// The text as it is on disk now (after an open or a save), or unknown.
void RememberSavedText();
void ForgetSavedText();

constexpr int DRAFT_OK = 0;
constexpr int DRAFT_LIVE = 1;        // its writer still runs
constexpr int DRAFT_EMPTY = 2;       // made, never written
constexpr int DRAFT_UNREADABLE = 3;  // no whole record in it
struct DraftRecord {
  WCHAR name[40];  // the draft file
  LPWSTR path;     // empty when untitled (LocalAlloc)
  LPWSTR text;     // (LocalAlloc)
  FILETIME changed;
  int modified;
  DWORD codePage;
  DWORD selectionStart;
  DWORD selectionEnd;
  DWORD firstLine;
};
int ReadDraftFile(LPCWSTR name, DraftRecord* record);
void FreeDraftRecord(DraftRecord* record);
// The drafts of processes that ended, oldest first (at most capacity), and
// the names of those that hold no whole record.
int ListOrphanDrafts(DraftRecord* records, int capacity, WCHAR unreadable[][40], int* unreadableCount);
int CompareTimes(const FILETIME* a, const FILETIME* b);
// At start: the palm-size shell takes back the newer of the work file and
// the latest draft, silently; nonzero when a document was restored.
int RestoreLatestState();
// At start on the other shells: offers the drafts of the document just
// opened (or the untitled ones, when no file was named); nonzero when one
// was taken back.
int OfferDrafts(int fileOpened);

// ---- hand-off between two instances ----
extern const WCHAR HandoffFilePath[];
// Nonzero when the command line landed in the hand-off file and the running
// instance was told.
int WriteHandoffFile(HWND runningWindow);
void ReceiveHandoff();
// The main window was enabled again (its modal window closed): the paths
// handed over meanwhile are taken next.
void OnMainWindowEnabled();
// The main window goes: paths still waiting are let go.
void DropPendingHandoffs();
