// Interim versions of services that other parts of the platform own (last
// error, device paths). They are weak so that the real
// definitions replace them as soon as those land; this file then goes.
#include <string>

#include "core.h"

namespace {
thread_local DWORD lastError = 0;
}

__attribute__((weak)) DWORD GetLastError() { return lastError; }
__attribute__((weak)) void SetLastError(DWORD error) { lastError = error; }

namespace os {

__attribute__((weak)) bool isDevicePath(std::u16string_view path) {
  return !path.empty() && path[0] == u'\\';
}

__attribute__((weak)) std::string hostPath(std::u16string_view devicePath) {
  std::string out;
  if (isDevicePath(devicePath)) out = profile().deviceRoot;
  for (char16_t c : devicePath) {
    if (c == u'\\' && isDevicePath(devicePath)) {
      out += '/';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Surrogate halves pass as three-byte sequences; good enough for paths here.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace os
