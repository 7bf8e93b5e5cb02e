// Temporary weak definitions for the pieces that have not landed yet; a
// real definition in the same archive is only linked when nothing else
// satisfies the symbol, so each stub goes as soon as its piece lands.
#include <cstdlib>
#include "gwes/controls.h"
#include "gwes/wm.h"

#define WEAK __attribute__((weak))

namespace os {
WEAK void emergencyExit(int code) { std::_Exit(code); }
}  // namespace os
