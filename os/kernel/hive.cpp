// Reading, writing and locking the text hive.
#include "kernel/hive.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <ctime>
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

// Eight bytes at a time.
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kCase = kOnes * 0x20;

std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// Fewer than eight bytes, the rest zero (a byte loop: a call to memcpy costs more).
std::uint64_t loadPart(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = n; i-- > 0;) w = w << 8 | static_cast<unsigned char>(p[i]);
  return w;
}
// The first n bytes of w (n < 8).
std::uint64_t first(std::uint64_t w, std::size_t n) { return w & ((1ull << (8 * n)) - 1); }
// 0x80 in each byte of w that is c.
std::uint64_t bytesOf(std::uint64_t w, unsigned char c) {
  std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}
// A..Z made a..z; every other byte unchanged.
std::uint64_t foldWord(std::uint64_t w) {
  std::uint64_t low = w & ~kHighs;
  std::uint64_t upper = (low + kOnes * (0x80 - 'A')) & ~(low + kOnes * (0x80 - 'Z' - 1)) & ~w & kHighs;
  return w | (upper >> 2);
}

// Whether a and b are the same once A..Z are folded.
bool sameFolded(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (foldWord(load(a + i)) != foldWord(load(b + i))) return false;
  return i == n || foldWord(loadPart(a + i, n - i)) == foldWord(loadPart(b + i, n - i));
}

// Plain ASCII without NUL: valid UTF-8 at a glance.
bool plainAscii(std::string_view s) {
  std::uint64_t bad = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = load(s.data() + i);
    bad |= (w & kHighs) | bytesOf(w, 0);
  }
  for (; i < s.size(); ++i) bad |= static_cast<unsigned char>(s[i]) >= 0x80 || s[i] == 0;
  return bad == 0;
}

bool validUtf8(std::string_view s) {
  if (plainAscii(s)) return true;
  if (s.find('\0') != std::string_view::npos) return false;
  std::u16string round = os::fromUtf8(s);
  return os::toUtf8(round) == s;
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
Bytes readFile(const std::string& path, bool* exists, int* error) {
  *exists = false;
  *error = 0;
  // Never through a symlink planted at the name.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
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
  // Read straight into the buffer: one call for a hive of any size, more only
  // when the file grew since fstat.
  const auto limit = static_cast<std::size_t>(kMaxHiveBytes);
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  Bytes text{std::unique_ptr<char[]>(new char[capacity]), 0};
  ssize_t n = 0;
  while (text.size <= limit) {
    if (text.size == capacity) {
      capacity = std::min(capacity * 2, limit + 1);
      std::unique_ptr<char[]> more(new char[capacity]);
      std::memcpy(more.get(), text.data.get(), text.size);
      text.data = std::move(more);
    }
    n = ::read(fd, text.data.get() + text.size, capacity - text.size);
    if (n > 0) text.size += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR) break;
  }
  if (text.size > limit) {
    *error = EACCES;
    text = {};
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

namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool asciiOnly(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// The folded path as UTF-8, the form the snapshot indexes; false when it holds
// a lone surrogate, which no stored key does.
bool foldedUtf8(std::u16string_view path, std::string& out) {
  out.clear();
  if (asciiOnly(path)) {
    for (char16_t c : path) out += static_cast<char>(asciiLower(c));
    return true;
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] < 0xD800 || path[i] > 0xDFFF) continue;
    if (path[i] <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) ++i;
    else return false;
  }
  out = os::toUtf8(foldedName(path));
  return true;
}

// The same for a path read from the file (valid UTF-8).
void foldedUtf8(std::string_view path, std::string& out) {
  if (plainAscii(path)) {
    out.assign(path);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return;
  }
  foldedUtf8(os::fromUtf8(path), out);
}

}  // namespace

