// The dialog manager: templates, WM_INITDIALOG and focus, keyboard
// navigation, default buttons, modal loops and the dialog item helpers.
#include "gwes/dialogs/dialog.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;
using dlgtest::Template;
using dlgtest::ownerLog;
using dlgtest::pumpDialog;

// Ids of the Find-like template's controls; the static labels all use id 0xFFFF.
constexpr int kField = 1023;
constexpr int kDirection = 1026;
constexpr int kMatchCase = 1025;
constexpr int kFindNext = 40041;

// Shared record of what TestProc saw, plus settings that steer how it reacts. SetUp resets it, and
// a test resets it again before each additional dialog it makes.
struct ProcLog {
  std::vector<int> commands;
  int inits = 0;
  // lParam of WM_INITDIALOG: the value passed to the create or DialogBox call.
  LPARAM initParam = 0;
  // wParam of WM_INITDIALOG: the control the dialog manager means to focus.
  HWND initFocus = nullptr;
  // TestProc's answer to WM_INITDIALOG. TRUE lets the dialog manager set the focus; FALSE keeps
  // whatever focus the procedure chose.
  BOOL initResult = TRUE;
  int closes = 0;
  // What WM_CLOSE does: 0 nothing (not handled), 1 EndDialog(7), 2 DestroyWindow.
  int onClose = 0;
  // WM_COMMAND ids that end a modal dialog with the id as its value.
  std::vector<int> endOn;
  // Runs during WM_INITDIALOG with the dialog, when every control already exists.
  std::function<void(HWND)> onInit;
};
// A single global record, because the dialog procedure has no pointer back to the test.
ProcLog g;

// Dialog procedure for every dialog in this file: it records each message of interest in g and
// acts on g's settings. It returns FALSE for WM_CLOSE even after acting on it.
BOOL TestProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG:
      ++g.inits;
      g.initParam = l;
      g.initFocus = reinterpret_cast<HWND>(w);
      if (g.onInit) g.onInit(d);
      return g.initResult;
    case WM_COMMAND: {
      // The low word of wParam is the control id; the notification code is not kept.
      int id = LOWORD(static_cast<DWORD>(w));
      g.commands.push_back(id);
      // If the id is listed in endOn, it ends a modal dialog and becomes DialogBox's return value.
      if (std::find(g.endOn.begin(), g.endOn.end(), id) != g.endOn.end()) EndDialog(d, id);
      return TRUE;
    }
    case WM_CLOSE:
      ++g.closes;
      // EndDialog(7) or DestroyWindow covers the two ways a procedure can close. Returning FALSE
      // lets the tests see what the default WM_CLOSE path then does.
      if (g.onClose == 1) EndDialog(d, 7);
      if (g.onClose == 2) DestroyWindow(d);
      return FALSE;
    default:
      return FALSE;
  }
}

// A Find-like dialog: label, field, label, drop-down list, check box,
// default button, cancel button and a control of an unregistered class.
Template findTemplate(DWORD extraStyle = WS_VISIBLE) {
  // A centred dialog in 9-point "System"; extraStyle is WS_VISIBLE by default, or 0 for a hidden
  // template.
  Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | extraStyle, 0, 0, 118, 49, u"Find", 9,
             u"System");
  // "TestField" is a class given by name rather than by ordinal. The last item has no WS_VISIBLE
  // and sits at negative coordinates.
  t.item(0x82, u"Find what:", 0xFFFF, WS_VISIBLE | WS_GROUP, 1, 5, 36, 8)
      .item(u"TestField", u"", kField, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 38, 2, 78, 14)
      .item(0x82, u"Direction:", 0xFFFF, WS_VISIBLE | WS_GROUP, 1, 19, 33, 8)
      .item(0x85, u"", kDirection, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 38, 18, 30, 30)
      .item(0x80, u"Match case", kMatchCase, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 70, 19, 46, 10)
      .item(0x80, u"Find Next", kFindNext, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 12, 32, 44, 14)
      .item(0x80, u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 62, 32, 44, 14)
      .item(u"NoSuchClass", u"", 0xFFFF, 0, -10, -10, 6, 6);
  return t;
}

