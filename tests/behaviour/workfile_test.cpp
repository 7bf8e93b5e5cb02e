// The work file: the editing state kept across a close on the palm-size shell.
#include <filesystem>
#include <fstream>

#include "behaviour/program_steps.h"

using namespace steps;

namespace {

// A palm-size start, the shell on which the work file is written and read. The command line is
// empty unless one is given.
scenario::Options Palm(std::u16string commandLine = u"") {
  return {.shell = u"PocketPC", .commandLine = std::move(commandLine)};
}

int FirstVisibleLine() {
  return static_cast<int>(SendMessageW(EditorControl, EM_GETFIRSTVISIBLELINE, 0, 0));
}

std::u16string NumberedLines(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(100 + i);
    text += std::u16string(line.begin(), line.end());
    if (i + 1 < count) text += u"\r\n";
  }
  return text;
}

std::string Utf8(const std::u16string& s) { return scenario::utf8(s); }

TEST(WorkFile, CarriesTheWholeEditingState) {
  scenario::Run run(Palm());
  const std::u16string text = NumberedLines(60);
  run.step([text] {
    Command(IDM_WORDWRAP);
    ASSERT_EQ(WordWrapOn, 1);
    SetEditorText(text);
    SetCurrentPath(DupString(u"\\Temp\\a.txt"));
    // The caret on a line in the view (its 5th line).
    Select(160, 162);
    SendMessageW(EditorControl, EM_LINESCROLL, 0, 12);
    ASSERT_EQ(FirstVisibleLine(), 12);
    SetModified(1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "3 12 160 162 \\Temp\\a.txt\r\n" + Utf8(text));

  run.step([text] {
    EXPECT_EQ(EditorText(), text);
    EXPECT_EQ(Path(), u"\\Temp\\a.txt");
    EXPECT_EQ(Selection(), std::make_pair(160, 162));
    EXPECT_EQ(FirstVisibleLine(), 12);
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(WordWrapOn, 1);
    EXPECT_EQ(WindowText(MainWindow), u"a.txt - Scrivet");
    // The work file is deleted after it is loaded, so a second start does not restore it again.
    EXPECT_EQ(GetFileAttributesW(WorkFilePath), INVALID_FILE_ATTRIBUTES) << "deleted once loaded";
    EXPECT_TRUE(IsWindowVisible(EditorControl));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
}

// Closed on a tall screen with the caret far down in the view, restored on a
// small one: the view follows the caret, which would lie below it otherwise.
// A caret in the view leaves the view as it was saved.
TEST(WorkFile, RestoreKeepsTheCaretInViewOnASmallerScreen) {
  scenario::Options tall = Palm();
  tall.height = 1000;
  scenario::Run run(tall);
  const std::u16string text = NumberedLines(60);
  run.step([text] {
    SetEditorText(text);
    Select(400, 400);  // line 40
    SendMessageW(EditorControl, EM_SCROLLCARET, 0, 0);
    ASSERT_EQ(FirstVisibleLine(), 0) << "the screen shows line 40 too";
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  ASSERT_EQ(run.readFile(u"\\Temp\\quilx.wrk").substr(0, 11), "0 0 400 400");
  auto caretInView = [] {
    RECT client;
    GetClientRect(EditorControl, &client);
    const int caretLine = static_cast<int>(SendMessageW(EditorControl, EM_LINEFROMCHAR, 400, 0));
    const LRESULT below = SendMessageW(EditorControl, EM_POSFROMCHAR, 400, 0);
    EXPECT_EQ(caretLine, 40);
    EXPECT_GT(FirstVisibleLine(), 0);
    EXPECT_LE(FirstVisibleLine(), 40);
    // EM_POSFROMCHAR returns the caret's y in the high word, taken as signed, and it must lie
    // above the client bottom.
    EXPECT_LT(static_cast<SHORT>(HIWORD(static_cast<DWORD>(below))), client.bottom) << "the caret's line is shown";
    EXPECT_EQ(Selection(), std::make_pair(400, 400));
  };
  run.step([caretInView] {
    caretInView();
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
}

TEST(WorkFile, EmptyUntitledDocumentGivesOnlyTheHeader) {
  scenario::Run run(Palm());
  run.step([] { SendMessageW(MainWindow, WM_CLOSE, 0, 0); });
  EXPECT_EQ(run.start(), 0);
  // Even with an empty path, a blank follows the fourth number before the CRLF.
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "0 0 0 0 \r\n");

  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"Untitled - Scrivet");
    SIPINFO sip = {};
    sip.cbSize = SIPINFO_DEVICE_SIZE;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    EXPECT_FALSE(sip.fdwFlags & SIPF_ON) << "a restored state keeps the panel down";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
  // After restart() this run exits without closing, and the file loaded at start is not written
  // again.
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
}

// Only the first CRLF ends the header: the path keeps its inner and trailing blanks, and the
// leading empty lines stay in the text. Offset 5 is just after "\r\n\r\na".
TEST(WorkFile, KeepsLeadingEmptyLinesAndAPathWithBlanks) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"\r\n\r\nabc\r\n");
    SetCurrentPath(DupString(u"\\Temp\\my  file .txt "));
    Select(5, 5);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "0 0 5 5 \\Temp\\my  file .txt \r\n\r\n\r\nabc\r\n");
  run.step([] {
    EXPECT_EQ(EditorText(), u"\r\n\r\nabc\r\n");
    EXPECT_EQ(Path(), u"\\Temp\\my  file .txt ");
    EXPECT_EQ(Selection(), std::make_pair(5, 5));
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
}

TEST(WorkFile, ReadsAHandWrittenHeaderByTheRules) {
  scenario::Run run(Palm());
  // Blanks of any code up to 32 separate the fields; bit 0 is not looked at.
  run.writeFile(u"\\Temp\\quilx.wrk", "2\t 0 \x01" "3  7\x1f  \\Temp\\x y.txt\nbody text");
  run.step([] {
    EXPECT_EQ(EditorText(), u"body text");
    EXPECT_EQ(Path(), u"\\Temp\\x y.txt");
    EXPECT_EQ(Selection(), std::make_pair(3, 7));
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(WordWrapOn, 0) << "word wrap comes from the setting";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(WorkFile, EmptyWorkFileRestoresAnEmptyDocument) {
  scenario::Run run(Palm());
  // An empty work file gives an empty, unmodified document and is deleted.
  run.writeFile(u"\\Temp\\quilx.wrk", "");
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
}

// A text beginning ".LOG" is restored without adding a stamp, and the document stays unmodified.
TEST(WorkFile, NoLogStampOnRestore) {
  scenario::Run run(Palm());
  run.writeFile(u"\\Temp\\quilx.wrk", "0 0 0 0 \\Temp\\log.txt\r\n.LOG\r\nentry");
  run.step([] {
    EXPECT_EQ(EditorText(), u".LOG\r\nentry");
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// On the handheld shell the file is neither read nor deleted, and it is left byte for byte as it
// was.
TEST(WorkFile, NotReadOnTheHandheldShell) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.writeFile(u"\\Temp\\quilx.wrk", "0 0 0 0 \r\nsomething");
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "0 0 0 0 \r\nsomething");
}

TEST(WorkFile, AnUnrestorableWorkFileIsKeptAside) {
  scenario::Run run(Palm());
  // The file's text alone is MaxWorkFileSize characters, so with the header the file is over that
  // size.
  const std::string big = "2 0 0 0 \r\n" + std::string(MaxWorkFileSize, 'w');
  run.writeFile(u"\\Temp\\quilx.wrk", big);
  // The message names the file that holds the text now.
  run.onModal([](HWND box) {
    const std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, String(40081))) << scenario::utf8(texts);
    // The message names the kept-aside file after String(40105) and a blank.
    EXPECT_TRUE(Contains(texts, String(40105) + u" \\Temp\\quilx-1.wrk")) << scenario::utf8(texts);
    devtest::pressButton(box, IDOK);
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    EXPECT_EQ(Modified(), 0);
    EXPECT_TRUE(IsWindowVisible(EditorControl));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx-1.wrk"), big);

  // A second one does not overwrite the first.
  run.writeFile(u"\\Temp\\quilx.wrk", big + "x");
  // The next free number is taken, so -2 here, and -1 is kept.
  run.onModal(Answer(IDOK, u"\\Temp\\quilx-2.wrk"));
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.restart(Palm()), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx-1.wrk"), big);
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx-2.wrk"), big + "x");
}

// The header does not count against the document's limit: whatever the
// editor held comes back.
TEST(WorkFile, HeaderComesFirstEvenAtTheEditorsTextLimit) {
  scenario::Run run(Palm());
  // 32767 characters is the editor's text limit, as the check at 952 asserts.
  const std::u16string full(32767, u'x');
  run.step([full] {
    SetEditorText(full);
    ASSERT_EQ(GetWindowTextLengthW(EditorControl), 32767);
    SetModified(1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  const std::string written = run.readFile(u"\\Temp\\quilx.wrk");
  EXPECT_EQ(written.substr(0, 10), "2 0 0 0 \r\n");
  // 10 header bytes plus 32767 characters of one byte each: the header is written in addition to
  // the text, not cut from it.
  EXPECT_EQ(written.size(), 10u + 32767u);

  run.step([full] {
    EXPECT_EQ(EditorText(), full);
    EXPECT_EQ(Modified(), 1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
}

// A path that would not come back as the same path (too long for the
// header, a line break in it, a blank in front, a character outside the
// code page) is left out: the text returns as an untitled document.
TEST(WorkFile, APathThatDoesNotFitTheHeaderRestoresUntitled) {
  const std::u16string longPath = u"\\Temp\\" + std::u16string(300, u'n') + u".txt";
  struct Case {
    std::u16string path;
    unsigned codePage;
    bool kept;
  };
  // The kept 281-'f' path is 6 + 281 + 4 = 291 characters, and with "2 0 0 0 " in front the line
  // is 299. The 300-'n' path is too long. The two non-ASCII characters cannot be written in code
  // page 1252 but can in 65001.
  const Case cases[] = {
      {longPath, 65001, false},
      {u"\\Temp\\" + std::u16string(281, u'f') + u".txt", 65001, true},  // a 299-character line
      {u"\\Temp\\two\nlines.txt", 65001, false},
      {u" \\Temp\\blank.txt", 65001, false},
      {u"\\Temp\\\u65e5\u672c.txt", 1252, false},
      {u"\\Temp\\\u65e5\u672c.txt", 65001, true},
  };
  for (const Case& c : cases) {
    scenario::Options opts = Palm();
    opts.codePage = c.codePage;
    scenario::Run run(opts);
    // c is captured by reference; it lives through start() and restart(), which both finish within
    // this loop pass.
    run.step([&c] {
      SetEditorText(u"the text\r\nstays");
      SetCurrentPath(DupString(c.path.c_str()));
      SetModified(1);
      SendMessageW(MainWindow, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run.start(), 0);
    run.step([&c] {
      EXPECT_EQ(EditorText(), u"the text\r\nstays");
      EXPECT_EQ(Path(), c.kept ? c.path : u"") << Utf8(c.path);
      EXPECT_EQ(Modified(), 1);
      DestroyWindow(MainWindow);
    });
    EXPECT_EQ(run.restart(opts), 0);
  }
}

// A header line longer than any the program writes had its path cut.
TEST(WorkFile, ACutHeaderLineGivesNoPath) {
  scenario::Run run(Palm());
  // The path alone is over 400 characters, so the line is longer than any the program writes; the
  // path is dropped and the body kept.
  run.writeFile(u"\\Temp\\quilx.wrk", "0 0 0 0 \\Temp\\" + std::string(400, 'p') + ".txt\r\nbody");
  run.step([] {
    EXPECT_EQ(EditorText(), u"body");
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(WorkFile, CtrlQClosesWithoutAQuestionAndRestoresModified) {
  scenario::Run run(Palm());
  run.step([] { devtest::typeText(u"typed"); });
  run.step([] {
    EXPECT_EQ(Modified(), 1);
    devtest::pressKey('Q', MOD_CONTROL);
  });
  EXPECT_EQ(run.start(), 0);
  // Ctrl+Q writes the work file without asking: modified (2), caret after the five typed
  // characters.
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "2 0 5 5 \r\ntyped");
  run.step([] {
    EXPECT_EQ(EditorText(), u"typed");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Selection(), std::make_pair(5, 5));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Palm()), 0);
}

TEST(WorkFile, OkAndExitWriteNoWorkFile) {
  // Each of these commands closes without writing a work file.
  for (UINT command : {static_cast<UINT>(IDOK), static_cast<UINT>(IDM_EXIT)}) {
    scenario::Run run(Palm());
    run.step([command] { Command(command); });
    EXPECT_EQ(run.start(), 0);
    EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
  }
}

// \Temp replaced by a plain file: nothing can be written under it.
void BreakTempFolder() {
  // The device folder is mapped to its host path, then replaced by a regular file of the same
  // name.
  const std::string temp = os::hostPath(u"\\Temp");
  std::filesystem::remove_all(temp);
  std::ofstream(temp) << "not a folder";
}

TEST(WorkFile, UnwritableTempFallsBackToTheQuestion) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"precious\r\ntext");
    Select(3, 6);
    SetModified(1);
    BreakTempFolder();
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  // The first message is the write failure naming the work file; the question with String(40082)
  // follows it.
  run.onModal(Answer(IDOK, u"\\Temp\\quilx.wrk"));
  run.onModal([](HWND box) {
    EXPECT_TRUE(Contains(scenario::texts(box), String(40082))) << scenario::utf8(scenario::texts(box));
    // The document is as it was before the close.
    EXPECT_EQ(EditorText(), u"precious\r\ntext");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Selection(), std::make_pair(3, 6));
    EXPECT_TRUE(IsWindowVisible(EditorControl));
    // Cancel at the question keeps the program running with the document untouched.
    devtest::pressButton(box, IDCANCEL);
  });
  run.step([] {
    ASSERT_TRUE(IsWindow(MainWindow)) << "cancelled: the program stays";
    EXPECT_EQ(EditorText(), u"precious\r\ntext");
    EXPECT_EQ(Modified(), 1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  run.onModal(Answer(IDOK, u"\\Temp\\quilx.wrk"));
  // On the second close the question is answered No, so the program exits.
  run.onModal(Answer(IDNO, String(40082)));
  EXPECT_EQ(run.start(), 0);
}

// A close request that comes while the close in progress shows its message
// (the shell asks again, another process sends one) starts no second close:
// no second header goes into the text, no second message or question comes.
TEST(WorkFile, ACloseRequestDuringTheCloseStartsNoSecondOne) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"precious");
    SetModified(1);
    BreakTempFolder();
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  // The box is kept in a static so that the capture-free handlers below can compare the next box
  // with it.
  static HWND shown = nullptr;
  auto closeAgain = [](HWND box) {
    shown = box;
    PostMessageW(MainWindow, WM_CLOSE, 0, 0);
  };
  // Each check expects the box it gets to be the one already shown, so a reposted WM_CLOSE must
  // not have opened a new one.
  auto stillThere = [](int button) {
    return [button](HWND box) {
      EXPECT_EQ(box, shown) << "a second close: " << scenario::utf8(scenario::texts(box));
      devtest::pressButton(box, button);
    };
  };
  // Handlers run in order: failure message, then OK on that same box, then the question, then
  // Cancel on that same box.
  run.onModal(closeAgain);  // the write failure
  run.onModal(stillThere(IDOK));
  run.onModal([closeAgain](HWND box) {
    EXPECT_TRUE(Contains(scenario::texts(box), String(40082))) << scenario::utf8(scenario::texts(box));
    EXPECT_EQ(EditorText(), u"precious") << "one header, taken out again";
    closeAgain(box);
  });
  run.onModal(stillThere(IDCANCEL));
  run.step([] {
    EXPECT_EQ(EditorText(), u"precious");
    EXPECT_EQ(Modified(), 1);
    // The document is marked unmodified before the window is destroyed.
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(WorkFile, UnwritableTempClosesAnUnmodifiedDocument) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"saved text");
    BreakTempFolder();
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  // An unmodified document shows only the write failure and then closes, with no question.
  run.onModal(Answer(IDOK, u"\\Temp\\quilx.wrk"));
  EXPECT_EQ(run.start(), 0);
}

TEST(WorkFile, NoMemoryForTheHeaderFallsBackToTheQuestion) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"text");
    SetModified(1);
    devtest::failAllocation(1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
    devtest::failAllocation(0);
  });
  run.onModal([](HWND box) {
    devtest::failAllocation(0);
    EXPECT_TRUE(Contains(scenario::texts(box), String(40082)));
    EXPECT_EQ(EditorText(), u"text");
    // Answering No closes without saving and without a work file.
    devtest::pressButton(box, IDNO);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
}

// The restored modified text is the untitled document, and the question about it comes first. No
// discards it, and the command-line file then opens unmodified.
TEST(WorkFile, RestoredModifiedTextIsAskedAboutBeforeTheCommandLineFile) {
  scenario::Run run(Palm(u"\\Temp\\b.txt"));
  run.writeFile(u"\\Temp\\b.txt", "file b");
  run.writeFile(u"\\Temp\\quilx.wrk", "2 0 0 0 \r\nrestored");
  run.onModal([](HWND box) {
    EXPECT_TRUE(Contains(scenario::texts(box), u"Untitled")) << scenario::utf8(scenario::texts(box));
    EXPECT_EQ(EditorText(), u"restored");
    devtest::pressButton(box, IDNO);
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"file b");
    EXPECT_EQ(Path(), u"\\Temp\\b.txt");
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
