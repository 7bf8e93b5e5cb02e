// The standard window classes the platform registers at start.
#pragma once

namespace os {
void registerEditClass();      // "EDIT"
void registerButtonClass();    // "BUTTON"
void registerStaticClass();    // "STATIC"
void registerComboBoxClass();  // "COMBOBOX" (and its drop-down "COMBOLBOX")
void registerListBoxClass();   // "LISTBOX"
}  // namespace os
