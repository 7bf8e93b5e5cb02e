// What the dialogs and controls put on the headless screen.
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;
using dlgtest::Template;

std::u16string screen() {
  std::u16string all;
  for (const std::u16string& line : devtest::screenText()) all += line + u"\n";
  return all;
}

bool has(const std::u16string& s, const std::u16string& part) { return s.find(part) != std::u16string::npos; }

BOOL PlainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class Painting : public DialogTest {};

TEST_F(Painting, ControlsDrawTheirStateAndHidePrefixes) {
  Template t(WS_POPUP | WS_VISIBLE | DS_CENTER, 0, 0, 110, 90, u"Paint");
  t.item(0x82, u"&Label", 1, WS_VISIBLE, 2, 2, 60, 8)
      .item(0x80, u"Check", 2, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 2, 12, 60, 8)
      .item(0x80, u"Radio", 3, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 2, 22, 60, 8)
      .item(0x85, u"", 4, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 2, 32, 60, 40)
      .item(0x80, u"Go", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 2, 48, 30, 8)
      .item(0x80, u"Stop", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 40, 48, 30, 8);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), PlainProc, 0));
  ASSERT_NE(d, nullptr);
  CheckDlgButton(d, 2, BST_CHECKED);
  SendDlgItemMessageW(d, 4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Down"));
  SendDlgItemMessageW(d, 4, CB_SETCURSEL, 0, 0);
  UpdateWindow(d);
  std::u16string s = screen();
  EXPECT_TRUE(has(s, u"Label")) << os::toUtf8(s);
  EXPECT_FALSE(has(s, u"&Label"));
  EXPECT_TRUE(has(s, u"[x] Check"));
  EXPECT_TRUE(has(s, u"( ) Radio"));
  EXPECT_TRUE(has(s, u"Down"));
  EXPECT_TRUE(has(s, u"< Go >"));   // the default button
  EXPECT_TRUE(has(s, u"[ Stop ]"));
}

TEST_F(Painting, MessageBoxShowsItsIconGlyphTextAndButtons) {
  std::u16string s;
  Script script;
  script.then([&](HWND) {
    s = screen();
    devtest::pressKey(VK_ESCAPE);
  });
  script.install();
  MessageBoxW(makeOwner(), u"Disk full", u"Quill", MB_OKCANCEL | MB_ICONERROR);
  EXPECT_TRUE(has(s, u"(x)")) << os::toUtf8(s);
  EXPECT_TRUE(has(s, u"Disk full"));
  EXPECT_TRUE(has(s, u"< OK >"));
  EXPECT_TRUE(has(s, u"[ Cancel ]"));
}

TEST_F(Painting, PopupMenuShowsLabelsAcceleratorsChecksAndArrows) {
  HWND owner = makeOwner();
  SetFocus(owner);
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 7, u"Inner");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"&Paste\tCtrl+V");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 2, u"&Wrap");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&More");
  std::u16string s;
  Script script;
  script.then([&](HWND) {
    s = screen();
    devtest::pressKey(VK_ESCAPE);
  });
  script.install();
  TrackPopupMenuEx(menu, 0, 0, 0, owner, nullptr);
  EXPECT_TRUE(has(s, u"Paste")) << os::toUtf8(s);
  EXPECT_FALSE(has(s, u"&Paste"));
  EXPECT_TRUE(has(s, u"Ctrl+V"));
  EXPECT_TRUE(has(s, u"* Wrap"));
  EXPECT_TRUE(has(s, u"More"));
  EXPECT_TRUE(has(s, u">"));
  DestroyMenu(menu);
}

}  // namespace
