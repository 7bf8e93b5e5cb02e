// Accelerator tables, as the key translation and the tests see them.
#pragma once

#include <vector>

#include "winapi.h"

namespace os {

std::vector<ACCEL> acceleratorEntries(HACCEL table);

// The command of the entry that a key message matches with the given
// modifier state (FSHIFT, FCONTROL, FALT bits), or -1.
int matchAccelerator(HACCEL table, UINT message, WPARAM key, BYTE modifiers);

// Whether any accelerator table the program holds binds the key with these
// modifiers (FSHIFT, FCONTROL, FALT bits).
bool anyAcceleratorBinds(WPARAM key, BYTE modifiers);

}  // namespace os
