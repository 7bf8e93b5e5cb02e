// The registry hive's text parser: anything in the file parses without
// fault, and what it gives back is a fixed point of writing and reading.
#include <cstdint>
#include <string_view>

#include "kernel/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  os::hive::Hive first = os::hive::parse(text);
  std::string written = os::hive::serialize(first);
  os::hive::Hive second = os::hive::parse(written);
  if (second.damaged || os::hive::serialize(second) != written) __builtin_trap();
  return 0;
}
