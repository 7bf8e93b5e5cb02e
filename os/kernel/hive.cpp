// Reading, writing and locking the text hive.
#include "kernel/hive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include "kernel/internal.h"
#include "kernel/replace.h"

namespace os::hive {
namespace {

constexpr const char16_t* kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

bool startsWithPath(std::u16string_view path, std::u16string_view prefix) {
  return path.size() > prefix.size() && path[prefix.size()] == u'\\' && sameName(path.substr(0, prefix.size()), prefix);
}

// ---- writing ----

void appendQuoted(std::string& out, std::u16string_view s) {
  out += '"';
  for (char16_t c : s) {
    char buf[8];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += os::toUtf8(std::u16string_view(&c, 1));
    }
  }
  out += '"';
}

// REG_SZ data that is one terminated string without inner NULs is written as
// text; anything else keeps its exact bytes in hex.
bool plainString(const Value& v, std::u16string& text) {
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return false;
  std::size_t units = v.data.size() / 2;
  text.clear();
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if ((c == 0) != (i + 1 == units)) return false;
    if (c) text += c;
  }
  return true;
}

// ---- reading ----

struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool eat(std::string_view lit) {
    if (s.substr(i, lit.size()) != lit) return false;
    i += lit.size();
    return true;
  }
  bool done() const { return i == s.size(); }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool readQuoted(Cursor& c, std::u16string& out) {
  if (!c.eat("\"")) return false;
  std::string raw;
  out.clear();
  auto flush = [&] {
    out += os::fromUtf8(raw);
    raw.clear();
  };
  while (!c.done()) {
    char ch = c.s[c.i++];
    if (ch == '"') {
      flush();
      return true;
    }
    if (ch != '\\') {
      raw += ch;
      continue;
    }
    if (c.done()) return false;
    char e = c.s[c.i++];
    switch (e) {
      case '"': raw += '"'; break;
      case '\\': raw += '\\'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 't': raw += '\t'; break;
      case 'u': {
        if (c.i + 4 > c.s.size()) return false;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
          int d = hexDigit(c.s[c.i++]);
          if (d < 0) return false;
          v = v * 16 + static_cast<unsigned>(d);
        }
        flush();
        out += static_cast<char16_t>(v);
        break;
      }
      default: return false;
    }
  }
  return false;
}

bool validUtf8(std::string_view s) {
  std::u16string round = os::fromUtf8(s);
  return os::toUtf8(round) == s && s.find('\0') == std::string_view::npos;
}

bool parseValue(std::string_view line, Value& v) {
  Cursor c{line};
  if (!readQuoted(c, v.name) || !c.eat("=")) return false;
  if (c.eat("dword:")) {
    std::string_view digits = line.substr(c.i);
    if (digits.size() != 8) return false;
    std::uint32_t n = 0;
    for (char ch : digits) {
      int d = hexDigit(ch);
      if (d < 0) return false;
      n = n * 16 + static_cast<unsigned>(d);
    }
    v.type = REG_DWORD;
    v.data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 24)};
    return true;
  }
  if (c.eat("sz:")) {
    std::u16string text;
    if (!readQuoted(c, text) || !c.done()) return false;
    v.type = REG_SZ;
    v.data.clear();
    for (char16_t u : text) {
      v.data.push_back(static_cast<BYTE>(u));
      v.data.push_back(static_cast<BYTE>(u >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return true;
  }
  if (c.eat("hex(")) {
    std::uint64_t type = 0;
    std::size_t start = c.i;
    while (!c.done() && c.s[c.i] >= '0' && c.s[c.i] <= '9' && type <= 0xFFFFFFFFu) type = type * 10 + static_cast<unsigned>(c.s[c.i++] - '0');
    if (c.i == start || type > 0xFFFFFFFFu || !c.eat("):")) return false;
    v.type = static_cast<DWORD>(type);
    v.data.clear();
    while (!c.done()) {
      if (!v.data.empty() && !c.eat(",")) return false;
      if (c.i + 2 > c.s.size()) return false;
      int hi = hexDigit(c.s[c.i]), lo = hexDigit(c.s[c.i + 1]);
      if (hi < 0 || lo < 0) return false;
      v.data.push_back(static_cast<BYTE>(hi * 16 + lo));
      c.i += 2;
    }
    return true;
  }
  return false;
}

bool validKeyPath(std::u16string_view path) {
  std::size_t slash = path.find(u'\\');
  if (!isRootName(path.substr(0, slash))) return false;
  if (slash == std::u16string_view::npos) return true;
  // No empty component anywhere.
  for (std::size_t i = slash; i < path.size(); ++i)
    if (path[i] == u'\\' && (i + 1 == path.size() || path[i + 1] == u'\\')) return false;
  return true;
}

// ---- files ----

// A hive larger than this is not a hive of ours: it is refused, not read.
constexpr off_t kMaxHiveBytes = 8 << 20;

// The hive's text; *error is nonzero when there is a file that cannot be
// read as a hive (not a regular file, too large, unreadable). Never waits.
std::string readFile(const std::string& path, bool* exists, int* error) {
  *exists = false;
  *error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) *error = errno;
    return {};
  }
  *exists = true;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHiveBytes) {
    *error = EACCES;
    ::close(fd);
    return {};
  }
  std::string text;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxHiveBytes)) {
      *error = EACCES;
      text.clear();
      break;
    }
  }
  if (n < 0) *error = errno;
  ::close(fd);
  return text;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Temporary files of writers killed before their rename; only called under
