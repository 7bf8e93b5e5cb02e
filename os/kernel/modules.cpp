// Modules: the program itself and shared objects loaded by LoadLibraryW. A
// library that exports `ModuleResources` carries its own resource table.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace {

// One loaded module. Its address, cast by handleOf, is the HMODULE handed out, so a handle is
// recognised only while this Module is `programModule` or still owned by `libraries`.
struct Module {
  // For libraries this is the canonical path from realpath. Two names for one file compare equal
  // here, and LoadLibraryW and GetModuleHandleW match on it.
  std::string path;  // host path
  void* handle = nullptr;
  // For a library this is the address dlsym found for `ModuleResources`, or null when it exports
  // none. For the program it is whatever registerProgramModule recorded.
  const os::ResourceTable* table = nullptr;
  // Each LoadLibraryW that resolves to an already loaded file adds one. FreeLibrary drops one and
  // unloads the library at zero.
  int refs = 0;
  // True only for `programModule`. FreeLibrary leaves it loaded, and GetProcAddressW searches the
  // whole process for it.
  bool program = false;
};

// refs is 1 and program is true from the start. Path and table stay empty until
// registerProgramModule fills them.
Module programModule{"", nullptr, nullptr, 1, true};
std::vector<std::unique_ptr<Module>> libraries;

HMODULE handleOf(Module* m) { return reinterpret_cast<HMODULE>(m); }

// Compares addresses instead of dereferencing the handle. A freed library's handle or any unknown
// value therefore gives null.
Module* find(HMODULE h) {
  if (!h) return nullptr;
  if (h == handleOf(&programModule)) return &programModule;
  for (auto& m : libraries)
    if (handleOf(m.get()) == h) return m.get();
  return nullptr;
}

// Module names and paths are host names: any bytes, kept exactly.
std::string utf8(std::u16string_view s) { return os::toHostName(s); }
std::u16string utf16(const std::string& s) { return os::fromHostName(s); }

// Only regular files count; a missing path or a directory is skipped.
bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// If realpath fails, the path is kept as given, so the lookup still works on the unresolved name.
std::string canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// Where a module name leads on the host: a bare name is looked for beside the
// program (and in its installed lib and share folders), then in the device's
// \Windows folder; a path is used as given.
std::vector<std::string> candidates(std::u16string name) {
  std::size_t slash = name.find_last_of(u"\\/");
  std::u16string file = slash == std::u16string::npos ? name : name.substr(slash + 1);
  // Only the part after the last separator is tested for a dot. For example, "foo" becomes
  // "foo.dll", and "dir.x\\foo" also becomes "dir.x\\foo.dll".
  if (file.find(u'.') == std::u16string::npos) name += u".dll";
  if (slash != std::u16string::npos) {
    // A name with a separator is a path: with a leading backslash it lies under the device root,
    // otherwise it is a host path taken byte for byte.
    if (os::isDevicePath(name)) return {os::hostPath(name)};
    return {utf8(name)};
  }
  std::vector<std::string> out;
  // Bare names are tried in each install folder in the order installFolders gives. The \Windows
  // candidate is added only when the profile sets a device root.
  for (const std::string& dir : os::installFolders(os::profile().programDir)) out.push_back(dir + "/" + utf8(name));
  if (!os::profile().deviceRoot.empty()) out.push_back(os::hostPath(u"\\Windows\\" + name));
  return out;
}

}  // namespace

