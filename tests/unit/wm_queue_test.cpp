// The raw input queue: a burst of input read at once is routed one event at
// a time, to the focus (keys) or the capture (mouse) of the moment it is
// taken, so it lands where it would have landed typed slowly.
#include <string>
#include <vector>

#include "gwes/wm/wm.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;
using dlgtest::Template;

// What the windows of a test received, one line per message of interest.
std::vector<std::string> g_seen;
int g_answer = 0;
std::u16string g_fieldA, g_fieldB;

std::string text(HWND h) {
  WCHAR buf[256];
  int n = GetWindowTextW(h, buf, 256);
  return os::toUtf8(std::u16string(buf, static_cast<std::size_t>(std::max(n, 0))));
}

// A dialog with two fields and OK; it reports the fields when it ends.
BOOL TwoFieldsProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    g_seen.push_back("fields " + text(GetDlgItem(dlg, 10)) + "|" + text(GetDlgItem(dlg, 11)));
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

Template& twoFields() {
  static Template t = [] {
    Template x(WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 120, 60, u"Two");
    x.item(u"TestField", u"", 10, WS_VISIBLE | WS_TABSTOP, 4, 4, 100, 12);
    x.item(u"TestField", u"", 11, WS_VISIBLE | WS_TABSTOP, 4, 20, 100, 12);
    x.item(0x80, u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 40, 40, 14);
    return x;
  }();
  return t;
}

// The program's window: F2 opens the dialog, F3 asks a yes/no/cancel
// question, F4 moves the focus to its second child; characters are logged
// with the window that got them.
HWND g_second = nullptr;
LRESULT ProgramProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_KEYDOWN:
      if (w == VK_F2) DialogBoxIndirectParamW(nullptr, twoFields().get(), h, TwoFieldsProc, 0);
      if (w == VK_F3) g_answer = MessageBoxW(h, u"Save?", u"Q", MB_YESNOCANCEL);
      if (w == VK_F4) SetFocus(g_second);
      return 0;
    case WM_CHAR:
      g_seen.push_back((h == g_second ? "second " : "main ") + std::string(1, static_cast<char>(w)));
      return 0;
    case WM_CLOSE:
      g_seen.push_back("close");
      return 0;
    case WM_LBUTTONDOWN:
      g_seen.push_back(h == g_second ? "down second" : "down main");
      SetCapture(h);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == h) g_seen.push_back(h == g_second ? "move second" : "move main");
      return 0;
    case WM_LBUTTONUP:
      g_seen.push_back(h == g_second ? "up second" : "up main");
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

class InputQueue : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    static char program;  // a program's class, not the shell's
    dlgtest::registerTestClass(u"TestProgram", ProgramProc, nullptr, reinterpret_cast<HINSTANCE>(&program));
    g_seen.clear();
    g_answer = 0;
    main_ = keep(CreateWindowExW(0, u"TestProgram", u"Main", WS_VISIBLE, 0, 0, 240, 100, nullptr, nullptr, nullptr,
                                 nullptr));
    g_second = CreateWindowExW(0, u"TestProgram", u"", WS_CHILD | WS_VISIBLE, 0, 50, 240, 50, main_, nullptr, nullptr,
                               nullptr);
    SetFocus(main_);
  }
  void keys(std::initializer_list<int> vks) {
    for (int vk : vks) devtest::pressKey(vk);
  }
  HWND main_ = nullptr;
};

TEST_F(InputQueue, KeysFollowTheFocusADialogTakesAndGivesBack) {
  Script s;
  s.install();  // no steps: the burst alone must finish the dialog
  // F2 opens the dialog; "ab" goes to its first field, Tab moves on, "c" to
  // the second, Enter ends it, and "d" comes back to the window.
  keys({VK_F2, 'A', 'B', VK_TAB, 'C', VK_RETURN, 'D'});
  devtest::pump();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"fields ab|c", "main d"}));
  EXPECT_EQ(s.done(), 0u);
}

