// The list controls: combo box messages and their semantics, the drop-down
// list by keyboard and mouse, notifications, and the list box; buttons and
// statics alone; a real EDIT in a dialog with an accelerator on the owner.
#include "gwes/wm/wm.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::pumpDialog;
using dlgtest::Template;

std::vector<std::pair<int, WORD>> g_notes;  // (control id, notification)

BOOL NotesProc(HWND, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND) {
    g_notes.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
    return TRUE;
  }
  return FALSE;
}

constexpr int kList = 100, kSorted = 101, kDrop = 102, kBox = 103, kOk = IDOK;

class Controls : public DialogTest {
 protected:
  // Builds one visible, centred dialog whose five controls are all tab stops, in this tab order:
  // two drop-down lists (the second sorted), a drop-down with an edit field, a list box that
  // notifies, and OK as the default push button. The numeric classes are the standard
  // dialog-template ordinals for combo box, list box and button.
  void SetUp() override {
    DialogTest::SetUp();
    g_notes.clear();
    Template t(WS_POPUP | WS_VISIBLE | DS_CENTER, 0, 0, 110, 120, u"Lists");
    t.item(0x85, u"", kList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 4, 4, 60, 60)
        .item(0x85, u"", kSorted, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 4, 20, 60, 60)
        .item(0x85, u"", kDrop, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 4, 36, 40, 60)
        .item(0x83, u"", kBox, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 4, 52, 60, 32)
        .item(0x80, u"OK", kOk, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 100, 40, 14);
    // The ASSERT stops the test here if creation failed, so the helpers below never send to a null
    // dialog.
    dlg_ = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), NotesProc, 0));
    ASSERT_NE(dlg_, nullptr);
  }
  // Every helper below goes through the dialog by control id, so tests address controls only by
  // the constants above.
  LRESULT send(int id, UINT m, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(dlg_, id, m, w, l); }
  // The string travels in lParam as a pointer, which is the form the CB_ and LB_ string messages
  // read.
  LRESULT sendText(int id, UINT m, WPARAM w, const char16_t* s) { return send(id, m, w, reinterpret_cast<LPARAM>(s)); }
  void add(int id, std::initializer_list<const char16_t*> items) {
    for (const char16_t* s : items) sendText(id, CB_ADDSTRING, 0, s);
  }
  // Reads item i into a zeroed 64-unit buffer; if the index is bad and nothing is written, the
  // result is an empty string.
  std::u16string itemText(int id, int i) {
    WCHAR buf[64] = {};
    send(id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  // The control's window text: for a combo, the field or the text of the current selection.
  std::u16string text(int id) {
    WCHAR buf[64] = {};
    GetDlgItemTextW(dlg_, id, buf, 64);
    return buf;
  }
  // Queues the key through the device input, then pumps the dialog so the key is fully processed
  // before the caller checks any state; mods takes MOD_ flags such as MOD_ALT.
  void key(int vk, unsigned mods = 0) {
    devtest::pressKey(vk, mods);
    pumpDialog(dlg_);
  }
  // Filters g_notes to one control's codes, keeping their order, so a test can compare an exact
  // notification sequence.
  std::vector<WORD> notesOf(int id) {
    std::vector<WORD> out;
    for (auto& [i, code] : g_notes) {
      if (i == id) out.push_back(code);
    }
    return out;
  }
  // Finds the open drop-down by scanning the top-level windows for a visible one of class
  // COMBOLBOX; a closed list is not visible, so the result is nullptr.
  HWND dropped() {
    for (HWND h : os::wm::topLevels()) {
      if (IsWindowVisible(h) && devtest::className(h) == u"COMBOLBOX") return h;
    }
    return nullptr;
  }
  HWND dlg_ = nullptr;
};

// Each step sends one message to kList, then checks both its return value and CB_GETCURSEL, so a
// step that returns the right value but mishandles the selection still fails.
TEST_F(Controls, ComboMessagesFollowThePlatformSemantics) {
  add(kList, {u"Up", u"Down", u"Sideways"});
  // Drops whatever CB_ADDSTRING recorded, so the final check covers only the steps.
  g_notes.clear();
  struct Step {
    UINT msg;
    WPARAM w;
    const char16_t* s;
    LRESULT expect;
    int selAfter;
  };
  // Traced with Up, Down, Sideways: "do" matches Down at 1. CB_FINDSTRING from 2 for "u" wraps
  // round to Up at 0. Inserting First at 0 shifts the selected Sideways from 2 to 3, so deleting
  // index 3 clears the selection. "Last" with -1 then appends at index 3.
  const Step steps[] = {
      {CB_GETCOUNT, 0, nullptr, 3, -1},
      {CB_SETCURSEL, 1, nullptr, 1, 1},
      {CB_SETCURSEL, 7, nullptr, CB_ERR, -1},  // out of range clears the selection
      {CB_SETCURSEL, 0, nullptr, 0, 0},
      {CB_SETCURSEL, static_cast<WPARAM>(-1), nullptr, CB_ERR, -1},
      {CB_SELECTSTRING, static_cast<WPARAM>(-1), u"do", 1, 1},  // prefix, case-insensitive
      {CB_SELECTSTRING, static_cast<WPARAM>(-1), u"zz", CB_ERR, 1},  // no match keeps the selection
      {CB_SELECTSTRING, 0, u"S", 2, 2},
      {CB_FINDSTRING, 2, u"u", 0, 2},  // starts after the index and wraps round
      {CB_FINDSTRING, static_cast<WPARAM>(-1), u"", 0, 2},
      {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"down", 1, 2},
      {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"dow", CB_ERR, 2},
      {CB_GETLBTEXTLEN, 2, nullptr, 8, 2},
      {CB_GETLBTEXTLEN, 3, nullptr, CB_ERR, 2},
      {CB_INSERTSTRING, 0, u"First", 0, 3},  // the selection moves with its item
      {CB_DELETESTRING, 3, nullptr, 3, -1},  // deleting the selected item clears it
      {CB_DELETESTRING, 9, nullptr, CB_ERR, -1},
      {CB_INSERTSTRING, static_cast<WPARAM>(-1), u"Last", 3, -1},
      {CB_INSERTSTRING, 9, u"Nowhere", CB_ERR, -1},
      {CB_SETITEMDATA, 1, nullptr, TRUE, -1},
      {CB_GETITEMDATA, 5, nullptr, CB_ERR, -1},
      {CB_RESETCONTENT, 0, nullptr, 0, -1},
      {CB_GETCOUNT, 0, nullptr, 0, -1},
      {CB_SELECTSTRING, static_cast<WPARAM>(-1), u"", CB_ERR, -1},
  };
  // n numbers the steps in the failure messages.
  int n = 0;
  for (const Step& s : steps) {
    // Steps without a string send lParam 0.
    LRESULT r = s.s ? sendText(kList, s.msg, s.w, s.s) : send(kList, s.msg, s.w, 0);
    EXPECT_EQ(r, s.expect) << "step " << n;
    EXPECT_EQ(send(kList, CB_GETCURSEL), s.selAfter) << "step " << n;
    ++n;
  }
  EXPECT_TRUE(notesOf(kList).empty());  // programmatic changes notify nobody
}

TEST_F(Controls, SortedComboInsertsCaseInsensitivelyAndTextFollowsTheSelection) {
  // Added out of order. The sorted combo places each item by a case-insensitive comparison, so
  // "Alpha" comes before "alpha2" and "Bravo" before "charlie".
  add(kSorted, {u"delta", u"Alpha", u"charlie", u"Bravo", u"alpha2"});
  std::vector<std::u16string> order;
  for (int i = 0; i < 5; ++i) order.push_back(itemText(kSorted, i));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Alpha", u"alpha2", u"Bravo", u"charlie", u"delta"}));
  // "Beta" falls between "alpha2" and "Bravo", and CB_ADDSTRING returns the index it landed on, 2.
  EXPECT_EQ(sendText(kSorted, CB_ADDSTRING, 0, u"Beta"), 2);
  // Adding items selects none, so a drop-down list shows no text yet.
  EXPECT_EQ(text(kSorted), u"");
  // Since "Beta" took index 2, index 3 is now "Bravo".
  send(kSorted, CB_SETCURSEL, 3);
  EXPECT_EQ(text(kSorted), u"Bravo");
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(dlg_, kSorted)), 5);
  // Selecting by string ignores case: "Delta" finds "delta", now at 5 after the insertion, and the
  // field shows the item's own spelling.
  EXPECT_EQ(sendText(kSorted, CB_SELECTSTRING, static_cast<WPARAM>(-1), u"Delta"), 5);
  EXPECT_EQ(text(kSorted), u"delta");
}

