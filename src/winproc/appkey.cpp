// The hardware application button bound to the program: a press brings the
// program to the front, a one-second hold starts a new document.
#include "winproc/winproc.h"

#include "editor/editor.h"
#include "winmain/winmain.h"

// The button's virtual-key code, taken from the low byte of the shell's association; 0 means no
// button is bound and every handler below does nothing.
BYTE AppKeyCode;
int AppKeyRegistered;

namespace {

int AppKeyDown() {
  // GetAsyncKeyState sets the high bit, so the result is negative, while the key is down at this
  // moment.
  return GetAsyncKeyState(AppKeyCode) < 0 ? 1 : 0;
}

}  // namespace

void RegisterAppKey() {
  AppKeyCode = LOBYTE(SHGetAppKeyAssoc(u"quilx.exe"));
  if (AppKeyCode == 0) return;
  AppKeyRegistered = RegisterHotKey(MainWindow, APPKEY_HOTKEY_ID, MOD_WIN, AppKeyCode);
  // A button already held when registration happens still starts the one-second hold.
  if (AppKeyRegistered && AppKeyDown()) SetTimer(MainWindow, HOLD_TIMER_ID, 1000, nullptr);
}

void OnHotKey(HWND window, WPARAM, LPARAM lParam) {
  // The high word of lParam carries the virtual key; presses of other keys are ignored.
  if (HIWORD(static_cast<ULONG_PTR>(lParam)) != AppKeyCode) return;
  KillTimer(window, HOLD_TIMER_ID);
  SetForegroundWindow(window);
  if (AppKeyCode == 0 || !AppKeyRegistered) return;
  if (AppKeyDown()) SetTimer(MainWindow, HOLD_TIMER_ID, 1000, nullptr);
}

void OnHoldTimer(HWND window, WPARAM wParam) {
  if (wParam != HOLD_TIMER_ID) return;
  KillTimer(window, HOLD_TIMER_ID);
  if (AppKeyCode == 0 || !AppKeyRegistered) return;
  // Released within the second: the press only brought the window forward.
  if (!AppKeyDown()) return;
  if (IsDocumentModified() && !ConfirmSaveChanges()) return;
  NewDocument(EditorControl);
  UpdateTitle(MainWindow);
  ClearModified();
  RaiseInputPanel();
}

void OnAppButtonChange(HWND window) {
  // The old binding goes first, so a changed button is registered again by its new code.
  if (AppKeyCode != 0 && AppKeyRegistered) {
    UnregisterHotKey(window, APPKEY_HOTKEY_ID);
    AppKeyRegistered = 0;
  }
  if (CompactShell != 1) return;
  RegisterAppKey();
}
