// Read-only view of menus for the popup-menu UI and the menu bar.
#pragma once

#include <string>
#include <vector>

#include "winapi.h"

namespace os {

struct MenuItemView {
  UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
  UINT id;     // 0 for popups and separators
  std::u16string text;
  HMENU submenu;
};

std::vector<MenuItemView> menuItems(HMENU menu);
bool isMenu(HMENU menu);

}  // namespace os
