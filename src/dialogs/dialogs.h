// The Font and About dialogs.
#pragma once

#include "winapi.h"

BOOL FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the modal dialog of this template from the resource module.
void RunDialog(int templateId, DLGPROC procedure);

// ---- Font dialog ----
constexpr int IDC_DEFAULT_FONT = 40043;
constexpr int IDC_DEFAULT_FONT_ALT = 40044;
constexpr int IDC_FONT_NAME_LABEL = 40048;
constexpr int IDC_FONT_SIZE_LABEL = 1034;
constexpr int IDC_FONT_NAME = 40045;
constexpr int IDC_FONT_SIZE = 40046;
constexpr int IDC_FONT_BOLD = 1013;

extern const LPCWSTR FontSizeChoices[16];
void FillFontLists(HWND dialog);
int FontEnumProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM dialog);
LONG PointsToHeight(HWND window, int points);
int HeightToPoints(HWND window, LONG height);

// ---- About dialog ----
constexpr int IDC_ABOUT_VERSION = 1001;
constexpr int IDC_ABOUT_MEMORY = 1028;
constexpr int IDC_ROLE_LABEL = 1033;
constexpr int IDC_ROLE_LIST = 1032;

extern const int RoleByIndex[3];
void FillAboutInfo(HWND dialog);
LPWSTR FormatThousands(LPWSTR buffer, int capacity, DWORD value);
