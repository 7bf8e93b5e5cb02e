// The device profile, which the rooms above read and the start code sets.
#include "kernel/kernel.h"

namespace os {

Profile& profile() {
  static Profile p;
  return p;
}

}  // namespace os