class Dialogs : public DialogTest {
 protected:
  // Resets g so that settings from an earlier test cannot leak into this one.
  void SetUp() override {
    DialogTest::SetUp();
    g = ProcLog{};
  }
  // Creates a modeless dialog run by TestProc; param arrives as WM_INITDIALOG's lParam.
  HWND modeless(Template& t, HWND owner, LPARAM param = 0) {
    return keep(CreateDialogIndirectParamW(nullptr, t.get(), owner, TestProc, param));
  }
};

TEST_F(Dialogs, TemplateBuildsTheControlsAndInitDialogComesLastWithTheParam) {
  g.onInit = [](HWND d) {
    // Every control exists when WM_INITDIALOG arrives.
    EXPECT_NE(GetDlgItem(d, kField), nullptr);
    EXPECT_NE(GetDlgItem(d, IDCANCEL), nullptr);
  };
  HWND owner = makeOwner();
  Template t = findTemplate();
  HWND d = modeless(t, owner, 1234);
  ASSERT_NE(d, nullptr);
  // "#32770" is the class name of a dialog.
  EXPECT_EQ(devtest::className(d), u"#32770");
  EXPECT_EQ(g.inits, 1);
  EXPECT_EQ(g.initParam, 1234);
  // WM_INITDIALOG's wParam names the field, the first tab stop.
  EXPECT_EQ(g.initFocus, GetDlgItem(d, kField));
  // For this popup dialog, GetParent returns its owner.
  EXPECT_EQ(GetParent(d), owner);
  WCHAR title[16];
  GetWindowTextW(d, title, 16);
  EXPECT_EQ(std::u16string(title), u"Find");
  EXPECT_EQ(devtest::className(GetDlgItem(d, kMatchCase)), u"BUTTON");
  EXPECT_EQ(devtest::className(GetDlgItem(d, kDirection)), u"COMBOBOX");
  EXPECT_TRUE(IsWindowVisible(d));
  // The expected texts are the title and the non-empty control texts; the empty field, the combo
  // and the hidden control add nothing.
  EXPECT_EQ(devtest::windowTexts(d), u"Find\nFind what:\nDirection:\nMatch case\nFind Next\nCancel");
}

TEST_F(Dialogs, DialogUnitsFollowTheFontAndTheDialogIsCentredOnTheDesktop) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  // Low word is the horizontal base, high word the vertical. MapDialogRect scales x by bx/4 and y
  // by by/8; with bx 8, left 38 becomes 76.
  LONG base = GetDialogBaseUnits();
  int bx = LOWORD(static_cast<DWORD>(base)), by = HIWORD(static_cast<DWORD>(base));
  RECT r{38, 2, 38 + 78, 2 + 14};
  ASSERT_TRUE(MapDialogRect(d, &r));
  EXPECT_EQ(r.left, 38 * bx / 4);
  EXPECT_EQ(r.top, 2 * by / 8);
  EXPECT_EQ(r.right, 116 * bx / 4);
  RECT wr;
  GetWindowRect(GetDlgItem(d, kField), &wr);
  POINT origin{0, 0};
  ClientToScreen(d, &origin);
  EXPECT_EQ(wr.left - origin.x, r.left);
  // On the cell screen the one-line field sits on a whole text row, the row
  // its template line is on.
  EXPECT_EQ((wr.top - origin.y) % by, 0);
  // The row-aligned top stays within one row of the exact mapped top.
  EXPECT_LT(std::abs(wr.top - origin.y - r.top), by);
  RECT dr;
  GetWindowRect(d, &dr);
  int sw = GetSystemMetrics(SM_CXSCREEN);
  EXPECT_LE(dr.right - dr.left, sw);
  RECT area = os::dlg::workArea();  // the visible desktop
  // Centring is on the work area. Doubled centres are compared with a tolerance of 1 because odd
  // sizes cannot split evenly.
  EXPECT_NEAR(dr.left + dr.right, area.left + area.right, 1);
  EXPECT_NEAR(dr.top + dr.bottom, area.top + area.bottom, 1);
}