TEST_F(Controls, DropDownListKeysChangeTheSelectionAndNotify) {
  add(kList, {u"Up", u"Down", u"Sideways"});
  send(kList, CB_SETCURSEL, 0);
  // Focusing the combo records CBN_SETFOCUS, the first entry in the sequence expected below.
  SetFocus(GetDlgItem(dlg_, kList));
  key(VK_DOWN);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
  key(VK_DOWN);
  key(VK_DOWN);  // stays on the last
  EXPECT_EQ(send(kList, CB_GETCURSEL), 2);
  key(VK_UP);
  key(VK_HOME);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 0);
  // A typed character selects the item starting with it: "s" goes from Up at 0 to Sideways at 2.
  devtest::typeText(u"s");
  pumpDialog(dlg_);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 2);
  // Five CBN_SELCHANGE, one per real move: Down 0→1, Down 1→2, Up 2→1, Home 1→0 and "s" 0→2. The
  // third Down changes nothing and notifies nothing.
  EXPECT_EQ(notesOf(kList), (std::vector<WORD>{CBN_SETFOCUS, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE,
                                               CBN_SELCHANGE}));
  // Enter still runs the default button while the list is closed.
  g_notes.clear();
  key(VK_RETURN);
  EXPECT_EQ(notesOf(kOk), std::vector<WORD>{BN_CLICKED});
}

