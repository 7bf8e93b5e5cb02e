// The registry hive: one human-readable text file in the device root,
//   [HKEY_CURRENT_USER\Software\Vendor\App]
//   "Word Wrap"=dword:00000001
//   "Nm"=sz:"Tahoma"
//   "Raw"=hex(3):01,02,ff
// Readers see the file as the last writer left it; writers hold a lock file
// and replace the hive atomically.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "winapi.h"

namespace os::hive {

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::u16string path;  // full path from its root name, e.g. HKEY_CURRENT_USER\Software
  std::vector<Value> values;
  Value* value(std::u16string_view name);
};

struct Hive {
  std::vector<Key> keys;
  bool damaged = false;  // the file held lines that could not be read

  Key* key(std::u16string_view path);
  // Creates the key and every missing key above it (roots excepted).
  Key& ensure(std::u16string_view path);
  // Removes the key and every key below it; false when it did not exist.
  bool erase(std::u16string_view path);
};

bool sameName(std::u16string_view a, std::u16string_view b);
int compareFolded(std::u16string_view a, std::u16string_view b);
bool isRootName(std::u16string_view path);

Hive parse(std::string_view text);
std::string serialize(const Hive& hive);

// The hive file of the current device root.
std::string filePath();
// The hive as stored now (empty when there is no file).
Hive load();
// Read-modify-write under the writer lock. change returns the registry error
// to report; the hive is written back only when it returns ERROR_SUCCESS and
// sets changed.
LONG update(const std::function<LONG(Hive& hive, bool& changed)>& change);

}  // namespace os::hive