std::u16string foldedName(std::u16string_view name) {
  if (asciiOnly(name)) {
    std::u16string out(name);
    for (char16_t& c : out) c = asciiLower(c);
    return out;
  }
  std::u16string out(name.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(name.data()), static_cast<int32_t>(name.size()),
                            U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return std::u16string(name);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int compareFolded(std::u16string_view a, std::u16string_view b) {
  if (asciiOnly(a) && asciiOnly(b)) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      char16_t x = asciiLower(a[i]), y = asciiLower(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  }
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

void Hive::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) index_.emplace(foldedName(keys[i].path), i);
}

Key* Hive::key(std::u16string_view path) {
  for (int pass = 0; pass < 2; ++pass) {
    if (index_.size() != keys.size()) reindex();
    auto it = index_.find(foldedName(path));
    if (it == index_.end()) return nullptr;
    if (it->second < keys.size() && sameName(keys[it->second].path, path)) return &keys[it->second];
    index_.clear();  // keys was changed behind the index
  }
  return nullptr;
}

Key& Hive::ensure(std::u16string_view path) {
  auto add = [&](std::u16string_view p) {
    keys.push_back(Key{std::u16string(p), {}});
    index_.emplace(foldedName(p), keys.size() - 1);
  };
  for (std::size_t pos = path.find(u'\\'); pos != std::u16string_view::npos; pos = path.find(u'\\', pos + 1)) {
    std::u16string_view above = path.substr(0, pos);
    if (!isRootName(above) && !key(above)) add(above);
  }
  if (Key* k = key(path)) return *k;
  add(path);
  return keys.back();
}

bool Hive::erase(std::u16string_view path) {
  bool found = key(path) != nullptr;
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const Key& k) { return sameName(k.path, path) || startsWithPath(k.path, path); }),
             keys.end());
  reindex();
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
      char buf[32];  // "hex(4294967295):" and its NUL need 17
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
  return parse(readFile(filePath(), &exists, &error).view());
}

// ---- the readers' snapshot ----

namespace {

// Calls line(content) for each line of text in [begin, end).
template <class F>
void eachLine(std::string_view text, std::size_t begin, std::size_t end, F&& line) {
  std::size_t pos = begin;
  while (pos < end) {
    std::size_t stop = text.find('\n', pos);
    if (stop == std::string_view::npos || stop > end) stop = end;
    std::string_view l = text.substr(pos, stop - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    line(l);
    pos = stop + 1;
  }
}

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}
std::uint32_t finish(std::uint64_t h, std::size_t n) {
  h = (h ^ n) * 0xFF51AFD7ED558CCDull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The length and hash of each part of a path before a backslash.
using Prefixes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

}  // namespace

// What one pass over a key path finds. Its hash is blind to case: every byte
// is taken with bit 5 set, so a path and its folded form hash alike (bytes
// that differ in that bit alone collide, which the comparison sorts out).
struct PathScan {
  std::uint32_t hash = 0;
  std::uint32_t parentHash = 0;  // of the part before the last backslash
  std::size_t root = 0;          // the length before the first backslash (all when none)
  std::size_t parent = 0;        // the length before the last backslash (0 when none)
  bool doubled = false;          // two backslashes in a row
  bool plain = false;            // plain ASCII without NUL
};

namespace {

// prefixes, when given, gets the length and hash of every part before a backslash.
PathScan scanPath(std::string_view s, Prefixes* prefixes = nullptr) {
  // The loop keeps what it finds in locals; the parts before the first and
  // the last backslash are worked out from their words afterwards.
  std::uint64_t h = 0, bad = 0, doubled = 0, carry = 0;
  std::uint64_t firstMarks = 0, lastMarks = 0, lastWord = 0, hashBefore = 0;
  std::size_t firstAt = 0, lastAt = 0;
  if (prefixes) prefixes->clear();
  auto word = [&](std::size_t i, std::uint64_t w, std::uint64_t folded) {
    bad |= (w & kHighs) | ((w - kOnes) & ~w & kHighs);  // any NUL or byte above 0x7F
    std::uint64_t marks = bytesOf(w, '\\');
    doubled |= (marks & (marks << 8)) | (carry & marks);
    carry = (marks >> 56) & 0x80;
    if (marks) {
      for (std::uint64_t m = prefixes ? marks : 0; m; m &= m - 1) {
        std::size_t k = static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
        prefixes->emplace_back(i + k, finish(k ? mix(h, first(w | kCase, k)) : h, i + k));
      }
      if (!firstMarks) {
        firstMarks = marks;
        firstAt = i;
      }
      lastMarks = marks;
      lastAt = i;
      lastWord = w;
      hashBefore = h;
    }
    h = mix(h, folded);
  };
  std::size_t i = 0, n = s.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = load(s.data() + i);
    word(i, w, w | kCase);
  }
  if (std::size_t rest = n - i) {
    std::uint64_t w = loadPart(s.data() + i, rest) | (kCase << (8 * rest));  // padded with blanks
    word(i, w, first(w | kCase, rest));
  }
  PathScan r;
  r.hash = finish(h, n);
  r.plain = bad == 0;
  r.doubled = doubled != 0;
  r.root = firstMarks ? firstAt + static_cast<std::size_t>(__builtin_ctzll(firstMarks)) / 8 : n;
  if (lastMarks) {
    std::size_t k = static_cast<std::size_t>(63 - __builtin_clzll(lastMarks)) / 8;
    r.parent = lastAt + k;
    r.parentHash = finish(k ? mix(hashBefore, first(lastWord | kCase, k)) : hashBefore, r.parent);
  } else {
    r.parentHash = finish(0, 0);
  }
  return r;
}

// The next line at or after pos that starts with '[' and ends with ']' (a
// '\r' before its line break aside); pos moves past it.
bool nextBracketLine(std::string_view t, std::size_t& pos, std::string_view& line) {
  while (pos < t.size()) {
    std::size_t bracket = t.find('[', pos);
    if (bracket == std::string_view::npos) break;
    std::size_t stop = t.find('\n', bracket);
    if (stop == std::string_view::npos) stop = t.size();
    pos = std::min(t.size(), stop + 1);
    if (bracket > 0 && t[bracket - 1] != '\n') continue;  // not at the start of its line
    line = t.substr(bracket, stop - bracket);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.back() == ']') return true;
  }
  pos = t.size();
  return false;
}

