// The registry hive's text parser: anything in the file parses without
// fault, what it gives back is a fixed point of writing and reading, and the
// readers' indexed snapshot of the same text finds exactly the keys and
// values the parser does.
#include <cstdint>
#include <string_view>

#include "kernel/hive.h"

namespace {

bool sameValues(const std::vector<os::hive::Value>& a, const std::vector<os::hive::Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  os::hive::Hive first = os::hive::parse(text);
  std::string written = os::hive::serialize(first);
  os::hive::Hive second = os::hive::parse(written);
  if (second.damaged || os::hive::serialize(second) != written) __builtin_trap();

  // Every key (ancestors included), and paths next to them that may not exist.
  os::hive::Snapshot snapshot(text);
  std::vector<os::hive::Value> values;
  for (const auto& key : first.keys) {
    if (!snapshot.hasKey(key.path) || !snapshot.values(key.path, values) || !sameValues(values, key.values))
      __builtin_trap();
    for (std::u16string near : {key.path + u"\\x", key.path + u"x", key.path.substr(0, key.path.size() - 1)}) {
      bool exists = first.key(near) != nullptr || os::hive::isRootName(near);
      if (snapshot.hasKey(near) != exists || snapshot.values(near, values) != exists) __builtin_trap();
    }
  }
  return 0;
}
