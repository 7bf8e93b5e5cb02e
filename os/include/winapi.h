// The device platform's API: everything the program may call.
#pragma once

#include "winapi/types.h"
#include "winapi/kernel.h"
#include "winapi/user.h"
#include "winapi/shell.h"

// The program's entry, called once by the platform's start-up code.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
