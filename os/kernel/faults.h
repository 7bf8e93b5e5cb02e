// Where the tests make kernel calls fail. Only the tests' own library
// installs the hook; without it each point is a test of a null pointer.
#pragma once

#include "winapi.h"

namespace os::kernel {

enum class FaultPoint {
  Allocation,  // LocalAlloc, LocalReAlloc
  Write,       // WriteFile
  Close,       // CloseHandle of a file handle that wrote
};
// The error this call at the point fails with; 0 lets it go on.
using FaultHook = DWORD (*)(FaultPoint);
extern FaultHook faultHook;
inline DWORD injectedFault(FaultPoint point) { return faultHook ? faultHook(point) : 0; }

// Blocks taken with LocalAlloc and not yet freed.
long liveLocalBlocks();

}  // namespace os::kernel
