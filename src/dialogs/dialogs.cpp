// The Font dialog and the About dialog with the title-bar button role.
#include "dialogs/dialogs.h"

#include "editor/editor.h"
#include "settings/settings.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

// The point sizes FillFontLists puts in the size box, in this order; the first, 5, stays selected
// unless InitFontDialog sets a stored size.
const LPCWSTR FontSizeChoices[16] = {u"5",  u"6",  u"7",  u"8",  u"9",  u"10", u"11", u"12",
                                     u"14", u"16", u"18", u"20", u"22", u"24", u"28", u"32"};
const int RoleByIndex[3] = {2, 1, 4};

namespace {

// The controls that only matter for a chosen font; the default-font check box enables or disables
// all five together.
const int FontControls[] = {IDC_FONT_NAME_LABEL, IDC_FONT_SIZE_LABEL, IDC_FONT_NAME,
                            IDC_FONT_SIZE, IDC_FONT_BOLD};

// Both dialogs call this on WM_INITDIALOG. The dialog fills the screen, gets a Done button and
// lowers the input panel, and an empty menu bar is created from ResourceModule.
void InitShellDialog(HWND dialog) {
  SHINITDLGINFO init = {};
  init.dwMask = SHIDIM_FLAGS;
  init.hDlg = dialog;
  init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
  SHInitDialog(&init);

  SHMENUBARINFO bar = {};
  bar.cbSize = SHMENUBARINFO_DEVICE_SIZE;
  bar.hwndParent = dialog;
  bar.dwFlags = SHCMBF_EMPTYBAR;
  bar.hInstRes = ResourceModule;
  SHCreateMenuBar(&bar);
}

// The starting LOGFONTW for reading settings and for building a chosen font, so that fields the
// dialog never sets, such as charset and quality, have fixed values. A negative lfHeight is a
// character height.
void DefaultDialogFont(LOGFONTW* font) {
  *font = LOGFONTW{};
  font->lfHeight = -12;
  font->lfWeight = FW_NORMAL;
  font->lfCharSet = DEFAULT_CHARSET;
  font->lfQuality = DRAFT_QUALITY;
}

void EnableFontControls(HWND dialog, BOOL enabled) {
  for (int id : FontControls) EnableWindow(GetDlgItem(dialog, id), enabled);
}

// custom becomes 1 only when the settings key opens and ReadFontSettings succeeds. Otherwise the
// default box is checked and the font controls stay disabled.
void InitFontDialog(HWND dialog) {
  InitShellDialog(dialog);
  int custom = 0;
  LOGFONTW font;
  DefaultDialogFont(&font);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    custom = ReadFontSettings(dialog, key, &font) == ERROR_SUCCESS ? 1 : 0;
    RegCloseKey(key);
  }
  EnableFontControls(dialog, custom);
  SendDlgItemMessageW(dialog, IDC_DEFAULT_FONT, BM_SETCHECK, custom ? BST_UNCHECKED : BST_CHECKED,
                      0);
  // The lists are filled before the stored face is selected, because CB_SELECTSTRING can only pick
  // an entry that is already in the box.
  FillFontLists(dialog);
  if (custom) {
    // A start index of -1 searches the whole list. A face that is no longer listed leaves the
    // first entry selected, as FillFontLists set it.
    SendDlgItemMessageW(dialog, IDC_FONT_NAME, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(font.lfFaceName));
    // The stored value is a height, turned back into points for the size box; at 96 dpi a height
    // of -13 shows as 10.
    SetDlgItemInt(dialog, IDC_FONT_SIZE,
                  static_cast<UINT>(HeightToPoints(EditorControl, font.lfHeight)), TRUE);
    SendDlgItemMessageW(dialog, IDC_FONT_BOLD, BM_SETCHECK,
                        font.lfWeight >= FW_BOLD ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void UseDefaultFont() {
  DeleteSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Nm");
  DeleteSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Ht");
  if (CustomFont) {
    // The original font goes back into the editor before CustomFont is deleted, so the editor
    // never holds a deleted font. Clearing OriginalFontRecorded lets the next chosen font record
    // the editor's font again.
    SendMessageW(EditorControl, WM_SETFONT, reinterpret_cast<WPARAM>(OriginalFont), 1);
    OriginalFont = nullptr;
    OriginalFontRecorded = 0;
    DeleteObject(CustomFont);
    CustomFont = nullptr;
  }
}

// An empty face changes nothing, neither the settings nor the editor. Otherwise the settings are
// written first, and then a font is created and swapped in; if creation fails, the settings are
// still written.
void UseChosenFont(HWND dialog, LOGFONTW* font) {
  LONG weight = FW_NORMAL;
  WCHAR face[80] = {};
  GetDlgItemTextW(dialog, IDC_FONT_NAME, face, 80);
  int points = static_cast<int>(GetDlgItemInt(dialog, IDC_FONT_SIZE, nullptr, TRUE));
  LONG height = PointsToHeight(EditorControl, points);
  if (SendDlgItemMessageW(dialog, IDC_FONT_BOLD, BM_GETCHECK, 0, 0)) weight = FW_BOLD;
  if (face[0] == 0) return;

  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", face);
  WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Ht", static_cast<DWORD>(height));
  WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Wt", static_cast<DWORD>(weight));

  // lstrcpynW stops at LF_FACESIZE, so a face longer than lfFaceName can hold is cut.
  lstrcpynW(font->lfFaceName, face, LF_FACESIZE);
  font->lfHeight = height;
  font->lfWeight = weight;
  HFONT created = CreateFontIndirectW(font);
  if (!created) return;
  // Only the first chosen font records the editor's font, so after repeated choices the font
  // restored is still the one the editor had before any of them.
  if (!OriginalFontRecorded) {
    OriginalFont = reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0));
    OriginalFontRecorded = 1;
  }
  SendMessageW(EditorControl, WM_SETFONT, reinterpret_cast<WPARAM>(created), 1);
  // The previous chosen font is deleted only after the editor has taken the new one.
  if (CustomFont) DeleteObject(CustomFont);
  CustomFont = created;
}

void FontDialogOk(HWND dialog) {
  LOGFONTW font;
  DefaultDialogFont(&font);
  if (SendDlgItemMessageW(dialog, IDC_DEFAULT_FONT, BM_GETCHECK, 0, 0)) {
    UseDefaultFont();
  } else {
    UseChosenFont(dialog, &font);
  }
}

}  // namespace

