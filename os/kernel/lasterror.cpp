// The per-thread last error.
#include "winapi.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

// Referenced from the handle table so this object is always linked (see there).
namespace os::kernel {
extern const int kLinkLastError = 1;
}
