// Drafts: unsaved text survives a process that ends without a word, and the
// next start offers it back (silently on the palm-size shell).
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "behaviour/program_steps.h"

using namespace steps;

namespace {

scenario::Options Shell(const char16_t* shell, std::u16string commandLine = u"") {
  return {.shell = shell, .commandLine = std::move(commandLine)};
}

// Sends each UTF-16 unit as WM_CHAR with a repeat count of 1, so the editor changes as with
// keyboard input and the program sees real typing rather than text set by hand.
void Type(const std::u16string& text) {
  for (char16_t c : text) SendMessageW(EditorControl, WM_CHAR, c, 1);
}

// The process ends here as under kill -9: nothing of the program runs.
void Killed() {
  // _Exit skips destructors and exit handlers, and its status 0 is what start returns.
  std::_Exit(0);
}

// Lists the names in the host folder behind \\Temp that end in ".drf", longer than that ending
// alone; the order follows the directory iterator and is not sorted.
std::vector<std::string> Drafts(const scenario::Run& run) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run.host(u"\\Temp"))) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".drf") names.push_back(name);
  }
  return names;
}

TEST(Drafts, AKilledHandheldStartIsOfferedItsDocumentBackByTheStartThatOpensIt) {
  scenario::Run run(Shell(u"HPC", u"\\Temp\\a.txt"));
  run.writeFile(u"\\Temp\\a.txt", "on disk");
  run.step([] {
    Select(7, 7);
    Type(u" and typed");
    Select(3, 7);
  });
  // The draft is checked in the step after the typing, so it must already be on disk by the time
  // the next frame runs.
  run.step([&run] {
    ASSERT_EQ(Drafts(run).size(), 1u) << "written before the frame that shows the change";
    Killed();
  });
  EXPECT_EQ(run.start(), 0);

  // A start with another file, and one without a file, leave it alone.
  run.writeFile(u"\\Temp\\b.txt", "other");
  // Each restart reuses the step queue: the b.txt start and the untitled start close at once, and
  // neither asks about a.txt's draft nor removes it.
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.restart(Shell(u"HPC", u"\\Temp\\b.txt")), 0);
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.restart(Shell(u"HPC")), 0);
  ASSERT_EQ(Drafts(run).size(), 1u);

  // The start that opens a.txt asks about the draft, naming the path; Yes restores the text,
  // selection and modified flag but leaves the file itself unchanged.
  run.onModal(Answer(IDYES, u"\\Temp\\a.txt"));
  run.step([&run] {
    EXPECT_EQ(EditorText(), u"on disk and typed");
    EXPECT_EQ(Path(), u"\\Temp\\a.txt");
    EXPECT_EQ(Selection(), std::make_pair(3, 7));
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "on disk") << "the file waits for Save";
    EXPECT_EQ(Drafts(run).size(), 1u) << "taken over by this start";
    Command(IDM_SAVE);
  });
  run.step([&run] {
    EXPECT_EQ(run.readFile(u"\\Temp\\a.txt"), "on disk and typed");
    EXPECT_TRUE(Drafts(run).empty()) << "a saved document has no draft";
    DestroyWindow(MainWindow);
  });
  // A last start with a.txt has no draft left, so no box is queued for it.
  EXPECT_EQ(run.restart(Shell(u"HPC", u"\\Temp\\a.txt")), 0);
}

TEST(Drafts, NoKeepsTheUntitledDraftAsAFileItNames) {
  scenario::Run run(Shell(u"HPC"));
  run.step([] { Type(u"never saved"); });
  run.step([] { Killed(); });
  EXPECT_EQ(run.start(), 0);

  // No to the untitled draft writes its text to a new file, which the following box names; the
  // editor stays empty and the draft is removed.
  run.onModal(Answer(IDNO, u"Untitled"));
  run.onModal(Answer(IDOK, u"\\Temp\\rescued-1.txt"));
  run.step([&run] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(run.readFile(u"\\Temp\\rescued-1.txt"), "never saved");
    EXPECT_TRUE(Drafts(run).empty());
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Shell(u"HPC")), 0);
}

