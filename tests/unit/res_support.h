// The program's resource table as the tests see it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gwes/wm/wm.h"

// The resource table linked into the test binary, with C linkage.
extern "C" const os::ResourceTable ProgramResources;

namespace restest {

// Registers the table as a module under a fixed path and returns its handle; tests call it
// repeatedly, sometimes several times in one test.
inline HINSTANCE program() { return os::registerProgramModule(&ProgramResources, "/opt/quillery/quilx.exe"); }

// A resource that is not found gives an empty vector, so a size or content check fails instead of
// a crash.
inline std::vector<unsigned char> bytesOf(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC r = FindResourceW(module, name, type);
  if (!r) return {};
  auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(module, r)));
  return std::vector<unsigned char>(p, p + SizeofResource(module, r));
}

// Keeps only the n units LoadStringW reports, dropping the terminator; a missing id gives an empty
// string.
inline std::u16string loadString(HINSTANCE module, UINT id, int capacity = 512) {
  std::vector<WCHAR> buf(capacity);
  int n = LoadStringW(module, id, buf.data(), capacity);
  return std::u16string(buf.data(), n);
}

// Little-endian reader over a resource.
struct Reader {
  // Held by reference, so the vector must outlive the Reader.
  const std::vector<unsigned char>& b;
  std::size_t at = 0;
  WORD word() {
    // vector::at throws std::out_of_range past the end, so a truncated resource ends the test with
    // an exception.
    WORD v = static_cast<WORD>(b.at(at) | (b.at(at + 1) << 8));
    at += 2;
    return v;
  }
  DWORD dword() {
    DWORD lo = word();
    // Low word first.
    return lo | (static_cast<DWORD>(word()) << 16);
  }
  std::u16string str() {
    std::u16string s;
    // Consumes the zero terminator without adding it.
    for (WORD c; (c = word()) != 0;) s += static_cast<char16_t>(c);
    return s;
  }
  // Rounds up to a multiple of 4: offset 10 becomes 12, and 12 stays 12.
  void align4() { at = (at + 3) & ~std::size_t(3); }
};

}  // namespace restest