// EnumFontFamiliesW calls this once per family, passing the dialog handle through lParam;
// returning 1 keeps the enumeration going.
int FontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM dialog) {
  SendDlgItemMessageW(reinterpret_cast<HWND>(dialog), IDC_FONT_NAME, CB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(font->lfFaceName));
  return 1;
}

void FillFontLists(HWND dialog) {
  SendDlgItemMessageW(dialog, IDC_FONT_NAME, CB_RESETCONTENT, 0, 0);
  // The families come from the main window's DC; if no DC is obtained, the face list stays empty.
  HDC dc = GetDC(MainWindow);
  if (dc) {
    EnumFontFamiliesW(dc, nullptr, FontEnumProc, reinterpret_cast<LPARAM>(dialog));
    ReleaseDC(MainWindow, dc);
  }
  SendDlgItemMessageW(dialog, IDC_FONT_NAME, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(dialog, IDC_FONT_SIZE, CB_RESETCONTENT, 0, 0);
  for (LPCWSTR size : FontSizeChoices) {
    SendDlgItemMessageW(dialog, IDC_FONT_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  }
  SendDlgItemMessageW(dialog, IDC_FONT_SIZE, CB_SETCURSEL, 0, 0);
}

// Adding half of 72 before dividing rounds to the nearest pixel: at 96 dpi, 10 points gives (960 +
// 36) / 72 = 13.8, cut to 13 and returned as -13. The result is zero or negative, and 0 when no DC
// is obtained.
LONG PointsToHeight(HWND window, int points) {
  HDC dc = GetDC(window);
  if (!dc) return 0;
  const float dpi = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY));
  const float exact = (static_cast<float>(points) * dpi + 36.0f) / 72.0f;
  const LONG height = static_cast<LONG>(exact);
  ReleaseDC(window, dc);
  return height < 0 ? height : -height;
}

// The inverse of PointsToHeight, and it accepts either sign: at 96 dpi, -13 gives 13 * 72 / 96 =
// 9.75, plus 0.5 and cut, which is 10 points. It returns 0 when no DC is obtained.
int HeightToPoints(HWND window, LONG height) {
  HDC dc = GetDC(window);
  if (!dc) return 0;
  const float dpi = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY));
  const DWORD magnitude = height < 0 ? 0u - static_cast<DWORD>(height) : static_cast<DWORD>(height);
  const LONG scaled = static_cast<LONG>(magnitude * 72u);
  const float quotient = static_cast<float>(scaled) / dpi;
  const int points = static_cast<int>(static_cast<double>(quotient) + 0.5);
  ReleaseDC(window, dc);
  return points;
}

// Returning 1 from WM_INITDIALOG lets the system set the focus. OK applies the choice before the
// dialog ends; Cancel and Close end it with 0 and change nothing.
BOOL FontDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitFontDialog(dialog);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          FontDialogOk(dialog);
          EndDialog(dialog, IDOK);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        // Both ids re-read the check of IDC_DEFAULT_FONT, and the font controls are enabled only
        // while it is unchecked.
        case IDC_DEFAULT_FONT:
        case IDC_DEFAULT_FONT_ALT:
          EnableFontControls(
              dialog, SendDlgItemMessageW(dialog, IDC_DEFAULT_FONT, BM_GETCHECK, 0, 0) == 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_HELP:
      LaunchHelp(dialog, u"file:quilx.htm#fonts");
      return 1;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return 0;
    default:
      return 0;
  }
}

