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
