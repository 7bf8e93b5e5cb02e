// Options of the start-up code and the sequence that leads to WinMain.
#include "start/startup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace os {
namespace {

bool parseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  out = std::atoi(s.c_str());
  return true;
}

std::string exePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

bool hostUsesUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

const char* startUsage() {
  return "Usage: quillery [OPTIONS] [--] [FILE]\n"
         "A small plain-text editor for handheld devices, on a stand-in for the device.\n"
         "Everything after the options, joined by single spaces, is the program's command line\n"
         "(a file to open, used exactly as given).\n"
         "\n"
         "Options:\n"
         "  --device DIR           the device's storage folder (default: $QUILLERY_DEVICE, else\n"
         "                         $XDG_DATA_HOME/quillery/device)\n"
         "  --shell TEXT           the platform type the device reports (default PocketPC;\n"
         "                         HPC, Jupiter, Palm PC, Palm PC2 are known to the editor)\n"
         "  --os-version MAJ.MIN   the system version the device reports (default 5.2)\n"
         "  --screen WxH           the screen size in pixels for the headless display\n"
         "                         (default 240x320)\n"
         "  --display tty|null     where the device screen is shown (default: tty when run in a\n"
         "                         terminal, else null)\n"
         "  --codepage N           the device's ANSI code page (default 65001 when the host\n"
         "                         locale is UTF-8, else 1252)\n"
         "  --script FILE          headless input script for the null display (default: standard\n"
         "                         input when it is not a terminal)\n"
         "  --help                 show this help\n"
         "  --                     end of options\n";
}

bool parseStartOptions(int argc, char** argv, StartOptions& opts, std::string& error) {
  std::vector<std::string> rest;
  int i = 1;
  auto value = [&](const char* name, std::string& out) {
    if (i + 1 >= argc) {
      error = std::string("option ") + name + " needs a value";
      return false;
    }
    out = argv[++i];
    return true;
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    std::string v;
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help" || a == "-h") {
      opts.help = true;
    } else if (a == "--device") {
      if (!value("--device", v)) return false;
      if (v.empty()) {
        error = "--device needs a folder";
        return false;
      }
      opts.device = v;
    } else if (a == "--shell") {
      if (!value("--shell", v)) return false;
      opts.shell = fromUtf8(v);
    } else if (a == "--os-version") {
      if (!value("--os-version", v)) return false;
      auto dot = v.find('.');
      std::string maj = v.substr(0, dot);
      std::string min = dot == std::string::npos ? "0" : v.substr(dot + 1);
      if (!parseInt(maj, opts.major) || !parseInt(min, opts.minor)) {
        error = "--os-version takes MAJOR.MINOR, e.g. 5.2";
        return false;
      }
    } else if (a == "--screen") {
      if (!value("--screen", v)) return false;
      auto x = v.find('x');
      if (x == std::string::npos || !parseInt(v.substr(0, x), opts.width) ||
          !parseInt(v.substr(x + 1), opts.height) || opts.width < 64 || opts.height < 64 || opts.width > 8192 ||
          opts.height > 8192) {
        error = "--screen takes WIDTHxHEIGHT in pixels, e.g. 240x320";
        return false;
      }
    } else if (a == "--display") {
      if (!value("--display", v)) return false;
      if (v != "tty" && v != "null" && v != "x11") {
        error = "--display takes tty or null";
        return false;
      }
      opts.display = v;
    } else if (a == "--codepage") {
      if (!value("--codepage", v)) return false;
      int cp = 0;
      if (!parseInt(v, cp) || cp <= 0 || cp > 65535) {
        error = "--codepage takes a code page number, e.g. 1252 or 65001";
        return false;
      }
      opts.codePage = static_cast<unsigned>(cp);
    } else if (a == "--script") {
      if (!value("--script", v)) return false;
      opts.script = v;
    } else if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      error = "unknown option " + a;
      return false;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) rest.push_back(argv[i]);
  std::string line;
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (k) line += ' ';
    line += rest[k];
  }
  opts.commandLine = fromHostName(line);
  return true;
}

int startProgram(const StartOptions& opts, const ResourceTable* programResources) {
  Profile& p = profile();
  p.platformType = opts.shell;
  p.majorVersion = opts.major;
  p.minorVersion = opts.minor;
  if (opts.width) {
    p.screenWidth = opts.width;
    p.screenHeight = opts.height;
  }
  p.codePage = opts.codePage ? opts.codePage : (hostUsesUtf8() ? 65001u : 1252u);
  p.deviceRoot = opts.device.empty() ? defaultDeviceRoot() : opts.device;
  std::string exe = exePath();
  p.programDir = exe.substr(0, exe.rfind('/'));
  if (!prepareDevice()) {
    std::fprintf(stderr, "quillery: cannot use the device folder %s\n", p.deviceRoot.c_str());
    return 1;
  }

  bool terminal = ::isatty(0) && ::isatty(1);
  std::string display = opts.display;
  if (display.empty()) display = terminal ? "tty" : "null";
  if (display == "x11") {
    std::fprintf(stderr, "quillery: this build has no X11 display; use --display tty or null\n");
    return 2;
  }
  if (display == "tty") {
    auto tty = display::makeTtyDriver();
    if (!tty) {
      std::fprintf(stderr, "quillery: no terminal to draw on; use --display null\n");
      return 2;
    }
    setDriver(std::move(tty));
  } else {
    int fd = -1;
    if (opts.script == "-" || (opts.script.empty() && !::isatty(0))) {
      fd = 0;
    } else if (!opts.script.empty()) {
      fd = ::open(opts.script.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        std::fprintf(stderr, "quillery: cannot read the script %s\n", opts.script.c_str());
        return 2;
      }
    }
    setDriver(display::makeNullDriver(p.screenWidth, p.screenHeight, fd));
  }
  p.display = display;

  HINSTANCE instance = registerProgramModule(programResources, exe);
  announceRescuedFiles();
  std::u16string cmd = opts.commandLine;
  std::vector<WCHAR> buffer(cmd.begin(), cmd.end());
  buffer.push_back(0);
  int code = WinMain(instance, nullptr, buffer.data(), SW_SHOWNORMAL);
  driver().shutdown();
  return code;
}

}  // namespace os
