// Substring search, Find Next and the Find dialog.
#pragma once

#include "winapi.h"

struct FindSettings {
  WCHAR pattern[128];
  int matchCase;
  int searchUp;
};

extern FindSettings FindState;
extern HWND FindDialog;

constexpr int IDC_FIND_WHAT = 1023;
constexpr int IDC_FIND_MATCHCASE = 1025;
constexpr int IDC_FIND_DIRECTION = 1026;
constexpr int IDC_FIND_NEXT = 40041;

LPCWSTR SearchText(LPCWSTR text, LPCWSTR pattern, int matchCase, int searchUp);
void AsciiLower(LPWSTR text);
void AsciiUpper(LPWSTR text);
int FindNext(HWND editor);
void ShowFindDialog(HWND owner);
BOOL FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void InitFindDialog(HWND dialog);
void ReadFindDialog(HWND dialog);
void CloseFindDialog(HWND dialog);