TEST_F(Controls, DroppedListOpensByKeysChoosesWithEnterAndCancelsWithEscape) {
  add(kList, {u"Up", u"Down", u"Sideways"});
  send(kList, CB_SETCURSEL, 0);
  SetFocus(GetDlgItem(dlg_, kList));
  // Cleared so that only the notifications of opening the list are compared.
  g_notes.clear();
  key(VK_F4);
  ASSERT_NE(dropped(), nullptr);
  EXPECT_TRUE(send(kList, CB_GETDROPPEDSTATE));
  EXPECT_EQ(notesOf(kList), std::vector<WORD>{CBN_DROPDOWN});
  RECT combo, list;
  GetWindowRect(GetDlgItem(dlg_, kList), &combo);
  GetWindowRect(dropped(), &list);
  // Right under the field, leaving the row of the list's frame free on a
  // display of character cells.
  SIZE frame = os::wm::frameMargin();
  // Worked case: with a frame margin cy of 1 the list's top is exactly the combo's bottom; with cy
  // 8 it starts 8 lower.
  EXPECT_EQ(list.top, combo.bottom + (frame.cy > 1 ? frame.cy : 0));
  EXPECT_GE(frame.cy, 1);
  EXPECT_EQ(list.left, combo.left);
  // While the list is open, the two Downs move only the marked row, to index 2; the combo's
  // selection does not follow yet.
  key(VK_DOWN);
  key(VK_DOWN);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 0);  // only marked while open
  g_notes.clear();
  key(VK_RETURN);  // closes the list, does not press OK
  EXPECT_EQ(dropped(), nullptr);
  // Enter confirms the marked row 2. The selection change is reported only now, followed by
  // CBN_SELENDOK and CBN_CLOSEUP.
  EXPECT_EQ(send(kList, CB_GETCURSEL), 2);
  EXPECT_EQ(notesOf(kList), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_TRUE(notesOf(kOk).empty());

  // Alt+Down also opens the list.
  key(VK_DOWN, MOD_ALT);
  ASSERT_NE(dropped(), nullptr);
  // Up moves only the mark, and Escape then discards it, so the selection stays 2.
  key(VK_UP);
  g_notes.clear();
  key(VK_ESCAPE);  // closes the list, does not cancel the dialog
  EXPECT_EQ(dropped(), nullptr);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 2);
  // Escape reports code 10 and then CBN_CLOSEUP, with no CBN_SELCHANGE.
  EXPECT_EQ(notesOf(kList), (std::vector<WORD>{10, CBN_CLOSEUP}));
  EXPECT_TRUE(notesOf(IDCANCEL).empty());

  // Space also opens a drop-down list; the Escape after it closes the list again.
  key(VK_SPACE);
  EXPECT_NE(dropped(), nullptr);
  key(VK_ESCAPE);
}

