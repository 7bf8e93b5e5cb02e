// The document: New, Open, Save, Save As, Exit, the OK button and the
// save-changes question.
#include "behaviour/program_steps.h"

using namespace steps;

namespace {

// Hpc gives the run options for the "HPC" shell in a 640 by 240 window; an empty command line
// starts with an untitled document, while a path makes the program open that file at start, as
// SaveWritesToTheCurrentFile relies on.
scenario::Options Hpc(std::u16string commandLine = u"") {
  return {.shell = u"HPC", .width = 640, .height = 240, .commandLine = std::move(commandLine)};
}

// The exact line the Picker logs for an Open from an untitled document: mode=0 is Open where Save
// As logs mode=1, and file= is empty because there is no current path to start from.
const char kOpenRecord[] =
    "mode=0 size=76 flags=4098 index=1 max=260 owner=1 title=Open defext=txt file= "
    "filter=Text Files (*.txt)|*.txt|All Files (*.*)|*.*|\n";

// The old editor text is set first so the check shows that Open replaced it with the file's text,
// cleared the modified flag and retitled the window with the file name only.
TEST(Document, OpenUsesTheFileDialogLibraryAndLoads) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\a.txt", "alpha\r\nbeta");
  Picker picker(run, "\\Temp\\a.txt");
  run.step([] {
    SetEditorText(u"old");
    Command(IDM_OPEN);
    EXPECT_EQ(EditorText(), u"alpha\r\nbeta");
    EXPECT_EQ(Path(), u"\\Temp\\a.txt");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"a.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  // DestroyWindow in the step ends the program, so start returns 0 and only then is the picker's
  // log complete enough to compare.
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(picker.log(), kOpenRecord);
}

TEST(Document, CancelledOpenChangesNothing) {
  scenario::Run run(Hpc());
  // An empty answer makes the picker report a cancelled dialog.
  Picker picker(run, "");
  run.step([] {
    SetEditorText(u"old");
    // With the document modified, Open first asks the save-changes question, naming "Untitled"
    // because there is no path; answering No lets Open go on to the cancelled picker, which must
    // leave text, flag and path as they were.
    SetModified(1);
    Command(IDM_OPEN);
  });
  run.onModal(Answer(IDNO, u"The text in the Untitled file has changed."));
  run.step([] {
    EXPECT_EQ(EditorText(), u"old");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Path(), u"");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, LibraryWithoutItsEntryPointShowsNoDialog) {
  scenario::Run run(Hpc());
  // The third argument names a library without the picker's entry point; neither Open nor Save As
  // then shows any dialog, which is why no onModal is queued, and the editor and path stay
  // untouched.
  Picker picker(run, "\\Temp\\a.txt", "nopick.dll");
  run.writeFile(u"\\Temp\\a.txt", "alpha");
  run.step([] {
    SetEditorText(u"old");
    Command(IDM_OPEN);
    Command(IDM_SAVEAS);
    EXPECT_EQ(EditorText(), u"old");
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, SaveAsStartsFromTheCurrentPathAndRetitles) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\a.txt", "alpha");
  Picker picker(run, "\\Temp\\b.txt");
  run.step([] {
    // The path is set directly with a heap copy, so Save As has a current path to start the dialog
    // from; the log later shows it in file=.
    SetCurrentPath(DupString(u"\\Temp\\a.txt"));
    SetEditorText(u"changed");
    SetModified(1);
    Command(IDM_SAVEAS);
    EXPECT_EQ(Path(), u"\\Temp\\b.txt");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"b.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\b.txt"), "changed");
  // The old file keeps "alpha": Save As writes only the chosen name.
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "alpha");
  EXPECT_EQ(picker.log(),
            "mode=1 size=76 flags=2 index=1 max=260 owner=1 title=Save As defext=txt "
            "file=\\Temp\\a.txt filter=Text Files (*.txt)|*.txt|All Files (*.*)|*.*|\n");
}

TEST(Document, SaveWritesToTheCurrentFile) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "a much longer original text");
  run.step([] {
    SetEditorText(u"short");
    SetModified(1);
    // The key goes through the program's accelerator as Ctrl+S; the press is handled after this
    // step, so its effect is checked in the next one.
    devtest::pressKey('S', MOD_CONTROL);
  });
  run.step([] {
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "short");
}

// One row of the parameterised Save test: name labels the case, and exactly one of deleted or
// readOnly makes the current file unwritable in that row.
struct SaveDetour {
  const char* name;
  bool deleted;
  bool readOnly;
};

// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const SaveDetour& c, std::ostream* out) { *out << c.name; }

class SaveGoesToSaveAs : public ::testing::TestWithParam<SaveDetour> {};

TEST_P(SaveGoesToSaveAs, WhenTheFileIsGoneOrReadOnly) {
  const SaveDetour c = GetParam();
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  Picker picker(run, "\\Temp\\new.txt");
  // The file is removed or made read-only from inside the program's step, after the start opened
  // it, so Save meets a current path that can no longer be written and must go on to Save As.
  run.step([c] {
    if (c.deleted) DeleteFileW(u"\\Temp\\a.txt");
    if (c.readOnly) SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_READONLY);
    SetEditorText(u"edited");
    SetModified(1);
    Command(IDM_SAVE);
    EXPECT_EQ(Path(), u"\\Temp\\new.txt");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"new.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\new.txt"), "edited");
  EXPECT_NE(picker.log().find("mode=1 "), std::string::npos);
  // The trailing space bounds the file= field, so this matches the old path exactly and not a
  // longer name beginning with it.
  EXPECT_NE(picker.log().find("file=\\Temp\\a.txt "), std::string::npos) << "starts from the old path";
  // In the deleted case there is no old file to check; otherwise it must still hold "original",
  // since the edit went only to new.txt.
  if (!c.deleted) {
    SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "original");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveGoesToSaveAs,
                         ::testing::Values(SaveDetour{"deleted", true, false},
                                           SaveDetour{"read-only", false, true}));

TEST(Document, UntitledSaveGoesToSaveAs) {
  scenario::Run run(Hpc());
  Picker picker(run, "\\Temp\\fresh.txt");
  run.step([] {
    SetEditorText(u"words");
    SetModified(1);
    Command(IDM_SAVE);
    EXPECT_EQ(Path(), u"\\Temp\\fresh.txt");
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\fresh.txt"), "words");
  // "file= " with its trailing space matches an empty file field only.
  EXPECT_NE(picker.log().find("file= "), std::string::npos) << "untitled: the dialog starts empty";
}

TEST(Document, FailedSaveKeepsTheDocumentModified) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetCurrentPath(DupString(u"\\Temp\\a.txt"));
    SetEditorText(u"edited");
    SetModified(1);
    // failWrite(1, ERROR_WRITE_FAULT) makes writes fail with that error, and failWrite(0, 0) right
    // after the Save turns it off again, so only this save meets the fault.
    devtest::failWrite(1, ERROR_WRITE_FAULT);
    Command(IDM_SAVE);
    devtest::failWrite(0, 0);
    // A failed save keeps the modified flag and the path, so the document still counts as unsaved;
    // the error box is answered OK by the onModal queued below.
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Path(), u"\\Temp\\a.txt");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  run.onModal(Answer(IDOK, u"[File I/O error]"));
  EXPECT_EQ(run.start(), 0);
  // The path joins the recent documents all the same.
  EXPECT_EQ(run.readFile(u"\\Windows\\recent.txt"), "\\Temp\\a.txt\n");
}

// The file is made read-only so that any write attempt would meet it; with the document unmodified
// OK must close straight away, and the file keeps "original".
TEST(Document, OkButtonClosesAnUnmodifiedDocumentWithoutWriting) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_READONLY);
    Command(IDOK);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "original");
}

