// Options of the start-up code and the sequence that leads to WinMain.
#include "start/startup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace os {
namespace {

// Only one to nine decimal digits pass, so atoi cannot overflow an int (999999999 at most), and
// signs, spaces and empty text fail; "007" gives 7.
bool parseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  out = std::atoi(s.c_str());
  return true;
}

// readlink does not end its text with a zero byte, so one byte of the buffer is kept free for it;
// a failed readlink gives an empty path.
std::string exePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// Starts at PATH_MAX and doubles the buffer for as long as getcwd reports ERANGE; any other
// failure gives an empty string, which the callers take as "leave the name as it is".
std::string workingFolder() {
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Joins a relative name to the working folder, with the root folder handled so no double slash
// appears: "notes" in "/" gives "/notes", and in "/home/a" gives "/home/a/notes".
std::string absoluteHostPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string cwd = workingFolder();
  if (cwd.empty()) return path;
  return (cwd == "/" ? "" : cwd) + "/" + path;
}

// nl_langinfo reads the LC_CTYPE locale's codeset, so the answer follows the setlocale(LC_CTYPE,
// "") that main makes before the start sequence runs.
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
         "Options (a value may also be given as --option=VALUE):\n"
         "  --device DIR           the device's storage folder (default: $QUILLERY_DEVICE, else\n"
         "                         $XDG_DATA_HOME/quillery/device)\n"
         "  --shell TEXT           the platform type the device reports (default PocketPC;\n"
         "                         HPC, Jupiter, Palm PC, Palm PC2 are known to the editor)\n"
         "  --os-version MAJ.MIN   the system version the device reports (default 5.2)\n"
         "  --screen WxH           the device's screen size in pixels on the null and window\n"
         "                         displays (default 240x320; 640x240 on the window display\n"
         "                         when the shell is HPC or Jupiter); the terminal display\n"
         "                         takes the terminal's size\n"
         "  --display tty|window|null\n"
         "                         where the device screen is shown (default: tty when run in a\n"
         "                         terminal, else window when $WAYLAND_DISPLAY or $DISPLAY is\n"
         "                         set, else null)\n"
         "  --zoom N               window display: host pixels per device pixel, 1 to 8\n"
         "                         (default from the host's DPI). Resizing the window resizes\n"
         "                         the device screen; F5, F6, F7 and F8 press the hardware\n"
         "                         buttons 1 to 4 drawn beside the screen (held while held)\n"
         "  --codepage N           the device's ANSI code page (default 65001 when the host\n"
         "                         locale is UTF-8, else 1252)\n"
         "  --script FILE          headless input script for the null display (default: standard\n"
         "                         input when it is not a terminal)\n"
         "  -h, --help             show this help\n"
         "  --version              show the version\n"
         "  --                     end of options\n"
         "\n"
         "Exit status: 0 when the editor ends normally, 1 when the device folder cannot be\n"
         "used or a second start could not hand its file to the running editor, 2 for a bad\n"
         "command line or a display that cannot start.\n"
         "\n"
         "Keys:\n"
         "  F10 menu   F1 help   F2 input panel   F3 find next   Esc close a menu or window\n"
         "  Ctrl+N new   Ctrl+S save   Ctrl+Q close   Ctrl+A select all\n"
         "  Ctrl+Z undo   Ctrl+X cut   Ctrl+C copy   Ctrl+V paste\n"
         "  Shift+arrows, Home, End, PageUp, PageDown select   Tab next field   Enter the\n"
         "  marked button   y/n/c answer a question\n"
         "  Mouse: click, drag to select, right button for the Edit menu, wheel\n"
         "\n"
         "\n"
         "A relative FILE is in the folder the editor starts in. Open starts in the device's\n"
         "My Documents; Save As in the document's folder (My Documents when untitled).\n"
         "The window title reads \"NAME - Scrivet\": Scrivet is the editor's name on the device.\n"
         "\n"
         "See quillery(1) for keys, files and environment.\n";
}