// The next header line: one of those that is valid UTF-8 as well. A header
// ends the section before it, whether or not it names a key.
bool nextHeader(std::string_view t, std::size_t& pos, std::string_view& line) {
  while (nextBracketLine(t, pos, line))
    if (validUtf8(line)) return true;
  return false;
}

// Whether a plain ASCII path names a key: a root, then no empty part.
bool plainKeyPath(std::string_view path, const PathScan& scan) {
  std::string_view root = path.substr(0, scan.root);
  // Most hives write the roots as the registry tool does: compared as they stand first.
  static constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
  if (std::none_of(std::begin(kRootNames), std::end(kRootNames), [&](std::string_view r) { return r == root; }) &&
      std::none_of(std::begin(kRootNames), std::end(kRootNames), [&](std::string_view r) {
        return r.size() == root.size() && sameFolded(r.data(), root.data(), r.size());
      }))
    return false;
  return !scan.doubled && (scan.root == path.size() || scan.parent + 1 < path.size());
}

}  // namespace

// One pass finds the headers as parse() reads them: a line that is not valid
// UTF-8 is never a header, and the values under a header that names no key
// are dropped. Only header lines are looked at closely: a '[' at the start
// of a line.
Snapshot::Snapshot(Bytes text) : text_(std::move(text)) { index(); }

Snapshot::Snapshot(std::string_view text) : text_{std::unique_ptr<char[]>(new char[text.size() + 1]), text.size()} {
  std::memcpy(text_.data.get(), text.data(), text.size());
  index();
}

// Positions are 30 bits, folded names included; a hive is read only up to 8 MiB.
std::string_view Snapshot::text() const { return text_.view().substr(0, 1u << 26); }

void Snapshot::index() {
  std::string_view t = text();
  slots_.assign(std::bit_ceil(std::max<std::size_t>(64, t.size() / 128)), Slot{0, 0});
  std::string folded;
  std::string_view line, lastParent;
  for (std::size_t pos = 0; nextBracketLine(t, pos, line);) {
    std::string_view path = line.substr(1, line.size() - 2);
    auto at = static_cast<std::uint32_t>(path.data() - t.data());
    PathScan scan = scanPath(path);
    if (scan.plain) {
      if (!plainKeyPath(path, scan)) continue;
      state(scan.hash, path, at);
      // Keys come grouped mostly: the keys above the last one's are known.
      std::string_view parent = path.substr(0, scan.parent);
      if (parent != lastParent) above(path, scan, at);
      lastParent = parent;
      continue;
    }
    if (!validUtf8(line) || !validKeyPath(os::fromUtf8(path))) continue;
    foldedUtf8(path, folded);
    auto ref = static_cast<std::uint32_t>(names_.size()) | kInNames;
    auto size = static_cast<std::uint32_t>(folded.size());
    names_.append(reinterpret_cast<const char*>(&at), 4).append(reinterpret_cast<const char*>(&size), 4) += folded;
    scan = scanPath(folded);
    state(scan.hash, folded, ref);
    above(folded, scan, ref);
  }
}