// A modified document with a path is saved to that path and then closed, with no question box, so
// no onModal is queued.
TEST(Document, OkButtonSavesThenCloses) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetEditorText(u"final");
    SetModified(1);
    Command(IDOK);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "final");
}

TEST(Document, OkButtonOnUntitledStaysWhenSaveAsIsCancelled) {
  scenario::Run run(Hpc());
  // The picker gives its answers in turn, split at ';': the first, empty one cancels the Save As
  // of the first OK, and the second names ok.txt for the second OK, which then saves and closes.
  Picker picker(run, ";\\Temp\\ok.txt");
  run.step([] {
    SetEditorText(u"unsaved");
    SetModified(1);
    Command(IDOK);
    // ASSERT stops the step here if the window is already gone, so the later calls never act on a
    // destroyed window.
    ASSERT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Path(), u"");
    Command(IDOK);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\ok.txt"), "unsaved");
}

// One answer to the exit question: button is pressed in the box, closes says whether the program
// ends after it, saved whether a.txt ends up holding the edited text.
struct Answers {
  const char* name;
  int button;
  bool closes;
  bool saved;
};

void PrintTo(const Answers& c, std::ostream* out) { *out << c.name; }

class ExitQuestion : public ::testing::TestWithParam<Answers> {};

TEST_P(ExitQuestion, AnswersDecideSaveAndClose) {
  const Answers c = GetParam();
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetEditorText(u"edited");
    SetModified(1);
    Command(IDM_EXIT);
  });
  // The handler receives the question box; its texts are gathered into one string, and the failure
  // message prints them as UTF-8 so a mismatch shows what the box said.
  run.onModal([c](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, u"The text in the \\Temp\\a.txt file has changed."))
        << scenario::utf8(texts);
    EXPECT_TRUE(Contains(texts, u"Do you want to save the changes?"));
    EXPECT_TRUE(Contains(texts, u"Scrivet"));
    devtest::pressButton(box, c.button);
  });
  // Only Cancel leaves the window open, so only then is a step queued to check the still-modified
  // state and close the window itself; for Yes and No the program has already ended.
  if (!c.closes) {
    run.step([] {
      ASSERT_TRUE(IsWindow(MainWindow));
      EXPECT_EQ(Modified(), 1);
      EXPECT_EQ(EditorText(), u"edited");
      SetModified(0);
      DestroyWindow(MainWindow);
    });
  }
  EXPECT_EQ(run.start(), 0);
  // Yes writes "edited"; No and Cancel leave "original".
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), c.saved ? "edited" : "original");
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitQuestion,
                         ::testing::Values(Answers{"yes", IDYES, true, true},
                                           Answers{"no", IDNO, true, false},
                                           Answers{"cancel", IDCANCEL, false, false}));

