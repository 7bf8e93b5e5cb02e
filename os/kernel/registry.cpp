// Registry functions over the text hive. An open key is just its path. Readers
// use the hive as last read, which is read again whenever the file changed, so
// other processes' writes are seen at once.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "kernel/hive.h"
#include "kernel/internal.h"

namespace {

// RegSetValueExW returns this when its key vanished from the hive after the handle was opened.
constexpr LONG ERROR_KEY_DELETED_CODE = 1018;

// The heap object behind every opened HKEY. It holds only the key's path, so the handle keeps
// naming that path whatever happens to the key.
struct OpenKey {
  std::u16string path;
};

std::mutex keysMutex;
// The set of live OpenKey pointers. pathOf and RegCloseKey check it under keysMutex, so a closed
// or unknown handle gives ERROR_INVALID_HANDLE instead of being read. It is never deleted.
std::unordered_set<OpenKey*>& openKeys() {
  static auto* s = new std::unordered_set<OpenKey*>();
  return *s;
}

// The full path of an open or predefined key; false for a bad handle.
bool pathOf(HKEY key, std::u16string& path) {
  // The three predefined roots map to their names without any lookup.
  if (key == HKEY_CLASSES_ROOT) path = u"HKEY_CLASSES_ROOT";
  else if (key == HKEY_CURRENT_USER) path = u"HKEY_CURRENT_USER";
  else if (key == HKEY_LOCAL_MACHINE) path = u"HKEY_LOCAL_MACHINE";
  else {
    std::lock_guard lock(keysMutex);
    auto* k = reinterpret_cast<OpenKey*>(key);
    if (!k || !openKeys().count(k)) return false;
    path = k->path;
  }
  return true;
}

// Appends a subkey, dropping empty components (doubled or outer backslashes).
std::u16string join(std::u16string path, LPCWSTR subKey) {
  // Example: base "HKEY_CURRENT_USER" with "\\Software\\\\App\\" gives
  // "HKEY_CURRENT_USER\\Software\\App".
  std::u16string_view s = os::view(subKey);
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t end = s.find(u'\\', pos);
    if (end == std::u16string_view::npos) end = s.size();
    if (end > pos) {
      path += u'\\';
      path += s.substr(pos, end - pos);
    }
    pos = end + 1;
  }
  return path;
}

// Checks the hive being edited inside update. A root name counts as existing even when it holds no
// key.
bool exists(const os::hive::Hive& hive, std::u16string_view path) {
  return os::hive::isRootName(path) || const_cast<os::hive::Hive&>(hive).key(path) != nullptr;
}

// Checks the latest snapshot, for use outside update.
bool exists(std::u16string_view path) { return os::hive::snapshot()->hasKey(path); }

// The value as stored now; false when it or its key is missing.
bool storedValue(std::u16string_view path, std::u16string_view name, os::hive::Value& out) {
  std::vector<os::hive::Value> values;
  // A missing key and a missing value both give false, and names match by sameName.
  if (!os::hive::snapshot()->values(path, values)) return false;
  for (auto& v : values)
    if (os::hive::sameName(v.name, name)) {
      out = std::move(v);
      return true;
    }
  return false;
}

// Each handle made here must be released by RegCloseKey, which deletes the OpenKey.
HKEY newHandle(std::u16string path) {
  auto* k = new OpenKey{std::move(path)};
  std::lock_guard lock(keysMutex);
  openKeys().insert(k);
  return reinterpret_cast<HKEY>(k);
}

