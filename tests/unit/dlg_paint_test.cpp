// What the dialogs and controls put on the headless screen.
#include "unit/dlg_support.h"

#include "gwes/wm/wm.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;
using dlgtest::Template;

// Each screen line gets its own trailing newline, so a searched part can match across two lines
// only if it contains a newline itself.
std::u16string screen() {
  std::u16string all;
  for (const std::u16string& line : devtest::screenText()) all += line + u"\n";
  return all;
}

bool has(const std::u16string& s, const std::u16string& part) { return s.find(part) != std::u16string::npos; }

// TRUE only for WM_INITDIALOG, which lets the dialog manager place the first focus; every other
// message is left to default handling.
BOOL PlainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class Painting : public DialogTest {};

TEST_F(Painting, ControlsDrawTheirStateAndHidePrefixes) {
  Template t(WS_POPUP | WS_VISIBLE | DS_CENTER, 0, 0, 110, 90, u"Paint");
  // The item classes use the standard template atoms: 0x80 button, 0x82 static, 0x85 combo box
  // (and 0x83, used further down, list box).
  t.item(0x82, u"&Label", 1, WS_VISIBLE, 2, 2, 60, 8)
      .item(0x80, u"Check", 2, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 2, 12, 60, 8)
      .item(0x80, u"Radio", 3, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 2, 22, 60, 8)
      .item(0x85, u"", 4, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 2, 32, 60, 40)
      .item(0x80, u"Go", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 2, 48, 30, 8)
      .item(0x80, u"Stop", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 40, 48, 30, 8);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), PlainProc, 0));
  ASSERT_NE(d, nullptr);
  // The check box and the combo box are given state before painting, so the expectations below can
  // see a checked box and a chosen item.
  CheckDlgButton(d, 2, BST_CHECKED);
  SendDlgItemMessageW(d, 4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Down"));
  SendDlgItemMessageW(d, 4, CB_SETCURSEL, 0, 0);
  // Forces the pending paint now, so the screen read next already shows the dialog.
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
  // Runs while the box is modal; the screen is captured before Esc closes it, since afterwards the
  // box is gone.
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
  // The text after the tab is the accelerator column, expected on screen as "Ctrl+V" beside the
  // label.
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
  // Blocks until the script's Esc closes the menu, so s holds the screen as it was while the menu
  // was open.
  TrackPopupMenuEx(menu, 0, 0, 0, owner, nullptr);
  EXPECT_TRUE(has(s, u"Paste")) << os::toUtf8(s);
  EXPECT_FALSE(has(s, u"&Paste"));
  EXPECT_TRUE(has(s, u"Ctrl+V"));
  EXPECT_TRUE(has(s, u"* Wrap"));
  EXPECT_TRUE(has(s, u"More"));
  EXPECT_TRUE(has(s, u">"));
  DestroyMenu(menu);
}

LRESULT PlainWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Draws its text over whatever lies below it, as a transparent label does.
LRESULT StickerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Returning nonzero skips the erase, so the host's background stays under the text; with the
  // transparent mode set below, only the glyphs are drawn.
  if (m == WM_ERASEBKGND) return 1;
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  WCHAR text[64];
  // n excludes the terminator and is at most 63 here, so it is the exact count ExtTextOutW needs.
  int n = GetWindowTextW(h, text, 64);
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, 0, 0, 0, nullptr, text, static_cast<UINT>(n), nullptr);
  EndPaint(h, &ps);
  return 0;
}

// Drains the queue without waiting, so the posted input and paint messages are handled before the
// screen is read.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// A frame that repaints only the windows that changed shows exactly what a
// frame repainting everything shows.
TEST_F(Painting, FramesRepaintingOnlyWhatChangedMatchWholeFrames) {
  // The host gets the window brush so that its own erase clears whatever the label leaves behind.
  dlgtest::registerTestClass(u"PaintHost", PlainWindowProc, GetSysColorBrush(COLOR_WINDOW));
  dlgtest::registerTestClass(u"Sticker", StickerProc);
  HWND host = keep(CreateWindowExW(0, u"PaintHost", u"Host", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                                   nullptr));
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0,
                              16, 240, 160, host, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExW(0, u"Sticker", u"A label below", WS_CHILD | WS_VISIBLE, 0, 192, 240, 16, host, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(edit && label);
  SetFocus(edit);
  // Renders once before the baseline count is taken, so anything pending from setup is not
  // counted.
  devtest::screenText();
  int before = devtest::framesInPart();
  // Compares the screen as left by normal repainting with a second reading taken after the whole
  // screen is invalidated; any difference names the step in what.
  auto same = [&](const char* what) {
    pump();
    std::vector<std::u16string> shown = devtest::screenText();
    os::wm::invalidateScreen();
    EXPECT_EQ(shown, devtest::screenText()) << what;
  };
  // A carriage return acts as Enter in the multiline edit, starting a new line.
  devtest::typeText(u"one two three\rfour five six seven eight nine ten eleven twelve thirteen\r");
  same("typing");
  // Fourteen more lines overflow the 160-unit-high edit, so ES_AUTOVSCROLL has to scroll it.
  for (int i = 0; i < 14; ++i) devtest::typeText(u"a further line\r");
  same("typing past the last visible line (the text scrolls)");
  devtest::pressKey(VK_BACK);
  devtest::pressKey(VK_BACK);
  same("deleting");
  devtest::pressKey(VK_SHIFT);
  // Shift+Home selects from the caret back to the start of the line, which the next typed x
  // replaces.
  devtest::pressKey(VK_HOME, MOD_SHIFT);
  same("selecting a line");
  devtest::typeText(u"x");
  same("typing over the selection");
  // The label leaves its background to the window it is on.
  SetWindowTextW(label, u"Short");
  // The shorter text leaves the old label's tail uncovered, and only the host's erase can remove
  // it.
  same("a shorter label");
  // The six steps above must have added more than four to the devtest::framesInPart count.
  EXPECT_GT(devtest::framesInPart() - before, 4);
  // A dialog over the edit control: the edit control cannot repaint alone.
  Template t(WS_POPUP | WS_VISIBLE, 10, 20, 100, 40, u"Over");
  t.item(0x82, u"Above the text", 1, WS_VISIBLE, 2, 2, 90, 8);
  // Placed at (10,20) in dialog units, the dialog overlaps the edit's area.
  HWND over = keep(CreateDialogIndirectParamW(nullptr, t.get(), host, PlainProc, 0));
  ASSERT_NE(over, nullptr);
  same("a dialog opened");
  SetFocus(edit);
  devtest::pressKey(VK_HOME, MOD_CONTROL);
  same("the caret back at the top, under the dialog");
  int inPart = devtest::framesInPart();
  devtest::typeText(u"under the dialog");
  same("typing under a dialog");
  // Typing under the dialog must leave the devtest::framesInPart count unchanged.
  EXPECT_EQ(devtest::framesInPart(), inPart);
  DestroyWindow(over);
  same("the dialog closed");
}

}  // namespace