TEST_F(Dialogs, InitDialogTrueFocusesTheFirstTabStopFalseKeepsTheProceduresChoice) {
  HWND owner = makeOwner();
  Template t = findTemplate();
  HWND d = modeless(t, owner);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));
  EXPECT_EQ(GetActiveWindow(), d);
  // The first dialog is destroyed so it cannot affect the second one's focus.
  DestroyWindow(d);

  g = ProcLog{};
  // With FALSE returned, the procedure's own SetFocus to Cancel has to stand.
  g.initResult = FALSE;
  g.onInit = [](HWND dlg) { SetFocus(GetDlgItem(dlg, IDCANCEL)); };
  Template t2 = findTemplate();
  HWND d2 = modeless(t2, owner);
  EXPECT_EQ(GetFocus(), GetDlgItem(d2, IDCANCEL));
}

// A field the procedure filled gets the focus with its text selected, so
// typing replaces it: at once, when shown later, and back from another window.
TEST_F(Dialogs, FirstFieldGetsTheFocusWithItsTextSelected) {
  HWND owner = makeOwner();
  // Runs once with a visible template and once with a hidden one that is shown afterwards.
  for (DWORD visible : {DWORD{WS_VISIBLE}, DWORD{0}}) {
    SCOPED_TRACE(visible ? "visible template" : "shown later");
    g = ProcLog{};
    g.onInit = [](HWND d) { SetDlgItemTextW(d, kField, u"kept"); };
    Template t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | visible, 0, 0, 118, 30, u"Find", 9, u"System");
    t.item(0x81, u"", kField, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 2, 78, 14)
        .item(0x80, u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 4, 16, 44, 12);
    HWND d = modeless(t, owner);
    if (!visible) ShowWindow(d, SW_SHOW);
    HWND field = GetDlgItem(d, kField);
    ASSERT_EQ(GetFocus(), field);
    // EM_GETSEL packs the start in the low word and the end in the high word, so 0 to 4 covers all
    // of "kept".
    EXPECT_EQ(SendMessageW(field, EM_GETSEL, 0, 0), MAKELONG(0, 4));
    // The selection is collapsed to 2, so the check after reactivation proves the text was
    // selected again.
    SendMessageW(field, EM_SETSEL, 2, 2);
    SetActiveWindow(owner);
    SetActiveWindow(d);
    ASSERT_EQ(GetFocus(), field);
    EXPECT_EQ(SendMessageW(field, EM_GETSEL, 0, 0), MAKELONG(0, 4));
    DestroyWindow(d);
  }
}

TEST_F(Dialogs, HiddenTemplateStaysHiddenUntilShownThenFocusesItsFirstTabStop) {
  HWND owner = makeOwner();
  // The owner holds the focus, and the hidden dialog must not take it.
  SetFocus(owner);
  Template t = findTemplate(0);
  HWND d = modeless(t, owner);
  EXPECT_FALSE(IsWindowVisible(d));
  EXPECT_EQ(GetFocus(), owner);
  ShowWindow(d, SW_SHOW);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));
}

