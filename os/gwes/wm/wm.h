// The window-manager room: windows, the loop, painting, the end of a session.
// Controls, menus, dialogs and the shell build on it; it calls none of them:
// what it needs from them comes through the hooks below, set at start.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gwes/gdi/gdi.h"
#include "kernel/kernel.h"

namespace os {

// WM_CHAR lParam bits on the first and the last character of a pasted run:
// an edit control starts a new undo step at each, so the paste is undone on
// its own, apart from what was typed before and after it.
constexpr LPARAM kCharStartsPaste = LPARAM(1) << 24;
constexpr LPARAM kCharEndsPaste = LPARAM(1) << 25;
// A paste for an edit control comes as one message: wParam is the number
// holdTypedText gave its text, and takeTypedText hands the text over (once).
// Any other window gets the text as typed characters from DefWindowProcW.
constexpr UINT kTypedTextMessage = 0x03F0;
WPARAM holdTypedText(std::u16string text);
bool takeTypedText(WPARAM serial, std::u16string& text);

// ---- display and time ----
// Puts in the display driver and has the whole screen repainted.
void setDriver(std::unique_ptr<display::Driver> d);
// Milliseconds on the platform clock (gwes/wm/clock.h).
std::uint64_t nowMs();
// Writes the lines OutputDebugStringW held back while the terminal display
// had the terminal.
void flushDebugOutput();

// ---- clipboard (text only) ----
void setClipboardText(const std::u16string& text);
std::u16string clipboardText();

// ---- the end of a session ----
// An ending signal, the host display gone: every top-level window gets
// WM_ENDSESSION and keeps what it must without a question; the text of an
// edit control still modified after that is saved to \Temp (else the state
// folder); then the process ends.
[[noreturn]] void emergencyExit(int code);
// True from the start of that end: modal windows return at once.
bool sessionEnding();
// The files a previous emergency exit kept, one a line, read once (the lists
// are removed); empty when there are none.
std::u16string takeRescuedFiles();

}  // namespace os

