// Reading, writing and locking the text hive.
#include "kernel/hive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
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

bool asciiOnly(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

bool validUtf8(std::string_view s) {
  if (asciiOnly(s)) return s.find('\0') == std::string_view::npos;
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
  // Read straight into the text: one call for a hive of any size, more only
  // when the file grew since fstat.
  const auto limit = static_cast<std::size_t>(kMaxHiveBytes);
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  ssize_t n = 0;
  while (used <= limit) {
    if (used == text.size()) text.resize(std::min(text.size() * 2, limit + 1));
    n = ::read(fd, text.data() + used, text.size() - used);
    if (n > 0) used += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR) break;
  }
  text.resize(used);
  if (used > limit) {
    *error = EACCES;
    text.clear();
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
  if (asciiOnly(path)) {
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

std::uint64_t hashOf(std::string_view folded) { return std::hash<std::string_view>()(folded); }

// Which of the three roots a folded path is under, or -1.
int rootOf(std::string_view folded) {
  std::string_view root = folded.substr(0, folded.find('\\'));
  if (root == "hkey_classes_root") return 0;
  if (root == "hkey_current_user") return 1;
  if (root == "hkey_local_machine") return 2;
  return -1;
}

// Copies plain ASCII folded to lower case, eight bytes at a time; false when
// a byte is NUL or not ASCII (out then holds junk).
bool foldAscii(std::string_view in, char* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::uint64_t bad = 0;
  std::size_t i = 0;
  for (; i + 8 <= in.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in.data() + i, 8);
    bad |= (w & kHighs) | ((w - kOnes) & ~w & kHighs);
    std::uint64_t low = w & ~kHighs;
    std::uint64_t upper = (low + kOnes * (0x80 - 'A')) & ~(low + kOnes * (0x80 - 'Z' - 1)) & kHighs;
    w |= upper >> 2;
    std::memcpy(out + i, &w, 8);
  }
  for (; i < in.size(); ++i) {
    char c = in[i];
    bad |= static_cast<unsigned char>(c) >= 0x80 || c == 0;
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return bad == 0;
}

}  // namespace

// One pass finds the sections as parse() reads them: a line that is not valid
// UTF-8 is never a header, and the values under a header that names no key are
// dropped. Only header lines are looked at closely: a '[' at the start of a line.
Snapshot::Snapshot(std::string text) : text_(std::move(text)) {
  std::string_view t = text_;
  if (t.size() >= kNone) t = t.substr(0, kNone - 1);
  std::uint32_t current = kNone;  // the open section
  std::string folded;
  sections_.reserve(t.size() / 64);
  entries_.reserve(t.size() / 64);
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t bracket = t.find('[', pos);
    if (bracket == std::string_view::npos) break;
    std::size_t stop = t.find('\n', bracket);
    if (stop == std::string_view::npos) stop = t.size();
    pos = stop + 1;
    if (bracket > 0 && t[bracket - 1] != '\n') continue;  // not at the start of its line
    std::string_view line = t.substr(bracket, stop - bracket);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 2 || line.back() != ']') continue;
    std::string_view path = line.substr(1, line.size() - 2);

    // Plain ASCII paths (the usual) are folded here and indexed where they stand.
    folded.resize(path.size());
    bool plain = foldAscii(path, folded.data());
    if (!plain && !validUtf8(line)) continue;
    // A header: it ends the section before it.
    if (current != kNone) sections_[current].end = static_cast<std::uint32_t>(bracket);
    current = kNone;
    std::uint32_t at = static_cast<std::uint32_t>(bracket + 1);
    if (plain) {
      std::string_view p = folded;
      if (p.empty() || p.back() == '\\' || p.find("\\\\") != std::string_view::npos || rootOf(p) < 0) continue;
    } else {
      if (!validKeyPath(os::fromUtf8(path))) continue;
      foldedUtf8(path, folded);
      at = static_cast<std::uint32_t>(names_.size());
      names_ += folded;
    }
    current = static_cast<std::uint32_t>(sections_.size());
    std::uint32_t start = static_cast<std::uint32_t>(std::min(t.size(), stop + 1));
    sections_.push_back(Section{start, static_cast<std::uint32_t>(t.size()), kNone});
    std::size_t known = entries_.size();
    Entry& e = add(hashOf(folded), folded, at, plain);
    int root = rootOf(folded);
    if (entries_.size() > known && root >= 0) byRoot_[root].push_back(static_cast<std::uint32_t>(known));
    if (e.last == kNone) e.first = current;
    else sections_[e.last].next = current;
    e.last = current;
  }
}

void Snapshot::grow() {
  std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
  std::size_t mask = slots.size() - 1;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::size_t s = entries_[i].hash & mask;
    while (slots[s]) s = (s + 1) & mask;
    slots[s] = i + 1;
  }
  slots_ = std::move(slots);
}

// Whether the entry's folded path starts with folded.
bool Snapshot::startsWith(const Entry& e, std::string_view folded) const {
  if (e.size < folded.size()) return false;
  if (!e.inText) return std::string_view(names_).substr(e.at, folded.size()) == folded;
  const char* raw = text_.data() + e.at;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    char c = raw[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != folded[i]) return false;
  }
  return true;
}

const Snapshot::Entry* Snapshot::find(std::uint64_t hash, std::string_view folded) const {
  if (slots_.empty()) return nullptr;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash & mask; slots_[s]; s = (s + 1) & mask) {
    const Entry& e = entries_[slots_[s] - 1];
    if (e.hash == hash && e.size == folded.size() && startsWith(e, folded)) return &e;
  }
  return nullptr;
}

Snapshot::Entry& Snapshot::add(std::uint64_t hash, std::string_view folded, std::uint32_t at, bool inText) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  // One walk along the probe sequence: the key's entry, or the free slot for it.
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash & mask;
  for (; slots_[s]; s = (s + 1) & mask) {
    Entry& e = entries_[slots_[s] - 1];
    if (e.hash == hash && e.size == folded.size() && startsWith(e, folded)) return e;
  }
  entries_.push_back(Entry{hash, at, static_cast<std::uint32_t>(folded.size()), kNone, kNone, inText});
  slots_[s] = static_cast<std::uint32_t>(entries_.size());
  return entries_.back();
}

// A key above others but without a section of its own has no entry: the
// index is searched for a key below it.
bool Snapshot::hasKey(std::u16string_view path) const {
  if (isRootName(path)) return true;
  std::string folded;
  if (!foldedUtf8(path, folded)) return false;
  if (find(hashOf(folded), folded)) return true;
  int root = rootOf(folded);
  if (root < 0) return false;
  folded += '\\';
  for (std::uint32_t i : byRoot_[root]) {
    const Entry& e = entries_[i];
    if (e.size > folded.size() && startsWith(e, folded)) return true;
  }
  return false;
}

bool Snapshot::values(std::u16string_view path, std::vector<Value>& out) const {
  out.clear();
  std::string folded;
  const Entry* e = foldedUtf8(path, folded) ? find(hashOf(folded), folded) : nullptr;
  if (!e) return hasKey(path);  // a key above others holds no values
  for (std::uint32_t s = e->first; s != kNone; s = sections_[s].next) {
    eachLine(text_, sections_[s].begin, sections_[s].end, [&](std::string_view line) {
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
