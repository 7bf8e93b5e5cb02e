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
}  // namespace os

WEAK BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }
WEAK HWND GetDlgItem(HWND, int) { return nullptr; }
WEAK BOOL TrackPopupMenuEx(HMENU, UINT, int, int, HWND, TPMPARAMS*) { return FALSE; }
WEAK HWND CreateDialogIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM) { return nullptr; }
WEAK INT_PTR DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM) { return -1; }
WEAK BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
WEAK UINT GetDlgItemInt(HWND, int, BOOL*, BOOL) { return 0; }
WEAK UINT GetDlgItemTextW(HWND, int, LPWSTR b, int c) {
  if (b && c) b[0] = 0;
  return 0;
}
WEAK BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }
WEAK BOOL SetDlgItemTextW(HWND, int, LPCWSTR) { return FALSE; }
WEAK LRESULT SendDlgItemMessageW(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
WEAK BOOL GetOpenFileNameW(LPOPENFILENAMEW) { return FALSE; }
WEAK BOOL GetSaveFileNameW(LPOPENFILENAMEW) { return FALSE; }
WEAK int MessageBoxW(HWND, LPCWSTR, LPCWSTR, UINT) { return IDCANCEL; }
WEAK BOOL CreateProcessW(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                         LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
  return FALSE;
}
