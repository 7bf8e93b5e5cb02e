// Test-only controls of the platform stand-in: fault injection, the scripted
// user and the virtual clock. Never included by the program, and linked only
// into the tests (os/devtest).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winapi.h"

namespace devtest {

// ---- heap ----
// Makes the nth LocalAlloc/LocalReAlloc from now fail (1 = the next one); 0 turns it off.
void failAllocation(int nth);
// Blocks taken with LocalAlloc and not yet freed.
long liveBlocks();

// ---- files ----
// Makes the nth WriteFile from now fail with the given error; 0 turns it off.
void failWrite(int nth, DWORD error);
// Makes the nth CloseHandle from now of a file handle that wrote fail with
// the given error, landing nothing of what it wrote; 0 turns it off.
void failClose(int nth, DWORD error);

// ---- the scripted user ----
// Called whenever a modal loop (dialog box, message box, popup menu, file
// dialog) or a modeless dialog is idle and waiting for the user; the hook
// acts on it (reads texts, presses buttons). Without a hook an idle modal
// loop ends the process with exit code 99 and a message, so a test never hangs.
using ModalHook = std::function<void(HWND modal)>;
void setModalHook(ModalHook hook);
// Called when the outermost loop is idle with no input; same rule when unset.
using IdleHook = std::function<void()>;
void setIdleHook(IdleHook hook);

// Every line given to OutputDebugStringW so far, in order.
std::vector<std::u16string> debugOutput();

// Every text of a window and its children, in creation order, one per line.
std::u16string windowTexts(HWND hwnd);
// The class name of a window ("#32770" for dialogs and message boxes, "#32768" popup menus).
std::u16string className(HWND hwnd);
// Presses the control with this id in a dialog (as a click would).
void pressButton(HWND dialog, int id);
// Types text (WM_CHAR per unit) into the focused window.
void typeText(const std::u16string& text);
// Pastes text as a display does (one text event; CR for a line break).
void pasteText(const std::u16string& text);
// Sends a key press (down and up) with modifiers (MOD_CONTROL, MOD_SHIFT).
void pressKey(int vk, unsigned mods = 0);
// Presses and holds a hardware button (VK_APP1..); released by releaseButton.
void holdButton(int vk);
void releaseButton(int vk);
// Mouse at screen pixels: a tap (down and up), or the halves of it.
void tap(int x, int y, bool right = false);
void mouseDown(int x, int y, bool right = false);
void mouseUp(int x, int y, bool right = false);
// Chooses a menu item by command id in the open popup menu.
void chooseMenuItem(HWND popup, UINT id);
// Dispatches queued messages until the queue is empty; never blocks.
void pump();

// ---- the display ----
// The headless screen as text, one line per cell row.
std::vector<std::u16string> screenText();
// Where the headless screen shows the caret (cell column and row); false when hidden.
bool caretCell(int& col, int& row);
// How many frames so far repainted only the windows that changed.
int framesInPart();

// ---- time ----
// From now on platform time moves only when the loop would wait (to the next
// timer at once) and by advanceClock; a loop with nothing left to wait for
// asks the hooks above. Call it before anything waits; calling it again keeps the time.
void useVirtualClock();
void advanceClock(unsigned ms);

}  // namespace devtest