TEST_F(Dialogs, TabAndShiftTabWalkTheTabStopsSkippingDisabledOnes) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  HWND field = GetDlgItem(d, kField), combo = GetDlgItem(d, kDirection), check = GetDlgItem(d, kMatchCase),
       next = GetDlgItem(d, kFindNext), cancel = GetDlgItem(d, IDCANCEL);
  std::vector<HWND> seen;
  // Five Tabs from the field visit the other four stops and wrap back; the labels and the hidden
  // control are not tab stops.
  for (int i = 0; i < 5; ++i) {
    devtest::pressKey(VK_TAB);
    pumpDialog(d);
    seen.push_back(GetFocus());
  }
  EXPECT_EQ(seen, (std::vector<HWND>{combo, check, next, cancel, field}));
  // Shift+Tab from the field wraps back to Cancel, the last stop.
  devtest::pressKey(VK_TAB, MOD_SHIFT);
  pumpDialog(d);
  EXPECT_EQ(GetFocus(), cancel);
  // With Find Next disabled, Shift+Tab from Cancel skips over it to the check box.
  EnableWindow(next, FALSE);
  devtest::pressKey(VK_TAB, MOD_SHIFT);
  pumpDialog(d);
  EXPECT_EQ(GetFocus(), check);
  // Forward from the check box skips the disabled Find Next; backward from the field wraps to
  // Cancel.
  EXPECT_EQ(GetNextDlgTabItem(d, check, FALSE), cancel);
  EXPECT_EQ(GetNextDlgTabItem(d, field, TRUE), cancel);
  // The field typed into kept no tab character.
  EXPECT_EQ(GetWindowTextLengthW(field), 0);
}

TEST_F(Dialogs, EnterRunsTheDefaultButtonOrTheFocusedPushButtonEscSendsCancel) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  struct Case {
    int focusId;
    int key;
    int expected;
  };
  // Each case focuses one control, presses one key and expects exactly one command.
  const Case cases[] = {
      {kField, VK_RETURN, kFindNext},      // the default push button
      {kMatchCase, VK_RETURN, kFindNext},  // a check box does not take Enter
      {IDCANCEL, VK_RETURN, IDCANCEL},     // a focused push button is pressed itself
      {kField, VK_ESCAPE, IDCANCEL},
      {kFindNext, VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    g.commands.clear();
    SetFocus(GetDlgItem(d, c.focusId));
    devtest::pressKey(c.key);
    pumpDialog(d);
    EXPECT_EQ(g.commands, std::vector<int>{c.expected}) << "focus " << c.focusId << " key " << c.key;
  }
  // Enter on the focused check box did not toggle it.
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), 0u);
  // The low word is the default button's id; the high word is compared with a fixed marker value.
  LRESULT def = SendMessageW(d, DM_GETDEFID, 0, 0);
  EXPECT_EQ(LOWORD(static_cast<DWORD>(def)), kFindNext);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(def)), 0x534B);
}

