// FindFirstFileW/FindNextFileW over one host folder. Names match the
// pattern without regard to ASCII case, as on the device's file system.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "kernel/internal.h"

namespace os::kernel {
namespace {

// Holds a snapshot of every matching entry, taken when the search starts; next is the index of the
// entry FindNextFileW hands out.
struct FindObject : Object {
  FindObject() : Object(Kind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  std::size_t next = 0;
};

// Only A to Z are folded, so letters outside ASCII must match exactly.
char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// '*' matches any run, '?' one unit.
bool wildMatch(std::u16string_view pattern, std::u16string_view name) {
  // This is a backtracking matcher: starP is the last '*' seen and starN is the name position
  // where that star's run ends. For pattern "a*c" and name "abbc", 'a' matches, then the star is
  // recorded. 'c' fails against 'b' twice, and each failure widens the star by one unit. Then 'c'
  // matches the last unit.
  std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Trailing stars can match nothing, so the name matches only if the whole pattern was used up.
  return p == pattern.size();
}

}  // namespace

FILETIME fileTimeOf(const timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  constexpr std::uint64_t epochDelta = 116444736000000000ull;
  // Seconds and nanoseconds are scaled to 100 ns ticks and shifted to the 1601 epoch. For example,
  // tv_sec 1 and tv_nsec 500 give epochDelta + 10000000 + 5.
  std::uint64_t v = epochDelta + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

}  // namespace os::kernel

using namespace os::kernel;

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !*pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host = os::hostPath(pattern);
  auto slash = host.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  std::u16string namePattern = os::fromHostName(slash == std::string::npos ? host : host.substr(slash + 1));
  if (namePattern == u"*.*") namePattern.resize(1);  // "*.*" also matches names without a dot

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::u16string name = os::fromHostName(e->d_name);
    // cFileName needs room for a terminator, and the zeroed fd supplies it after the copy below.
    if (name.size() >= MAX_PATH || !wildMatch(namePattern, name)) continue;
    std::string full = folder + "/" + e->d_name;
    struct stat st {};
    // Entries that stat cannot read are skipped without any error.
    if (::stat(full.c_str(), &st) != 0) continue;
    WIN32_FIND_DATAW fd{};
    // Only one attribute is set, and directory takes priority over read-only.
    fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                          : hostReadOnly(st, full) ? FILE_ATTRIBUTE_READONLY
                                                   : FILE_ATTRIBUTE_NORMAL;
    fd.ftCreationTime = fileTimeOf(st.st_ctim);
    fd.ftLastAccessTime = fileTimeOf(st.st_atim);
    fd.ftLastWriteTime = fileTimeOf(st.st_mtim);
    auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.nFileSizeLow = static_cast<DWORD>(size);
    std::copy(name.begin(), name.end(), fd.cFileName);
    find->entries.push_back(fd);
  }
  ::closedir(dir);
  // A folder that opens but has no match reports FILE_NOT_FOUND, which is distinct from a folder
  // that cannot be opened.
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Directory order is arbitrary on the host; name order keeps lists stable.
  std::sort(find->entries.begin(), find->entries.end(), [](const auto& a, const auto& b) {
    // The comparison is by raw code unit, so it is case-sensitive: "B" sorts before "a".
    return std::u16string_view(a.cFileName) < std::u16string_view(b.cFileName);
  });
  *data = find->entries[0];
  // Entry 0 is returned here, so later calls start from 1.
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return addHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
  // Handles of any other kind are refused.
  auto find = findHandleOf<FindObject>(h, Object::Kind::Find);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Once the list runs out, every later call keeps failing the same way.
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  if (!findHandleOf<FindObject>(h, Object::Kind::Find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // This drops the table's reference; the snapshot is freed when no other shared_ptr holds it.
  removeHandle(h);
  return TRUE;
}
