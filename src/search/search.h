// Substring search, Find Next and the Find dialog.
#pragma once

#include "resids.h"
#include "winapi.h"

// The dialog writes these fields, and FindNext and ShowNoMatch read them.
struct FindSettings {
  // Every GetDlgItemTextW into it passes 128, so it holds at most 127 units plus the terminator.
  WCHAR pattern[128];
  int matchCase;
  int searchUp;
};

extern FindSettings FindState;
extern HWND FindDialog;

LPCWSTR SearchText(LPCWSTR text, LPCWSTR pattern, int matchCase, int searchUp);
void AsciiLower(LPWSTR text);
void AsciiUpper(LPWSTR text);
int FindNext(HWND editor);
void ShowFindDialog(HWND owner);
BOOL FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void InitFindDialog(HWND dialog);
void ReadFindDialog(HWND dialog);
void CloseFindDialog(HWND dialog);
