// A keystroke on the window display, from the host's key event to the
// presented frame, in a document of the largest size the program opens
// (28671 characters) with word wrap on. Needs a graphical session (run it
// under Xvfb: xvfb-run build/bench/bench_window_bench); without one SDL's
// offscreen driver stands in, which leaves out the host's share of showing.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gwes/wm/wm.h"
#include "display/window.h"
#include "gwes/wm/wm.h"
#include "winapi.h"
#include "document.h"

namespace {

using bench::document;
using bench::kDocChars;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

bool openWindow(std::string& error) {
  static bool tried = false, ok = false;
  static std::string why;
  if (!tried) {
    tried = true;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto d = display::window::createDriver(240, 320, 2, why, nullptr);
    ok = d != nullptr;
    if (ok) os::setDriver(std::move(d));
  }
  error = why;
  return ok;
}

struct Editor {
  HWND parent = nullptr;
  HWND edit = nullptr;
  Editor() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"WindowBenchParent";
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      RegisterClassW(&wc);
      registered = true;
    }
    parent = CreateWindowExW(0, u"WindowBenchParent", u"", WS_VISIBLE, 0, 0, 240, 304, nullptr, nullptr, nullptr,
                             nullptr);
    edit = CreateWindowExW(0, u"EDIT", u"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL |
                               ES_MULTILINE,
                           0, 0, 240, 304, parent, reinterpret_cast<HMENU>(901), nullptr, nullptr);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
    SetWindowTextW(edit, document().c_str());
    SetFocus(edit);
    const int mid = static_cast<int>(kDocChars / 2);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(mid), mid);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    settle();
  }
  ~Editor() {
    DestroyWindow(parent);
    settle();
  }
  // Handles everything queued; the last, empty look composes and presents the frame.
  static void settle() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
};

void pushKey(SDL_Keycode key, const char* text) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  if (text) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strncpy(t.text.text, text, sizeof t.text.text - 1);
    SDL_PushEvent(&t);
  }
  SDL_Event u{};
  u.type = SDL_KEYUP;
  u.key.keysym.sym = key;
  u.key.state = SDL_RELEASED;
  SDL_PushEvent(&u);
}

// One typed character (then its Backspace) in the middle of the document:
// host events, the loop, the edit control, composing, the damaged rectangle
// to the host.
void BM_WindowKeystrokeToFrame(benchmark::State& state) {
  std::string error;
  if (!openWindow(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Editor e;
  bool insert = true;
  for (auto _ : state) {
    if (insert) {
      pushKey(SDLK_x, "x");
    } else {
      pushKey(SDLK_BACKSPACE, nullptr);
    }
    Editor::settle();
    insert = !insert;
  }
  state.counters["lines"] = static_cast<double>(SendMessageW(e.edit, EM_GETLINECOUNT, 0, 0));
}
BENCHMARK(BM_WindowKeystrokeToFrame);

// A frame with nothing changed: repainting every window and comparing the frame.
void BM_WindowFrameUnchanged(benchmark::State& state) {
  std::string error;
  if (!openWindow(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Editor e;
  for (auto _ : state) os::wm::composeScreen();
}
BENCHMARK(BM_WindowFrameUnchanged);

}  // namespace

BENCHMARK_MAIN();
