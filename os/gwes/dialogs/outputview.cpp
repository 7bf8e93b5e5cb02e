// What a started program wrote, shown in a window of the device's screen:
// under the terminal display a program's output cannot go to the terminal.
#include <algorithm>

#include "gwes/dialogs/dialog.h"

namespace os {
namespace {

BOOL ViewerProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

// Fills the visible desktop: the text above, OK on the last row. Again
// whenever the screen changes size.
void layoutViewer(HWND dialog) {
  RECT area = dlg::workArea();
  int width = area.right - area.left;
  int height = area.bottom - area.top;
  MoveWindow(dialog, area.left, area.top, width, height, TRUE);
  int buttonH = 16;
  int clientH = height - GetSystemMetrics(SM_CYCAPTION);
  if (HWND text = GetDlgItem(dialog, 100)) MoveWindow(text, 0, 0, width, std::max(buttonH, clientH - buttonH), TRUE);
  int buttonW = std::min(64, width);
  if (HWND ok = GetDlgItem(dialog, IDOK)) MoveWindow(ok, (width - buttonW) / 2, clientH - buttonH, buttonW, buttonH, TRUE);
}

}  // namespace

void showProgramOutput(const std::u16string& title, const std::u16string& text) {
  RECT area = dlg::workArea();
  HWND owner = GetActiveWindow();
  dlg::ModalOwner scope(owner);
  HWND dialog = dlg::createDialogWindow(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, area, title.c_str(), owner,
                                        ViewerProc, nullptr, false, true);
  if (!dialog) return;
  std::u16string body = dlg::crlfLines(text);
  CreateWindowExW(0, u"EDIT", body.c_str(),
                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                  0, 0, dialog, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(100)), nullptr, nullptr);
  CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, dialog,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(IDOK)), nullptr, nullptr);
  layoutViewer(dialog);
  if (auto inf = dlg::info(dialog)) inf->relayout = layoutViewer;
  SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  dlg::initDialog(dialog, 0, true);
  if (!IsWindow(dialog)) return;
  dlg::runModal(dialog, scope);
}

}  // namespace os
