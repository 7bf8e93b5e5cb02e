// The hand-off between two instances, the hardware button and the other
// editor for files that are too large.
#include <sys/stat.h>

#include "behaviour/program_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace steps;

namespace {

// The palm-size shell at its default screen size, optionally with a command line.
scenario::Options Palm(std::u16string commandLine = u"") {
  return {.shell = u"PocketPC", .commandLine = std::move(commandLine)};
}

// Encodes text as little-endian UTF-16, low byte first, the form the hand-off file holds; each
// char16_t becomes two bytes.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(Handoff, ReceivedPathIsOpenedStampedAndTheFileDeleted) {
  scenario::Run run(Palm());
  run.writeFile(u"\\Temp\\h.txt", ".LOG");
  // Path, a two-byte zero terminator, then leftover bytes; only the part before the terminator is
  // taken as the path.
  run.writeFile(u"\\Temp\\quilx.tmp", Utf16Bytes(u"\\Temp\\h.txt") + std::string(2, '\0') +
                                          Utf16Bytes(u"tail of an older one"));
  // WM_USER is the announcement that a hand-off file is waiting.
  run.step([] { PostMessageW(MainWindow, WM_USER, 0, 0); });
  run.step([] {
    EXPECT_EQ(Path(), u"\\Temp\\h.txt");
    EXPECT_EQ(EditorText().substr(0, 6), u".LOG\r\n");
    // ".LOG\r\n" is 6 characters, so anything past 8 can only be the added stamp and its break.
    EXPECT_GT(EditorText().size(), 8u) << "stamped";
    // The hand-off file is deleted once it has been read.
    EXPECT_EQ(GetFileAttributesW(HandoffFilePath), INVALID_FILE_ATTRIBUTES);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Handoff, MessageWithoutAFileChangesNothing) {
  scenario::Run run(Palm());
  run.step([] {
    SetEditorText(u"kept");
    // No hand-off file exists, so the announcement is ignored: text and path stay as they were.
    SendMessageW(MainWindow, WM_USER, 0, 0);
    EXPECT_EQ(EditorText(), u"kept");
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A FIFO where the hand-off file should be is neither read nor written:
// both sides give up at once, and it stays as it was.
TEST(Handoff, AFifoIsNeitherReadNorWritten) {
  scenario::Run run(Palm(u"\\Temp\\h.txt"));
  run.writeFile(u"\\Temp\\h.txt", "content");
  // Opening a FIFO blocks until the other end opens it, so if either side opened this normally the
  // step would never return.
  ASSERT_EQ(::mkfifo(run.host(u"\\Temp\\quilx.tmp").c_str(), 0600), 0);
  run.step([] {
    SetEditorText(u"changed");
    SendMessageW(MainWindow, WM_USER, 0, 0);
    WriteHandoffFile(MainWindow);
    EXPECT_EQ(EditorText(), u"changed") << "nothing was received";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  struct stat st {};
  // After the run the node is still there and still a FIFO: neither side removed or replaced it.
  ASSERT_EQ(::stat(run.host(u"\\Temp\\quilx.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Handoff, LongCommandLineArrivesCutTo259) {
  scenario::Run run(Palm());
  // 6 characters of prefix plus 294 give a 300-character path.
  std::u16string path = u"\\Temp\\" + std::u16string(294, u'p');
  run.writeFile(u"\\Temp\\quilx.tmp", Utf16Bytes(path) + std::string(2, '\0'));
  run.step([] { SendMessageW(MainWindow, WM_USER, 0, 0); });
  run.onModal([path](HWND box) {
    std::u16string texts = scenario::texts(box);
    // The received path arrives cut to its first 259 characters, and that is the name the
    // not-found box gives.
    EXPECT_TRUE(Contains(texts, u"Can not find the " + path.substr(0, 259) + u" file"))
        << scenario::utf8(texts);
    devtest::pressButton(box, IDNO);
  });
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.start(), 0);
}

TEST(Handoff, ModifiedDocumentIsAskedAboutAndCancelKeepsIt) {
  scenario::Run run(Palm());
  run.writeFile(u"\\Temp\\h.txt", "handed");
  run.writeFile(u"\\Temp\\quilx.tmp", Utf16Bytes(u"\\Temp\\h.txt") + std::string(2, '\0'));
  run.step([] {
    SetEditorText(u"mine");
    SetModified(1);
    SendMessageW(MainWindow, WM_USER, 0, 0);
  });
  // Cancel on the has-changed question keeps the current document.
  run.onModal(Answer(IDCANCEL, u"has changed"));
  run.step([] {
    EXPECT_EQ(EditorText(), u"mine");
    EXPECT_EQ(Modified(), 1);
    // The hand-off file is gone even though it was not opened: it was read when the message came.
    EXPECT_EQ(GetFileAttributesW(HandoffFilePath), INVALID_FILE_ATTRIBUTES);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Handoff, SecondStartHandsItsCommandLineToTheFirst) {
  scenario::Run run(Palm());
  run.writeFile(u"\\Temp\\h.txt", "handed over");
  // An older, longer hand-off that was never received.
  run.writeFile(u"\\Temp\\quilx.tmp", Utf16Bytes(u"\\Temp\\a much longer older path.txt") +
                                          std::string(2, '\0'));
  run.step([] {
    static WCHAR second[] = u"\\Temp\\h.txt";
    LPCWSTR own = CommandLine;
    // A second instance is played by running startup again with another command line while this
    // window exists; own restores the run's value afterwards.
    CommandLine = second;
    // What a second process does: it finds this window and hands over.
    EXPECT_EQ(InitApplication(ProgramModule), 0);
    CommandLine = own;
    // The raw bytes, read directly from the host file.
    std::ifstream in(os::hostPath(u"\\Temp\\quilx.tmp"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected = Utf16Bytes(u"\\Temp\\h.txt") + std::string(2, '\0');
    // The new path and its terminator sit at the front; the reader stops at the terminator, so the
    // older tail does no harm.
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    EXPECT_GT(bytes.size(), expected.size()) << "only the beginning is overwritten";
  });
  run.step([] {
    // The announcement posted by the hand-over has been handled between the steps.
    EXPECT_EQ(EditorText(), u"handed over");
    EXPECT_EQ(Path(), u"\\Temp\\h.txt");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Handoff, SecondStartWithoutCommandLineWritesNothing) {
  scenario::Run run(Palm());
  run.step([] {
    LPCWSTR own = CommandLine;
    CommandLine = nullptr;
    EXPECT_EQ(InitApplication(ProgramModule), 0);
    CommandLine = own;
    // With nothing to hand over, no hand-off file is created.
    EXPECT_EQ(GetFileAttributesW(HandoffFilePath), INVALID_FILE_ATTRIBUTES);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// What the second start then tells whoever started it, on the host's
// standard error: the file and the running editor's process, or why the
// file did not get there (and then the exit code is not 0).
TEST(Handoff, SecondStartSaysWhereItsFileWent) {
  scenario::Run run(Palm());
  run.step([] {
    static WCHAR file[] = u"\\Temp\\h.txt";
    const std::u16string pid = std::u16string(u"(process ") +
                               os::fromUtf8(std::to_string(GetCurrentProcessId())) + u")";
    LPCWSTR own = CommandLine;
    struct Case {
      LPCWSTR commandLine;
      int failedCloses;
      int exitCode;
      std::u16string said;
    };
    // Each case: the command line, how many closes to fail, the exit code StartExitCode must hold,
    // and the last debug-output line expected.
    const Case cases[] = {
        {file, 0, 0, u"\\Temp\\h.txt was handed to the editor that is already running " + pid + u"."},
        {nullptr, 0, 0, u"The editor is already running " + pid + u"; it was brought to the front."},
        {file, 1, 1, u"\\Temp\\h.txt could not be handed to the editor that is already running " + pid + u"."}};
    for (const Case& c : cases) {
      CommandLine = c.commandLine;
      // Reset before each case, so the exit code seen is that case's own.
      StartExitCode = 0;
      // Failing the close with a full disk makes the third case's file fail to land.
      devtest::failClose(c.failedCloses, ERROR_DISK_FULL);
      EXPECT_EQ(InitApplication(ProgramModule), 0);
      devtest::failClose(0, 0);
      EXPECT_EQ(StartExitCode, c.exitCode);
      ASSERT_FALSE(devtest::debugOutput().empty());
      EXPECT_EQ(scenario::utf8(devtest::debugOutput().back()), scenario::utf8(c.said));
      // Removed so the next case starts with no hand-off file.
      DeleteFileW(HandoffFilePath);
    }
    CommandLine = own;
    // Only the hand-off that landed was announced to the window.
    MSG m;
    int announced = 0;
    while (PeekMessageW(&m, MainWindow, WM_USER, WM_USER, PM_REMOVE)) ++announced;
    EXPECT_EQ(announced, 1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A hand-off file that did not land (its close failed) is not announced: the
// running instance would find nothing or an older one.
TEST(Handoff, NothingIsPostedWhenTheFileDidNotLand) {
  scenario::Run run(Palm());
  run.step([] {
    static WCHAR file[] = u"\\Temp\\h.txt";
    LPCWSTR own = CommandLine;
    CommandLine = file;
    devtest::failClose(1, ERROR_DISK_FULL);
    // A failed close and then a failed write: each makes WriteHandoffFile return 0.
    EXPECT_EQ(WriteHandoffFile(MainWindow), 0);
    devtest::failClose(0, 0);
    devtest::failWrite(1, ERROR_DISK_FULL);
    EXPECT_EQ(WriteHandoffFile(MainWindow), 0);
    devtest::failWrite(0, 0);
    CommandLine = own;
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, MainWindow, WM_USER, WM_USER, PM_REMOVE));
    // Neither failure leaves a hand-off file behind.
    EXPECT_EQ(GetFileAttributesW(HandoffFilePath), INVALID_FILE_ATTRIBUTES);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Hand-offs that arrive while a question waits do not ask questions of their
// own inside it: each waits, and after the question they are taken in the
// order they came, one at a time, each question about its own file.
TEST(Handoff, HandOffsDuringAQuestionAreTakenAfterItInOrder) {
  scenario::Run run(Palm());
  run.writeFile(u"\\Temp\\c.txt", "third");
  run.step([] {
    SetEditorText(u"mine");
    SetModified(1);
    // New on a modified document raises the has-changed question that the handlers below arrive
    // inside.
    Command(IDM_NEW);
  });
  // Static so the capture-free handlers can share it: it remembers the first box seen, and every
  // later handler must see that same box.
  static HWND question = nullptr;
  auto handOver = [](LPCWSTR path) {
    return [path](HWND box) {
      if (!question) question = box;
      EXPECT_EQ(box, question) << "a question inside the question: " << scenario::utf8(scenario::texts(box));
      // The question is modal, so the main window is disabled while it waits.
      EXPECT_FALSE(IsWindowEnabled(MainWindow));
      // A writable copy whose address CommandLine can hold.
      static WCHAR line[64];
      lstrcpyW(line, path);
      LPCWSTR own = CommandLine;
      CommandLine = line;
      EXPECT_EQ(WriteHandoffFile(MainWindow), 1);
      CommandLine = own;
      // The window takes the file at once; the path waits its turn.
    };
  };
  run.onModal(handOver(u"\\Temp\\a.txt"));
  run.onModal(handOver(u"\\Temp\\b.txt"));
  run.onModal(handOver(u"\\Temp\\c.txt"));
  // Runs in the same question after the three hand-offs; No answers it without saving.
  run.onModal([](HWND box) {
    EXPECT_EQ(box, question);
    EXPECT_EQ(GetFileAttributesW(HandoffFilePath), INVALID_FILE_ATTRIBUTES) << "each was read when it came";
    EXPECT_EQ(EditorText(), u"mine");
    devtest::pressButton(box, IDNO);
  });
  // a.txt and b.txt do not exist, so each raises its own not-found box in order of arrival; No
  // answers each.
  run.onModal(Answer(IDNO, u"Can not find the \\Temp\\a.txt file"));
  run.onModal(Answer(IDNO, u"Can not find the \\Temp\\b.txt file"));
  run.step([] {
    // c.txt exists and came last, so it ends up open.
    EXPECT_EQ(EditorText(), u"third");
    EXPECT_EQ(Path(), u"\\Temp\\c.txt");
    EXPECT_EQ(WindowText(MainWindow), u"c.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Binds the button by writing its key code as a 4-byte DWORD value under Shell\Keys in
// HKEY_LOCAL_MACHINE; the assertion fails the test if the key cannot be created.
void BindButton(DWORD vk) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Shell\\Keys", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"quilx.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&vk), 4);
  RegCloseKey(key);
}

// Removes that value, doing nothing if the key cannot be opened.
void UnbindButton() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shell\\Keys", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, u"quilx.exe");
    RegCloseKey(key);
  }
}

TEST(AppKey, HoldingTheButtonStartsANewDocument) {
  scenario::Run run(Palm());
  BindButton(VK_APP1);
  run.step([] {
    // The binding is read at start, and the hot key is registered for it.
    EXPECT_EQ(AppKeyCode, VK_APP1);
    EXPECT_NE(AppKeyRegistered, 0);
    SetEditorText(u"old text");
    // The button stays down through this step, so the hold timer can fire before the next one.
    devtest::holdButton(VK_APP1);
  });
  // The loop lets platform time pass while it waits: the hold timer ticks
  // with the button still down.
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    // The hold cleared the document and the title went back to Untitled.
    EXPECT_EQ(WindowText(MainWindow), u"Untitled - Scrivet");
    devtest::releaseButton(VK_APP1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AppKey, AShortPressOnlyBringsTheProgramForward) {
  scenario::Run run(Palm());
  BindButton(VK_APP2);
  run.step([] {
    SetEditorText(u"old text");
    devtest::holdButton(VK_APP2);
    devtest::releaseButton(VK_APP2);
  });
  // 1500 ms pass with the button already up: no hold is measured, so the text stays and the window
  // is only brought forward.
  run.step([] { devtest::advanceClock(1500); });
  run.step([] {
    EXPECT_EQ(EditorText(), u"old text");
    EXPECT_EQ(GetForegroundWindow(), MainWindow);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AppKey, HoldOnAModifiedDocumentAsksFirst) {
  scenario::Run run(Palm());
  BindButton(VK_APP1);
  run.step([] {
    SetEditorText(u"unsaved");
    SetModified(1);
    devtest::holdButton(VK_APP1);
  });
  // 1000 ms with the button held counts as a hold; the document is modified, so the question comes
  // first.
  run.step([] { devtest::advanceClock(1000); });
  // Cancel keeps the unsaved text.
  run.onModal(Answer(IDCANCEL, u"has changed"));
  run.step([] {
    EXPECT_EQ(EditorText(), u"unsaved");
    devtest::releaseButton(VK_APP1);
    SetModified(0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AppKey, NothingOnTheHandheldShell) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  BindButton(VK_APP1);
  run.step([] {
    EXPECT_EQ(AppKeyCode, 0);
    EXPECT_EQ(AppKeyRegistered, 0);
    // On the handheld shell no binding is read, even after a button-change notice.
    SendMessageW(MainWindow, WM_SETTINGCHANGE, SPI_APPBUTTONCHANGE, 0);
    EXPECT_EQ(AppKeyRegistered, 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AppKey, BindingChangesAreFollowed) {
  scenario::Run run(Palm());
  BindButton(VK_APP1);
  run.step([] {
    EXPECT_EQ(AppKeyCode, VK_APP1);
    BindButton(VK_APP3);
    // A button-change notice makes the program reread the binding and register the new key.
    SendMessageW(MainWindow, WM_SETTINGCHANGE, SPI_APPBUTTONCHANGE, 0);
    EXPECT_EQ(AppKeyCode, VK_APP3);
    EXPECT_NE(AppKeyRegistered, 0);
    // The old key is free again: another window may take it.
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_WIN, VK_APP1));
    UnregisterHotKey(nullptr, 1);
    UnbindButton();
    // With the value removed, the code drops to 0 and no hot key stays registered.
    SendMessageW(MainWindow, WM_SETTINGCHANGE, SPI_APPBUTTONCHANGE, 0);
    EXPECT_EQ(AppKeyCode, 0);
    EXPECT_EQ(AppKeyRegistered, 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AppKey, OtherKeysChangeNothing) {
  scenario::Run run(Palm());
  BindButton(VK_APP1);
  run.step([] {
    SetEditorText(u"text");
    devtest::holdButton(VK_APP1);
  });
  run.step([] {
    // A hot key for another button does not stop the measurement.
    SendMessageW(MainWindow, WM_HOTKEY, APPKEY_HOTKEY_ID, MAKELPARAM(MOD_WIN, VK_APP4));
    devtest::advanceClock(1000);
  });
  run.step([] {
    // After 1000 ms the hold of APP1 still took effect.
    EXPECT_EQ(EditorText(), u"");
    devtest::releaseButton(VK_APP1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// The default other editor is the device's launcher, which hands the file to
// the user's own editor; the program ends once it has started.
TEST(AlternativeEditor, DefaultOpensTheFileInTheUsersEditor) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\big.txt"});
  run.writeFile(u"\\Temp\\big.txt", std::string(28672, 'b'));
  run.writeFile(u"\\Temp\\ed", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUILLERY_DEVICE/Temp/ed.tmp\"\n"
                                "mv \"$QUILLERY_DEVICE/Temp/ed.tmp\" \"$QUILLERY_DEVICE/Temp/ed.args\"\n");
  ::chmod(run.host(u"\\Temp\\ed").c_str(), 0755);
  ::unsetenv("VISUAL");
  ::setenv("EDITOR", run.host(u"\\Temp\\ed").c_str(), 1);
  // Yes accepts the offer to use the other editor for the too-large file.
  run.onModal(Answer(IDYES, u"Would you like to use Pocket Word to read this file?"));
  EXPECT_EQ(run.start(), 0);
  ::unsetenv("EDITOR");
  std::string args;
  // The launcher runs after the program has ended, so the test polls up to 500 times 10 ms, about
  // 5 s, for the arguments.
  for (int tries = 0; tries < 500 && args.empty(); ++tries) {
    args = run.readFile(u"\\Temp\\ed.args");
    if (args.empty()) ::usleep(10000);
  }
  // The launcher passed the file's host path as the only argument.
  EXPECT_EQ(args, run.host(u"\\Temp\\big.txt") + "\n");
}

TEST(AlternativeEditor, DefaultIsOfferedAndItsFailureReported) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\big.txt"});
  run.writeFile(u"\\Temp\\big.txt", std::string(28672, 'b'));
  // A device whose launcher was removed.
  std::remove(run.host(u"\\Windows\\pword.exe").c_str());
  run.onModal([](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, u"This file is too large for Quillery to open."));
    // The offer follows the too-large message in the same box.
    EXPECT_TRUE(Contains(texts, u"Would you like to use Pocket Word to read this file?"))
        << scenario::utf8(texts);
    devtest::pressButton(box, IDYES);
  });
  // The launch failed: the program reports it and keeps running with an empty document.
  run.onModal(Answer(IDOK, u"There was a failure in launching Pocket Word."));
  run.step([] {
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Path(), u"");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// The launcher is there but would find nothing to run: its start fails,
// and the program says so and keeps going.
TEST(AlternativeEditor, ALauncherWithNothingToRunIsAFailureToStart) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\big.txt"});
  run.writeFile(u"\\Temp\\big.txt", std::string(28672, 'b'));
  ::unsetenv("VISUAL");
  ::setenv("EDITOR", "quillery-test-no-such-editor", 1);
  run.onModal(Answer(IDYES, u"Would you like to use Pocket Word to read this file?"));
  run.onModal(Answer(IDOK, u"There was a failure in launching Pocket Word."));
  run.step([] {
    EXPECT_TRUE(IsWindow(MainWindow));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  ::unsetenv("EDITOR");
}

TEST(AlternativeEditor, SettingNamesTheEditor) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\big.txt"});
  run.writeFile(u"\\Temp\\big.txt", std::string(30000, 'b'));
  // Text before "::" is the name the offer shows; the path after it does not exist, so the launch
  // fails.
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Alternative Editor",
                     u"Big Ed::\\Nowhere\\ed.exe");
  run.onModal(Answer(IDYES, u"Would you like to use Big Ed to read this file?"));
  run.onModal(Answer(IDOK, u"There was a failure in launching Big Ed."));
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.start(), 0);
}

TEST(AlternativeEditor, DeclinedKeepsTheProgram) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .commandLine = u"\\Temp\\big.txt"});
  run.writeFile(u"\\Temp\\big.txt", std::string(30000, 'b'));
  // With no name given, the offer names the path's file name, viewer.exe.
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Alternative Editor", u"\\Apps\\viewer.exe");
  // Declining keeps the program and its window open.
  run.onModal(Answer(IDNO, u"Would you like to use viewer.exe to read this file?"));
  run.step([] {
    EXPECT_TRUE(IsWindow(MainWindow));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
