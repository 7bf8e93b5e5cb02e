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

struct PathScan;

// Bytes read from a file: the buffer is not filled before the read.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// The hive file as read, for readers: its header lines are indexed by key
// path and a key's values are read only when asked for.
class Snapshot {
 public:
  explicit Snapshot(Bytes text);
  explicit Snapshot(std::string_view text);
  // Whether the key exists (stated by a section, or above one); roots always do.
  bool hasKey(std::u16string_view path) const;
  // The key's values in the order parse() gives them; false when it does not exist.
  bool values(std::u16string_view path, std::vector<Value>& out) const;

 private:
  // Open addressing: the hash of a folded key path and where its path stands
  // (ref), ref 0 when free. A key stated by a header points at the path in
  // that header; a key stated only by keys below it (kAbove) at the path of
  // the first header below it. Paths that are not plain ASCII are kept folded
  // in names_ (kInNames) as a record: the header's path position, the length,
  // the bytes.
  struct Slot {
    std::uint32_t hash, ref;
  };
  static constexpr std::uint32_t kInNames = 1u << 31, kAbove = 1u << 30, kPlace = kAbove - 1;

  std::string_view text() const;
  void index();
  // Whether the key at ref is path (folded or not), as stated or as above.
  bool matches(std::uint32_t ref, std::string_view path) const;
  const Slot* find(std::uint32_t hash, std::string_view path, bool orAbove) const;
  void state(std::uint32_t hash, std::string_view path, std::uint32_t ref);
  void above(std::string_view path, const PathScan& scan, std::uint32_t ref);
  void reserveSlot();
  static Slot* freeSlot(std::vector<Slot>& slots, std::uint32_t hash);
  void readSection(std::uint32_t ref, std::vector<Value>& out) const;

  Bytes text_;
  std::string names_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  // Later sections of keys stated more than once: the key's ref, the section's.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> more_;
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
