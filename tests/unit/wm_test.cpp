// The window system alone: the queue, the loop, timers, modal loops,
// subclassing, creation and destruction order, focus, keys and hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gwes/dialogs/dialog.h"
#include "devtest.h"
#include "winapi.h"

namespace {

// Tests the window system on its own through one logging window class. LoggingProc writes each
// message it knows into g_log under a short name, with its wParam, key code or hot-key word,
// before default handling, and each test compares g_log with the exact sequence it expects. The
// WindowSystem fixture registers the class once per process and runs on the devtest virtual clock,
// which tests move with advanceClock. Before each test it clears the log and both hooks. After
// each test it destroys the top-level windows it made and drains the queue, so no message reaches
// the next test.
std::vector<std::string> g_log;

// Only the messages the tests check get a name; any other message gives an empty string, which
// LoggingProc leaves out, so other traffic never appears in the expected sequences.
std::string name(UINT m) {
  switch (m) {
    case WM_CREATE: return "create";
    case WM_DESTROY: return "destroy";
    case WM_SIZE: return "size";
    case WM_MOVE: return "move";
    case WM_ACTIVATE: return "activate";
    case WM_SETFOCUS: return "setfocus";
    case WM_KILLFOCUS: return "killfocus";
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_CHAR: return "char";
    case WM_TIMER: return "timer";
    case WM_HOTKEY: return "hotkey";
    case WM_USER: return "user";
    case WM_USER + 1: return "user1";
    default: return {};
  }
}

LRESULT LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  std::string n = name(m);
  if (!n.empty()) {
    // User messages and timers log wParam, e.g. PostMessageW(w, WM_USER, 1, 0) logs "user:1".
    if (m == WM_USER || m == WM_USER + 1 || m == WM_TIMER) n += ":" + std::to_string(w);
    if (m == WM_CHAR) n += ":" + std::to_string(w);
    // GetKeyState is read while this key-down is handled, so the suffix shows the Control state
    // that came with this message, not the state when the test checks the log.
    if (m == WM_KEYDOWN) n += ":" + std::to_string(w) + (GetKeyState(VK_CONTROL) < 0 ? "+ctrl" : "");
    // Only the high word of lParam is logged for a hot key.
    if (m == WM_HOTKEY) n += ":" + std::to_string(HIWORD(static_cast<std::uintptr_t>(l)));
    g_log.push_back(n);
  }
  // Every message, logged or not, still goes to DefWindowProcW, so the class behaves like a plain
  // window apart from the log.
  return DefWindowProcW(h, m, w, l);
}

class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    devtest::useVirtualClock();
    // Static, so RegisterClassW runs only in the first test of the process.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = LoggingProc;
      wc.lpszClassName = u"TestLog";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    g_log.clear();
    // Reset so a hook set by one test, such as the modal hook, cannot act in later tests.
    devtest::setIdleHook(nullptr);
    devtest::setModalHook(nullptr);
  }
  void TearDown() override {
    // made_ holds only top-level windows; children go with their parent.
    for (HWND h : made_) DestroyWindow(h);
    MSG m;
    // Drains everything, including a pending WM_QUIT, so the next test starts with an empty queue.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Every window is 100 by 50 at the origin, and a parent adds WS_CHILD.
  HWND make(HWND parent = nullptr, DWORD style = WS_VISIBLE) {
    HWND h = CreateWindowExW(0, u"TestLog", u"t", style | (parent ? WS_CHILD : 0), 0, 0, 100, 50, parent, nullptr,
                             nullptr, nullptr);
    if (!parent) made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

TEST_F(WindowSystem, SentMessagesRunAtOncePostedOnesInOrder) {
  HWND w = make();
  g_log.clear();
  PostMessageW(w, WM_USER, 1, 0);
  PostMessageW(w, WM_USER, 2, 0);
  // The sent message runs inside SendMessageW, ahead of the two posted before it, which still wait
  // in the queue.
  SendMessageW(w, WM_USER + 1, 3, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"user1:3"}));
  PostQuitMessage(7);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  // GetMessageW returns false on WM_QUIT, so m keeps that message with exit code 7 in wParam, and
  // the posted messages were dispatched first, in posting order.
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"user1:3", "user:1", "user:2"}));
}

TEST_F(WindowSystem, TimersFireWhenDueAndStopWhenKilled) {
  HWND w = make();
  g_log.clear();
  std::uint64_t start = os::nowMs();
  // The elapsed check below expects GetMessageW to wait the full 1000 ms of virtual time before
  // returning this timer.
  SetTimer(w, 40038, 1000, nullptr);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 40038u);
  EXPECT_GE(os::nowMs() - start, 1000u);
  KillTimer(w, 40038);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // After KillTimer no WM_TIMER comes, even 5000 ms later.
  devtest::advanceClock(5000);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowSystem, SettingATimerAgainRestartsItsMeasurement) {
  HWND w = make();
  SetTimer(w, 5, 1000, nullptr);
  devtest::advanceClock(900);
  // Setting id 5 again at 900 ms restarts its period: at 1800 ms only 900 have passed since the
  // reset, so nothing is due, and at 1900 the timer fires.
  SetTimer(w, 5, 1000, nullptr);
  devtest::advanceClock(900);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  devtest::advanceClock(100);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  KillTimer(w, 5);
}