namespace os::wm {

struct WindowClass {
  std::u16string name;  // compared case-insensitively
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool paintsWholeClient = false;  // its WM_PAINT covers its client area (the edit control)
};

struct Window {
  HWND handle = nullptr;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // paint order: later ones on top
  RECT rect{};            // child: in the parent's client coordinates; top-level: screen
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;  // cbWndExtra, and the dialog longs
  HICON icons[2] = {nullptr, nullptr};
  SCROLLINFO scroll[2]{};
  bool destroying = false;
  bool created = false;
  // The shell draws this window's title in its title bar instead of a caption.
  bool shellTitled = false;
  HWND lastFocus = nullptr;  // restored when a top-level window is activated again
};

Window* get(HWND hwnd);  // nullptr for an unknown or destroyed handle
inline bool isChild(const Window* w) { return (w->style & WS_CHILD) != 0; }
HWND topLevelOf(HWND hwnd);
// Top-level windows, bottom to top.
const std::vector<HWND>& topLevels();
void bringToTop(HWND topLevel);
WindowClass* findClass(LPCWSTR name, HINSTANCE instance);

// Geometry in screen coordinates.
RECT windowScreenRect(const Window* w);
RECT clientScreenRect(const Window* w);
// Non-client extents of a window (caption, border, scroll bars).
struct Frame {
  int captionHeight = 0;
  int border = 0;
  bool vscroll = false;
  bool hscroll = false;
};
Frame frameOf(const Window* w);
RECT clientRectOf(const Window* w);  // in window coordinates (origin at the window's top-left)
// The visible region a window's drawing is clipped to (screen coordinates).
RECT visibleClip(const Window* w, bool client);
bool reallyVisible(const Window* w);  // it and every ancestor have WS_VISIBLE
bool reallyEnabled(const Window* w);  // it and its ancestors are enabled, and no modal blocks it

// Marks the screen for a repaint at the next idle moment.
void invalidateScreen();
// Only this window's content changed: the next frame may repaint it alone.
void invalidateWindow(HWND hwnd);
// Only the caret moved or changed: the next frame repaints no window.
void invalidateCaret();
bool screenDirty();
void markClean();
// What the next frame has to repaint: everything, or the windows listed.
bool wholeScreenInvalid();
const std::vector<HWND>& invalidWindows();
// Repaints what changed (every window bottom to top, or the few windows that
// changed when nothing lies on them) and presents the frame.
void composeScreen();

// Focus and activation.
void activate(HWND topLevel, bool setFocus);
// The caret goes with the window that created it.
void dropCaretOf(HWND hwnd);

// ---- the queue ----
// Input messages carry the modifier state and the typed character with them.
struct QueuedMessage {
  MSG msg{};
  bool input = false;
  unsigned mods = 0;
  char32_t ch = 0;
};
void postInput(const QueuedMessage& q);
// The modifier state of the input message last taken from the queue.
unsigned currentMods();
void setAsyncKey(int vk, bool down);
void dropTimersOf(HWND hwnd);
// Drops posted messages for a window that is gone.
void dropMessagesOf(HWND hwnd);
// A paste that reached a window other than an edit control: its text (held
// under serial) is posted to it as typed characters.
void typeHeldText(HWND target, WPARAM serial);

// Modal windows, innermost last; idle hooks see the innermost.
void pushModal(HWND modal);
void popModal(HWND modal);
HWND currentModal();

// The scripted user of the tests: called when the loop is idle and nothing
// but that user can move anything (the virtual clock), with the innermost
// modal window, or with none. Unset, such a loop ends the process (exit 99).
void setModalHook(std::function<void(HWND)> hook);
void setIdleHook(std::function<void()> hook);
// Every text of a window and its children, in creation order, one per line.
std::u16string windowTexts(HWND hwnd);
// Frames so far that repainted only the windows that changed.
int framesInPart();
// Every line given to OutputDebugStringW so far.
const std::vector<std::u16string>& debugLines();

// Display input goes into the raw input queue; GetMessageW and PeekMessageW
// give it its window when they take it.
void handleInputEvent(const display::InputEvent& ev);
// Looks at the raw input after the first `seen` events without taking it
// (a gesture being recognised), reading the display until the deadline.
bool watchInput(std::uint64_t deadlineMs, std::size_t& seen, display::InputEvent& ev);

// Called by the window system when windows appear and go; the shell lays
// out its chrome and the process table of top-level windows follows.
void notifyTopLevelsChanged();

// ---- hooks for the shell ----
// Room the frame of a popup (dialog, message box, menu) takes around it:
// one character cell on a display of text rows, a pixel otherwise.
SIZE frameMargin();

// The parts of a window's scroll bar on a display of pixels, in screen
// coordinates: the arrow buttons at the ends, the track between them and the
// thumb on it (empty when the page shows the whole range). False: no such bar.
// The font of a popup's caption.
display::FontSpec captionFont();

struct ScrollParts {
  RECT bar{}, less{}, more{}, track{}, thumb{};
};
bool scrollParts(const Window* w, int bar, ScrollParts& p);
// The scroll position that puts the thumb's leading edge at offset along the track.
int scrollPosAt(const Window* w, int bar, int offset);

// What closes a window, in captions and in the shell's title bar alike.
inline constexpr char16_t kCloseGlyph[] = u"\u00D7";

struct ShellHooks {
  // Reserve the chrome: title bar at the top, menu bar at the bottom.
  std::function<void()> layout;
  // Paints the shell chrome on top of everything else.
  std::function<void()> paintChrome;
  // A top-level window became the foreground window.
  std::function<void(HWND)> foregroundChanged;
  // A key the shell wants before the windows (e.g. F10 opens the menu bar).
  std::function<bool(int vk, unsigned mods)> shellKey;
  // The keyboard focus moved (to null when no window has it).
  std::function<void(HWND)> focusChanged;
  // The area new top-level windows get with CW_USEDEFAULT.
  std::function<RECT()> defaultTopLevelRect;
  // The desktop the shell's bars and input panel leave free: shadows of
  // popups stay in it, so a bar never looks pressed or highlighted.
  std::function<RECT()> desktopRect;
  // SystemParametersInfoW(SPI_GETSIPINFO): the input panel's state.
  std::function<BOOL(UINT action, UINT param, LPVOID data, UINT winIni)> sipInfo;
};
ShellHooks& shellHooks();

// ---- hooks for the rooms above: controls, menus and dialogs ----
struct UiHooks {
  // Registers the standard control classes; run the first time a class is looked up.
  std::function<void()> registerSystemClasses;
  // Whether Alt with the key does something now (an accelerator of the
  // program, a mnemonic of the dialog with the focus).
  std::function<bool(int vk, unsigned mods)> altKeyBound;
  // The screen changed size: first an open popup menu closes; then, the
  // shell laid out again, dialogs fit the screen.
  std::function<void()> closePopups;
  std::function<void()> fitToScreen;
};
UiHooks& uiHooks();

}  // namespace os::wm
