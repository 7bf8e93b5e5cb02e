// quillery-reg: reads and changes the device registry from the host shell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/hive.h"

#ifndef QUILLERY_VERSION
// Command-line tool that reads and edits the device registry from the host. main reads the leading
// options and sets os::profile().deviceRoot to the chosen device folder before dispatching. It
// then passes the command to list, get, set or remove. list loads the whole hive through os::hive
// and prints the selected keys in the hive's text form. get, set and remove use the registry calls
// on a key that parseKey splits into root handle and subkey. Failures are reported on stderr with
// the exit statuses kUsage lists.
#define QUILLERY_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "Usage: quillery-reg [--device DIR] COMMAND\n"
    "Reads and changes the registry of a Quillery device.\n"
    "\n"
    "Commands:\n"
    "  list [KEY]                  show a key and the keys below it (all keys without KEY)\n"
    "  get KEY NAME                print one value\n"
    "  set KEY NAME dword N        store a number (decimal or 0x hex)\n"
    "  set KEY NAME sz TEXT        store a text\n"
    "  delete KEY NAME             remove one value\n"
    "KEY is like HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery (HKCU, HKLM, HKCR accepted).\n"
    "\n"
    "Options:\n"
    "  --device DIR, --device=DIR  the device folder (default $QUILLERY_DEVICE, else\n"
    "                              $XDG_DATA_HOME/quillery/device or ~/.local/share/quillery/device)\n"
    "  -h, --help                  show this help\n"
    "  --version                   show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a key or value is missing or cannot be written,\n"
    "2 for a bad command line.\n";

// Bad usage: a short reason on standard error, exit status 2.
int badUsage(const std::string& why) {
  std::fprintf(stderr, "quillery-reg: %s\nTry 'quillery-reg --help'.\n", why.c_str());
  return 2;
}

// A parsed key: the root's handle, the root's long name, and the path below it with trailing
// backslashes removed.
struct KeyName {
  HKEY root = nullptr;
  std::u16string rootName;
  std::u16string sub;
  // For sub "Software" this gives HKEY_CURRENT_USER\Software; for an empty sub, only the root
  // name.
  std::u16string full() const { return sub.empty() ? rootName : rootName + u"\\" + sub; }
};

bool parseKey(const std::string& text, KeyName& key) {
  std::u16string s = os::fromUtf8(text);
  // The text before the first backslash is the root, so "HKCU\Software\" gives root HKCU and sub
  // Software once the trailing backslash is cut.
  std::size_t slash = s.find(u'\\');
  std::u16string root = s.substr(0, slash);
  key.sub = slash == std::u16string::npos ? u"" : s.substr(slash + 1);
  while (!key.sub.empty() && key.sub.back() == u'\\') key.sub.pop_back();
  struct {
    const char16_t* longName;
    const char16_t* shortName;
    HKEY handle;
  } roots[] = {{u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
               {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
               {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT}};
  for (const auto& r : roots) {
    // The long or short root name is accepted; the long one is stored, so full() always begins
    // with it.
    if (os::hive::sameName(root, r.longName) || os::hive::sameName(root, r.shortName)) {
      key.root = r.handle;
      key.rootName = r.longName;
      return true;
    }
  }
  // Unknown root: the message is printed here, and every caller returns status 2.
  std::fprintf(stderr, "quillery-reg: unknown root key in '%s' (use HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT)\n",
               text.c_str());
  return false;
}

// Known error codes get words; any other code prints as "error N".
std::string describe(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_PATH_NOT_FOUND: return "device folder cannot be created";
    default: return "error " + std::to_string(error);
  }
}

int list(const char* keyText) {
  // list reads the hive itself instead of opening keys, and still prints when some lines could not
  // be read.
  os::hive::Hive all = os::hive::load();
  if (all.damaged) std::fprintf(stderr, "quillery-reg: warning: %s has lines that cannot be read\n", os::hive::filePath().c_str());
  os::hive::Hive shown;
  if (!keyText) {
    shown.keys = all.keys;
  } else {
    KeyName key;
    if (!parseKey(keyText, key)) return 2;
    std::u16string full = key.full();
    for (const auto& k : all.keys) {
      // A key is below when its path continues the full path with a backslash, so HKCU\Soft does
      // not match HKCU\Software.
      bool below = k.path.size() > full.size() && k.path[full.size()] == u'\\' &&
                   os::hive::sameName(std::u16string_view(k.path).substr(0, full.size()), full);
      if (os::hive::sameName(k.path, full) || below) shown.keys.push_back(k);
    }
    // Nothing matched: an error, unless KEY names only a root, which lists as empty with status 0.
    if (shown.keys.empty() && !os::hive::isRootName(full)) {
      std::fprintf(stderr, "quillery-reg: key %s: not found\n", keyText);
      return 1;
    }
  }
  std::string text = os::hive::serialize(shown);
  // Leave out the file's comment line.
  std::size_t start = text.find('\n');
  // Prints from after the first line, and also skips one blank line if it follows.
  std::fputs(start == std::string::npos ? "" : text.c_str() + start + 1 + (text[start + 1] == '\n'), stdout);
  return 0;
}

int get(const char* keyText, const char* nameText) {
  KeyName key;
  if (!parseKey(keyText, key)) return 2;
  HKEY k = nullptr;
  // get opens the key read-only and does not create it.
  if (LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_READ, &k); r != ERROR_SUCCESS) {
    std::fprintf(stderr, "quillery-reg: key %s: %s\n", keyText, describe(r).c_str());
    return 1;
  }
  std::u16string name = os::fromUtf8(nameText);
  DWORD type = 0, size = 0;
  // The first query asks only for type and size; the buffer then gets two spare bytes beyond that
  // size.
  LONG r = RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size + 2);
  if (r == ERROR_SUCCESS) r = RegQueryValueExW(k, name.c_str(), nullptr, &type, data.data(), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) {
    std::fprintf(stderr, "quillery-reg: value \"%s\" in %s: %s\n", nameText, keyText, describe(r).c_str());
    return 1;
  }
  // Cut back to the size the second query reported.
  data.resize(size);
  if (type == REG_DWORD && size == 4) {
    // Little-endian: bytes 78 56 34 12 give 0x12345678, printed as 305419896.
    std::uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    std::printf("%u\n", v);
  } else if ((type == REG_SZ || type == REG_EXPAND_SZ) && size % 2 == 0) {
    std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / 2);
    if (auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    std::printf("%s\n", os::toUtf8(text).c_str());
  } else {
    std::printf("hex(%u):", type);
    for (std::size_t i = 0; i < data.size(); ++i) std::printf(i ? ",%02x" : "%02x", data[i]);
    std::printf("\n");
  }
  return 0;
}

