// MessageBoxW: buttons per style, keys, default button, texts and modality.
#include "gwes/dialogs/dialog.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;

class MessageBoxes : public DialogTest {};

struct KeyCase {
  UINT type;
  int vk;
  int expected;
};

const KeyCase kKeyCases[] = {
    {MB_OK, VK_RETURN, IDOK},
    {MB_OK, 'O', IDOK},
    {MB_OKCANCEL, VK_RETURN, IDOK},
    {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
    {MB_OKCANCEL, 'C', IDCANCEL},
    {MB_OKCANCEL | MB_DEFBUTTON2, VK_RETURN, IDCANCEL},
    {MB_YESNO, VK_RETURN, IDYES},
    {MB_YESNO, 'N', IDNO},
    {MB_YESNO, 'Y', IDYES},
    {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
    {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
    {MB_YESNOCANCEL, 'N', IDNO},
    {MB_YESNOCANCEL, 'C', IDCANCEL},
    {MB_YESNOCANCEL | MB_DEFBUTTON3, VK_RETURN, IDCANCEL},
    {MB_RETRYCANCEL, 'R', IDRETRY},
    {MB_RETRYCANCEL, VK_ESCAPE, IDCANCEL},
    {MB_ABORTRETRYIGNORE, 'A', IDABORT},
    {MB_ABORTRETRYIGNORE, 'I', IDIGNORE},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, VK_RETURN, IDRETRY},
    {MB_YESNO | MB_ICONWARNING, 'y', IDYES},
};

TEST_F(MessageBoxes, KeysAnswerAsTheStyleSays) {
  HWND owner = makeOwner();
  for (const KeyCase& c : kKeyCases) {
    Script s;
    s.then([&](HWND) {
      int vk = c.vk >= 'a' && c.vk <= 'z' ? c.vk - 32 : c.vk;
      devtest::pressKey(vk);
    });
    s.install();
    EXPECT_EQ(MessageBoxW(owner, u"Text", u"Caption", c.type), c.expected) << "type " << c.type << " key " << c.vk;
    EXPECT_EQ(s.done(), 1u);
  }
}

// Esc answers Cancel where the box has a Cancel button. Without one it
// answers OK when OK is there (a box with only OK: the user just dismisses
// a notice), and otherwise changes nothing, so the user still has to choose
// (Yes or No; Abort, Retry or Ignore).
TEST_F(MessageBoxes, EscapeAnswersCancelElseOkElseNothing) {
  HWND owner = makeOwner();
  const struct {
    UINT type;
    int then;  // a key pressed after Esc when Esc changed nothing; 0: none
    int expected;
  } cases[] = {{MB_OK, 0, IDOK},
               {MB_OK | MB_ICONERROR, 0, IDOK},
               {MB_OKCANCEL, 0, IDCANCEL},
               {MB_OKCANCEL | MB_DEFBUTTON1, 0, IDCANCEL},
               {MB_ABORTRETRYIGNORE, 'I', IDIGNORE},
               {MB_YESNO, 'Y', IDYES},
               {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO}};
  for (const auto& c : cases) {
    Script s;
    s.then([](HWND) { devtest::pressKey(VK_ESCAPE); });
    if (c.then) s.then([&](HWND) { devtest::pressKey(c.then); });
    s.install();
    EXPECT_EQ(MessageBoxW(owner, u"Text", u"Caption", c.type), c.expected) << "type " << c.type;
    EXPECT_EQ(s.done(), c.then ? 2u : 1u) << "type " << c.type;
  }
}

TEST_F(MessageBoxes, ShowsCaptionMessageAndButtonsAndDisablesTheOwner) {
  HWND owner = makeOwner();
  std::u16string texts, cls;
  bool ownerEnabled = true;
  RECT box{};
  HWND focus = nullptr, noButton = nullptr;
  Script s;
  s.then([&](HWND modal) {
    texts = devtest::windowTexts(modal);
    cls = devtest::className(modal);
    ownerEnabled = IsWindowEnabled(owner);
    GetWindowRect(modal, &box);
    focus = GetFocus();
    noButton = GetDlgItem(modal, IDNO);
    devtest::pressButton(modal, IDNO);
  });
  s.install();
  EXPECT_EQ(MessageBoxW(owner, u"Save changes?", u"Quill", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(texts, u"Quill\nSave changes?\n&Yes\n&No\n&Cancel");  // the letters that answer
  EXPECT_EQ(cls, u"#32770");
  EXPECT_FALSE(ownerEnabled);
  EXPECT_EQ(focus, noButton);  // the default button has the focus
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  int sw = GetSystemMetrics(SM_CXSCREEN);
  RECT area = os::dlg::workArea();  // the visible desktop
  EXPECT_NEAR(box.left + box.right, area.left + area.right, 1);
  EXPECT_NEAR(box.top + box.bottom, area.top + area.bottom, 1);
  EXPECT_LE(box.right - box.left, sw);
}

TEST_F(MessageBoxes, LongTextWrapsWithinThreeQuartersOfTheScreen) {
  HWND owner = makeOwner();
  RECT text{};
  Script s;
  s.then([&](HWND modal) {
    HWND label = GetWindow(modal, GW_CHILD);
    GetWindowRect(label, &text);
    devtest::pressKey(VK_RETURN);
  });
  s.install();
  std::u16string longText(200, u'w');
  for (std::size_t i = 5; i < longText.size(); i += 6) longText[i] = u' ';
  MessageBoxW(owner, longText.c_str(), u"Caption", MB_OK | MB_ICONERROR);
  int sw = GetSystemMetrics(SM_CXSCREEN);
  EXPECT_LE(text.right - text.left, sw * 3 / 4);
  EXPECT_GT(text.bottom - text.top, 16 * 3);  // several lines
}

TEST_F(MessageBoxes, WithoutAnOwnerOtherWindowsWaitToo) {
  HWND other = makeOwner();
  bool otherEnabled = true;
  Script s;
  s.then([&](HWND modal) {
    otherEnabled = IsWindowEnabled(other);
    devtest::pressButton(modal, IDOK);
  });
  s.install();
  EXPECT_EQ(MessageBoxW(nullptr, u"No owner", nullptr, MB_OK), IDOK);
  EXPECT_FALSE(otherEnabled);
  EXPECT_TRUE(IsWindowEnabled(other));
}

TEST_F(MessageBoxes, TappingAButtonAnswers) {
  HWND owner = makeOwner();
  Script s;
  s.then([](HWND modal) {
    RECT r;
    GetWindowRect(GetDlgItem(modal, IDCANCEL), &r);
    devtest::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
  s.install();
  EXPECT_EQ(MessageBoxW(owner, u"Tap", u"Caption", MB_OKCANCEL), IDCANCEL);
}

TEST_F(MessageBoxes, NestedInAModalDialogReturnsToIt) {
  HWND owner = makeOwner();
  static int answer = 0;
  dlgtest::Template t(WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 100, 40, u"Outer");
  t.item(0x80, u"Ask", 100, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 4, 40, 14);
  auto proc = [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && LOWORD(static_cast<DWORD>(w)) == 100) {
      answer = MessageBoxW(d, u"Sure?", u"Q", MB_YESNO);
      EndDialog(d, 55);
      return TRUE;
    }
    return FALSE;
  };
  bool outerDisabledDuringBox = false;
  HWND outer = nullptr;
  Script s;
  s.then([&](HWND modal) {
     outer = modal;
     devtest::pressKey(VK_RETURN);
   }).then([&](HWND modal) {
    EXPECT_NE(modal, outer);
    outerDisabledDuringBox = !IsWindowEnabled(outer);
    // Bringing the owner or the dialog forward brings the question forward.
    SetForegroundWindow(owner);
    EXPECT_EQ(GetActiveWindow(), modal);
    SetForegroundWindow(outer);
    EXPECT_EQ(GetActiveWindow(), modal);
    devtest::pressKey('Y');
  });
  s.install();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), owner, proc, 0), 55);
  EXPECT_EQ(answer, IDYES);
  EXPECT_TRUE(outerDisabledDuringBox);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

// The owner's own field, which must get no key while the box waits.
HWND FieldIn(HWND owner) {
  return CreateWindowExW(0, u"TestField", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 200, 20, owner, nullptr,
                         nullptr, nullptr);
}

}  // namespace

// Whatever brings a window forward while its question waits (another
// program, the hardware button, a tap on it, the program itself) brings the
// question forward instead: the keys typed next answer it and none reaches
// the window behind, also with a dialog between the two.
TEST_F(MessageBoxes, ActivatingTheWaitingOwnerActivatesItsQuestion) {
  HWND owner = makeOwner();
  HWND field = FieldIn(owner);
  // A window of the owner's that does not wait (as a modeless Find dialog).
  static HWND other = nullptr;
  other = keep(CreateWindowExW(0, u"TestOwner", u"Other", WS_POPUP, 0, 200, 100, 40, owner, nullptr, nullptr, nullptr));
  ShowWindow(other, SW_SHOWNA);
  SetFocus(field);
  const std::function<void(HWND)> ways[] = {
      [](HWND h) { SetForegroundWindow(h); },
      [](HWND h) {
        // The other window lies in front of the question now; still the
        // question is what the owner waits for.
        SetWindowPos(other, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetForegroundWindow(h);
      },
      [](HWND h) { SetActiveWindow(h); },
      [](HWND h) { ShowWindow(h, SW_SHOW); },
      [](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        devtest::tap(r.left + 2, (r.top + r.bottom) / 2);  // on the owner, beside the box
      }};
  for (const auto& activate : ways) {
    Script s;
    s.then([&](HWND) { activate(owner); })
        .then([&](HWND modal) {
          EXPECT_EQ(GetActiveWindow(), modal);
          EXPECT_TRUE(IsChild(modal, GetFocus()));
          devtest::typeText(u"zn");  // no mnemonic, then No
        })
        .then([](HWND) { ADD_FAILURE() << "the question was not answered"; });
    s.install();
    EXPECT_EQ(MessageBoxW(owner, u"Save?", u"Q", MB_YESNO), IDNO);
    EXPECT_EQ(GetFocus(), field);
  }
  EXPECT_EQ(devtest::windowTexts(field), u"") << "a key reached the window behind the question";
}
