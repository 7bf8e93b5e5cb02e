// The Font and About dialogs.
#pragma once

#include "resids.h"
#include "winapi.h"

BOOL FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the modal dialog of this template from the resource module.
void RunDialog(int templateId, DLGPROC procedure);

// ---- Font dialog ----
extern const LPCWSTR FontSizeChoices[16];
void FillFontLists(HWND dialog);
int FontEnumProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM dialog);
LONG PointsToHeight(HWND window, int points);
int HeightToPoints(HWND window, LONG height);

// ---- About dialog ----
extern const int RoleByIndex[3];
void FillAboutInfo(HWND dialog);
LPWSTR FormatThousands(LPWSTR buffer, int capacity, DWORD value);
