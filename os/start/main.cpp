// Start-up code: options, the device profile, the display, then WinMain.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/kernel.h"
#include "start/startup.h"

#ifndef QUILLERY_VERSION
#define QUILLERY_VERSION "unknown"
#endif

extern "C" const os::ResourceTable ProgramResources;

int main(int argc, char** argv) {
#ifdef QUILLERY_ICU_HOT
  os::useHotIcuData();
#endif
  // Only what the C library does for us follows the host's locale: the
  // terminal's character set and widths, and system error texts. Collation,
  // dates and numbers come from the platform's own locale support.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  os::StartOptions opts;
  std::string error;
  if (!os::parseStartOptions(argc, argv, opts, error)) {
    std::fprintf(stderr, "quillery: %s\nTry 'quillery --help'.\n", error.c_str());
    return 2;
  }
  if (opts.help) {
    std::fputs(os::startUsage(), stdout);
    return 0;
  }
  if (opts.version) {
    std::printf("quillery %s\n", QUILLERY_VERSION);
    return 0;
  }
  return os::startProgram(opts, &ProgramResources);
}