// Copies data the platform's way: no buffer gives the size, a small buffer
// gives ERROR_MORE_DATA and the size needed.
LONG giveData(const os::hive::Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  // Example: a 12-byte value with *size 8 leaves data untouched, sets *size to 12 and returns
  // ERROR_MORE_DATA.
  if (type) *type = v.type;
  auto needed = static_cast<DWORD>(v.data.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, v.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, DWORD, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string base;
  if (!pathOf(root, base)) return ERROR_INVALID_HANDLE;
  std::u16string path = join(base, subKey);
  // Existence is checked only now. Later calls on the handle go by path and report a missing key
  // themselves.
  if (!exists(path)) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(std::move(path));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string base;
  if (!pathOf(root, base)) return ERROR_INVALID_HANDLE;
  std::u16string path = join(base, subKey);
  bool created = false;
  // A quick snapshot check comes first. The test is repeated inside update, so a key made
  // elsewhere in between is reported as opened, not created.
  if (!exists(path)) {
    LONG r = os::hive::update([&](os::hive::Hive& hive, bool& changed) -> LONG {
      if (!exists(hive, path)) {
        hive.ensure(path);
        changed = created = true;
      }
      return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = newHandle(std::move(path));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // Closing a predefined root is a no-op that succeeds.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  auto* k = reinterpret_cast<OpenKey*>(key);
  {
    std::lock_guard lock(keysMutex);
    // The handle leaves the set under the lock before it is deleted, so no pathOf can read it once
    // it is freed.
    if (!k || !openKeys().erase(k)) return ERROR_INVALID_HANDLE;
  }
  delete k;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::u16string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  os::hive::Value v;
  if (!storedValue(path, os::view(name), v)) return ERROR_FILE_NOT_FOUND;
  return giveData(v, type, data, size);
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::u16string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  // Null data with size 0 stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  os::hive::Value value{std::u16string(os::view(name)), type, std::vector<BYTE>(data, data + size)};
  // Storing what is stored already changes nothing: the file is left alone.
  os::hive::Value stored;
  // This compares against the snapshot before update is called, so an identical write never
  // rewrites the file.
  if (storedValue(path, value.name, stored) && stored.type == value.type && stored.data == value.data)
    return ERROR_SUCCESS;
  return os::hive::update([&](os::hive::Hive& hive, bool& changed) -> LONG {
    if (!exists(hive, path)) return ERROR_KEY_DELETED_CODE;  // removed since it was opened
    os::hive::Key& k = hive.ensure(path);
    if (os::hive::Value* old = k.value(value.name)) {
      // Inside update, changed is set only when type or bytes really differ.
      changed = old->type != value.type || old->data != value.data;
      old->type = value.type;
      old->data = value.data;
    } else {
      k.values.push_back(value);
      changed = true;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  std::u16string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  std::u16string_view n = os::view(name);
  return os::hive::update([&](os::hive::Hive& hive, bool& changed) -> LONG {
    os::hive::Key* k = hive.key(path);
    if (!k || !k->value(n)) return ERROR_FILE_NOT_FOUND;
    // Removes every value whose name matches by sameName.
    std::erase_if(k->values, [&](const os::hive::Value& v) { return os::hive::sameName(v.name, n); });
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY root, LPCWSTR subKey) {
  std::u16string base;
  if (!pathOf(root, base)) return ERROR_INVALID_HANDLE;
  std::u16string path = join(base, subKey);
  // join of a root with an empty subkey gives the root's name, so a root can never be deleted this
  // way.
  if (os::hive::isRootName(path)) return ERROR_ACCESS_DENIED;
  return os::hive::update([&](os::hive::Hive& hive, bool& changed) -> LONG {
    if (!hive.erase(path)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  std::u16string path;
  if (!pathOf(key, path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
  std::vector<os::hive::Value> values;
  // The index counts into the values as the snapshot lists them at this call.
  if (!os::hive::snapshot()->values(path, values) || index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const os::hive::Value& v = values[index];
  // *nameChars must leave room for the terminator. Example: a 5-unit name needs 6; when too small,
  // 6 is reported with ERROR_MORE_DATA. On success 5 is reported and the data follows via
  // giveData.
  if (*nameChars <= v.name.size()) {
    *nameChars = static_cast<DWORD>(v.name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, v.name.data(), v.name.size() * sizeof(char16_t));
  name[v.name.size()] = 0;
  *nameChars = static_cast<DWORD>(v.name.size());
  return giveData(v, type, data, size);
}

// Referenced from the handle table so this object is always linked (see there).
namespace os::kernel {
extern const int kLinkRegistry = 1;
}