namespace {

// One entry per option; each takes its value as --name=VALUE or --name VALUE.
struct OptionSpec {
  // Matched exactly against the argument, or against its text before the first '=' for names that
  // start with "--".
  const char* name;
  // A value given with '=' to an entry without one is an error; an entry with one takes the next
  // argument when no '=' is given.
  bool takesValue;
  // Stores the value in the options; false ends parsing, and the failing entry sets the message.
  bool (*apply)(const std::string& value, StartOptions& opts, std::string& error);
};

// Searched in order for each argument; the flag entries return the true they assign.
const OptionSpec kStartOptions[] = {
    {"--help", false, [](const std::string&, StartOptions& o, std::string&) { return o.help = true; }},
    {"-h", false, [](const std::string&, StartOptions& o, std::string&) { return o.help = true; }},
    {"--version", false, [](const std::string&, StartOptions& o, std::string&) { return o.version = true; }},
    {"--device", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // An empty folder is refused; the field is still overwritten, but the false return stops
       // parsing before it is used.
       if (v.empty()) error = "--device needs a folder";
       o.device = v;
       return !v.empty();
     }},
    {"--shell", true,
     [](const std::string& v, StartOptions& o, std::string&) {
       // Any text is accepted; it is turned from UTF-8 into the profile's UTF-16.
       o.shell = fromUtf8(v);
       return true;
     }},
    {"--os-version", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // "5" reads as 5.0 and "5.2" as 5 and 2; "5." and ".2" fail because parseInt refuses an
       // empty part, and "5.2.1" fails because its minor part "2.1" holds a dot.
       auto dot = v.find('.');
       std::string maj = v.substr(0, dot);
       std::string min = dot == std::string::npos ? "0" : v.substr(dot + 1);
       if (parseInt(maj, o.major) && parseInt(min, o.minor)) return true;
       error = "--os-version takes MAJOR.MINOR, e.g. 5.2";
       return false;
     }},
    {"--screen", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // Split at the first lowercase 'x', each side from 64 to 8192: "240x320" passes, while
       // "32x320" and "240X320" fail.
       auto x = v.find('x');
       if (x == std::string::npos || !parseInt(v.substr(0, x), o.width) || !parseInt(v.substr(x + 1), o.height) ||
           o.width < 64 || o.height < 64 || o.width > 8192 || o.height > 8192) {
         error = "--screen takes WIDTHxHEIGHT in pixels, e.g. 240x320";
         return false;
       }
       return true;
     }},
    {"--display", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // An empty display, left by not giving this option, is resolved later by chooseDisplay.
       if (v != "tty" && v != "null" && v != "window") {
         error = "--display takes tty, window or null";
         return false;
       }
       o.display = v;
       return true;
     }},
    {"--zoom", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // parseInt writes the zoom before the range check, but a false return ends parsing anyway.
       if (!parseInt(v, o.zoom) || o.zoom < 1 || o.zoom > 8) {
         error = "--zoom takes a whole number from 1 to 8";
         return false;
       }
       return true;
     }},
    {"--codepage", true,
     [](const std::string& v, StartOptions& o, std::string& error) {
       // Read into a local, so a rejected number never reaches the options; 0 is refused because a
       // code page of 0 makes startProgram choose one from the host locale.
       int cp = 0;
       if (!parseInt(v, cp) || cp <= 0 || cp > 65535) {
         error = "--codepage takes a code page number, e.g. 1252 or 65001";
         return false;
       }
       o.codePage = static_cast<unsigned>(cp);
       return true;
     }},
    {"--script", true,
     [](const std::string& v, StartOptions& o, std::string&) {
       // Nothing is opened here: "-" means standard input, and a file is opened by startProgram.
       o.script = v;
       return true;
     }},
};

}  // namespace

// Options end at "--", at a word not starting with '-', or at a lone "-"; every word from there is
// joined with single spaces into the command line, so "--zoom 2 --device=d a b" gives zoom 2,
// device "d" and command line "a b". A repeated option keeps its last value.
bool parseStartOptions(int argc, char** argv, StartOptions& opts, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;  // the command line starts here ("-" alone included)
    // rfind("--", 0) tests for a "--" prefix: "--zoom=3" gives the name "--zoom" and value "3",
    // while "-h=1" stays whole and is reported as unknown.
    std::size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    std::string name = a.substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& o : kStartOptions)
      if (name == o.name) spec = &o;
    if (!spec) {
      error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!spec->takesValue) {
        error = "option " + name + " takes no value";
        return false;
      }
      value = a.substr(eq + 1);
    } else if (spec->takesValue) {
      if (i + 1 >= argc) {
        error = "option " + name + " needs a value";
        return false;
      }
      // The next word is taken even when it starts with '-', so "--script -" reads standard input.
      value = argv[++i];
    }
    if (!spec->apply(value, opts, error)) return false;
  }
  std::string line;
  // A space goes before each word after the first; the joined text is then read in the host's
  // encoding.
  for (int k = i; k < argc; ++k) {
    if (k > i) line += ' ';
    line += argv[k];
  }
  opts.commandLine = fromHostName(line);
  return true;
}

namespace {

// "docs/../notes/x.txt" names the file of the folder that "docs/../notes"
// is: the messages show where it really is. Only a name with a "." or ".." step
// changes, and only when its folder exists; a symbolic link among the steps
// is followed, as the system follows it.
std::u16string withoutDotSteps(const std::u16string& name) {
  // Only the folder part before the last slash is examined; a name without a slash, or directly
  // under the root, comes back unchanged.
  const std::size_t slash = name.rfind(u'/');
  if (slash == std::u16string::npos || slash == 0) return name;
  // The appended slash lets a last step of "." or ".." match the searches below: "/a/b/../x.txt"
  // gives the folder "/a/b/../".
  const std::u16string folder = name.substr(0, slash) + u"/";
  if (folder.find(u"/./") == std::u16string::npos && folder.find(u"/../") == std::u16string::npos) return name;
  // With a null buffer realpath allocates the result, freed below; a missing folder makes it fail
  // and leaves the name unchanged.
  char* real = ::realpath(toHostName(folder).c_str(), nullptr);
  if (!real) return name;
  std::u16string resolved = fromHostName(real);
  std::free(real);
  // realpath ends no folder but the root with a slash, so "/a/b/../x.txt" becomes "/a" + "/" +
  // "x.txt".
  if (resolved != u"/") resolved += u'/';
  return resolved + name.substr(slash + 1);
}

}  // namespace

