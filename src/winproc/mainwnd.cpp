// The main window: creation, layout, activation and teardown.
#include "winproc/winproc.h"

#include "editor/editor.h"
#include "search/search.h"
#include "settings/settings.h"
#include "winmain/winmain.h"

HWND MenuBar;
HFONT CustomFont;
HFONT OriginalFont;
int OriginalFontRecorded;
SHACTIVATEINFO ActivateInfo;
RECT LayoutRect;

namespace {

void LoadIcons(HWND window) {
  HANDLE icon = LoadImageW(ProgramModule, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                           GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                           LR_DEFAULTCOLOR);
  if (icon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  icon = LoadImageW(ProgramModule, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
  if (icon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

// Fits the window to what the menu bar and the input panel leave free.
void SizeToFreeArea(HWND window) {
  SIPINFO sip = {};
  sip.cbSize = SIPINFO_DEVICE_SIZE;
  if (!SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0)) return;
  if (sip.fdwFlags & SIPF_ON) {
    const RECT& r = sip.rcVisibleDesktop;
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return;
  }
  RECT bar = {};
  RECT own = {};
  if (GetWindowRect(MenuBar, &bar) && GetWindowRect(window, &own)) {
    MoveWindow(window, own.left, own.top, own.right - own.left, bar.top - own.top, FALSE);
  }
}

void CreateMainMenuBar(HWND window) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = 276;
  UINT barId = IDR_MENU_FOUR_POPUPS;
  if (GetVersionExW(&version) && version.dwMajorVersion >= 5) barId = IDR_MENU_TWO_POPUPS;

  SHMENUBARINFO info = {};
  info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
  info.hwndParent = window;
  info.dwFlags = 0;
  info.nToolBarId = barId;
  info.hInstRes = ResourceModule;
  info.nBmpId = 0;
  info.cBmpImages = 0;
  if (SHCreateMenuBar(&info)) {
    MenuBar = info.hwndMB;
    SizeToFreeArea(window);
  } else {
    MenuBar = nullptr;
  }
}

void LoadCustomFont() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  LOGFONTW font = {};
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  if (ReadFontSettings(MainWindow, key, &font) == ERROR_SUCCESS) {
    CustomFont = CreateFontIndirectW(&font);
  }
  RegCloseKey(key);
}

}  // namespace

void OnCreate(HWND window) {
  MainWindow = window;
  LoadCustomFont();
  LoadIcons(window);

  ActivateInfo = SHACTIVATEINFO{};
  ActivateInfo.cbSize = SHACTIVATEINFO_DEVICE_SIZE;

  CreateMainMenuBar(window);

  EditorControl = CreateWindowExW(0, u"EDIT", u"", EditorStyle(WordWrapOn), CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                                  reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(EDITOR_ID)),
                                  ProgramModule, nullptr);
  if (!EditorControl) return;

  EditSubclassProc(EditorControl, WM_USER, 0, 0);
  CheckMenuBarItem(IDM_WORDWRAP, WordWrapOn);
  if (CustomFont) {
    OriginalFont = reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0));
    OriginalFontRecorded = 1;
    SendMessageW(EditorControl, WM_SETFONT, reinterpret_cast<WPARAM>(CustomFont), 1);
  }
  SendMessageW(EditorControl, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
}

void OnSize(HWND window) {
  if (!EditorControl) return;
  GetClientRect(window, &LayoutRect);
  MoveWindow(EditorControl, 0, LayoutRect.top, LayoutRect.right,
             LayoutRect.bottom - LayoutRect.top, FALSE);
}

void OnDestroy(HWND) {
  SaveWordWrapSetting();
  SaveTopButtonRoleSetting();
  if (MenuBar) {
    DestroyWindow(MenuBar);
    MenuBar = nullptr;
  }
  if (CustomFont) {
    DeleteObject(CustomFont);
    CustomFont = nullptr;
  }
  OriginalFont = nullptr;
  OriginalFontRecorded = 0;
  // The document was saved, kept in the work file, or let go by the user.
  EndDraft();
  ReleaseCurrentPath();
  DropPendingHandoffs();
  PostQuitMessage(0);
}

namespace {

void OnSettingChange(HWND window, WPARAM wParam, LPARAM lParam) {
  if (wParam == SPI_SETSIPINFO) {
    SHHandleWMSettingChange(window, wParam, lParam, &ActivateInfo);
  } else if (wParam == SPI_APPBUTTONCHANGE) {
    OnAppButtonChange(window);
  }
}

void OnSysColorChange(WPARAM wParam, LPARAM lParam) {
  if (EditorControl) SendMessageW(EditorControl, WM_SYSCOLORCHANGE, wParam, lParam);
  if (FindDialog) SendMessageW(FindDialog, WM_SYSCOLORCHANGE, wParam, lParam);
}

// Set while a close request is handled (its question or message may wait).
int ClosingNow;

void OnClose() {
  // A second request meanwhile (the shell again, a signal, another process)
  // starts no second close: one work file, one question.
  if (ClosingNow) return;
  ClosingNow = 1;
  if (CompactShell == 1) {
    SaveWorkFile();
  } else {
    FileExitCommand();
  }
  ClosingNow = 0;
}

// The session ends (a signal, the display gone): no question is asked, and
// the process may end as soon as this returns. The palm-size shell keeps
// its state as at a close; otherwise, and when that fails, the draft holds
// the unsaved text, flushed to the disk.
void OnEndSession(WPARAM ending) {
  if (!ending || !EditorControl) return;
  if (CompactShell == 1 && !ClosingNow && SaveWorkFile()) return;
  // Kept: nothing of this document is left for a rescue of its own.
  if (KeepDraftAtEnd()) SendMessageW(EditorControl, EM_SETMODIFY, FALSE, 0);
}

}  // namespace

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_SIZE:
      OnSize(window);
      return 0;
    case WM_ACTIVATE:
      SHHandleWMActivate(window, wParam, lParam, &ActivateInfo, 0);
      return 0;
    case WM_SETFOCUS:
      SetFocus(EditorControl);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange(wParam, lParam);
      return 0;
    case WM_SETTINGCHANGE:
      OnSettingChange(window, wParam, lParam);
      return 0;
    case WM_HELP:
      LaunchHelp(window, u"file:quilx.htm#Main_Contents");
      return 1;
    case WM_COMMAND:
      OnCommand(window, wParam, lParam);
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), lParam);
      return 0;
    case WM_TIMER:
      OnHoldTimer(window, wParam);
      OnDraftTimer(wParam);
      return 0;
    case WM_ENDSESSION:
      OnEndSession(wParam);
      return 0;
    case WM_HOTKEY:
      OnHotKey(window, wParam, lParam);
      return 0;
    case WM_HIBERNATE:
      return 0;
    case WM_USER:
      ReceiveHandoff();
      return 0;
    case WM_ENABLE:
      if (wParam) OnMainWindowEnabled();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