TEST_F(Dialogs, SetDefIdMovesTheDefaultToAnotherButton) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  // DM_SETDEFID restyles both buttons: Cancel now reports DLGC_DEFPUSHBUTTON and Find Next
  // DLGC_UNDEFPUSHBUTTON.
  SendMessageW(d, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessageW(d, DM_GETDEFID, 0, 0))), IDCANCEL);
  EXPECT_TRUE(SendDlgItemMessageW(d, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  EXPECT_TRUE(SendDlgItemMessageW(d, kFindNext, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
  SetFocus(GetDlgItem(d, kField));
  // Enter from the field now runs Cancel.
  devtest::pressKey(VK_RETURN);
  pumpDialog(d);
  EXPECT_EQ(g.commands, std::vector<int>{IDCANCEL});
}

TEST_F(Dialogs, KeystrokesForTheDialogAreConsumedAndNeverReachTheOwner) {
  HWND owner = makeOwner();
  Template t = findTemplate();
  HWND d = modeless(t, owner);
  // Earlier owner messages are cleared, so only this loop's messages are counted.
  ownerLog().messages.clear();
  // The program's loop: the dialog first, then the window.
  devtest::pressKey('S', MOD_CONTROL);
  devtest::typeText(u"abc");
  devtest::pressKey(VK_F3);
  MSG m;
  int taken = 0, passed = 0;
  // Every message goes to IsDialogMessageW first. Only the ones it refuses are dispatched, and
  // those are counted in passed.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (IsDialogMessageW(d, &m)) {
      ++taken;
      continue;
    }
    ++passed;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  EXPECT_EQ(passed, 0);
  EXPECT_GE(taken, 7);
  // The owner received no WM_KEYDOWN at all.
  EXPECT_EQ(std::count(ownerLog().messages.begin(), ownerLog().messages.end(), WM_KEYDOWN), 0);
  WCHAR buf[16];
  GetDlgItemTextW(d, kField, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"\x13" u"abc");  // Ctrl+S typed its control character into the field

  // Messages for other windows are not the dialog's.
  MSG other{owner, WM_KEYDOWN, 'S', 1, 0, {}};
  // IsDialogMessageW refuses this message because it is addressed to the owner.
  EXPECT_FALSE(IsDialogMessageW(d, &other));
}

TEST_F(Dialogs, CheckBoxTogglesOnClickSpaceAndMessagesAndNotifies) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  HWND check = GetDlgItem(d, kMatchCase);
  // pressButton clicks the check box; as an auto check box it toggles itself and reports its id.
  devtest::pressButton(d, kMatchCase);
  pumpDialog(d);
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), BST_CHECKED);
  EXPECT_EQ(g.commands, std::vector<int>{kMatchCase});
  SetFocus(check);
  devtest::pressKey(VK_SPACE);
  pumpDialog(d);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  CheckDlgButton(d, kMatchCase, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), BST_CHECKED);
  // The SetFocus above is why BM_GETSTATE includes this bit.
  EXPECT_TRUE(SendMessageW(check, BM_GETSTATE, 0, 0) & 0x0008);  // focused
  // A tap on the control is a click.
  RECT r;
  GetWindowRect(check, &r);
  // A tap near its top-left corner toggles it back to unchecked.
  devtest::tap(r.left + 2, r.top + 2);
  pumpDialog(d);
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), BST_UNCHECKED);
  // Disabled: neither clicks nor BM_CLICK.
  EnableWindow(check, FALSE);
  devtest::tap(r.left + 2, r.top + 2);
  // BM_CLICK on the disabled button is ignored as well.
  SendMessageW(check, BM_CLICK, 0, 0);
  pumpDialog(d);
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), BST_UNCHECKED);
}

TEST_F(Dialogs, AutoRadioButtonsFormAGroupAndArrowsMoveWithinIt) {
  Template t(WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, u"Radio");
  // WS_GROUP on One starts the radio group and WS_GROUP on OK ends it, so the arrows cycle only
  // through One, Two and Three.
  t.item(0x80, u"One", 11, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 2, 2, 60, 10)
      .item(0x80, u"Two", 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 2, 14, 60, 10)
      .item(0x80, u"Three", 13, WS_VISIBLE | BS_AUTORADIOBUTTON, 2, 26, 60, 10)
      .item(0x80, u"OK", IDOK, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 2, 40, 40, 14);
  HWND d = modeless(t, makeOwner());
  CheckDlgButton(d, 11, BST_CHECKED);
  SetFocus(GetDlgItem(d, 11));
  // As these are auto radio buttons, Down moves the focus to Two, checks it and unchecks One.
  devtest::pressKey(VK_DOWN);
  pumpDialog(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 12));
  EXPECT_EQ(IsDlgButtonChecked(d, 11), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, 12), 1u);
  // Up goes from Two to One, and the second Up wraps round to Three.
  devtest::pressKey(VK_UP);
  pumpDialog(d);
  devtest::pressKey(VK_UP);
  pumpDialog(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 13));  // wraps within the group
  EXPECT_EQ(IsDlgButtonChecked(d, 13), 1u);
  EXPECT_EQ(IsDlgButtonChecked(d, 12), 0u);
}