std::u16string absoluteCommandLine(const std::u16string& line) {
  // A device path (a backslash first) stands as it is; a relative host name
  // is taken in the folder of this start.
  if (line.empty() || line[0] == u'\\') return line;
  // Absolute host names only have their "." and ".." steps resolved.
  if (line[0] == u'/') return withoutDotSteps(line);
  std::string cwd = workingFolder();
  if (cwd.empty()) return line;
  // "../x.txt" started in "/home/a" becomes "/home/a/../x.txt" and then "/home/x.txt"; when the
  // working folder cannot be read, the line is left unchanged.
  return withoutDotSteps(fromHostName(cwd == "/" ? "" : cwd) + u"/" + line);
}

// An empty variable counts as unset, and a terminal wins even when a window system is reachable.
std::string chooseDisplay(bool terminal, const char* waylandDisplay, const char* x11Display) {
  if (terminal) return "tty";
  if ((waylandDisplay && *waylandDisplay) || (x11Display && *x11Display)) return "window";
  return "null";
}

// Fills the profile, checks and prepares the device folder, installs one display driver, then runs
// WinMain and shuts down; returns 1 for device folder trouble, 2 for a display that cannot start,
// else WinMain's code.
int startProgram(const StartOptions& opts, const ResourceTable* programResources) {
  Profile& p = profile();
  p.platformType = opts.shell;
  p.majorVersion = opts.major;
  p.minorVersion = opts.minor;
  // A width of 0 means --screen was not given; the parser sets both sizes together, so the height
  // is copied with it.
  if (opts.width) {
    p.screenWidth = opts.width;
    p.screenHeight = opts.height;
  }
  // Without --codepage this is 65001 when the host codeset is UTF-8, else 1252.
  p.codePage = opts.codePage ? opts.codePage : (hostUsesUtf8() ? 65001u : 1252u);
  // Started programs get the device folder and may run elsewhere: absolute.
  p.deviceRoot = absoluteHostPath(opts.device.empty() ? defaultDeviceRoot() : opts.device);
  std::string exe = exePath();
  // The folder of the binary; an empty exe path gives an empty folder, since rfind returns npos
  // and substr then takes the whole string.
  p.programDir = exe.substr(0, exe.rfind('/'));
  // Checked before anything is made or changed in it.
  if (std::string problem; !deviceFolderIsPrivate(problem)) {
    std::fprintf(stderr, "quillery: %s\n", problem.c_str());
    return 1;
  }
  if (!prepareDevice()) {
    std::fprintf(stderr, "quillery: cannot use the device folder %s\n", p.deviceRoot.c_str());
    return 1;
  }

  // Both standard input and standard output must be terminals.
  bool terminal = ::isatty(0) && ::isatty(1);
  std::string display = opts.display;
  if (display.empty()) display = chooseDisplay(terminal, std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
  // A window or page of its own takes the landscape screen of the larger shells.
  if (!opts.width && (opts.shell == u"HPC" || opts.shell == u"Jupiter") && (opts.hostDisplay || display == "window")) {
    p.screenWidth = 640;
    p.screenHeight = 240;
  }
  if (opts.hostDisplay) {
    // A host display, when set, comes before any named display; the name then serves only in
    // messages and the profile.
    auto host = opts.hostDisplay(p.screenWidth, p.screenHeight);
    if (!host) {
      std::fprintf(stderr, "quillery: the %s display cannot start\n", display.c_str());
      return 2;
    }
    setDriver(std::move(host));
  } else if (display == "window") {
    std::string why;
    auto win = display::makeWindowDriver(p.screenWidth, p.screenHeight, opts.zoom, why, os::emergencyExit);
    if (!win) {
      std::fprintf(stderr, "quillery: %s; use --display tty or null\n", why.c_str());
      return 2;
    }
    setDriver(std::move(win));
  } else if (display == "tty") {
    auto tty = display::makeTtyDriver();
    if (!tty) {
      std::fprintf(stderr, "quillery: no terminal to draw on; use --display null\n");
      return 2;
    }
    setDriver(std::move(tty));
  } else {
    int fd = -1;
    // "-", or no script while standard input is not a terminal, reads standard input; a named file
    // is opened close-on-exec; with neither, fd stays -1.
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

  // The program module is registered before WinMain gets its instance.
  HINSTANCE instance = registerProgramModule(programResources, exe);
  announceRescuedFiles();
  std::u16string cmd = absoluteCommandLine(opts.commandLine);
  // WinMain takes a writable zero-terminated line, so the text is copied into a buffer with a
  // final 0.
  std::vector<WCHAR> buffer(cmd.begin(), cmd.end());
  buffer.push_back(0);
  int code = WinMain(instance, nullptr, buffer.data(), SW_SHOWNORMAL);
  // After WinMain returns, the driver shuts down before the debug output is flushed and the
  // terminal handed over.
  driver().shutdown();
  flushDebugOutput();
  handOverTerminal();
  return code;
}

}  // namespace os
