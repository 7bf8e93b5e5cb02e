// Resources of a module, found in the table its resource script compiled to.
#include <cstring>

#include "kernel/kernel.h"

namespace {

// Raises only ASCII a to z; other code units are returned unchanged.
WCHAR upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// Names are numbers or strings; strings match without regard to ASCII case,
// and "#123" stands for the number 123, as on the device.
bool sameName(LPCWSTR want, LPCWSTR have) {
  // Two numbers match when the pointer values, which carry the IDs, are equal.
  if (IS_INTRESOURCE(want) && IS_INTRESOURCE(have)) return want == have;
  // A string matches a numbered entry only as '#' and decimal digits: "#123" matches 123; "#" or
  // "#12a" fail.
  if (IS_INTRESOURCE(have)) {
    if (want[0] != u'#') return false;
    unsigned long n = 0;
    LPCWSTR p = want + 1;
    if (!*p) return false;
    for (; *p; ++p) {
      if (*p < u'0' || *p > u'9' || n > 0xFFFF) return false;
      n = n * 10 + (*p - u'0');
    }
    return n == reinterpret_cast<ULONG_PTR>(have);
  }
  if (IS_INTRESOURCE(want)) return false;
  // Walks to the first difference or want's end; the last test makes a mere prefix fail.
  for (; *want && upper(*want) == upper(*have); ++want, ++have) {
  }
  return upper(*want) == upper(*have);
}

// module is a reference: a null handle becomes the main program's for the caller too.
const os::ResourceTable* tableOf(HMODULE& module) {
  if (!module) module = GetModuleHandleW(nullptr);
  return os::moduleResources(module);
}

const os::ResourceEntry* entryOf(HRSRC resource) {
  return reinterpret_cast<const os::ResourceEntry*>(resource);
}

}  // namespace

// Returns the first entry matching both type and name; the error tells a missing type from a
// missing name.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const os::ResourceTable* table = tableOf(module);
  if (!table || table->count == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  for (unsigned i = 0; i < table->count; ++i) {
    const os::ResourceEntry& e = table->entries[i];
    if (!sameName(type, e.type)) continue;
    typeSeen = true;
    if (sameName(name, e.name)) return reinterpret_cast<HRSRC>(const_cast<os::ResourceEntry*>(&e));
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// The handle is the entry's address, so this just returns its data pointer, which LockResource
// passes through.
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<unsigned char*>(entryOf(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entryOf(resource)->size;
}

// Sixteen strings per block: id 37 is in block (37 >> 4) + 1 = 3 at index 37 & 15 = 5, so five
// strings are skipped.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = 0;
  HRSRC block = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
  if (!block) return 0;
  const unsigned char* p = entryOf(block)->data;
  const unsigned char* end = p + entryOf(block)->size;
  // Sixteen strings per block, each a length word and that many code units.
  for (UINT index = id & 15;; --index) {
    // A block too short for the next length word or its text reports not found.
    if (end - p < 2) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    WORD length;
    std::memcpy(&length, p, 2);
    p += 2;
    if (end - p < 2 * static_cast<long>(length)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    if (index == 0) {
      if (length == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
      }
      // Length 10 into capacity 4 copies 3 units, terminates, and returns 3.
      int n = length < capacity - 1 ? length : capacity - 1;
      std::memcpy(buffer, p, 2 * static_cast<std::size_t>(n));
      buffer[n] = 0;
      return n;
    }
    p += 2 * static_cast<std::size_t>(length);
  }
}
