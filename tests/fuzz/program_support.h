// The program itself, started once per fuzzer process on the headless
// display, with every question answered No.
#pragma once

#include "editor/editor.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

extern "C" const os::ResourceTable ProgramResources;

namespace fuzz {

inline void startProgram() {
  static bool started = [] {
    setUpDevice(u"HPC");
    answerEverythingNo();
    HINSTANCE instance = os::registerProgramModule(&ProgramResources, deviceRoot() + "/quillery");
    if (!InitApplication(instance) || !InitInstance(instance, SW_SHOWNORMAL)) std::abort();
    devtest::pump();
    // The program ends as it does after its loop, before the leak check.
    std::atexit([] {
      if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
      devtest::pump();
      ExitInstance();
    });
    return true;
  }();
  (void)started;
}

// What the program shows must agree with the editor whatever was read.
inline void checkDocument() {
  if (!IsWindow(MainWindow) || !IsWindow(EditorControl)) __builtin_trap();
  int length = GetWindowTextLengthW(EditorControl);
  DWORD start = 0, end = 0;
  SendMessageW(EditorControl, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (length < 0 || start > end || end > static_cast<DWORD>(length)) __builtin_trap();
  if (CurrentPath && lstrlenW(CurrentPath) < 0) __builtin_trap();
}

}  // namespace fuzz
