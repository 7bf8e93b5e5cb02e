// Popup menus: the tracking loop behind TrackPopupMenuEx, and the entry the
// shell's menu bar uses to open its popups upwards.
#pragma once

#include "winapi.h"

namespace os::menus {

// trackMenuBarPopup answers these when the user leaves the popup sideways
// (Left or Right at its top level): open the neighbouring menu-bar button.
constexpr UINT kBarMoveLeft = 0xFFFFFFFEu;
constexpr UINT kBarMoveRight = 0xFFFFFFFDu;

// Opens `menu` above a point: its left edge at x (kept on screen), its
// bottom edge at bottomY. WM_INITMENUPOPUP goes to the owner first. With
// keyboard the first item is marked at once. A chosen command is posted to
// the owner as WM_COMMAND and returned; 0 when cancelled; kBarMoveLeft or
// kBarMoveRight when the user moves to a neighbouring button.
UINT trackMenuBarPopup(HMENU menu, int x, int bottomY, HWND owner, bool keyboard);

// True while a popup menu is open.
bool tracking();

// Closes the open popup menu as if cancelled (the screen changed size, so
// where it opened is no longer where it belongs).
void cancelTracking();

// The middle of the command item id in the open popup menu `popup` or one
// opened from it, where a tap chooses it; false when none shows it.
bool itemMiddle(HWND popup, UINT id, POINT& at);

}  // namespace os::menus
