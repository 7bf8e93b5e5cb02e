// The Font and About dialogs.
#pragma once

#include "winapi.h"

BOOL FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the modal dialog of this template from the resource module.
void RunDialog(int templateId, DLGPROC procedure);