namespace {

HWND FocusedFieldIn(HWND owner) {
  HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 40, 200, 20, owner,
                               nullptr, nullptr, nullptr);
  SetFocus(field);
  return field;
}

}  // namespace

// The terminal cursor shows where the caret is only where nothing lies in
// front of it: a menu or another window over the caret hides it.
TEST_F(Painting, TheCaretHidesUnderAMenuOrAWindowInFront) {
  HWND owner = makeOwner();
  HWND field = FocusedFieldIn(owner);
  int col = -1, row = -1;
  ASSERT_TRUE(devtest::caretCell(col, row));
  RECT r;
  GetWindowRect(field, &r);

  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"Paste");
  AppendMenuW(menu, MF_STRING, 2, u"Select All");
  bool shownUnderMenu = true;
  Script script;
  script.then([&](HWND) {
    int c, w;
    // Only whether a caret cell is reported matters here; the cell itself is discarded.
    shownUnderMenu = devtest::caretCell(c, w);
    devtest::pressKey(VK_ESCAPE);
  });
  script.install();
  // The menu opens at the field's top-left corner, so it covers the caret.
  TrackPopupMenuEx(menu, 0, r.left, r.top, owner, nullptr);
  DestroyMenu(menu);
  EXPECT_FALSE(shownUnderMenu);
  EXPECT_TRUE(devtest::caretCell(col, row)) << "back once the menu closed";
  EXPECT_EQ(GetFocus(), field);

  // The note starts 10 pixels above the field and is 50 high, so it covers the caret; SW_SHOWNA
  // keeps the focus in the field.
  HWND note = keep(CreateWindowExW(0, u"TestOwner", u"", WS_POPUP, r.left, r.top - 10, 100, 50, owner, nullptr,
                                   nullptr, nullptr));
  ShowWindow(note, SW_SHOWNA);  // in front, without taking the focus
  EXPECT_EQ(GetFocus(), field);
  EXPECT_FALSE(devtest::caretCell(col, row));
  // Moved 100 pixels down and 120 right, the note no longer covers the 20-pixel-high field, so the
  // caret shows again.
  MoveWindow(note, r.left + 120, r.top + 100, 40, 20, TRUE);
  EXPECT_TRUE(devtest::caretCell(col, row));
}

// A list with the focus shows it even with nothing selected, and empty.
TEST_F(Painting, AFocusedListShowsItsFocusWithoutASelection) {
  Template t(WS_POPUP | WS_VISIBLE, 0, 0, 110, 60, u"List");
  t.item(0x83, u"", 5, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 2, 2, 100, 40)
      .item(0x80, u"Go", IDOK, WS_VISIBLE | WS_TABSTOP, 2, 44, 30, 12);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), PlainProc, 0));
  HWND list = GetDlgItem(d, 5);
  SetFocus(list);
  // Even with no items, the focused list must draw its focus marker.
  EXPECT_TRUE(has(screen(), u">")) << "an empty list";
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"alpha"));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"beta"));
  // Without a selection the marker sits on the first item.
  EXPECT_TRUE(has(screen(), u">alpha")) << os::toUtf8(screen());
  // Selecting index 1 moves the marker to beta.
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  EXPECT_TRUE(has(screen(), u">beta"));
  EXPECT_FALSE(has(screen(), u">alpha"));
  SetFocus(GetDlgItem(d, IDOK));
  // Once the focus leaves the list, the marker goes away.
  EXPECT_FALSE(has(screen(), u">beta"));
}