TEST(Document, QuestionNamesTheDisplayNameOnThePalmSizeShell) {
  // On the palm-size shell the question names only "a.txt", where the HPC shell names the whole
  // path "\\Temp\\a.txt", as ExitQuestion checks.
  scenario::Run run({.shell = u"PocketPC", .commandLine = u"\\Temp\\a.txt"});
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetModified(1);
    Command(IDM_EXIT);
  });
  run.onModal(Answer(IDNO, u"The text in the a.txt file has changed."));
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, YesOnAReadOnlyFileFailsAndStays) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_READONLY);
    SetEditorText(u"edited");
    SetModified(1);
    Command(IDM_EXIT);
  });
  // The boxes are answered in the order queued: Yes to the question, then OK to the error that
  // names the read-only file; the failed save keeps the window open and the document modified.
  run.onModal(Answer(IDYES, u"has changed"));
  run.onModal(Answer(IDOK, u"\\Temp\\a.txt"));
  run.step([] {
    ASSERT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, NewAsksThenEmptiesTheDocument) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetModified(1);
    // The input panel is lowered first, so the later check proves that New itself raised it.
    SipShowIM(SIPF_OFF);
    devtest::pressKey('N', MOD_CONTROL);
  });
  run.onModal(Answer(IDNO, u"has changed"));
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"Untitled - Scrivet");
    SIPINFO sip = {};
    // cbSize must be set before SHSipInfo fills the structure.
    sip.cbSize = SIPINFO_DEVICE_SIZE;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    EXPECT_TRUE(sip.fdwFlags & SIPF_ON) << "New raises the input panel";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, MissingFileAnsweredYesBecomesAnEmptyDocument) {
  // No file is written, so missing.txt does not exist when the program starts with it on the
  // command line.
  scenario::Run run(Hpc(u"\\Temp\\missing.txt"));
  // The file dialog library answers the Save As that Save goes through.
  Picker picker(run, "\\Temp\\missing.txt");
  run.onModal([](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, u"Can not find the \\Temp\\missing.txt file")) << scenario::utf8(texts);
    EXPECT_TRUE(Contains(texts, u"Do you want to create a new file?"));
    devtest::pressButton(box, IDYES);
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"\\Temp\\missing.txt");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"missing.txt - Scrivet");
    // Answering Yes creates nothing on disk yet; the file appears only with the Save below, which
    // goes through Save As because the file does not exist.
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\missing.txt"), INVALID_FILE_ATTRIBUTES);
    SetEditorText(u"now");
    Command(IDM_SAVE);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\missing.txt"), "now");
}