TEST_F(Controls, ExtendedUiOpensWithDownAndIgnoresF4) {
  add(kList, {u"Up", u"Down"});
  send(kList, CB_SETCURSEL, 0);
  // CB_SETEXTENDEDUI answers 0 when it is set.
  EXPECT_EQ(send(kList, CB_SETEXTENDEDUI, TRUE), 0);
  EXPECT_TRUE(send(kList, CB_GETEXTENDEDUI));
  SetFocus(GetDlgItem(dlg_, kList));
  // With the extended UI on, F4 opens nothing. Down opens the list but leaves the selection at 0.
  key(VK_F4);
  EXPECT_EQ(dropped(), nullptr);
  key(VK_DOWN);
  EXPECT_NE(dropped(), nullptr);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 0);
  key(VK_ESCAPE);
}

TEST_F(Controls, DroppedListIsChosenByTapAndClosedByATapElsewhere) {
  add(kList, {u"Up", u"Down", u"Sideways"});
  RECT combo;
  GetWindowRect(GetDlgItem(dlg_, kList), &combo);
  // A tap just inside the combo's top-left corner opens the list and gives the combo the focus.
  devtest::tap(combo.left + 4, combo.top + 4);
  pumpDialog(dlg_);
  HWND list = dropped();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, kList));
  RECT lr;
  GetWindowRect(list, &lr);
  // The list's height is split evenly among the three items. For example, a 30-pixel list gives
  // rowH 10, and the tap lands at top + 15, on "Down".
  int rowH = (lr.bottom - lr.top) / 3;
  g_notes.clear();
  devtest::tap(lr.left + 4, lr.top + rowH + rowH / 2);  // "Down"
  pumpDialog(dlg_);
  EXPECT_EQ(dropped(), nullptr);
  EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
  EXPECT_EQ(notesOf(kList), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

  // CB_SHOWDROPDOWN opens the list without any input.
  send(kList, CB_SHOWDROPDOWN, TRUE);
  ASSERT_NE(dropped(), nullptr);
  RECT ok;
  GetWindowRect(GetDlgItem(dlg_, kOk), &ok);
  g_notes.clear();
  devtest::tap(ok.left + 2, ok.top + 2);  // used up by closing the list
  pumpDialog(dlg_);
  EXPECT_EQ(dropped(), nullptr);
  // The closing tap also leaves the selection as it was.
  EXPECT_EQ(send(kList, CB_GETCURSEL), 1);
  EXPECT_TRUE(notesOf(kOk).empty());
}

