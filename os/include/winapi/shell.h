// The handheld shell library and the system file dialogs.
#pragma once

#include "types.h"

// ---- menu bar ----
constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
// SHCMBF_ flags are separate bits for SHMENUBARINFO::dwFlags and combine with |, so an empty bar
// that starts hidden is 0x0001 | 0x0002 = 0x0003.
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
constexpr UINT SHCMBM_GETSUBMENU = 0x0591;
constexpr UINT SHCMBM_GETMENU = 0x0593;
constexpr WORD I_IMAGENONE = 0xFFFE;
constexpr WORD TBSTATE_ENABLED = 0x04;
constexpr WORD TBSTYLE_BUTTON = 0x00;
constexpr WORD TBSTYLE_DROPDOWN = 0x08;
constexpr WORD TBSTYLE_AUTOSIZE = 0x10;
// The device size counts each of the eight members at four bytes (8 × 4 = 32), while a 64-bit host
// makes the three handles eight bytes wide, so sizeof(SHMENUBARINFO) comes out larger here.
constexpr DWORD SHMENUBARINFO_DEVICE_SIZE = 32;

struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
};
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND hwnd);

// ---- title-bar button ----
constexpr DWORD SHDB_SHOW = 0x0001;
constexpr DWORD SHDB_HIDE = 0x0002;
constexpr DWORD SHDB_SHOWCANCEL = 0x0004;
BOOL SHDoneButton(HWND hwnd, DWORD state);

// ---- input panel ----
constexpr DWORD SIP_UP = 0;
// SIP_ values are consecutive numbers from 0 to 3, not bits, and do not combine; the SIPF_ values
// below are bits for SIPINFO::fdwFlags, and SIPF_OFF is zero, so it can only be tested by
// equality.
constexpr DWORD SIP_DOWN = 1;
constexpr DWORD SIP_FORCEDOWN = 2;
constexpr DWORD SIP_UNCHANGED = 3;
constexpr DWORD SIPF_OFF = 0x00000000;
constexpr DWORD SIPF_ON = 0x00000001;
constexpr DWORD SIPF_DOCKED = 0x00000002;
constexpr DWORD SIPF_LOCKED = 0x00000004;
// 48 is three DWORDs and the four-byte pointer (16) plus the two 16-byte RECTs (32).
constexpr DWORD SIPINFO_DEVICE_SIZE = 48;
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
BOOL SHSipPreference(HWND hwnd, DWORD state);
// Takes the same four parameters as SystemParametersInfoW, whose SPI_GETSIPINFO and SPI_SETSIPINFO
// actions deal with the input panel.
BOOL SHSipInfo(UINT action, UINT param, LPVOID info, UINT winIni);
BOOL SipShowIM(DWORD flags);

// ---- activation and settings ----
constexpr DWORD SHACTIVATEINFO_DEVICE_SIZE = 12;
// The device size of 12 is cbSize, the handle at four bytes, and one UINT that holds the three
// 1-bit flags together with the 29 reserved bits (1 + 1 + 1 + 29 = 32).
struct SHACTIVATEINFO {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
};
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// ---- dialogs ----
constexpr DWORD SHIDIM_FLAGS = 0x0001;
// SHIDIF_ values are single bits for SHINITDLGINFO::dwFlags, so a full-screen dialog with a Done
// button and the input panel lowered is 0x0001 | 0x0004 | 0x0008 = 0x000D.
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
struct SHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
};
BOOL SHInitDialog(SHINITDLGINFO* info);

// ---- gestures ----
constexpr DWORD SHRG_RETURNCMD = 0x00000001;
constexpr DWORD SHRG_NOTIFYPARENT = 0x00000002;
constexpr DWORD SHRG_LONGDELAY = 0x00000008;
constexpr DWORD GN_CONTEXTMENU = 1000;
// 20 is cbSize, the handle at four bytes, the 8-byte POINT and dwFlags.
constexpr DWORD SHRGINFO_DEVICE_SIZE = 20;
struct SHRGINFO {
  DWORD cbSize;
  HWND hwndClient;
  POINT ptDown;
  DWORD dwFlags;
};
DWORD SHRecognizeGesture(SHRGINFO* info);

// ---- misc ----
BOOL SHInitExtraControls();
DWORD SHGetAppKeyAssoc(LPCWSTR program);
constexpr UINT SHARD_PIDL = 1;
constexpr UINT SHARD_PATH = 2;
void SHAddToRecentDocs(UINT flags, LPCVOID data);

constexpr UINT SHGFI_SMALLICON = 0x000000001;
constexpr UINT SHGFI_ICON = 0x000000100;
constexpr UINT SHGFI_DISPLAYNAME = 0x000000200;
// 692 is three four-byte members (12) plus 260 two-byte WCHARs (520) plus 80 WCHARs (160); no
// member is a pointer-sized integer other than hIcon, which counts as four bytes on the device.
constexpr UINT SHFILEINFO_DEVICE_SIZE = 692;
struct SHFILEINFO {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[260];
  WCHAR szTypeName[80];
};
DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags);

// ---- file dialogs ----
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
// 76 is eighteen members that are four bytes each on the device, pointers and DWORDs alike (72),
// plus the two WORD offsets (4).
constexpr DWORD OPENFILENAMEW_DEVICE_SIZE = 76;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
DWORD CommDlgExtendedError();

// The entry point an optional file-dialog library exports as "PickDoc".
using PickDocProc = BOOL (*)(int mode, OPENFILENAMEW* ofn);
