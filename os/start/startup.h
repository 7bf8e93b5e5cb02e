// The start-up sequence, shared by the program's main() and the tests.
#pragma once

#include <memory>
#include <string>

#include "gwes/dialogs/dialog.h"

namespace os {

struct StartOptions {
  bool help = false;
  bool version = false;
  std::string device;          // empty: the default device folder
  std::u16string shell = u"PocketPC";
  int major = 5, minor = 2;
  int width = 0, height = 0;   // device screen; 0: the default of the shell
  int zoom = 0;                // window display: pixels per device pixel; 0: from the host's DPI
  std::string display;         // empty: tty in a terminal, else window on a graphical session, else null
  unsigned codePage = 0;       // 0: from the host locale
  std::string script;          // headless input script ("-" = standard input)
  std::u16string commandLine;  // what WinMain receives
  // A display of the host the start code itself provides (the web page's
  // canvas), chosen whatever display asks: width x height device pixels.
  std::unique_ptr<display::Driver> (*hostDisplay)(int width, int height) = nullptr;
};

const char* startUsage();
bool parseStartOptions(int argc, char** argv, StartOptions& opts, std::string& error);
// The command line as the program gets it: a relative host name made
// absolute against the working folder of this start, anything else as given.
std::u16string absoluteCommandLine(const std::u16string& line);
// The display when none is asked for: tty in a terminal, else window when
// the host has a graphical session, else null.
std::string chooseDisplay(bool terminal, const char* waylandDisplay, const char* x11Display);
// Sets up the device, the display and the program module, runs WinMain and
// returns its result.
int startProgram(const StartOptions& opts, const ResourceTable* programResources);
// Hands the program's small ICU data package (os/start/icuhot.cpp) to the
// platform's collation; in builds that have it.
void useHotIcuData();

}  // namespace os