int set(const char* keyText, const char* nameText, const std::string& type, const char* valueText) {
  KeyName key;
  if (!parseKey(keyText, key)) return 2;
  std::vector<BYTE> data;
  DWORD regType = 0;
  if (type == "dword") {
    errno = 0;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and, for a leading 0, octal, so "0x10" stores 16.
    unsigned long long v = std::strtoull(valueText, &end, 0);
    // Empty text, trailing characters, range errors, values above 0xFFFFFFFF and a leading '-' are
    // all refused.
    if (errno || !*valueText || *end || v > 0xFFFFFFFFull || *valueText == '-') {
      std::fprintf(stderr, "quillery-reg: '%s' is not a 32-bit number\n", valueText);
      return 2;
    }
    regType = REG_DWORD;
    // Stored little-endian, the reverse of how get reads it.
    data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
  } else if (type == "sz") {
    regType = REG_SZ;
    // UTF-16 little-endian with a two-byte terminator counted in the size: "hi" stores 68 00 69 00
    // 00 00, six bytes.
    std::u16string text = os::fromUtf8(valueText);
    for (char16_t c : text) {
      data.push_back(static_cast<BYTE>(c));
      data.push_back(static_cast<BYTE>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
  } else {
    std::fprintf(stderr, "quillery-reg: unknown type '%s' (use dword or sz)\n", type.c_str());
    return 2;
  }
  HKEY k = nullptr;
  // set creates the key path when it is missing; get and delete only open existing keys.
  LONG r = RegCreateKeyExW(key.root, key.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &k, nullptr);
  if (r == ERROR_SUCCESS) {
    std::u16string name = os::fromUtf8(nameText);
    r = RegSetValueExW(k, name.c_str(), 0, regType, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(k);
  }
  if (r != ERROR_SUCCESS) {
    std::fprintf(stderr, "quillery-reg: cannot set \"%s\" in %s: %s\n", nameText, keyText, describe(r).c_str());
    return 1;
  }
  return 0;
}

int remove(const char* keyText, const char* nameText) {
  KeyName key;
  if (!parseKey(keyText, key)) return 2;
  HKEY k = nullptr;
  // A missing key or value ends with status 1, reported through describe.
  LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_ALL_ACCESS, &k);
  if (r == ERROR_SUCCESS) {
    std::u16string name = os::fromUtf8(nameText);
    r = RegDeleteValueW(k, name.c_str());
    RegCloseKey(k);
  }
  if (r != ERROR_SUCCESS) {
    std::fprintf(stderr, "quillery-reg: cannot delete \"%s\" in %s: %s\n", nameText, keyText, describe(r).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string device;
  std::size_t i = 0;
  // Options are read only before the command. A lone "-", or the first word without a leading '-',
  // ends them; so does "--", which is itself skipped.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("quillery-reg %s\n", QUILLERY_VERSION);
      return 0;
    }
    // --device=DIR and --device DIR both set the folder, and an empty value from either is a usage
    // error.
    if (a.rfind("--device=", 0) == 0) {
      device = a.substr(9);
    } else if (a == "--device" && i + 1 < args.size()) {
      device = args[++i];
    } else if (a == "--device") {
      return badUsage("option --device needs a value");
    } else {
      // An unknown option is named without its =value part.
      return badUsage("unknown option " + a.substr(0, a.find('=')));
    }
    if (device.empty()) return badUsage("--device needs a folder");
  }
  // What remains starts with the command.
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  if (args.empty()) return badUsage("no command given");
  // The device folder is fixed before any command runs.
  os::profile().deviceRoot = device.empty() ? os::defaultDeviceRoot() : device;
  const std::string& cmd = args[0];
  // list takes 0 or 1 arguments, get and delete 2, set 4; a known command with another count gets
  // the wrong-number message.
  if (cmd == "list" && args.size() <= 2) return list(args.size() == 2 ? args[1].c_str() : nullptr);
  if (cmd == "get" && args.size() == 3) return get(args[1].c_str(), args[2].c_str());
  if (cmd == "set" && args.size() == 5) return set(args[1].c_str(), args[2].c_str(), args[3], args[4].c_str());
  if (cmd == "delete" && args.size() == 3) return remove(args[1].c_str(), args[2].c_str());
  if (cmd != "list" && cmd != "get" && cmd != "set" && cmd != "delete") return badUsage("unknown command '" + cmd + "'");
  return badUsage("wrong number of arguments for " + cmd);
}
