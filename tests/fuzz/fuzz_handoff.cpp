// The hand-off file as a second start (or anyone) left it: the running
// instance reads it, opens the path it names or says why not, never a fault.
#include <fstream>

#include "program_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::startProgram();
  // Names with a slash could reach host files that never end (a terminal, a
  // pipe): only device paths and plain names, which are only ever read.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    if (data[i] == '/' && data[i + 1] == 0) return -1;
  }
  {
    std::ofstream out(os::hostPath(u"\\Temp\\quilx.tmp"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ReceiveHandoff();
  devtest::pump();
  fuzz::checkDocument();
  return 0;
}