// the writer lock, when no other writer has one.
void dropLeftovers(const std::string& path) {
  std::string folder = folderOf(path);
  std::string prefix = "." + path.substr(folder.size() + 1) + ".";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      ::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
}

// Keeps a damaged hive beside the new one instead of overwriting it.
void setAside(const std::string& path) {
  for (int n = 1; n < 10000; ++n) {
    std::string aside = path + ".damaged-" + std::to_string(n);
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    ::rename(path.c_str(), aside.c_str());
    return;
  }
}

}  // namespace

int compareFolded(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                          reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                          U_FOLD_CASE_DEFAULT, &status);
}

bool sameName(std::u16string_view a, std::u16string_view b) { return compareFolded(a, b) == 0; }

bool isRootName(std::u16string_view path) {
  return std::any_of(std::begin(kRoots), std::end(kRoots), [&](const char16_t* r) { return sameName(path, r); });
}

Value* Key::value(std::u16string_view name) {
  for (auto& v : values)
    if (sameName(v.name, name)) return &v;
  return nullptr;
}

Key* Hive::key(std::u16string_view path) {
  for (auto& k : keys)
    if (sameName(k.path, path)) return &k;
  return nullptr;
}

Key& Hive::ensure(std::u16string_view path) {
  for (std::size_t pos = path.find(u'\\'); pos != std::u16string_view::npos; pos = path.find(u'\\', pos + 1)) {
    std::u16string_view above = path.substr(0, pos);
    if (!isRootName(above) && !key(above)) keys.push_back(Key{std::u16string(above), {}});
  }
  if (Key* k = key(path)) return *k;
  keys.push_back(Key{std::u16string(path), {}});
  return keys.back();
}

bool Hive::erase(std::u16string_view path) {
  bool found = key(path) != nullptr;
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const Key& k) { return sameName(k.path, path) || startsWithPath(k.path, path); }),
             keys.end());
  return found;
}

Hive parse(std::string_view text) {
  Hive hive;
  Key* current = nullptr;
  bool sectionBad = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (!validUtf8(line)) {
      hive.damaged = true;
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      std::u16string path = os::fromUtf8(line.substr(1, line.size() - 2));
      sectionBad = !validKeyPath(path);
      if (sectionBad) {
        hive.damaged = true;
        current = nullptr;
      } else {
        current = &hive.ensure(path);
      }
      continue;
    }
    Value v;
    if (!current || !parseValue(line, v)) {
      // Values under a section that could not be read are dropped with it.
      hive.damaged = true;
      continue;
    }
    if (Value* old = current->value(v.name)) *old = std::move(v);
    else current->values.push_back(std::move(v));
  }
  return hive;
}

std::string serialize(const Hive& hive) {
  std::vector<const Key*> order;
  for (const auto& k : hive.keys) order.push_back(&k);
  std::stable_sort(order.begin(), order.end(), [](const Key* a, const Key* b) { return compareFolded(a->path, b->path) < 0; });
  std::string out = "; Device registry. One [key] per section; values are \"name\"=dword:, sz: or hex(type):\n";
  for (const Key* k : order) {
    out += '\n';
    out += '[';
    out += os::toUtf8(k->path);
    out += "]\n";
    for (const auto& v : k->values) {
      appendQuoted(out, v.name);
      out += '=';
      std::u16string text;
      char buf[16];
      if (v.type == REG_DWORD && v.data.size() == 4) {
        std::snprintf(buf, sizeof buf, "dword:%08X",
                      static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16)) |
                          (static_cast<unsigned>(v.data[3]) << 24));
        out += buf;
      } else if (plainString(v, text)) {
        out += "sz:";
        appendQuoted(out, text);
      } else {
        std::snprintf(buf, sizeof buf, "hex(%u):", static_cast<unsigned>(v.type));
        out += buf;
        for (std::size_t i = 0; i < v.data.size(); ++i) {
          std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
          out += buf;
        }
      }
      out += '\n';
    }
  }
  return out;
}

std::string filePath() { return os::hostPath(u"\\registry.txt"); }

Hive load() {
  bool exists = false;
  int error = 0;
  std::string text = readFile(filePath(), &exists, &error);
  return parse(text);
}

LONG update(const std::function<LONG(Hive&, bool&)>& change) {
  std::string path = filePath();
  std::string folder = folderOf(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && !os::prepareDevice()) return ERROR_PATH_NOT_FOUND;
  std::string lockPath = folder + "/registry.lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (lock < 0) return static_cast<LONG>(os::kernel::errorFromErrno(errno));
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool exists = false;
  int error = 0;
  Hive hive = parse(readFile(path, &exists, &error));
  if (error) {
    // Whatever stands there is left alone, not replaced by a fresh hive.
    ::close(lock);
    return static_cast<LONG>(os::kernel::errorFromErrno(error));
  }
  bool changed = false;
  LONG result = change(hive, changed);
  if (result == ERROR_SUCCESS && changed) {
    if (hive.damaged && exists) setAside(path);
    dropLeftovers(path);
    int e = os::kernel::replaceFileContent(path, serialize(hive), 0600);
    result = e ? static_cast<LONG>(os::kernel::errorFromErrno(e)) : ERROR_SUCCESS;
  }
  ::close(lock);  // releases the lock
  return result;
}

}  // namespace os::hive
