// The editor's features: word wrap, Time/Date, the ".LOG" stamp, the
// context menu.
#include "behaviour/program_steps.h"

using namespace steps;

namespace {

// Options for a run on the handheld shell with a 640x240 screen; the optional command line lets a
// test start with a file already named, as the .LOG cases do.
scenario::Options Hpc(std::u16string commandLine = u"") {
  return {.shell = u"HPC", .width = 640, .height = 240, .commandLine = std::move(commandLine)};
}

// Formats the stamp anew into a 48-character buffer and fails the test unless FormatTimeDate
// reports 1. Because the stamp is recomputed here rather than captured, a comparison with the
// editor's text holds only while the formatted time has not changed since the program wrote its
// own.
std::u16string Stamp() {
  WCHAR text[48] = {};
  EXPECT_EQ(FormatTimeDate(text, 48), 1);
  return text;
}

// Style bits as a DWORD, so tests can mask them against the flags a control was created with.
DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

TEST(Editor, CreationStylesFollowWordWrap) {
  scenario::Run run(Hpc());
  run.step([] {
    // Bits shared by both modes; turning wrap off adds horizontal scrolling on top of these.
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                         ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL | ES_MULTILINE;
    EXPECT_EQ(EditorStyle(1), common);
    EXPECT_EQ(EditorStyle(0), common | WS_HSCROLL | ES_AUTOHSCROLL);
    // Masked rather than compared whole: the live control may carry bits beyond the requested
    // ones. It was created with wrap off, so the no-wrap set must be present.
    EXPECT_EQ(Style(EditorControl) & (common | WS_HSCROLL | ES_AUTOHSCROLL),
              common | WS_HSCROLL | ES_AUTOHSCROLL);
    EXPECT_EQ(GetDlgCtrlID(EditorControl), EDITOR_ID);
    // MAKELONG puts the left margin in the low word and the right in the high word: 3 pixels each.
    EXPECT_EQ(SendMessageW(EditorControl, EM_GETMARGINS, 0, 0), MAKELONG(3, 3));
    // Every scenario ends by destroying the main window, after which start() is expected to return
    // 0.
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, WordWrapSwitchKeepsTextModifiedAndFont) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"hello world\r\nsecond line");
    Select(0, 0);
  });
  // The key goes through its own step so the real control handles it: the edit becomes undoable
  // and the document modified before the next step looks.
  run.step([] { devtest::typeText(u"x"); });
  run.step([] {
    LOGFONTW lf = {};
    lf.lfHeight = -20;
    // CustomFont is a global handle, so the check after the switch can compare the new control's
    // font with this exact HFONT.
    CustomFont = CreateFontIndirectW(&lf);
    SendMessageW(EditorControl, WM_SETFONT, reinterpret_cast<WPARAM>(CustomFont), 1);
    Select(2, 5);
    ASSERT_EQ(Modified(), 1);
    ASSERT_NE(SendMessageW(EditorControl, EM_CANUNDO, 0, 0), 0);
    // Switching wrap replaces the control, so this handle must be dead afterwards.
    HWND old = EditorControl;

    Command(IDM_WORDWRAP);
    EXPECT_NE(EditorControl, old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(WordWrapOn, 1);
    // The typed x went in at caret 0, so it leads the carried-over text.
    EXPECT_EQ(EditorText(), u"xhello world\r\nsecond line");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0)), CustomFont);
    EXPECT_EQ(SendMessageW(EditorControl, EM_GETMARGINS, 0, 0), MAKELONG(3, 3));
    EXPECT_EQ(Selection(), std::make_pair(0, 0)) << "the selection does not carry over";
    EXPECT_EQ(SendMessageW(EditorControl, EM_CANUNDO, 0, 0), 0) << "nor the undo history";
    EXPECT_FALSE(Style(EditorControl) & WS_HSCROLL);
    EXPECT_EQ(GetDlgCtrlID(EditorControl), EDITOR_ID);
    EXPECT_EQ(GetFocus(), EditorControl);
    RECT editor = {};
    GetWindowRect(EditorControl, &editor);
    // The new control is sized to fill LayoutRect, in both width and height.
    EXPECT_EQ(editor.right - editor.left, LayoutRect.right - LayoutRect.left);
    EXPECT_EQ(editor.bottom - editor.top, LayoutRect.bottom - LayoutRect.top);

    // The new control is subclassed too: a right press opens the menu.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(EditorControl, GWL_WNDPROC)), EditSubclassProc);

    // Clearing the flag first shows the switch copies the flag's current value rather than always
    // setting it.
    SetModified(0);
    Command(IDM_WORDWRAP);
    EXPECT_EQ(WordWrapOn, 0);
    EXPECT_TRUE(Style(EditorControl) & WS_HSCROLL);
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  // Wrap was turned off last, so the stored setting reads 0; present is filled in but not checked
  // here.
  EXPECT_EQ(Setting(u"Word Wrap", &present), 0u);
}