TEST_F(Dialogs, GetDlgItemIntReadsNumbersAndRefusesEverythingElse) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  };
  // Signed parsing accepts a sign and surrounding spaces, while unsigned parsing refuses '-'.
  // Trailing text, an empty field or a lone sign all fail. 2147483648 overflows as signed, but
  // -2147483648 fits and returns the bits 0x80000000.
  const Case cases[] = {
      {u"12", TRUE, 12, TRUE},
      {u"-10", TRUE, static_cast<UINT>(-10), TRUE},
      {u"-10", FALSE, 0, FALSE},
      {u"+7", TRUE, 7, TRUE},
      {u" 9 ", TRUE, 9, TRUE},
      {u"abc", TRUE, 0, FALSE},
      {u"", TRUE, 0, FALSE},
      {u"-", TRUE, 0, FALSE},
      {u"12pt", TRUE, 0, FALSE},
      {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},
      {u"2147483647", TRUE, 2147483647u, TRUE},
      {u"2147483648", TRUE, 0, FALSE},
      {u"-2147483648", TRUE, 0x80000000u, TRUE},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(d, kField, c.text);
    // 99 is neither TRUE nor FALSE, so each case proves that ok was written.
    BOOL ok = 99;
    EXPECT_EQ(GetDlgItemInt(d, kField, &ok, c.isSigned), c.value) << os::toUtf8(c.text);
    EXPECT_EQ(ok, c.ok) << os::toUtf8(c.text);
  }
  SetDlgItemTextW(d, kField, u"31");
  EXPECT_EQ(GetDlgItemInt(d, kField, nullptr, TRUE), 31u);  // no flag wanted
  // Written as signed, the value is "-42"; written as unsigned, the same bits give 4294967254,
  // which is 4294967296 - 42.
  SetDlgItemInt(d, kField, static_cast<UINT>(-42), TRUE);
  WCHAR buf[16];
  GetDlgItemTextW(d, kField, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"-42");
  SetDlgItemInt(d, kField, static_cast<UINT>(-42), FALSE);
  GetDlgItemTextW(d, kField, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"4294967254");
  // A missing control gives length 0 and an empty buffer.
  EXPECT_EQ(GetDlgItemTextW(d, 5555, buf, 16), 0u);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(Dialogs, ModalDialogDisablesItsOwnerAndReturnsTheEndDialogValue) {
  HWND owner = makeOwner();
  // Enter runs Find Next, whose id ends the dialog and becomes DialogBox's result.
  g.endOn = {IDOK, IDCANCEL, kFindNext};
  bool ownerWasEnabled = true;
  HWND seen = nullptr;
  std::u16string seenClass;
  Script s;
  // The step receives the modal dialog while DialogBoxIndirectParamW is still running; done()
  // counts the steps that ran and is checked as 1 below.
  s.then([&](HWND modal) {
     seen = modal;
     seenClass = devtest::className(modal);
     ownerWasEnabled = IsWindowEnabled(owner);
     EXPECT_EQ(GetActiveWindow(), modal);
     EXPECT_EQ(GetFocus(), GetDlgItem(modal, kField));
     // "x" goes into the field, then Enter presses the default button.
     devtest::typeText(u"x");
     devtest::pressKey(VK_RETURN);
   }).install();
  // A hidden template, yet the step above finds the dialog active with its field focused.
  Template t = findTemplate(0);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, t.get(), owner, TestProc, 5);
  EXPECT_EQ(r, kFindNext);
  EXPECT_EQ(s.done(), 1u);
  // The owner was disabled while the dialog ran; afterwards it is enabled again and active again.
  EXPECT_FALSE(ownerWasEnabled);
  EXPECT_EQ(seenClass, u"#32770");
  // By the time DialogBox returns, the dialog window is gone.
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(g.initParam, 5);
}

