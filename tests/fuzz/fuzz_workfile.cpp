// The work file as the next start finds it, whatever it holds: restored,
// or kept aside with a message, never a fault.
#include <fstream>

#include "program_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::startProgram();
  {
    std::ofstream out(os::hostPath(u"\\Temp\\quilx.wrk"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  RestoreWorkFile();
  devtest::pump();
  fuzz::checkDocument();
  // Files kept aside pile up otherwise.
  for (int n = 1; n < 4; ++n) {
    std::string aside = os::hostPath(u"\\Temp\\quilx-" + os::fromUtf8(std::to_string(n)) + u".wrk");
    ::unlink(aside.c_str());
  }
  return 0;
}