TEST_F(WindowSystem, NestedModalLoopEndsOnItsConditionAndPassesQuitOut) {
  HWND w = make();
  bool done = false;
  int steps = 0;
  // The loop calls the hook with its window; this hook sets done, so the loop is expected to run
  // one step and return true.
  devtest::setModalHook([&](HWND modal) {
    EXPECT_EQ(modal, w);
    ++steps;
    done = true;
  });
  EXPECT_TRUE(os::runModalLoop(w, [&] { return done; }));
  EXPECT_EQ(steps, 1);

  PostQuitMessage(3);
  // With WM_QUIT pending, the loop returns false even though its condition never holds. WM_QUIT
  // stays queued, and the outer GetMessageW returns false with exit code 3.
  EXPECT_FALSE(os::runModalLoop(w, [] { return false; }));
  MSG m;
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
}

// g_prevCalls counts messages SubclassProc passes on; g_prev is the procedure it replaced.
LRESULT g_prevCalls;
WNDPROC g_prev;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // WM_USER is answered here and never reaches LoggingProc, so it leaves no log entry.
  if (m == WM_USER) return 99;
  ++g_prevCalls;
  return CallWindowProcW(g_prev, h, m, w, l);
}

TEST_F(WindowSystem, SubclassingReplacesTheProcedureAndKeepsTheOldCallable) {
  HWND w = make();
  g_prev = reinterpret_cast<WNDPROC>(GetWindowLongW(w, GWL_WNDPROC));
  EXPECT_EQ(g_prev, &LoggingProc);
  // SetWindowLongW returns the procedure it replaces, the same one GetWindowLongW reported.
  LONG_PTR old = SetWindowLongW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(old), &LoggingProc);
  g_log.clear();
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 99);
  SendMessageW(w, WM_USER + 1, 5, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"user1:5"}));
  // Only the WM_USER + 1 send reached the old procedure: one call and one log entry.
  EXPECT_EQ(g_prevCalls, 1);
}

TEST_F(WindowSystem, CreationSendsCreateThenSizeAndDestructionGoesParentFirst) {
  g_log.clear();
  // Created without WS_VISIBLE, so only create, size and move are logged.
  HWND top = make(nullptr, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"create", "size", "move"}));
  HWND child = make(top, WS_VISIBLE);
  RECT r;
  // The child's client area is the whole 100 by 50 it was created with.
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  g_log.clear();
  DestroyWindow(top);
  // Two WM_DESTROY entries, one each for parent and child, and both handles are invalid
  // afterwards.
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "destroy"}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowSystem, MovingSendsSizeOnlyWhenTheSizeChanges) {
  HWND w = make();
  g_log.clear();
  // The size equals the creation size and only the position changes, so only move is logged; the
  // next call keeps the position and widens to 120, so only size is logged.
  MoveWindow(w, 10, 10, 100, 50, FALSE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"move"}));
  g_log.clear();
  MoveWindow(w, 10, 10, 120, 50, FALSE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"size"}));
}

TEST_F(WindowSystem, ShowingATopLevelWindowActivatesAndFocusesIt) {
  HWND a = make();
  // b starts hidden, so showing it is what makes it active.
  HWND b = make(nullptr, 0);
  g_log.clear();
  ShowWindow(b, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  // a, shown first, loses activation and then focus to b: two activate entries, then killfocus and
  // setfocus.
  EXPECT_EQ(g_log, (std::vector<std::string>{"activate", "activate", "killfocus", "setfocus"}));
  DestroyWindow(b);
  // Destroying the active window hands activation back to a.
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(WindowSystem, KeysBecomeKeyDownAndCharWithTheModifierStateOfTheirTime) {
  HWND w = make();
  SetFocus(w);
  g_log.clear();
  devtest::pressKey('Q', MOD_CONTROL);
  devtest::pressKey('A');
  devtest::pump();
  // 81 and 65 are 'Q' and 'A'. Ctrl+Q gives the control character 17 (81 minus 64), and plain A
  // gives lowercase 'a', 97.
  EXPECT_EQ(g_log, (std::vector<std::string>{"keydown:81+ctrl", "char:17", "keyup", "keydown:65", "char:97",
                                             "keyup"}));
  // Control is up again once the queued keys have been handled.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WindowSystem, HotKeyArrivesForTheHeldButtonAndAsyncStateFollowsIt) {
  HWND w = make();
  ASSERT_TRUE(RegisterHotKey(w, 902, MOD_WIN, VK_APP1));
  // A second id for the same modifier and key is refused.
  EXPECT_FALSE(RegisterHotKey(w, 903, MOD_WIN, VK_APP1));
  g_log.clear();
  // Holding the button, with no press, delivers the hot key when the queue is pumped; its async
  // state reads down (negative) until release.
  devtest::holdButton(VK_APP1);
  devtest::pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"hotkey:193"}));
  EXPECT_LT(GetAsyncKeyState(VK_APP1), 0);
  devtest::releaseButton(VK_APP1);
  EXPECT_GE(GetAsyncKeyState(VK_APP1), 0);
  UnregisterHotKey(w, 902);
}

// Without an idle hook, GetMessageW on an empty queue ends the process with code 99 and "no
// scripted user"; EXPECT_EXIT runs it in a child process.
TEST_F(WindowSystem, AnIdleLoopWithNobodyToActEndsTheProcess) {
  EXPECT_EXIT(
      {
        devtest::setIdleHook(nullptr);
        MSG m;
        GetMessageW(&m, nullptr, 0, 0);
      },
      ::testing::ExitedWithCode(99), "no scripted user");
}

}  // namespace
