// The Font dialog and the About dialog.
#include "dialogs/dialogs.h"

// TODO: not built yet. Only opens and closes; the font stays as it is.
BOOL FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return 0;
    default:
      return 0;
  }
}

// TODO: not built yet. Only opens and closes; the role stays as it is.
BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, IDOK);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return 0;
    default:
      return 0;
  }
}