TEST_F(Dialogs, ModalDialogEndsByButtonPressAndByCloseAndRejectsABadTemplate) {
  HWND owner = makeOwner();
  g.endOn = {IDOK, IDCANCEL};
  Script s;
  // The Cancel press ends the dialog through endOn.
  s.then([](HWND modal) { devtest::pressButton(modal, IDCANCEL); });
  s.install();
  Template t = findTemplate();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), owner, TestProc, 0), IDCANCEL);

  // WM_CLOSE not handled: it becomes IDCANCEL.
  g = ProcLog{};
  g.endOn = {IDCANCEL};
  Script s2;
  // Posted rather than sent, so it arrives through the modal loop.
  s2.then([](HWND modal) { PostMessageW(modal, WM_CLOSE, 0, 0); });
  s2.install();
  Template t2 = findTemplate();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t2.get(), owner, TestProc, 0), IDCANCEL);
  // TestProc saw WM_CLOSE once and returned FALSE. The default path turned it into IDCANCEL, which
  // endOn made the result.
  EXPECT_EQ(g.closes, 1);

  // WM_CLOSE that ends the dialog itself gets no IDCANCEL after it.
  g = ProcLog{};
  g.onClose = 1;
  g.endOn = {IDCANCEL};
  Script s3;
  s3.then([](HWND modal) { PostMessageW(modal, WM_CLOSE, 0, 0); });
  s3.install();
  Template t3 = findTemplate();
  // The 7 comes from EndDialog in TestProc's WM_CLOSE; pumping afterwards shows that no IDCANCEL
  // was queued.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t3.get(), owner, TestProc, 0), 7);
  devtest::pump();
  EXPECT_TRUE(g.commands.empty());

  // A null template fails with -1 and leaves the owner enabled.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, owner, TestProc, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, EndDialogDuringInitDialogEndsWithoutWaiting) {
  HWND owner = makeOwner();
  g.onInit = [](HWND d) { EndDialog(d, 42); };
  // The hook fails the test if the modal loop starts waiting at all.
  devtest::setModalHook([](HWND) { ADD_FAILURE() << "no wait expected"; });
  Template t = findTemplate();
  // The result is the 42 passed to EndDialog inside WM_INITDIALOG.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), owner, TestProc, 0), 42);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, ModelessDialogDestroyedOnCloseLeavesNoCancelBehind) {
  HWND owner = makeOwner();
  // With onClose 2, the procedure destroys the dialog on WM_CLOSE.
  g.onClose = 2;
  Template t = findTemplate();
  HWND d = modeless(t, owner);
  SendMessageW(d, WM_CLOSE, 0, 0);
  pumpDialog(d);
  EXPECT_FALSE(IsWindow(d));
  // Destroying the dialog in WM_CLOSE leaves no IDCANCEL behind, and activation returns to the
  // owner.
  EXPECT_TRUE(g.commands.empty());
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(Dialogs, ModelessEndDialogOnlyHides) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  // On a modeless dialog, EndDialog returns TRUE and hides the window but keeps it.
  EXPECT_TRUE(EndDialog(d, 3));
  EXPECT_TRUE(IsWindow(d));
  EXPECT_FALSE(IsWindowVisible(d));
}

TEST_F(Dialogs, DialogRemembersItsFocusedControlAcrossDeactivation) {
  HWND owner = makeOwner();
  Template t = findTemplate();
  HWND d = modeless(t, owner);
  SetFocus(GetDlgItem(d, kMatchCase));
  SetActiveWindow(owner);
  EXPECT_EQ(GetActiveWindow(), owner);
  SetActiveWindow(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kMatchCase));
  // With lParam FALSE, WM_NEXTDLGCTL moves to the next tab stop after the check box, which is Find
  // Next. With lParam TRUE, wParam names the control to focus.
  SendMessageW(d, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kFindNext));
  SendMessageW(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kField)), TRUE);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, kField));
}

