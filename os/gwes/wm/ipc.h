// Windows of other processes on the same device.
#pragma once

#include <string>

#include "winapi.h"

namespace os::ipc {
bool isRemote(HWND hwnd);
// The process a window of another process belongs to (0: not such a window).
DWORD remoteProcessId(HWND hwnd);
bool remoteAlive(HWND hwnd);
bool postRemote(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool activateRemote(HWND hwnd);
// Rewrites this process's entry in the table of top-level windows.
void publish();
HWND findRemote(LPCWSTR className, LPCWSTR windowName);
// Takes what peers have sent by now, as the loop does when they are readable.
void serveNow();
// This process's socket in the runtime folder (empty before the first publish).
std::string socketPath();
}  // namespace os::ipc
