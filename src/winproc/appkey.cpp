// The hardware application button bound to the program.
#include "winproc/winproc.h"

BYTE AppKeyCode;
int AppKeyRegistered;

// TODO: not built yet.
void RegisterAppKey() {}

// TODO: not built yet.
void OnHotKey(HWND, WPARAM, LPARAM) {}

// TODO: not built yet.
void OnHoldTimer(HWND, WPARAM) {}

// TODO: not built yet.
void OnAppButtonChange(HWND) {}
