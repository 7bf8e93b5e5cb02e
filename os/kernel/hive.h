// The registry hive: one human-readable text file in the device root,
//   [HKEY_CURRENT_USER\Software\Vendor\App]
//   "Word Wrap"=dword:00000001
//   "Nm"=sz:"Tahoma"
//   "Raw"=hex(3):01,02,ff
// Readers see the file as the last writer left it; writers hold a lock file
// and replace the hive atomically.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

 private:
  // Folded path -> position in keys, rebuilt when keys was changed directly.
  std::unordered_map<std::u16string, std::size_t> index_;
  void reindex();
};

bool sameName(std::u16string_view a, std::u16string_view b);
int compareFolded(std::u16string_view a, std::u16string_view b);
bool isRootName(std::u16string_view path);
// The name as compared: equal folded names are the same name.
std::u16string foldedName(std::u16string_view name);

// The hive file as read, for readers: its sections are indexed by key path and
// a key's values are read only when asked for.
class Snapshot {
 public:
  explicit Snapshot(std::string text);
  // Whether the key exists (stated by a section, or above one); roots always do.
  bool hasKey(std::u16string_view path) const;
  // The key's values in the order parse() gives them; false when it does not exist.
  bool values(std::u16string_view path, std::vector<Value>& out) const;

 private:
  struct Section {
    std::uint32_t begin, end;  // its value lines
    std::uint32_t next;        // the next section of the same key, or kNone
  };
  struct Entry {
    std::uint64_t hash;         // of the folded path
    std::uint32_t at, size;     // the path: plain ASCII as written in text_, else folded in names_
    std::uint32_t first, last;  // its sections, or kNone
    bool inText;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  bool startsWith(const Entry& e, std::string_view folded) const;
  const Entry* find(std::uint64_t hash, std::string_view folded) const;
  // The entry of a folded path found at `at`, made when missing.
  Entry& add(std::uint64_t hash, std::string_view folded, std::uint32_t at, bool inText);
  void grow();

  std::string text_;
  std::string names_;  // folded paths of the headers that are not plain ASCII
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // open addressing: entry + 1, 0 when free
  // The entries under each root (classes root, current user, local machine):
  // a key stated only by keys below it is looked for among its root's alone.
  std::vector<std::uint32_t> byRoot_[3];
};

Hive parse(std::string_view text);
std::string serialize(const Hive& hive);

// The hive file of the current device root.
std::string filePath();
// The hive as stored now (empty when there is no file).
Hive load();
// The hive as stored now, for readers: read once and kept until the file
// changes on disk.
std::shared_ptr<const Snapshot> snapshot();
// Whether the last snapshot is kept for the next reader (a file changed only
// a moment ago is read again each time); for tests.
bool snapshotKept();
// Read-modify-write under the writer lock. change returns the registry error
// to report; the hive is written back only when it returns ERROR_SUCCESS and
// sets changed.
LONG update(const std::function<LONG(Hive& hive, bool& changed)>& change);

}  // namespace os::hive
