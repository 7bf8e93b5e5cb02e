// Settings under the program's registry key.
#include "settings/settings.h"

#include "winmain/winmain.h"

// Key under HKEY_CURRENT_USER where the startup settings below are read and written.
const WCHAR SettingsKey[] = u"Software\\Fennowick\\Quillery";

// With no subkey, root itself is queried, as ReadFontSettings does with a key it already holds.
// Otherwise the subkey is opened for reading and closed again. On entry size is the buffer's
// capacity in bytes, and the stored type is not looked at.
LONG ReadSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name, LPVOID buffer, DWORD* size) {
  DWORD type = 0;
  if (!subkey) {
    return RegQueryValueExW(root, name, nullptr, &type, static_cast<LPBYTE>(buffer), size);
  }
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(root, subkey, 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) return result;
  result = RegQueryValueExW(key, name, nullptr, &type, static_cast<LPBYTE>(buffer), size);
  RegCloseKey(key);
  return result;
}

// On any failure *value is left alone, so the caller's default stands.
LONG ReadSettingDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD* value) {
  // A shorter stored value leaves the upper bytes zero.
  DWORD read = 0;
  DWORD size = sizeof(DWORD);
  LONG result = ReadSettingValue(root, subkey, name, &read, &size);
  if (result == ERROR_SUCCESS) *value = read;
  return result;
}

// The subkey is created when missing and opened when present, so a first write needs no setup.
LONG WriteSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name, const void* data, DWORD size,
                       DWORD type) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return result;
}

LONG WriteSettingString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text) {
  // The size counts the terminating NUL: "abc" is stored as 8 bytes.
  DWORD size = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
  return WriteSettingValue(root, subkey, name, text, size, REG_SZ);
}

LONG WriteSettingDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value) {
  return WriteSettingValue(root, subkey, name, &value, sizeof(DWORD), REG_DWORD);
}

// A missing key returns the open error and creates nothing.
LONG DeleteSettingValue(HKEY root, LPCWSTR subkey, LPCWSTR name) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(root, subkey, 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return result;
}

// Each value is read on its own, and a missing one leaves that font field as the caller filled it.
// Success is returned only when a face name was stored.
LONG ReadFontSettings(HWND window, HKEY key, LOGFONTW* font) {
  WCHAR face[80] = {};
  DWORD size = sizeof(face);
  LONG faceResult = ReadSettingValue(key, nullptr, u"Nm", face, &size);
  if (faceResult == ERROR_SUCCESS) {
    // Ends the name even when the stored string fills the buffer without a NUL.
    face[79] = 0;
    // A longer name is cut to what the font record holds.
    lstrcpynW(font->lfFaceName, face, LF_FACESIZE);
  }

  DWORD value = 0;
  if (ReadSettingDword(key, nullptr, u"Ht", &value) == ERROR_SUCCESS) {
    font->lfHeight = static_cast<LONG>(value);
  }
  if (ReadSettingDword(key, nullptr, u"It", &value) == ERROR_SUCCESS) {
    font->lfItalic = LOBYTE(value);
  }
  if (ReadSettingDword(key, nullptr, u"Wt", &value) == ERROR_SUCCESS) {
    font->lfWeight = static_cast<LONG>(value);
  }
  if (ReadSettingDword(key, nullptr, u"CS", &value) == ERROR_SUCCESS) {
    font->lfCharSet = LOBYTE(value);
  }

  if (faceResult != ERROR_SUCCESS) return faceResult;

  DWORD inPoints = 0;
  // A nonzero HtInPts makes Ht a size in hundredths of a point, turned into a negative pixel
  // height. For example, Ht 1000 at 96 dpi gives (1050 × 96) / 7200 = 14, so lfHeight becomes -14.
  if (ReadSettingDword(key, nullptr, u"HtInPts", &inPoints) != ERROR_SUCCESS || inPoints == 0) {
    return ERROR_SUCCESS;
  }
  HDC dc = GetDC(window);
  // Without a device context the height stays as read.
  if (!dc) return ERROR_SUCCESS;
  // 32-bit arithmetic as the device does it, wrapping instead of overflowing.
  const DWORD product = (static_cast<DWORD>(font->lfHeight) + 50u) *
                        static_cast<DWORD>(GetDeviceCaps(dc, LOGPIXELSY));
  font->lfHeight = -(static_cast<LONG>(product) / 7200);
  ReleaseDC(window, dc);
  return ERROR_SUCCESS;
}

void ReadStartupSettings() {
  DWORD value = 0;
  if (ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Word Wrap", &value) == ERROR_SUCCESS) {
    WordWrapOn = static_cast<int>(value);
  }
  // Role 2 holds unless a stored setting says otherwise.
  TopButtonRole = 2;
  int migrated = 0;
  if (ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Show Done Button", &value) ==
      ERROR_SUCCESS) {
    // The old yes/no value maps nonzero to role 1 and zero to role 2, then is deleted.
    TopButtonRole = value != 0 ? 1 : 2;
    DeleteSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Show Done Button");
    migrated = 1;
  }
  // Read after the old name, so a stored new value overrides the migrated one.
  if (ReadSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Top Button Role", &value) ==
      ERROR_SUCCESS) {
    // Any value other than 1, 2 or 4 is ignored.
    if (value == 1 || value == 2 || value == 4) TopButtonRole = static_cast<int>(value);
  }
  // The older value is gone: its role is kept under the new name at once.
  if (migrated) SaveTopButtonRoleSetting();
}

void SaveWordWrapSetting() {
  WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Word Wrap", static_cast<DWORD>(WordWrapOn));
}

void SaveTopButtonRoleSetting() {
  WriteSettingDword(HKEY_CURRENT_USER, SettingsKey, u"Top Button Role",
                    static_cast<DWORD>(TopButtonRole));
}