TEST(Drafts, OnlyOrphansAreOfferedOldestFirstAndAnUnreadableOneIsKeptAsideAndNamed) {
  scenario::Run run(Shell(u"HPC"));
  run.step([] { Type(u"older"); });
  run.step([] { Killed(); });
  EXPECT_EQ(run.start(), 0);
  // Held as by a writer that still runs: the second start asks nothing.
  auto names = Drafts(run);
  ASSERT_EQ(names.size(), 1u);
  // An exclusive flock on the first draft makes it look held by a running writer, so the second
  // start, which is killed too, asks nothing about it; after close there are two drafts.
  int fd = ::open((run.host(u"\\Temp") + "/" + names[0]).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  run.step([] { Type(u"newer"); });
  run.step([] { Killed(); });
  EXPECT_EQ(run.restart(Shell(u"HPC")), 0);
  ::close(fd);
  ASSERT_EQ(Drafts(run).size(), 2u);

  // A draft holding 600 'x' bytes and no readable record; it is moved aside as rescued-1.bad,
  // named in the first box, before the two readable drafts are offered, the older first.
  run.writeFile(u"\\Temp\\quilx-9.drf", std::string(600, 'x'));
  run.onModal(Answer(IDOK, u"\\Temp\\rescued-1.bad"));
  run.onModal(Answer(IDNO, u"Untitled"));
  run.onModal(Answer(IDOK, u"\\Temp\\rescued-1.txt"));
  run.onModal(Answer(IDYES, u"Untitled"));
  run.step([&run] {
    EXPECT_EQ(EditorText(), u"newer");
    EXPECT_EQ(run.readFile(u"\\Temp\\rescued-1.txt"), "older");
    EXPECT_EQ(run.readFile(u"\\Temp\\rescued-1.bad"), std::string(600, 'x')) << "kept as it was";
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Shell(u"HPC")), 0);
  EXPECT_TRUE(Drafts(run).empty());
}

TEST(Drafts, PalmSizeShellRestoresTheNewerOfDraftAndWorkFileSilently) {
  scenario::Run run(Shell(u"PocketPC", u"\\Temp\\p.txt"));
  run.writeFile(u"\\Temp\\p.txt", "palm");
  // An older work file of another document.
  run.writeFile(u"\\Temp\\quilx.wrk", "2 0 0 0 \\Temp\\old.txt\r\nolder state");
  // The work file is dated one hour back so that it counts as older than the draft.
  std::filesystem::last_write_time(run.host(u"\\Temp\\quilx.wrk"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // The work file comes back first; the file named opens after it.
  run.onModal(Answer(IDNO, u"old.txt"));
  run.step([] {
    EXPECT_EQ(EditorText(), u"palm");
    Select(4, 4);
    Type(u" top");
    Select(1, 2);
  });
  run.step([] { Killed(); });
  // This start asks nothing on the palm-size shell: the draft, newer than the work file, is
  // restored silently with its selection and flag, while p.txt itself is unchanged.
  EXPECT_EQ(run.start(), 0);

  run.step([&run] {
    EXPECT_EQ(EditorText(), u"palm top");
    EXPECT_EQ(Path(), u"\\Temp\\p.txt");
    EXPECT_EQ(Selection(), std::make_pair(1, 2));
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(run.readFile(u"\\Temp\\p.txt"), "palm");
    // Closing on this shell writes the work file instead of asking; its later contents carry the
    // path, the selection 1 and 2, and the text "palm top".
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.restart(Shell(u"PocketPC")), 0);
  EXPECT_TRUE(Drafts(run).empty()) << "the work file holds it now";
  EXPECT_EQ(run.readFile(u"\\Temp\\quilx.wrk"), "2 0 1 2 \\Temp\\p.txt\r\npalm top");
}

TEST(Drafts, ADraftEndsWhenNothingIsUnsavedAnyMore) {
  scenario::Run run(Shell(u"HPC", u"\\Temp\\c.txt"));
  run.writeFile(u"\\Temp\\c.txt", "abc");
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // The steps run only inside run.start, after the loop has queued all of them, so each captures i
  // by value and reaches the cases through the shared pointer.
  auto cases = std::make_shared<std::vector<Case>>(std::vector<Case>{
      {"typed back to the text on disk",
       [] {
         Select(1, 1);
         // The caret sits after the x typed at 0, so the backspace removes it and the text equals
         // "abc" on disk again.
         Type(u"\b");
       }},
      {"saved", [] { Command(IDM_SAVE); }},
      {"a new document", [] { Command(IDM_NEW); }},
  });
  for (std::size_t i = 0; i < cases->size(); ++i) {
    run.step([] {
      Select(0, 0);
      Type(u"x");
    });
    run.step([&run, cases, i] {
      EXPECT_EQ(Drafts(run).size(), 1u) << (*cases)[i].what;
      (*cases)[i].act();
    });
    // A new document asks the save-changes question first; No discards the edit, and the draft
    // ends with it.
    if (i == 2) run.onModal(Answer(IDNO));
    run.step([&run, cases, i] { EXPECT_TRUE(Drafts(run).empty()) << (*cases)[i].what; });
  }
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.start(), 0);
}

// A process killed while it writes a record: whatever part of the new record
// reached the file, the draft reads as the whole old text or the whole new.
TEST(Drafts, ATornRecordLeavesThePreviousOneWhole) {
  scenario::Run run(Shell(u"HPC"));
  run.step([] { Type(u"first"); });
  auto before = std::make_shared<std::string>();
  auto name = std::make_shared<std::string>();
  run.step([&run, before, name] {
    auto names = Drafts(run);
    ASSERT_EQ(names.size(), 1u);
    *name = run.host(u"\\Temp") + "/" + names[0];
    std::ifstream in(*name, std::ios::binary);
    *before = std::string(std::istreambuf_iterator<char>(in), {});
    Type(u" second");
  });
  run.step([&run, before, name] {
    std::ifstream in(*name, std::ios::binary);
    const std::string after(std::istreambuf_iterator<char>(in), {});
    // Both records must be the same size so that each byte position lines up; first and last then
    // bound the range of bytes that differ.
    ASSERT_EQ(after.size(), before->size());
    std::size_t first = 0, last = after.size();
    while (first < last && (*before)[first] == after[first]) ++first;
    while (last > first && (*before)[last - 1] == after[last - 1]) --last;
    ASSERT_LT(first, last);
    int olds = 0, news = 0;
    for (int order = 0; order < 2; ++order) {
      // Every cut point writes part of the new bytes over the old, in forward order or from the
      // end back; the cut at first leaves the old record and the cut at last gives the new one, so
      // both counters reach at least one.
      for (std::size_t cut = first; cut <= last; ++cut) {
        std::string torn = *before;
        // In address order, or from the end back.
        if (order == 0) torn.replace(first, cut - first, after, first, cut - first);
        else torn.replace(cut, last - cut, after, cut, last - cut);
        // trunc clears any previous torn file before each attempt.
        std::ofstream(run.host(u"\\Temp\\torn.drf"), std::ios::binary | std::ios::trunc) << torn;
        DraftRecord record;
        ASSERT_EQ(ReadDraftFile(u"\\Temp\\torn.drf", &record), DRAFT_OK) << cut;
        const std::u16string text = record.text;
        if (text == u"first") ++olds;
        else if (text == u"first second") ++news;
        else ADD_FAILURE() << "a mixed text at " << cut << ": " << scenario::utf8(text);
        // The record's text is copied out above, before FreeDraftRecord releases it.
        FreeDraftRecord(&record);
      }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    DeleteFileW(u"\\Temp\\torn.drf");
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