TEST_F(Dialogs, DialogLongsHoldTheProcedureAndUserData) {
  Template t = findTemplate();
  HWND d = modeless(t, makeOwner());
  // DWL_DLGPROC holds the procedure given at creation, and DWL_USER stores whatever value is set.
  EXPECT_EQ(reinterpret_cast<DLGPROC>(GetWindowLongW(d, DWL_DLGPROC)), &TestProc);
  SetWindowLongW(d, DWL_USER, 77);
  EXPECT_EQ(GetWindowLongW(d, DWL_USER), 77);
  // A message sent to a missing control id returns 0.
  EXPECT_EQ(SendDlgItemMessageW(d, 9999, BM_GETCHECK, 0, 0), 0);
}

}  // namespace

namespace {

// What a terminal sends for Esc and a key read at once: the Esc marked as
// the one before the key, then the key as typed.
void escapeThen(int vk, char32_t ch) {
  display::InputEvent esc;
  esc.kind = display::EventKind::KeyDown;
  esc.vk = VK_ESCAPE;
  esc.ch = 27;
  // escapesNext marks this Esc as having arrived together with the key that follows it.
  esc.escapesNext = true;
  os::wm::handleInputEvent(esc);
  display::InputEvent key;
  key.kind = display::EventKind::KeyDown;
  key.vk = vk;
  key.ch = ch;
  os::wm::handleInputEvent(key);
}

}  // namespace

// Esc and a key in one read are Alt with the key only where Alt and that key
// do something (a mnemonic of the dialog, an accelerator); otherwise they are
// the two keys, each doing what it does typed alone.
TEST_F(Dialogs, EscapeBeforeAKeyIsAltOnlyWhereThatIsBound) {
  Template t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 118, 40, u"Find", 9, u"System");
  t.item(u"TestField", u"", kField, WS_VISIBLE | WS_TABSTOP, 2, 2, 78, 14)
      .item(0x80, u"Match &case", kMatchCase, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 2, 20, 60, 10)
      .item(0x80, u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 70, 20, 44, 14);
  HWND d = modeless(t, makeOwner());
  HWND field = GetDlgItem(d, kField);
  // windowTexts of the field alone yields its current text.
  auto fieldText = [&] { return devtest::windowTexts(field); };

  SetFocus(field);
  escapeThen('C', 'c');  // Alt+C: the mnemonic of the check box
  pumpDialog(d);
  // The check box toggled and sent its command, and no character reached the field.
  EXPECT_EQ(IsDlgButtonChecked(d, kMatchCase), 1u);
  EXPECT_EQ(g.commands, std::vector<int>{kMatchCase});
  EXPECT_EQ(fieldText(), u"");

  g.commands.clear();
  SetFocus(field);
  escapeThen('Z', 'z');  // nothing has Alt+Z: Esc cancels, and z is typed
  pumpDialog(d);
  EXPECT_EQ(g.commands, std::vector<int>{IDCANCEL});
  EXPECT_EQ(fieldText(), u"z");

  // With Alt+Z bound in an accelerator table, Esc and z are taken as Alt+Z: no IDCANCEL is sent,
  // and the field keeps only the earlier z.
  ACCEL altZ{FVIRTKEY | FALT, 'Z', 77};
  HACCEL table = CreateAcceleratorTableW(&altZ, 1);
  g.commands.clear();
  escapeThen('Z', 'z');  // now an accelerator takes Alt+Z
  pumpDialog(d);
  EXPECT_EQ(g.commands, std::vector<int>{});
  EXPECT_EQ(fieldText(), u"z");
  // The table is destroyed, so Alt+Z is unbound for the next step.
  DestroyAcceleratorTable(table);

  // Alt+Space is bound to nothing, so Esc cancels again and the space is typed after the z.
  escapeThen(VK_SPACE, ' ');  // Alt+Space: bound to nothing here
  pumpDialog(d);
  EXPECT_EQ(g.commands, std::vector<int>{IDCANCEL});
  EXPECT_EQ(fieldText(), u"z ");
}
