// Loads the window display's module on first use: the graphics libraries it
// brings (SDL2, SDL2_ttf, fontconfig) cost every start that does not need
// them time and memory.
#include <dlfcn.h>

#include "display/display.h"
#include "kernel/kernel.h"

namespace display {

std::unique_ptr<Driver> makeWindowDriver(int width, int height, int zoom, std::string& error,
                                         void (*endSession)(int)) {
  using Entry = Driver* (*)(int, int, int, std::string*, void (*)(int));
  std::string tried;
  for (const std::string& dir : os::installFolders(os::profile().programDir)) {
    std::string path = dir + "/quillery-window.so";
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      if (why && !tried.empty()) tried += "; ";
      if (why) tried += why;
      continue;
    }
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "quilleryWindowDriver"));
    if (!entry) {
      error = path + " is not the window display's module";
      return nullptr;
    }
    // The module stays loaded for the life of the process.
    return std::unique_ptr<Driver>(entry(width, height, zoom, &error, endSession));
  }
  error = "the window display's module cannot be loaded (" + tried + ")";
  return nullptr;
}

}  // namespace display
