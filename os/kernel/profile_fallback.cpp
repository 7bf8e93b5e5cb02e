// The device profile, weak so the start-up code's own definition wins
// when it provides one.
#include "core.h"

namespace os {

__attribute__((weak)) Profile& profile() {
  static Profile p;
  return p;
}

}  // namespace os
