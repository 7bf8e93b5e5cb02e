// Temporary weak definitions for the pieces that have not landed yet; a
// real definition in the same archive is only linked when nothing else
// satisfies the symbol, so each stub goes as soon as its piece lands.
#include <cstdlib>
#include "gwes/controls.h"
#include "gwes/wm.h"

#define WEAK __attribute__((weak))

namespace os {
WEAK void registerButtonClass() {}
WEAK void registerStaticClass() {}
WEAK void registerComboBoxClass() {}
WEAK void registerListBoxClass() {}
WEAK void emergencyExit(int code) { std::_Exit(code); }
}  // namespace os

WEAK BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }
WEAK HWND GetDlgItem(HWND, int) { return nullptr; }
WEAK BOOL TrackPopupMenuEx(HMENU, UINT, int, int, HWND, TPMPARAMS*) { return FALSE; }
