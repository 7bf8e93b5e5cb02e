// Saving over a file that changed on disk, text the code page cannot hold,
// and a full disk: the user is asked or told, and nothing is lost unasked.
#include <fcntl.h>
#include <sys/stat.h>

#include "behaviour/program_steps.h"

using namespace steps;

namespace {

scenario::Options Hpc(std::u16string commandLine = u"", unsigned codePage = 65001) {
  return {.shell = u"HPC", .width = 640, .height = 240, .codePage = codePage, .commandLine = std::move(commandLine)};
}

// What another program does to the file between the open and the save.
enum class Change { None, Rewritten, Replaced, Deleted };
struct ChangedCase {
  const char* name;
  Change change;
  int answer;               // to the question; 0: no question expected
  const char* onDisk;       // the file after the save; nullptr: none
  int modifiedAfter;
};

void PrintTo(const ChangedCase& c, std::ostream* out) { *out << c.name; }

class ChangedOnDisk : public ::testing::TestWithParam<ChangedCase> {};

void Apply(Change change) {
  if (change == Change::Rewritten) {
    // Same size as before: only the time and content tell.
    HANDLE f = CreateFileW(u"\\Temp\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(f, "OTHERS", 6, &n, nullptr);
    CloseHandle(f);
  } else if (change == Change::Replaced) {
    HANDLE f = CreateFileW(u"\\Temp\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(f, "theirs", 6, &n, nullptr);
    CloseHandle(f);
    DeleteFileW(u"\\Temp\\a.txt");
    MoveFileW(u"\\Temp\\b.txt", u"\\Temp\\a.txt");
  } else if (change == Change::Deleted) {
    DeleteFileW(u"\\Temp\\a.txt");
  }
}

// Save from the save-changes question (Exit), which writes the current file
// directly: asked whenever the file is not as it was read.
TEST_P(ChangedOnDisk, ExitAsksBeforeWritingOverIt) {
  const ChangedCase c = GetParam();
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "origin");
  run.step([c] {
    Apply(c.change);
    SetEditorText(u"mine");
    SetModified(1);
    Command(IDM_EXIT);
  });
  run.onModal(Answer(IDYES, u"The text in the \\Temp\\a.txt file has changed."));
  if (c.answer) {
    run.onModal(Answer(c.answer, c.change == Change::Deleted ? u"deleted or moved away" : u"changed by another program"));
  }
  if (c.modifiedAfter) {
    run.step([c] {
      EXPECT_EQ(Modified(), c.modifiedAfter);
      EXPECT_EQ(EditorText(), u"mine");
      SetModified(0);
      DestroyWindow(MainWindow);
    });
  }
  EXPECT_EQ(run.start(), 0);
  if (c.onDisk) {
    EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), c.onDisk);
  } else {
    EXPECT_FALSE(run.exists(u"\\Temp\\a.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedOnDisk,
    ::testing::Values(ChangedCase{"unchanged", Change::None, 0, "mine", 0},
                      ChangedCase{"rewritten_yes", Change::Rewritten, IDYES, "mine", 0},
                      ChangedCase{"rewritten_no", Change::Rewritten, IDNO, "OTHERS", 1},
                      ChangedCase{"replaced_no", Change::Replaced, IDNO, "theirs", 1},
                      ChangedCase{"replaced_yes", Change::Replaced, IDYES, "mine", 0},
                      ChangedCase{"deleted_yes", Change::Deleted, IDYES, "mine", 0},
                      ChangedCase{"deleted_no", Change::Deleted, IDNO, nullptr, 1}));

// Save (Ctrl+S) asks the same; after a save of its own nothing is asked.
TEST(HostFiles, SaveAsksOnlyAboutOthersChanges) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "origin");
  run.step([] {
    SetEditorText(u"first");
    SetModified(1);
    Command(IDM_SAVE);
    EXPECT_EQ(Modified(), 0);
    SetEditorText(u"second");
    SetModified(1);
    Command(IDM_SAVE);
    EXPECT_EQ(Modified(), 0);
    Apply(Change::Rewritten);
    SetEditorText(u"third");
    SetModified(1);
    Command(IDM_SAVE);
  });
  run.onModal(Answer(IDNO, u"The \\Temp\\a.txt file was changed by another program"));
  run.step([] {
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "OTHERS");
}

// A document restored from the work file: its file changed after the close
// counts as changed.
TEST(HostFiles, RestoredDocumentAsksWhenItsFileChangedAfterTheClose) {
  scenario::Run run({.commandLine = u"\\Temp\\a.txt"});
  run.writeFile(u"\\Temp\\a.txt", "origin");
  run.step([] {
    SetEditorText(u"mine");
    SetModified(1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  // Written after the close: a second later than the work file.
  run.writeFile(u"\\Temp\\a.txt", "theirs");
  struct stat work {};
  ASSERT_EQ(::stat(run.host(u"\\Temp\\quilx.wrk").c_str(), &work), 0);
  timespec times[2] = {work.st_mtim, work.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, run.host(u"\\Temp\\a.txt").c_str(), times, 0), 0);
  run.step([] {
    EXPECT_EQ(EditorText(), u"mine");
    Command(IDM_SAVE);
  });
  run.onModal(Answer(IDNO, u"changed by another program"));
  run.step([] {
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart({}), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "theirs");
}

// Text the code page cannot hold: asked before anything is written.
TEST(HostFiles, LossySaveAsksFirst) {
  for (int answer : {IDNO, IDYES}) {
    scenario::Run run(Hpc(u"\\Temp\\a.txt", 1252));
    run.writeFile(u"\\Temp\\a.txt", "origin");
    run.step([] {
      SetEditorText(u"caf\u00e9 \u65e5\u672c");
      SetModified(1);
      Command(IDM_SAVE);
    });
    run.onModal(Answer(answer, u"would be saved as question marks"));
    run.step([answer] {
      EXPECT_EQ(Modified(), answer == IDYES ? 0 : 1);
      SetModified(0);
      DestroyWindow(MainWindow);
    });
    EXPECT_EQ(run.start(), 0);
    EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), answer == IDYES ? "caf\xe9 ??" : "origin");
  }
}

// The work file never drops characters: the close asks as after a failed write.
TEST(HostFiles, WorkFileNeverLosesCharacters) {
  scenario::Run run({.codePage = 1252});
  run.step([] {
    SetEditorText(u"\u65e5\u672c");
    SetModified(1);
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  run.onModal(Answer(IDOK, u"the work file cannot keep"));
  run.onModal(Answer(IDCANCEL, u"The text in the Untitled file has changed."));
  run.step([] {
    EXPECT_EQ(EditorText(), u"\u65e5\u672c");
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_FALSE(run.exists(u"\\Temp\\quilx.wrk"));
}

// A full disk says so, with the file's name; the old file is as it was.
TEST(HostFiles, FullDiskSaysSo) {
  scenario::Run run(Hpc(u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "original");
  run.step([] {
    SetEditorText(u"edited");
    SetModified(1);
    devtest::failWrite(1, ERROR_DISK_FULL);
    Command(IDM_SAVE);
    devtest::failWrite(0, 0);
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  run.onModal(Answer(IDOK, u"The \\Temp\\a.txt file was not saved: the disk is full."));
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "original");
}

}  // namespace
