// Device paths: "\Folder\file" names a file under the device root.
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/kernel.h"

namespace os {
namespace {

// The profile's device root, or defaultDeviceRoot's when the profile leaves it empty.
std::string deviceRootOrDefault() {
  const std::string& root = profile().deviceRoot;
  return root.empty() ? defaultDeviceRoot() : root;
}

// Creates every prefix that ends at a '/', then the whole path, each with mode 0700; folders that
// already exist are accepted. Example: "/a/b" skips "", then makes "/a" and "/a/b". Success needs
// the final path to be a directory.
bool makeFolders(const std::string& path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = slash + 1;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// QUILLERY_DEVICE wins when set and non-empty. XDG_DATA_HOME counts only when absolute. Otherwise
// the home comes from HOME or the password database, and with neither the result starts at
// "/.local".
std::string defaultDeviceRoot() {
  if (const char* d = std::getenv("QUILLERY_DEVICE"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + '/' + "quillery" + '/' + "device";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.local/share/quillery/device";
}

bool isDevicePath(std::u16string_view path) { return !path.empty() && path[0] == u'\\'; }

std::string hostPath(std::u16string_view devicePath) {
  // A non-device path is converted byte for byte, with no dot resolution.
  if (!isDevicePath(devicePath)) return toHostName(devicePath);
  // Resolve "." and ".." by components so no path leaves the device root.
  std::vector<std::u16string_view> parts;
  std::size_t pos = 0;
  while (pos <= devicePath.size()) {
    std::size_t end = devicePath.find_first_of(u"\\/", pos);
    if (end == std::u16string_view::npos) end = devicePath.size();
    std::u16string_view part = devicePath.substr(pos, end - pos);
    if (part == u"..") {
      // ".." at the top stays at the root. For example, "\\..\\..\\x" maps to root/x.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out = deviceRootOrDefault();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (auto part : parts) {
    out += '/';
    out += toHostName(part);
  }
  return out;
}

std::string runFolder() {
  std::string d = deviceRootOrDefault() + "/run";
  // Made private when new; an existing one is checked at start, never changed.
  ::mkdir(d.c_str(), 0700);
  return d;
}

// Creates the root and its Temp, Windows and My Documents folders. The launcher is installed only
// when \Windows was absent before this call, so existing contents are kept on later starts.
bool prepareDevice() {
  std::string root = deviceRootOrDefault();
  if (root.empty()) return false;
  struct stat st {};
  bool fresh = ::stat((root + "/Windows").c_str(), &st) != 0;
  for (const char* sub : {"", "/Temp", "/Windows", "/My Documents"}) {
    if (!makeFolders(root + sub)) return false;
  }
  if (fresh) installLauncher(root + "/Windows");
  return true;
}

}  // namespace os

// Referenced from the handle table so this object is always linked (see there).
namespace os::kernel {
extern const int kLinkPaths = 1;
}