TEST_F(Controls, DropDownWithFieldReadsTypedTextAndNumbers) {
  add(kDrop, {u"8", u"10", u"12"});
  // Selecting index 1 copies "10" into the field.
  send(kDrop, CB_SETCURSEL, 1);
  EXPECT_EQ(text(kDrop), u"10");
  // SetDlgItemInt writes "14" into the field, and GetDlgItemInt parses it back and sets ok.
  SetDlgItemInt(dlg_, kDrop, 14, TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(dlg_, kDrop, &ok, TRUE), 14u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(send(kDrop, CB_GETCURSEL), 1);  // typing does not select
  SetFocus(GetDlgItem(dlg_, kDrop));
  // The focus goes to the combo's child field rather than the combo itself, which is why IsChild
  // is checked.
  EXPECT_TRUE(IsChild(GetDlgItem(dlg_, kDrop), GetFocus()));
  g_notes.clear();
  // Emptying the field first makes the typed letters its whole content.
  SetDlgItemTextW(dlg_, kDrop, u"");
  devtest::typeText(u"abc");
  pumpDialog(dlg_);
  EXPECT_EQ(text(kDrop), u"abc");
  // "abc" is no number, so the result is 0 with ok FALSE.
  EXPECT_EQ(GetDlgItemInt(dlg_, kDrop, &ok, TRUE), 0u);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(notesOf(kDrop).empty());
  // The last notification recorded after typing is CBN_EDITCHANGE; the check does not depend on
  // what came before it.
  EXPECT_EQ(notesOf(kDrop).back(), CBN_EDITCHANGE);
  key(VK_DOWN);  // the field's Up/Down walk the list
  // From selection 1, Down goes to 2 even though the field held typed text, and the field's text
  // is replaced by "12".
  EXPECT_EQ(send(kDrop, CB_GETCURSEL), 2);
  EXPECT_EQ(text(kDrop), u"12");
  // Clearing the selection with -1 also empties the field.
  send(kDrop, CB_SETCURSEL, static_cast<WPARAM>(-1));
  EXPECT_EQ(text(kDrop), u"");
  // Tab leaves the field for the next control.
  key(VK_TAB);
  // kBox follows kDrop in the template's tab order.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, kBox));
}

TEST_F(Controls, DisabledComboTakesNoInput) {
  add(kList, {u"Up", u"Down"});
  send(kList, CB_SETCURSEL, 0);
  // Once disabled, the combo is left alone by taps, by CB_SHOWDROPDOWN and by tab navigation.
  EnableWindow(GetDlgItem(dlg_, kList), FALSE);
  RECT combo;
  GetWindowRect(GetDlgItem(dlg_, kList), &combo);
  devtest::tap(combo.left + 4, combo.top + 4);
  pumpDialog(dlg_);
  EXPECT_EQ(dropped(), nullptr);
  send(kList, CB_SHOWDROPDOWN, TRUE);
  EXPECT_EQ(dropped(), nullptr);
  // The first tab stop is no longer kList.
  EXPECT_NE(GetNextDlgTabItem(dlg_, nullptr, FALSE), GetDlgItem(dlg_, kList));
}

TEST_F(Controls, ListBoxSelectsByKeysAndTapsAndNotifies) {
  HWND box = GetDlgItem(dlg_, kBox);
  for (const char16_t* s : {u"one", u"two", u"three", u"four", u"five", u"six"}) {
    SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 6);
  // A new list box has no selection, and index 9 of 6 items fails with LB_ERR.
  EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(box, LB_SETCURSEL, 9, 0), LB_ERR);
  // "three" is five characters long.
  EXPECT_EQ(SendMessageW(box, LB_GETTEXTLEN, 2, 0), 5);
  SetFocus(box);
  // With nothing selected, Down selects the first item.
  key(VK_DOWN);
  EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
  key(VK_END);
  EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 5);
  // The box is only 32 dialog units high, and reaching the last of six items has to scroll it.
  EXPECT_GT(SendMessageW(box, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to show it
  key(VK_HOME);
  EXPECT_EQ(SendMessageW(box, LB_GETTOPINDEX, 0, 0), 0);
  // Page Down from the first item moves the selection forward by at least one.
  key(VK_NEXT);
  EXPECT_GT(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
  WCHAR buf[16];
  SendMessageW(box, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"two");
  key(VK_HOME);
  g_notes.clear();
  RECT r;
  GetWindowRect(box, &r);
  // Two taps on the first row 100 ms apart make a double tap. Home had already selected that row,
  // so the first tap changes nothing, and only LBN_DBLCLK is recorded.
  devtest::tap(r.left + 4, r.top + 4);
  devtest::advanceClock(100);
  devtest::tap(r.left + 4, r.top + 4);
  pumpDialog(dlg_);
  EXPECT_EQ(notesOf(kBox), (std::vector<WORD>{LBN_DBLCLK}));  // the first tap kept the selection
  SendMessageW(box, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, StaticTextHidesPrefixesAndIconsComeFromResources) {
  // A separate dialog with no owner holds a static with a prefix, an SS_NOPREFIX static with a
  // doubled ampersand, and an icon control taken from resource 101.
  Template t(WS_POPUP, 0, 0, 100, 40, u"Statics");
  t.item(0x82, u"&Name:", 1, WS_VISIBLE, 2, 2, 40, 8)
      .item(0x82, u"A&&B", 2, WS_VISIBLE | SS_NOPREFIX, 2, 12, 40, 8)
      .iconItem(101, 3, WS_VISIBLE | SS_ICON, 2, 22, 10, 10);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), nullptr, NotesProc, 0));
  ASSERT_NE(d, nullptr);
  WCHAR buf[16];
  GetDlgItemTextW(d, 1, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"&Name:");  // the text keeps the marker; only drawing hides it
  // A static answers WM_GETDLGCODE with DLGC_STATIC.
  EXPECT_EQ(SendDlgItemMessageW(d, 1, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(d, 3)), 0);  // an icon control has no text
  // An arbitrary handle value: STM_SETIMAGE stores it and STM_GETIMAGE hands back the same value,
  // without any icon being loaded.
  HICON icon = reinterpret_cast<HICON>(0x1234);
  SendDlgItemMessageW(d, 3, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(reinterpret_cast<HICON>(SendDlgItemMessageW(d, 3, STM_GETIMAGE, IMAGE_ICON, 0)), icon);
  UpdateWindow(d);  // paints without trouble
}

TEST_F(Controls, ButtonStylesAndStates) {
  HWND ok = GetDlgItem(dlg_, kOk);
  // A BS_DEFPUSHBUTTON reports DLGC_DEFPUSHBUTTON. BM_SETSTYLE to BS_PUSHBUTTON makes it report
  // DLGC_UNDEFPUSHBUTTON, and WS_TABSTOP stays set.
  EXPECT_EQ(SendMessageW(ok, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  SendMessageW(ok, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(ok, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_TRUE(GetWindowLongW(ok, GWL_STYLE) & WS_TABSTOP);
  // A push button ignores BM_SETCHECK.
  SendMessageW(ok, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(ok, BM_GETCHECK, 0, 0), BST_UNCHECKED);  // push buttons have no check
  // BM_SETSTATE TRUE sets the state bit tested just below.
  SendMessageW(ok, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(ok, BM_GETSTATE, 0, 0) & 0x0004);
  g_notes.clear();
  SetFocus(ok);
  // Space on a focused push button clicks it and sends BN_CLICKED.
  key(VK_SPACE);
  EXPECT_EQ(notesOf(kOk), std::vector<WORD>{BN_CLICKED});
}

// The program's loop with a real EDIT in the dialog: the dialog first, then
// the owner's accelerators.
TEST_F(DialogTest, AcceleratorsOfTheOwnerNeverFireWhileTypingInTheDialog) {
  // The owner window whose WM_COMMANDs are read below through ownerLog().
  HWND owner = makeOwner();
  // In the owner's table, Ctrl+S is command 40024.
  ACCEL acc{FVIRTKEY | FCONTROL, 'S', 40024};
  HACCEL table = CreateAcceleratorTableW(&acc, 1);
  ASSERT_NE(table, nullptr);
  Template t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 40, u"Find");
  t.item(0x81, u"", 1023, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 2, 2, 80, 12)
      .item(0x80, u"Find Next", 40041, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 2, 20, 40, 14);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), owner, NotesProc, 0));
  // The edit field is the first tab stop, so it has the focus right after creation.
  ASSERT_EQ(GetFocus(), GetDlgItem(d, 1023));
  // A program's message loop in small: IsDialogMessageW first while the dialog exists, then the
  // owner's accelerators, then translation and dispatch. The order is what keeps Ctrl+S inside the
  // dialog.
  auto loop = [&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // IsWindow skips the dialog step once the dialog has been destroyed.
      if (IsWindow(d) && IsDialogMessageW(d, &m)) continue;
      if (TranslateAcceleratorW(owner, table, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  };
  g_notes.clear();
  // "word", Ctrl+S and Enter are all queued first, then handled in a single run of the loop.
  devtest::typeText(u"word");
  devtest::pressKey('S', MOD_CONTROL);
  devtest::pressKey(VK_RETURN);
  loop();
  // The dialog took Ctrl+S, so the owner received no command.
  EXPECT_TRUE(dlgtest::ownerLog().commands.empty());
  WCHAR buf[16];
  GetDlgItemTextW(d, 1023, buf, 16);
  // The EDIT kept just "word": Ctrl+S added no character to it.
  EXPECT_EQ(std::u16string(buf), u"word");
  // Enter ran the default button, Find Next, whose id is 40041.
  EXPECT_EQ(g_notes.back(), (std::pair<int, WORD>{40041, BN_CLICKED}));
  // With the focus in the owner the same key is the owner's command.
  SetActiveWindow(owner);
  SetFocus(owner);
  devtest::pressKey('S', MOD_CONTROL);
  loop();
  // With the focus outside the dialog, IsDialogMessageW passes the key on, and the accelerator
  // gives the owner exactly one command.
  EXPECT_EQ(dlgtest::ownerLog().commands.size(), 1u);
  DestroyAcceleratorTable(table);
}

}  // namespace
