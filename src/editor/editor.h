// The editor control: creation, word wrap, context menu, time stamps.
#pragma once

#include "winapi.h"

extern HWND EditorControl;
extern WNDPROC SavedEditorProc;

DWORD EditorStyle(int wordWrap);
void SetWordWrap(int on);
LRESULT EditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TrackContextMenu(POINT screenPoint);
int FormatTimeDate(LPWSTR buffer, int capacity);
void InsertTimeDate();
void ApplyLogStamp(HWND editor);
