// Windows of other processes on the same device.
#pragma once

#include "winapi.h"

namespace os::ipc {
bool isRemote(HWND hwnd);
bool remoteAlive(HWND hwnd);
bool postRemote(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool activateRemote(HWND hwnd);
// Rewrites this process's entry in the table of top-level windows.
void publish();
HWND findRemote(LPCWSTR className, LPCWSTR windowName);
}  // namespace os::ipc