bool Snapshot::matches(std::uint32_t ref, std::string_view path) const {
  std::size_t at = ref & kPlace, n = path.size();
  if (ref & kInNames) {
    std::uint32_t size;
    std::memcpy(&size, names_.data() + at + 4, 4);
    const char* name = names_.data() + at + 8;
    if (ref & kAbove ? size <= n || name[n] != '\\' : size != n) return false;
    return std::memcmp(name, path.data(), n) == 0 || sameFolded(name, path.data(), n);
  }
  // In the text: the path is followed by '\\' (a key below it) or by the
  // header's closing ']' and the end of its line. A path never holds a line
  // break, so the comparison stays within the header's line.
  std::string_view t = text();
  if (at + n >= t.size()) return false;
  if (ref & kAbove) {
    if (t[at + n] != '\\') return false;
  } else {
    std::size_t e = at + n + 1;
    bool ends = e == t.size() || t[e] == '\n' || (t[e] == '\r' && (e + 1 == t.size() || t[e + 1] == '\n'));
    if (t[at + n] != ']' || !ends) return false;
  }
  // The index compares paths of the text with each other: mostly written alike.
  return std::memcmp(t.data() + at, path.data(), n) == 0 || sameFolded(t.data() + at, path.data(), n);
}

const Snapshot::Slot* Snapshot::find(std::uint32_t hash, std::string_view path, bool orAbove) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask; slots_[s].ref; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.hash == hash && (orAbove || !(slot.ref & kAbove)) && matches(slot.ref, path)) return &slot;
  }
  return nullptr;
}

// Makes room for one more slot: the table stays at most three quarters full.
void Snapshot::reserveSlot() {
  if ((used_ + 1) * 4 <= slots_.size() * 3) return;
  std::vector<Slot> grown(slots_.size() * 2, Slot{0, 0});
  for (const Slot& slot : slots_)
    if (slot.ref) *freeSlot(grown, slot.hash) = slot;
  slots_ = std::move(grown);
}

// The first free slot of the hash's probe sequence.
Snapshot::Slot* Snapshot::freeSlot(std::vector<Slot>& slots, std::uint32_t hash) {
  std::size_t mask = slots.size() - 1, s = hash & mask;
  while (slots[s].ref) s = (s + 1) & mask;
  return &slots[s];
}

// A header at ref states the key: it takes the place of the key's slot as a
// key above others, adds a section to a key stated before, or gets a slot.
void Snapshot::state(std::uint32_t hash, std::string_view path, std::uint32_t ref) {
  reserveSlot();
  std::size_t mask = slots_.size() - 1, s = hash & mask;
  for (; slots_[s].ref; s = (s + 1) & mask) {
    Slot& slot = slots_[s];
    if (slot.hash != hash || !matches(slot.ref, path)) continue;
    if (slot.ref & kAbove) slot.ref = ref;
    else more_.emplace_back(slot.ref, ref);
    return;
  }
  slots_[s] = Slot{hash, ref};
  ++used_;
}

// The keys above a stated one get a slot each, up to the first that has one
// (every key above that one has one too); roots have none.
void Snapshot::above(std::string_view path, const PathScan& scan, std::uint32_t ref) {
  if (scan.parent <= scan.root || find(scan.parentHash, path.substr(0, scan.parent), true)) return;
  Prefixes prefixes;
  scanPath(path, &prefixes);
  for (std::size_t i = prefixes.size(); i-- > 1;) {
    auto [size, hash] = prefixes[i];
    if (i + 1 < prefixes.size() && find(hash, path.substr(0, size), true)) return;
    reserveSlot();
    *freeSlot(slots_, hash) = Slot{hash, ref | kAbove};
    ++used_;
  }
}

bool Snapshot::hasKey(std::u16string_view path) const {
  if (isRootName(path)) return true;
  std::string folded;
  if (!foldedUtf8(path, folded) || folded.find('\n') != std::string::npos) return false;
  return find(scanPath(folded).hash, folded, true) != nullptr;
}

