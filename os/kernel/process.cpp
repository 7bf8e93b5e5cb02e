#include "kernel/internal.h"
namespace os::kernel {
void reapChildren() {}
}
