// Find Next over the editor and the Find dialog.
#include "behaviour/program_steps.h"

using namespace steps;

namespace {

// The same handheld screen as the editor tests, with no file named.
scenario::Options Hpc() { return {.shell = u"HPC", .width = 640, .height = 240}; }

// Sets the search state directly, bypassing the dialog; lstrcpynW copies at most 127 characters
// plus the terminator into the 128-wide pattern.
void SetPattern(const std::u16string& pattern, int matchCase, int searchUp) {
  lstrcpynW(FindState.pattern, pattern.c_str(), 128);
  FindState.matchCase = matchCase;
  FindState.searchUp = searchUp;
}

// Handler for the not-found box: it must quote the pattern and show the program's title, and OK
// dismisses it so the step can go on.
std::function<void(HWND)> NoMatch(const std::u16string& pattern) {
  return [pattern](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, u"Cannot find \"" + pattern + u"\"")) << scenario::utf8(texts);
    EXPECT_TRUE(Contains(texts, u"Scrivet"));
    devtest::pressButton(box, IDOK);
  };
}

// Overlapping matches are all visited: with the previous match selected, the next call finds the
// one starting a place later, giving 0..2, 1..3 and 2..4.
TEST(FindNext, FourEqualLettersDownThenNoMatch) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"aaaa");
    Select(0, 0);
    SetPattern(u"aa", 0, 0);
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(0, 2));
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(2, 4));
    // The failure returns 0, raises the box handled by NoMatch, and leaves the last match
    // selected.
    EXPECT_EQ(FindNext(EditorControl), 0);
    EXPECT_EQ(Selection(), std::make_pair(2, 4));
    DestroyWindow(MainWindow);
  });
  run.onModal(NoMatch(u"aa"));
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, FourEqualLettersUpThenNoMatch) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"aaaa");
    Select(4, 4);
    // Upward the same matches come in reverse: 2..4, 1..3, then 0..2.
    SetPattern(u"aa", 1, 1);
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(2, 4));
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(0, 2));
    EXPECT_EQ(FindNext(EditorControl), 0);
    DestroyWindow(MainWindow);
  });
  run.onModal(NoMatch(u"aa"));
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, CaretInsideALineSearchingDown) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"ab xab ab");
    // "ab" occurs at 0..2, 4..6 and 7..9, with case to be matched.
    SetPattern(u"ab", 1, 0);
    Select(5, 5);  // inside the second "ab": it started before the caret
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(7, 9));
    Select(7, 7);  // a match starting at the caret is found
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(7, 9));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, CaretInsideALineSearchingUp) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"ab xab ab");
    SetPattern(u"ab", 1, 1);
    Select(5, 5);  // the match 4..6 does not end before the caret
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(0, 2));
    Select(6, 6);  // one that ends at the caret is found
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(4, 6));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, GoesLineByLineBothWays) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"one Key\r\n\r\nthree\r\nfour key x");
    SetPattern(u"KEY", 0, 0);
    Select(0, 0);
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(4, 7));
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(23, 26));
    // Up from the empty line 1: line 0 is searched whole.
    SetPattern(u"KEY", 0, 1);
    Select(9, 9);
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(Selection(), std::make_pair(4, 7));
    // Case must match: none in line 0 either.
    SetPattern(u"KEY", 1, 1);
    Select(28, 28);
    EXPECT_EQ(FindNext(EditorControl), 0);
    DestroyWindow(MainWindow);
  });
  run.onModal(NoMatch(u"KEY"));
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, DoesNotWrapAroundTheEnd) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"word\r\nother");
    SetPattern(u"word", 0, 0);
    // 6 is the start of "other", past the only "word", and the search does not come back round
    // from the top.
    Select(6, 6);
    EXPECT_EQ(FindNext(EditorControl), 0);
    EXPECT_EQ(Selection(), std::make_pair(6, 6));
    DestroyWindow(MainWindow);
  });
  run.onModal(NoMatch(u"word"));
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, KeepsNoBlockAfterwards) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"short\r\na much longer line with needle\r\nx");
    SetPattern(u"needle", 0, 0);
    Select(0, 0);
    // Live heap blocks counted by the test harness: a search across a longer line must free
    // whatever it allocated before FindNext returns.
    long before = devtest::liveBlocks();
    EXPECT_EQ(FindNext(EditorControl), 1);
    EXPECT_EQ(devtest::liveBlocks(), before);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, F3WithAnEmptyPatternOpensTheDialog) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"text");
    devtest::pressKey(VK_F3);
  });
  run.step([] {
    ASSERT_NE(FindDialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(FindDialog));
    // The dialog opens with direction index 1 and match case cleared.
    EXPECT_EQ(SendDlgItemMessageW(FindDialog, IDC_FIND_DIRECTION, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageW(FindDialog, IDC_FIND_MATCHCASE, BM_GETCHECK, 0, 0), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, DialogFindNextSearchesAndStaysOpen) {
  scenario::Run run(Hpc());
  run.step([] {
    // "Word" at 9 differs in case; the lowercase "word" sits at 20..24.
    SetEditorText(u"find the Word here, word");
    Select(0, 0);
    Command(IDM_FIND);
  });
  run.step([] {
    ASSERT_NE(FindDialog, nullptr);
    SetDlgItemTextW(FindDialog, IDC_FIND_WHAT, u"word");
    SendDlgItemMessageW(FindDialog, IDC_FIND_MATCHCASE, BM_SETCHECK, BST_CHECKED, 0);
    // The dialog's fields are read into FindState when Find Next is pressed, which the next step
    // checks.
    devtest::pressButton(FindDialog, IDC_FIND_NEXT);
  });
  run.step([] {
    EXPECT_EQ(Selection(), std::make_pair(20, 24));
    EXPECT_EQ(std::u16string(FindState.pattern), u"word");
    EXPECT_EQ(FindState.matchCase, 1);
    EXPECT_EQ(FindState.searchUp, 0);
    ASSERT_NE(FindDialog, nullptr);
    // Enter in the dialog is its default button.
    SetFocus(GetDlgItem(FindDialog, IDC_FIND_WHAT));
    SetDlgItemTextW(FindDialog, IDC_FIND_WHAT, u"the");
    devtest::pressKey(VK_RETURN);
  });
  run.step([] {
    // The only "the" is at 5, before the selection, so nothing is found and the selection stays.
    EXPECT_EQ(Selection(), std::make_pair(20, 24)) << "no \"the\" after the selection";
    DestroyWindow(MainWindow);
  });
  run.onModal(NoMatch(u"the"));
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, DialogReopensWithThePatternAfterCancel) {
  scenario::Run run(Hpc());
  run.step([] {
    SetPattern(u"kept", 1, 1);
    Command(IDM_FIND);
  });
  run.step([] {
    ASSERT_NE(FindDialog, nullptr);
    // Typed text is discarded on Cancel; the stored pattern is what the dialog shows next time.
    SetDlgItemTextW(FindDialog, IDC_FIND_WHAT, u"typed then cancelled");
    devtest::pressButton(FindDialog, IDCANCEL);
  });
  run.step([] {
    EXPECT_EQ(FindDialog, nullptr);
    Command(IDM_FIND);
    ASSERT_NE(FindDialog, nullptr);
    WCHAR text[128] = {};
    GetDlgItemTextW(FindDialog, IDC_FIND_WHAT, text, 128);
    EXPECT_EQ(std::u16string(text), u"kept");
    EXPECT_EQ(SendDlgItemMessageW(FindDialog, IDC_FIND_DIRECTION, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageW(FindDialog, IDC_FIND_MATCHCASE, BM_GETCHECK, 0, 0), 0);
    // The dialog showed match case cleared, yet the stored flag stays 1 because nothing was read
    // from it.
    EXPECT_EQ(FindState.matchCase, 1) << "flags change only when the dialog is read";
    EXPECT_EQ(FindState.searchUp, 1);
    // Find... while open takes the field as the pattern.
    SetDlgItemTextW(FindDialog, IDC_FIND_WHAT, u"newer");
    // Even with the dialog already open, Find... reads the field into the pattern.
    Command(IDM_FIND);
    EXPECT_EQ(std::u16string(FindState.pattern), u"newer");
    EXPECT_EQ(FindState.matchCase, 1);
    SendMessageW(FindDialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(FindDialog, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, EmptyFieldInTheDialogDoesNothing) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"abc");
    Select(1, 1);
    Command(IDM_FIND);
  });
  run.step([] {
    // No onModal handler is set: an empty field must raise no box and move nothing.
    SetDlgItemTextW(FindDialog, IDC_FIND_WHAT, u"");
    devtest::pressButton(FindDialog, IDC_FIND_NEXT);
  });
  run.step([] {
    EXPECT_EQ(Selection(), std::make_pair(1, 1));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FindNext, CtrlSTypedInTheDialogDoesNotSave) {
  // The file is named so that a save would have somewhere to write.
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\a.txt"});
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetEditorText(u"edited");
    SetModified(1);
    Command(IDM_FIND);
  });
  run.step([] {
    ASSERT_NE(FindDialog, nullptr);
    SetFocus(GetDlgItem(FindDialog, IDC_FIND_WHAT));
    // Ctrl+S in the dialog's field must not reach the main window's save: the document stays
    // modified and the file on disk unchanged.
    devtest::pressKey('S', MOD_CONTROL);
  });
  run.step([] {
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "original");
}

TEST(FindNext, MenuFindNextUsesTheFlagsReadLast) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"Abc abc");
    Select(7, 7);
    // Case-insensitive, upward from the end of "Abc abc" (7).
    SetPattern(u"abc", 0, 1);
    Command(IDM_FINDNEXT);
    EXPECT_EQ(Selection(), std::make_pair(4, 7));
    // The stored flags are used again: the next match up is "Abc" at 0..3, and no dialog opens.
    Command(IDM_FINDNEXT);
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_EQ(FindDialog, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
