// Key messages to commands. Kept apart from the tables because it needs the
// window system's key state and message sending.
#include "gwes/menus/accel.h"

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!hwnd || !table || !msg) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
      msg->message != WM_SYSCHAR)
    return 0;
  BYTE mods = 0;
  if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
  if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
  if (GetKeyState(VK_MENU) < 0) mods |= FALT;
  int cmd = os::matchAccelerator(table, msg->message, msg->wParam, mods);
  if (cmd < 0) return 0;
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 1), 0);
  return 1;
}