TEST_F(InputQueue, TabsBeforeEnterChooseInAMessageBoxThatAppearsMidBurst) {
  Script s;
  s.install();
  // Yes is the default; two Tabs reach Cancel before Enter presses it.
  keys({VK_F3, VK_TAB, VK_TAB, VK_RETURN, 'X'});
  devtest::pump();
  EXPECT_EQ(g_answer, IDCANCEL);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"main x"}));
}

TEST_F(InputQueue, KeysFollowAFocusChangeMadeByTheProgram) {
  keys({'A', VK_F4, 'B'});
  devtest::pump();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"main a", "second b"}));
}

TEST_F(InputQueue, TypedCharactersFollowTheFocusToo) {
  devtest::pressKey(VK_F4);
  devtest::typeText(u"z");
  devtest::pump();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"second z"}));
}

TEST_F(InputQueue, TheMouseStaysWithTheCaptureTakenMidBurst) {
  RECT r;
  GetWindowRect(main_, &r);
  // Pressed on the upper half, moved and released over the child: the press
  // takes the capture, so the rest of the burst follows it.
  devtest::mouseDown(r.left + 10, r.top + 10);
  display::InputEvent move;
  move.kind = display::EventKind::MouseMove;
  move.x = r.left + 20;
  move.y = r.top + 70;
  os::wm::handleInputEvent(move);
  devtest::mouseUp(r.left + 20, r.top + 70);
  devtest::tap(r.left + 20, r.top + 70);
  devtest::pump();
  EXPECT_EQ(g_seen,
            (std::vector<std::string>{"down main", "move main", "up main", "down second", "up second"}));
}

TEST_F(InputQueue, ACloseRequestWaitsForTheInputReadBeforeIt) {
  display::InputEvent close;
  close.kind = display::EventKind::Close;
  devtest::typeText(u"ab");
  os::wm::handleInputEvent(close);
  devtest::typeText(u"c");
  devtest::pump();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"main a", "main b", "close", "main c"}));
}

TEST_F(InputQueue, AsyncStateRunsAheadOfTheQueuedMessages) {
  ASSERT_TRUE(RegisterHotKey(main_, 902, MOD_WIN, VK_APP2));
  devtest::holdButton(VK_APP2);
  devtest::releaseButton(VK_APP2);
  // Both are read: the button is already up, though its press is still queued.
  EXPECT_GE(GetAsyncKeyState(VK_APP2), 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_HOTKEY));
  devtest::pump();
  UnregisterHotKey(main_, 902);
}

}  // namespace

namespace {

BOOL NameProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

// A dialog whose text field has the focus when it ends: the field gives up
// its caret as the focus leaves, and the owner's text field shows its own
// caret again, where it was.
TEST_F(InputQueue, TheCaretComesBackToItsOwnerAfterADialogWithAFocusedField) {
  // Below the shell's title bar, which lies in front of the window's top.
  HWND field = CreateWindowExW(0, u"EDIT", u"abc", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 24, 200, 20, main_,
                               nullptr, nullptr, nullptr);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 3, 3);
  int col0 = -1, row0 = -1;
  ASSERT_TRUE(devtest::caretCell(col0, row0));
  Template t(WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 120, 40, u"Name");
  t.item(0x81, u"", 10, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 4, 4, 100, 12);
  t.item(0x80, u"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 20, 40, 14);
  Script s;
  s.then([](HWND dlg) {
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));
    int col = -1, row = -1;
    EXPECT_TRUE(devtest::caretCell(col, row)) << "the field shows its caret";
    devtest::typeText(u"name");
    devtest::pressKey(VK_RETURN);
  });
  s.install();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), main_, NameProc, 0), IDOK);
  EXPECT_EQ(GetFocus(), field);
  int col = -1, row = -1;
  EXPECT_TRUE(devtest::caretCell(col, row));
  EXPECT_EQ(col, col0);
  EXPECT_EQ(row, row0);
}

}  // namespace