namespace os {

// Records the program's resources and path. The returned handle is the one find,
// GetModuleFileNameW and GetModuleHandleW treat as the program.
HINSTANCE registerProgramModule(const ResourceTable* table, const std::string& path) {
  programModule.table = table;
  programModule.path = path;
  return handleOf(&programModule);
}

// Counts the resource bytes from p to the end of its entry. The program's table is searched first,
// then each library's in load order, until one knows p; SIZE_MAX means none did.
std::size_t resourceBytesFrom(const void* p) {
  auto at = static_cast<const unsigned char*>(p);
  auto within = [&](const ResourceTable* t) -> std::size_t {
    // Example: an entry with data at D and size 10, and p at D+4, gives 6, unless some entry
    // starts exactly at D+4, whose size is returned instead.
    std::size_t inside = SIZE_MAX;
    for (unsigned i = 0; t && i < t->count; ++i) {
      const ResourceEntry& e = t->entries[i];
      if (!e.data) continue;
      // The start of a resource (even an empty one) before the inside of another.
      if (at == e.data) return static_cast<std::size_t>(e.size);
      if (at > e.data && at < e.data + e.size) inside = static_cast<std::size_t>(e.data + e.size - at);
    }
    return inside;
  };
  std::size_t n = within(programModule.table);
  for (auto& m : libraries)
    if (n == SIZE_MAX) n = within(m->table);
  return n;
}

const ResourceTable* moduleResources(HINSTANCE module) {
  Module* m = find(module);
  return m ? m->table : nullptr;
}

}  // namespace os

// Candidates are tried in order. A file that exists but dlopen refuses lets the next one be tried.
// If nothing loads, the error is ERROR_BAD_EXE_FORMAT when some candidate existed, else
// ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool present = false;
  for (const std::string& path : candidates(name)) {
    if (!isFile(path)) continue;
    present = true;
    std::string real = canonical(path);
    for (auto& m : libraries) {
      if (m->path == real) {
        ++m->refs;
        return handleOf(m.get());
      }
    }
    // RTLD_NOW makes unresolved symbols fail the load here, not at a later call. RTLD_LOCAL keeps
    // this library's symbols out of other libraries' lookups.
    void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto m = std::make_unique<Module>();
    m->path = real;
    m->handle = handle;
    m->refs = 1;
    m->table = static_cast<const os::ResourceTable*>(::dlsym(handle, "ModuleResources"));
    libraries.push_back(std::move(m));
    return handleOf(libraries.back().get());
  }
  SetLastError(present ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  Module* m = find(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The program handle always succeeds and its count never changes.
  if (m->program) return TRUE;
  if (--m->refs > 0) return TRUE;
  ::dlclose(m->handle);
  for (auto it = libraries.begin(); it != libraries.end(); ++it) {
    if (it->get() == m) {
      libraries.erase(it);
      break;
    }
  }
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  Module* m = find(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || IS_INTRESOURCE(name)) {
    // Entry points are found by name only here.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // For the program, RTLD_DEFAULT searches the process's global symbols. A library is searched
  // through its own handle.
  void* sym = ::dlsym(m->program ? RTLD_DEFAULT : m->handle, utf8(name).c_str());
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
  // A null module means the program itself.
  Module* m = module ? find(module) : &programModule;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buffer || capacity == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string path = utf16(m->path);
  // At most capacity-1 units are copied and the buffer is always terminated. Example: a 10-unit
  // path with capacity 8 copies 7, returns 7 and sets ERROR_INSUFFICIENT_BUFFER.
  DWORD n = path.size() < capacity ? static_cast<DWORD>(path.size()) : capacity - 1;
  path.copy(buffer, n);
  buffer[n] = 0;
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

// Only file names are compared, lower-casing ASCII letters alone, with ".dll" added when there is
// no dot. Loaded libraries are checked before the program. Example: "X\\Foo" looks for "foo.dll".
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return handleOf(&programModule);
  std::u16string want(name);
  if (want.find_last_of(u"\\/") != std::u16string::npos) want = want.substr(want.find_last_of(u"\\/") + 1);
  if (want.find(u'.') == std::u16string::npos) want += u".dll";
  auto lower = [](std::u16string s) {
    for (auto& c : s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
  };
  want = lower(want);
  for (auto& m : libraries) {
    std::u16string file = utf16(m->path.substr(m->path.find_last_of('/') + 1));
    if (lower(file) == want) return handleOf(m.get());
  }
  std::u16string self = utf16(programModule.path.substr(programModule.path.find_last_of('/') + 1));
  // Before registerProgramModule the program's path is empty, so no name can match it.
  if (!self.empty() && lower(self) == want) return handleOf(&programModule);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
