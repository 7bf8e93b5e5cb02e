// What the kernel hands up without calling up: the wait set the loop polls,
// and the hooks the start code sets.
#include "kernel/kernel.h"

namespace os {
namespace {
std::map<int, std::function<void()>>& waitSet() {
  static std::map<int, std::function<void()>> sources;
  return sources;
}
}  // namespace

void addWaitSource(int fd, std::function<void()> onReadable) { waitSet()[fd] = std::move(onReadable); }
void removeWaitSource(int fd) { waitSet().erase(fd); }
const std::map<int, std::function<void()>>& waitSources() { return waitSet(); }

KernelHooks& kernelHooks() {
  static KernelHooks h;
  return h;
}

}  // namespace os
