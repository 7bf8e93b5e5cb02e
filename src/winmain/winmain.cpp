#include "winapi.h"
// Placeholder until the program lands.
int WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