TEST(Document, MissingFileAnsweredNoOpensNothingAndRaisesThePanel) {
  scenario::Run run({.shell = u"PocketPC", .commandLine = u"\\Temp\\missing.txt"});
  run.onModal(Answer(IDNO, u"Can not find the"));
  run.step([] {
    EXPECT_EQ(Path(), u"");
    EXPECT_EQ(WindowText(MainWindow), u"Untitled - Scrivet");
    SIPINFO sip = {};
    sip.cbSize = SIPINFO_DEVICE_SIZE;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    EXPECT_TRUE(sip.fdwFlags & SIPF_ON);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, QuotedCommandLineIsTriedWithItsQuotes) {
  // The file is written without quotes, so had the program stripped them the editor would hold
  // "quoted"; the checks expect it empty with no path.
  scenario::Run run(Hpc(u"\"\\Temp\\q.txt\""));
  run.writeFile(u"\\Temp\\q.txt", "quoted");
  run.onModal([](HWND box) {
    std::u16string texts = scenario::texts(box);
    // The quotes belong to the name: either not found or not openable.
    EXPECT_TRUE(Contains(texts, u"\"\\Temp\\q.txt\"") || Contains(texts, String(40102)))
        << scenario::utf8(texts);
    devtest::pressButton(box, IDNO);
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, TooLargeFileDeclinedLeavesEverythingUntouched) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "current");
  // 30000 bytes of 'b', enough for the program to call the file too large.
  run.writeFile(u"\\Temp\\big.txt", std::string(30000, 'b'));
  Picker picker(run, "\\Temp\\big.txt");
  run.step([] {
    SetEditorText(u"current, edited");
    SetModified(1);
    Command(IDM_OPEN);
  });
  // The two boxes come in this order: the save-changes question for the edited a.txt, answered No,
  // then the too-large box, where No declines the load; text, flag, path and title must all stay
  // as they were.
  run.onModal(Answer(IDNO, u"has changed"));
  run.onModal(Answer(IDNO, u"too large"));
  run.step([] {
    EXPECT_EQ(EditorText(), u"current, edited");
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(Path(), u"\\Temp\\a.txt");
    EXPECT_EQ(WindowText(MainWindow), u"a.txt - Scrivet");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, FileThatCannotBeOpenedShowsItsMessage) {
  // The folder does not exist, so the start cannot open the file, shows that message, and stays
  // untitled.
  scenario::Run run(Hpc(u"\\Temp\\nofolder\\x.txt"));
  run.onModal(Answer(IDOK, String(40102)));
  run.step([] {
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, MenuItemsFollowSelectionUndoAndText) {
  scenario::Run run(Hpc());
  run.step([] {
    // The first popup of the context menu is used, and WM_INITMENUPOPUP is sent by hand so the
    // program recomputes its gray states before each group of checks.
    HMENU popup = GetSubMenu(ContextMenu, 0);
    ASSERT_NE(popup, nullptr);
    auto grayed = [popup](UINT id) { return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    SendMessageW(MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_TRUE(grayed(IDM_CUT));
    EXPECT_TRUE(grayed(IDM_COPY));
    EXPECT_TRUE(grayed(IDM_DELETE));
    EXPECT_TRUE(grayed(IDM_UNDO));
    EXPECT_TRUE(grayed(IDM_SELECTALL));
    EXPECT_FALSE(grayed(IDM_PASTE));

    // "some text" with only a caret at 2: Cut stays gray for lack of a selection, while Select All
    // is enabled because there is text.
    SetEditorText(u"some text");
    Select(2, 2);
    SendMessageW(MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_TRUE(grayed(IDM_CUT));
    EXPECT_FALSE(grayed(IDM_SELECTALL));

    Select(1, 4);
    // EM_REPLACESEL with TRUE records the replacement as undoable, so Undo turns enabled; the
    // selection 0 to 3 then enables Cut, Copy and Delete.
    SendMessageW(EditorControl, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"X"));
    Select(0, 3);
    SendMessageW(MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(grayed(IDM_CUT));
    EXPECT_FALSE(grayed(IDM_COPY));
    EXPECT_FALSE(grayed(IDM_DELETE));
    EXPECT_FALSE(grayed(IDM_UNDO));
    EXPECT_FALSE(grayed(IDM_PASTE));

    // A system menu flag changes nothing.
    SetEditorText(u"");
    // The high word 1 flags a system menu; the states from the last update stay, so Cut is still
    // enabled even though the text is now empty.
    SendMessageW(MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, 1));
    EXPECT_FALSE(grayed(IDM_CUT));
    EXPECT_FALSE(grayed(IDM_SELECTALL));
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, EditCommandsActOnTheEditor) {
  scenario::Run run(Hpc());
  run.step([] {
    // Traced: "abcdef"; cutting 1 to 3 takes "bc" giving "adef"; pasting at 4 gives "adefbc";
    // deleting 0 to 1 removes "a" giving "defbc"; Undo brings back "adefbc".
    SetEditorText(u"abcdef");
    Command(IDM_SELECTALL);
    EXPECT_EQ(Selection(), std::make_pair(0, 6));
    Select(1, 3);
    Command(IDM_CUT);
    EXPECT_EQ(EditorText(), u"adef");
    Select(4, 4);
    Command(IDM_PASTE);
    EXPECT_EQ(EditorText(), u"adefbc");
    Select(0, 1);
    Command(IDM_COPY);
    Command(IDM_DELETE);
    EXPECT_EQ(EditorText(), u"defbc");
    Command(IDM_UNDO);
    EXPECT_EQ(EditorText(), u"adefbc");
    SetModified(0);
    // Bar buttons and unknown ids do nothing.
    for (UINT id : {40092u, 40093u, 40094u, 40095u, 12345u}) Command(id);
    EXPECT_EQ(EditorText(), u"adefbc");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace

namespace {

TEST(Document, EditorOutOfMemoryIsReported) {
  scenario::Run run(Hpc());
  run.step([] {
    // EN_CHANGE and EN_MAXTEXT show nothing; only EN_ERRSPACE shows the message, so just one box
    // is queued and answered OK.
    SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(EDITOR_ID, EN_CHANGE), 0);
    SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(EDITOR_ID, EN_MAXTEXT), 0);
    SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(EDITOR_ID, EN_ERRSPACE),
                 reinterpret_cast<LPARAM>(EditorControl));
    DestroyWindow(MainWindow);
  });
  run.onModal(Answer(IDOK, String(40080)));
  EXPECT_EQ(run.start(), 0);
}

}  // namespace

namespace {

// Control ids of the system file dialog's file type list and file name field, used with
// SendDlgItemMessageW and SetDlgItemTextW below.
constexpr int kFileTypes = 1136;
constexpr int kFileName = 1152;

TEST(Document, OpenWithoutTheLibraryShowsTheSystemDialog) {
  // No Picker is set up, so Open shows the system dialog; it must list two file types with the
  // text filter selected first.
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\sys.txt", "from the system dialog");
  run.step([] { Command(IDM_OPEN); });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(WindowText(dialog), u"Open");
    EXPECT_EQ(SendDlgItemMessageW(dialog, kFileTypes, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kFileTypes, CB_GETCURSEL, 0, 0), 0);
    WCHAR first[64] = {};
    SendDlgItemMessageW(dialog, kFileTypes, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::u16string(first), u"Text Files (*.txt)");
    SetDlgItemTextW(dialog, kFileName, u"\\Temp\\sys.txt");
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(EditorText(), u"from the system dialog");
    EXPECT_EQ(Path(), u"\\Temp\\sys.txt");
    EXPECT_EQ(WindowText(MainWindow), u"sys.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Document, SaveAsWithoutTheLibraryAddsTheDefaultExtension) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "alpha");
  run.step([] {
    SetEditorText(u"renamed");
    Command(IDM_SAVEAS);
  });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(WindowText(dialog), u"Save As");
    WCHAR name[MAX_PATH] = {};
    GetDlgItemTextW(dialog, kFileName, name, MAX_PATH);
    // The system dialog is prefilled with the file name only, not the whole path the Picker log
    // shows.
    EXPECT_EQ(std::u16string(name), u"a.txt") << "prefilled from the current path";
    // A name typed without extension gets ".txt" added, so the document is saved as renamed.txt
    // and a.txt keeps "alpha".
    SetDlgItemTextW(dialog, kFileName, u"\\Temp\\renamed");
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(Path(), u"\\Temp\\renamed.txt");
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(WindowText(MainWindow), u"renamed.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\renamed.txt"), "renamed");
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "alpha");
}

}  // namespace

// A save that makes the file larger than the editor opens says so once for
// that file: not at the next save, again after it fitted, again for a new name.
TEST(Document, SaveBeyondTheOpenLimitSaysSoOnce) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "small");
  run.writeFile(u"\\Temp\\b.txt", "small");
  // large is one character over the limit and fits exactly at it; the five saves expect a box on
  // the first, fourth and fifth only, which is why three OK answers are queued below.
  const std::u16string large(MaxTextFileSize + 1, u'x');
  const std::u16string fits(MaxTextFileSize, u'y');
  run.step([large, fits] {
    auto save = [](const std::u16string& text) {
      SetEditorText(text);
      SetModified(1);
      Command(IDM_SAVE);
      EXPECT_EQ(Modified(), 0);
    };
    save(large);   // told
    save(large);   // not again
    save(fits);    // at the limit: nothing
    save(large);   // told again
    // The fifth save goes to b.txt, so a.txt keeps the fourth save's text, MaxTextFileSize + 1
    // bytes since each 'x' is written as one byte.
    SetCurrentPath(DupString(u"\\Temp\\b.txt"));
    RememberCurrentFile(nullptr);
    save(large);   // another file: told
    DestroyWindow(MainWindow);
  });
  for (int told = 0; told < 3; ++told)
    run.onModal(Answer(IDOK, u"larger than this editor opens"));
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt").size(), MaxTextFileSize + 1);
}