// The values of one section: the lines after the header at ref, up to the next header.
void Snapshot::readSection(std::uint32_t ref, std::vector<Value>& out) const {
  std::string_view t = text();
  std::uint32_t at = ref & kPlace;
  if (ref & kInNames) std::memcpy(&at, names_.data() + at, 4);
  std::size_t begin = t.find('\n', at);
  if (begin == std::string_view::npos) return;
  std::size_t pos = ++begin;
  std::string_view header;
  std::size_t end = nextHeader(t, pos, header) ? static_cast<std::size_t>(header.data() - t.data()) : t.size();
  eachLine(t, begin, end, [&](std::string_view line) {
    Value v;
    if (line.empty() || line[0] == ';' || !validUtf8(line) || !parseValue(line, v)) return;
    for (Value& old : out)
      if (sameName(old.name, v.name)) {
        old = std::move(v);
        return;
      }
    out.push_back(std::move(v));
  });
}

bool Snapshot::values(std::u16string_view path, std::vector<Value>& out) const {
  out.clear();
  std::string folded;
  if (!foldedUtf8(path, folded) || folded.find('\n') != std::string::npos) return false;
  const Slot* slot = find(scanPath(folded).hash, folded, false);
  if (!slot) return hasKey(path);  // a key above others holds no values
  readSection(slot->ref, out);
  for (auto [key, section] : more_)
    if (key == slot->ref) readSection(section, out);
  return true;
}

namespace {
struct Cached {
  std::string path;
  struct stat st {};
  std::shared_ptr<const Snapshot> hive;
};
std::mutex cacheMutex;
Cached& cache() {
  static auto* c = new Cached();
  return *c;
}
}  // namespace

bool snapshotKept() {
  std::lock_guard lock(cacheMutex);
  return cache().hive != nullptr;
}

std::shared_ptr<const Snapshot> snapshot() {
  Cached* cached = &cache();
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  };
  std::string path = filePath();
  std::lock_guard lock(cacheMutex);
  struct stat before {};
  bool present = ::stat(path.c_str(), &before) == 0;
  if (cached->hive && present && cached->path == path && same(before, cached->st)) return cached->hive;
  bool exists = false;
  int error = 0;  // an unreadable hive reads as empty, as before
  auto hive = std::make_shared<const Snapshot>(readFile(path, &exists, &error));
  // Kept only when nothing changed while it was read and a later change in
  // the same timestamp tick cannot go unseen: a file changed within the last
  // moments is read again next time.
  struct stat after {};
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bool settled = present && ::stat(path.c_str(), &after) == 0 && same(before, after);
  if (settled) {
    long long margin = after.st_mtim.tv_nsec == 0 ? 2000000000LL : 50000000LL;  // coarse or fine timestamps
    long long age = (now.tv_sec - after.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - after.st_mtim.tv_nsec);
    long long ctimeAge = (now.tv_sec - after.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - after.st_ctim.tv_nsec);
    settled = age > margin && ctimeAge > margin;
  }
  if (settled) {
    cached->path = path;
    cached->st = after;
    cached->hive = hive;
  } else {
    cached->hive.reset();
  }
  return hive;
}

// Writers hold the lock for a moment; one that holds it longer (a stuck
// process, or anyone who took it) makes the write fail, said on stderr,
// rather than hang the program. After one such wait, later writes of this
// process try once and do not wait again until the lock was had.
bool takeWriterLock(int lock, const std::string& lockPath) {
  static bool gaveUp = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(gaveUp ? 0 : 3);
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      if (!gaveUp) std::fprintf(stderr, "quillery: %s is held by another process; the registry was not written\n", lockPath.c_str());
      gaveUp = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  gaveUp = false;
  return true;
}

LONG update(const std::function<LONG(Hive&, bool&)>& change) {
  std::string path = filePath();
  std::string folder = folderOf(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && !os::prepareDevice()) return ERROR_PATH_NOT_FOUND;
  std::string lockPath = folder + "/registry.lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (lock < 0) return static_cast<LONG>(os::kernel::errorFromErrno(errno));
  if (!takeWriterLock(lock, lockPath)) {
    ::close(lock);
    return ERROR_CANTWRITE;
  }
  bool exists = false;
  int error = 0;
  Hive hive = parse(readFile(path, &exists, &error).view());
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