// ---- About dialog ----

LPWSTR FormatThousands(LPWSTR buffer, int capacity, DWORD value) {
  // The decimal digits are collected lowest first; ten places hold any DWORD. At least one digit
  // is always produced, so 0 formats as "0".
  WCHAR digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);

  LPWSTR out = buffer;
  // capacity counts the terminator, and last is the highest offset a character may take while
  // leaving room for it. When the buffer fills, writing stops and the high digits are kept.
  if (capacity < 1) return out;
  const int last = capacity - 2;
  // Example: 1234567 gives the digits 7654321, and writing from i = 6 down puts a comma after the
  // 1 and after the 4, giving 1,234,567.
  for (int i = count - 1; i >= 0; --i) {
    if (out - buffer > last) break;
    *out++ = digits[i];
    // i digits follow this one: a group separator when they form groups of three.
    if (i > 0 && i % 3 == 0) {
      if (out - buffer > last) break;
      *out++ = u',';
    }
  }
  *out = 0;
  // Returns the terminator's position so that a caller can append to the number.
  return out;
}

void FillAboutInfo(HWND dialog) {
  SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, u"Version 1.0");
  MEMORYSTATUS status = {};
  status.dwLength = 32;
  GlobalMemoryStatus(&status);
  WCHAR text[64] = {};
  // Shifting by 10 turns bytes into kilobytes: 67108864 bytes show as 65,536 KB.
  LPWSTR end = FormatThousands(text, 64, status.dwTotalPhys >> 10);
  // The suffix is copied at the terminator with only the room left in text, so a long number
  // shortens the suffix instead of running past the buffer.
  lstrcpynW(end, u" KB", 64 - static_cast<int>(end - text));
  SetDlgItemTextW(dialog, IDC_ABOUT_MEMORY, text);
}

namespace {

// LoadStringW keeps at most 31 units plus the terminator. An id with no string adds an empty
// entry, because text starts zeroed.
void AddRoleString(HWND list, UINT id) {
  WCHAR text[32] = {};
  LoadStringW(ResourceModule, id, text, 32);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void InitAboutDialog(HWND dialog) {
  InitShellDialog(dialog);
  HWND list = GetDlgItem(dialog, IDC_ROLE_LIST);
  if (list) {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = 276;
    // newer is nonzero only when the version query succeeds with a major version of 5 or more, and
    // only then is the third role offered.
    const int newer = GetVersionExW(&version) && version.dwMajorVersion >= 5;
    WCHAR platformType[33] = {};
    // On the "Palm PC2" platform type, the first entry names the role as unavailable; its position
    // still maps to role 2 through RoleByIndex.
    const int palm2 = SystemParametersInfoW(SPI_GETPLATFORMTYPE, 32, platformType, 0) &&
                      lstrcmpW(platformType, u"Palm PC2") == 0;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    SendMessageW(list, CB_SETEXTENDEDUI, 1, 0);
    AddRoleString(list, palm2 ? IDS_ROLE_NOT_AVAILABLE : IDS_ROLE_SMART_MINIMIZE);
    AddRoleString(list, IDS_ROLE_OK);
    if (newer) AddRoleString(list, IDS_ROLE_CLOSE);
    // The inverse of RoleByIndex: role 1 selects position 1, role 4 selects position 2, and any
    // other value selects position 0.
    WPARAM index = TopButtonRole == 1 ? 1 : TopButtonRole == 4 ? 2 : 0;
    SendMessageW(list, CB_SETCURSEL, index, 0);
    ShowWindow(GetDlgItem(dialog, IDC_ROLE_LABEL), SW_SHOW);
    ShowWindow(list, SW_SHOW);
  }
  FillAboutInfo(dialog);
}

void AboutDialogOk(HWND dialog) {
  // A template without the role list offers no choice: the role stays.
  HWND list = GetDlgItem(dialog, IDC_ROLE_LIST);
  if (!list) return;
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that value, and any position outside
  // RoleByIndex, leave the role unchanged.
  LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (index < 0 || index > 2) return;
  TopButtonRole = RoleByIndex[index];
  // The new role is applied to the main window's button at once, then saved.
  SHDoneButton(MainWindow, static_cast<DWORD>(TopButtonRole));
  SaveTopButtonRoleSetting();
}

}  // namespace

BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitAboutDialog(dialog);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          AboutDialogOk(dialog);
          EndDialog(dialog, IDOK);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_HELP:
      LaunchHelp(dialog, u"file:quilx.htm#about");
      return 1;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return 0;
    default:
      return 0;
  }
}
