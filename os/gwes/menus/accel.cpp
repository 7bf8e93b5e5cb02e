// Accelerator tables: loaded from 8-byte resource entries or built from ACCEL
// records; matched against key messages.
#include "gwes/menus/accel.h"

#include <cstring>
#include <unordered_set>

namespace {

constexpr BYTE kLastEntry = 0x80;
constexpr BYTE kModifiers = FSHIFT | FCONTROL | FALT;

struct Table {
  std::vector<ACCEL> entries;
};

// Tables live until destroyed, which a program need not do before it ends:
// the registry stays reachable to the end of the process.
std::unordered_set<Table*>& live() {
  static auto* tables = new std::unordered_set<Table*>();
  return *tables;
}

Table* tableOf(HACCEL h) {
  auto* t = reinterpret_cast<Table*>(h);
  if (!h || !live().count(t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return t;
}

HACCEL adopt(std::vector<ACCEL> entries) {
  auto* t = new Table{std::move(entries)};
  live().insert(t);
  return reinterpret_cast<HACCEL>(t);
}

}  // namespace

namespace os {

std::vector<ACCEL> acceleratorEntries(HACCEL h) {
  Table* t = tableOf(h);
  return t ? t->entries : std::vector<ACCEL>{};
}

int matchAccelerator(HACCEL h, UINT message, WPARAM key, BYTE modifiers) {
  Table* t = tableOf(h);
  if (!t) return -1;
  for (const ACCEL& a : t->entries) {
    if (a.fVirt & FVIRTKEY) {
      if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && a.key == key &&
          (a.fVirt & kModifiers) == (modifiers & kModifiers))
        return a.cmd;
    } else if (a.key == key) {
      // Character entries: the character already carries Shift and Ctrl;
      // only Alt tells WM_SYSCHAR from WM_CHAR.
      if ((message == WM_CHAR && !(a.fVirt & FALT)) || (message == WM_SYSCHAR && (a.fVirt & FALT)))
        return a.cmd;
    }
  }
  return -1;
}

bool anyAcceleratorBinds(WPARAM key, BYTE modifiers) {
  for (Table* t : live()) {
    for (const ACCEL& a : t->entries) {
      if ((a.fVirt & FVIRTKEY) && a.key == key && (a.fVirt & kModifiers) == (modifiers & kModifiers)) return true;
    }
  }
  return false;
}

}  // namespace os

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  HRSRC res = FindResourceW(instance, name, RT_ACCELERATOR);
  if (!res) return nullptr;
  auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(instance, res)));
  DWORD size = SizeofResource(instance, res);
  std::vector<ACCEL> entries;
  for (DWORD at = 0; at + 8 <= size; at += 8) {
    WORD w[3];
    std::memcpy(w, p + at, sizeof w);
    entries.push_back(ACCEL{static_cast<BYTE>(w[0] & ~kLastEntry & 0xFF), w[1], w[2]});
    if (w[0] & kLastEntry) break;
  }
  if (entries.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return adopt(std::move(entries));
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<ACCEL> list(entries, entries + count);
  for (ACCEL& a : list) a.fVirt &= static_cast<BYTE>(~kLastEntry);
  return adopt(std::move(list));
}

BOOL DestroyAcceleratorTable(HACCEL h) {
  Table* t = tableOf(h);
  if (!t) return FALSE;
  live().erase(t);
  delete t;
  return TRUE;
}