TEST(Editor, SwitchingToTheSameStateChangesNothing) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"text");
    Select(1, 3);
    HWND editor = EditorControl;
    // Asking for the state already in force keeps the same control, and with it the selection.
    SetWordWrap(0);
    EXPECT_EQ(EditorControl, editor);
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    // Turning wrap on does replace the control, so the handle and selection are taken afresh
    // before the next check.
    SetWordWrap(1);
    editor = EditorControl;
    Select(1, 3);
    // 5 counts as on, equal to the current state, so again nothing is replaced.
    SetWordWrap(5);
    EXPECT_EQ(EditorControl, editor);
    EXPECT_EQ(WordWrapOn, 1);
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, TimeDateReplacesTheSelectionAndUndoes) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"before[sel]after");
    // "before" is 6 characters and "[sel]" 5, so 6..11 covers exactly the bracketed part that the
    // stamp replaces.
    Select(6, 11);
    Command(IDM_TIMEDATE);
    std::u16string stamp = Stamp();
    EXPECT_FALSE(stamp.empty());
    EXPECT_NE(stamp.find(u' '), std::u16string::npos) << "time, a space, the date";
    EXPECT_EQ(EditorText(), u"before" + stamp + u"after");
    EXPECT_EQ(Modified(), 1);
    // One Undo restores the replaced text too, so the replacement counts as a single edit.
    Command(IDM_UNDO);
    EXPECT_EQ(EditorText(), u"before[sel]after");
    // Cleared so that closing is not held up by the has-changed question.
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, APasteIsOneEditThatUndoTakesBackWhole) {
  // A long paste from the display: its line breaks become the document's,
  // no key of it reaches the menus, and one Undo takes it all back.
  std::u16string pasted, expected;
  // Each line is 14 characters ending in a lone \r; 1429 lines reach 20006, and the expected text
  // with \r\n per line is 15 * 1429 = 21435 characters.
  while (pasted.size() < 20000) {
    pasted += u"a pasted line\r";
    expected += u"a pasted line\r\n";
  }
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"before after");
    Select(7, 7);
  });
  run.step([&] { devtest::pasteText(pasted); });
  run.step([&] {
    EXPECT_EQ(EditorText(), u"before " + expected + u"after");
    // The caret lands after the inserted text: 7 + 21435 = 21442.
    const int end = static_cast<int>(7 + expected.size());
    EXPECT_EQ(Selection(), std::make_pair(end, end));
    EXPECT_EQ(Modified(), 1);
    Command(IDM_UNDO);
    EXPECT_EQ(EditorText(), u"before after");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, FormatTimeDateFitsSmallBuffers) {
  scenario::Run run(Hpc());
  run.step([] {
    WCHAR time[48] = {};
    // The returned length counts the terminator, so the time itself is timeLength - 1 characters.
    const int timeLength = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr,
                                          time, 48);
    ASSERT_GT(timeLength, 1);
    std::u16string full = Stamp();
    // The stamp starts with the same time, then a space: timeLength characters in all.
    EXPECT_EQ(full.substr(0, timeLength), std::u16string(time) + u" ");
    // Room for the time and its space only: the text ends after the space.
    WCHAR small[48];
    // Filling with '#' shows where writing stopped, and in the last case that nothing was written
    // at all.
    for (WCHAR& c : small) c = u'#';
    // timeLength + 1 holds the time, the space and the terminator, but no date.
    EXPECT_EQ(FormatTimeDate(small, timeLength + 1), 1);
    EXPECT_EQ(std::u16string(small), std::u16string(time) + u" ");
    // Room for the time alone: the time.
    for (WCHAR& c : small) c = u'#';
    EXPECT_EQ(FormatTimeDate(small, timeLength), 1);
    EXPECT_EQ(std::u16string(small), std::u16string(time));
    // No room for the time: nothing written.
    for (WCHAR& c : small) c = u'#';
    // This relies on the time being longer than one character, so that a buffer of 2 cannot hold
    // it.
    EXPECT_EQ(FormatTimeDate(small, 2), 0);
    EXPECT_EQ(small[0], u'#');
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// One .LOG case: name labels it, file is the raw bytes written to disk, stamped says whether the
// stamp must be added on start.
struct LogCase {
  const char* name;
  std::string file;
  bool stamped;
};

// Lets the test framework print the case by its name instead of dumping the struct's bytes.
void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class LogStamp : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogStamp, OnlyAnExactFirstFourCharacters) {
  const LogCase c = GetParam();
  // The file is named on the command line, so it is opened when the program starts.
  scenario::Run run(Hpc(u"\\Temp\\log.txt"));
  run.writeFile(u"\\Temp\\log.txt", c.file);
  run.step([c] {
    // Widens byte by byte, which holds for these all-ASCII contents.
    std::u16string original(c.file.begin(), c.file.end());
    if (c.stamped) {
      // A break and the stamp follow the existing text, and a final break leaves an empty last
      // line. For ".LOG\r\n" this makes ".LOG\r\n\r\n" then the stamp, a blank line between.
      EXPECT_EQ(EditorText(), original + u"\r\n" + Stamp() + u"\r\n");
      EXPECT_EQ(Modified(), 1);
      int length = GetWindowTextLengthW(EditorControl);
      EXPECT_EQ(Selection(), std::make_pair(length, length)) << "caret on the empty last line";
    } else {
      EXPECT_EQ(EditorText(), original);
      EXPECT_EQ(Modified(), 0);
    }
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Taken together, the cases show a case-sensitive test of the first four characters only:
// ".LOGBOOK" counts, while lower or mixed case, a leading blank, ".LO" and a .LOG on line two do
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogStamp,
    ::testing::Values(LogCase{"exact", ".LOG\r\nentry", true},
                      LogCase{"more text after", ".LOGBOOK of mine\r\nentry", true},
                      LogCase{"only the word", ".LOG", true},
                      LogCase{"ends with a break", ".LOG\r\n", true},
                      LogCase{"small letters", ".log\r\nentry", false},
                      LogCase{"mixed case", ".Log\r\nentry", false},
                      LogCase{"leading blank", " .LOG\r\nentry", false},
                      LogCase{"too short", ".LO", false},
                      LogCase{"on the second line", "x\r\n.LOG", false}));

TEST(Editor, LogStampOnOpenToo) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\log.txt", ".LOG");
  // The picker is set up to answer the Open dialog with the log file.
  Picker picker(run, "\\Temp\\log.txt");
  run.step([] {
    // The stamp is also added when a .LOG file comes in through File Open, not only from the
    // command line.
    Command(IDM_OPEN);
    EXPECT_EQ(EditorText(), u".LOG\r\n" + Stamp() + u"\r\n");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(WindowText(MainWindow), u"log.txt - Scrivet");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, ContextMenuOpensOnTheRightButton) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"select me");
    Select(0, 0);
    // The press is sent straight to the control; the menu it opens is modal, so onModal below sees
    // it while the step is still inside tracking.
    SendMessageW(EditorControl, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 5));
  });
  // The chosen command is posted: it arrives once tracking has returned.
  run.step([] {
    EXPECT_EQ(Selection(), std::make_pair(0, 9)) << "Select All from the menu";
    DestroyWindow(MainWindow);
  });
  // Runs while the menu is up; Select All then selects all 9 characters of "select me".
  run.onModal([](HWND popup) {
    EXPECT_EQ(devtest::className(popup), u"#32768");
    devtest::chooseMenuItem(popup, IDM_SELECTALL);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, ContextMenuItemsFollowTheSelection) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"abc def");
    // 4..7 is "def", so Cut must be enabled; no edit has been made yet, so Undo must be grayed.
    Select(4, 7);
    SendMessageW(EditorControl, WM_RBUTTONDOWN, 0, MAKELPARAM(3, 3));
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"abc ");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  run.onModal([](HWND popup) {
    HMENU menu = GetSubMenu(ContextMenu, 0);
    EXPECT_EQ(GetMenuState(menu, IDM_CUT, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(menu, IDM_UNDO, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Delete removes the selected "def", leaving "abc ".
    devtest::chooseMenuItem(popup, IDM_DELETE);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Editor, AnOrdinaryTapReachesTheControl) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"tap here");
    Select(0, 8);
    // The button is not held: no gesture, the control takes the press.
    SendMessageW(EditorControl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    SendMessageW(EditorControl, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    // Press and release at the same point put a caret there, collapsing the 0..8 selection.
    EXPECT_EQ(Selection().first, Selection().second);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
