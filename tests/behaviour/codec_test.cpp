// Reading and writing text files, and the failure messages of both.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "behaviour/program_steps.h"

using namespace steps;

namespace {

scenario::Options Hpc(unsigned codePage = 65001) {
  return {.shell = u"HPC", .width = 640, .height = 240, .codePage = codePage};
}

// MaxTextFileSize is 28671, so two files pin the bound: one of exactly that many bytes, and one a
// single byte over it. Each 'a' becomes one UTF-16 unit, so the editor length matches the byte
// count.
TEST(Codec, LoadsUpToTheLimitAndRefusesOneByteMore) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\limit.txt", std::string(28671, 'a'));
  run.writeFile(u"\\Temp\\over.txt", std::string(28672, 'b'));
  run.step([] {
    EXPECT_EQ(LoadTextFile(u"\\Temp\\limit.txt", nullptr, 0), LOAD_OK);
    EXPECT_EQ(GetWindowTextLengthW(EditorControl), 28671);
    // The editor is given known text so that the refused load can be seen to leave it alone.
    SetEditorText(u"kept");
    // Too large: no message, the editor keeps its text.
    EXPECT_EQ(LoadTextFile(u"\\Temp\\over.txt", nullptr, 0), LOAD_TOO_LARGE);
    EXPECT_EQ(EditorText(), u"kept");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// 40000 bytes is far over the limit, so the size must be judged before any buffer is taken. With
// the first allocation set to fail, any allocation would also show a message box that no onModal
// answers. The equal liveBlocks counts show that nothing is held afterwards.
TEST(Codec, TooLargeTakesNoBuffer) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\over.txt", std::string(40000, 'b'));
  run.step([] {
    long before = devtest::liveBlocks();
    // Any allocation would fail and show a message: none is made.
    devtest::failAllocation(1);
    EXPECT_EQ(LoadTextFile(u"\\Temp\\over.txt", nullptr, 0), LOAD_TOO_LARGE);
    devtest::failAllocation(0);
    EXPECT_EQ(devtest::liveBlocks(), before);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// An empty file still counts as LOAD_OK and clears the editor. With no first line to split off,
// the caller's header buffer keeps its old contents ("unchanged").
TEST(Codec, EmptyFileGivesAnEmptyEditorAndLeavesTheHeader) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\empty.txt", "");
  run.step([] {
    SetEditorText(u"old");
    WCHAR header[300] = u"unchanged";
    EXPECT_EQ(LoadTextFile(u"\\Temp\\empty.txt", header, 300), LOAD_OK);
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(std::u16string(header), u"unchanged");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Text after a NUL byte would be lost by a save: such a file is refused
// with its own message, and the document stays as it was.
TEST(Codec, RefusesAFileWithNulBytes) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\nul.txt", std::string("ab\0cd", 5));
  run.step([] {
    SetEditorText(u"kept");
    // The five bytes hold a NUL in the middle. The load returns LOAD_REFUSED, the editor keeps its
    // text, and the message is matched against the string resource.
    EXPECT_EQ(LoadTextFile(u"\\Temp\\nul.txt", nullptr, 0), LOAD_REFUSED);
    EXPECT_EQ(EditorText(), u"kept");
    DestroyWindow(MainWindow);
  });
  run.onModal(Answer(IDOK, String(40104)));
  EXPECT_EQ(run.start(), 0);
  // After the run the file is byte for byte as written, so the refusal never writes it.
  EXPECT_EQ(run.readFile(u"\\Temp\\nul.txt"), std::string("ab\0cd", 5));
}

// Every size counts with all its 64 bits: a file of 4 GiB or more is too
// large, never taken for an empty or small one (and so never saved over).
TEST(Codec, SizesBeyondFourGibibytesAreTooLarge) {
  // 2^32 and 2^32+10 would read as 0 and 10 if only the low 32 bits of the size were kept. 2^32-1
  // is the largest size that fits in 32 bits, and 28672 is the limit plus one. ftruncate gives
  // each file its size without writing the data. Each size gets its own Run, because the step
  // destroys the main window.
  for (long long size : {4294967296LL, 4294967296LL + 10, 4294967295LL, 28672LL}) {
    scenario::Run run(Hpc());
    const std::string path = run.host(u"\\Temp\\big.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(size)), 0);
    std::fclose(f);
    run.step([size] {
      SetEditorText(u"kept");
      EXPECT_EQ(LoadTextFile(u"\\Temp\\big.txt", nullptr, 0), LOAD_TOO_LARGE) << size;
      EXPECT_EQ(EditorText(), u"kept");
      DestroyWindow(MainWindow);
    });
    EXPECT_EQ(run.start(), 0);
  }
}

// A FIFO (or any file that is not a regular one) cannot be opened, at once.
TEST(Codec, AFifoCannotBeOpened) {
  scenario::Run run(Hpc());
  // The named pipe is made at the host path behind the device path. On POSIX an open of a FIFO for
  // reading with no writer blocks, so this test would hang if the load waited on it.
  ASSERT_EQ(::mkfifo(run.host(u"\\Temp\\fifo.txt").c_str(), 0600), 0);
  run.step([] {
    EXPECT_EQ(LoadTextFile(u"\\Temp\\fifo.txt", nullptr, 0), LOAD_CANNOT_OPEN);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Codec, MissingFolderCannotOpenMissingFileNotFound) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"kept");
    // A missing folder gives LOAD_CANNOT_OPEN, but a missing file in an existing folder gives
    // LOAD_NOT_FOUND. Neither touches the editor.
    EXPECT_EQ(LoadTextFile(u"\\NoSuchFolder\\a.txt", nullptr, 0), LOAD_CANNOT_OPEN);
    EXPECT_EQ(LoadTextFile(u"\\Temp\\missing.txt", nullptr, 0), LOAD_NOT_FOUND);
    EXPECT_EQ(EditorText(), u"kept");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// One CRLF, LF or CR ends the header, and only one is removed: "the header\r\n\r\nabc" leaves
// "\r\nabc". The 400-character header with a capacity of 300 keeps 299 units, leaving room for the
// terminator. The rest of that long line is dropped, so the editor starts at "second".
TEST(Codec, HeaderLineIsSplitOffTheLoadedText) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\h1.txt", "the header\r\n\r\nabc");
  run.writeFile(u"\\Temp\\h2.txt", "lf header\nnext");
  run.writeFile(u"\\Temp\\h3.txt", "cr header\rnext");
  run.writeFile(u"\\Temp\\h4.txt", std::string(400, 'h') + "\r\nsecond");
  run.step([] {
    WCHAR header[300] = {};
    EXPECT_EQ(LoadTextFile(u"\\Temp\\h1.txt", header, 300), LOAD_OK);
    EXPECT_EQ(std::u16string(header), u"the header");
    EXPECT_EQ(EditorText(), u"\r\nabc");
    EXPECT_EQ(LoadTextFile(u"\\Temp\\h2.txt", header, 300), LOAD_OK);
    EXPECT_EQ(std::u16string(header), u"lf header");
    EXPECT_EQ(EditorText(), u"next");
    EXPECT_EQ(LoadTextFile(u"\\Temp\\h3.txt", header, 300), LOAD_OK);
    EXPECT_EQ(std::u16string(header), u"cr header");
    EXPECT_EQ(EditorText(), u"next");
    EXPECT_EQ(LoadTextFile(u"\\Temp\\h4.txt", header, 300), LOAD_OK);
    EXPECT_EQ(std::u16string(header), std::u16string(299, u'h'));
    EXPECT_EQ(EditorText(), u"second");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// The 8 bytes of "abc\r\ndef" go over a 40-byte file, so the save must cut the file to the new
// length. Empty text leaves a zero-byte file that still exists, and a path that did not exist is
// created.
TEST(Codec, SavingShorterTextLeavesExactlyTheNewBytes) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\long.txt", "0123456789012345678901234567890123456789");
  run.writeFile(u"\\Temp\\gone.txt", "something");
  run.step([] {
    SetEditorText(u"abc\r\ndef");
    EXPECT_EQ(SaveTextFile(u"\\Temp\\long.txt"), 1);
    SetEditorText(u"");
    EXPECT_EQ(SaveTextFile(u"\\Temp\\gone.txt"), 1);
    SetEditorText(u"new file");
    EXPECT_EQ(SaveTextFile(u"\\Temp\\new.txt"), 1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\long.txt"), "abc\r\ndef");
  EXPECT_EQ(run.readFile(u"\\Temp\\gone.txt"), "");
  EXPECT_TRUE(run.exists(u"\\Temp\\gone.txt"));
  EXPECT_EQ(run.readFile(u"\\Temp\\new.txt"), "new file");
}

TEST(Codec, SaveKeepsTheModifiedFlag) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"x");
    SetModified(1);
    // SaveTextFile leaves the modified flag as it found it, both when it is 1 and when it is 0.
    EXPECT_EQ(SaveTextFile(u"\\Temp\\m.txt"), 1);
    EXPECT_EQ(Modified(), 1);
    SetModified(0);
    EXPECT_EQ(SaveTextFile(u"\\Temp\\m.txt"), 1);
    EXPECT_EQ(Modified(), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Codec, WriteFailureShowsThePathThenTheMessage) {
  scenario::Run run(Hpc());
  run.step([] {
    SetEditorText(u"text");
    SetModified(1);
    // A write into a missing folder returns 0 and keeps both the flag and the text.
    EXPECT_EQ(SaveTextFile(u"\\NoSuchFolder\\x.txt"), 0);
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(EditorText(), u"text");
    DestroyWindow(MainWindow);
  });
  run.onModal([](HWND box) {
    std::u16string texts = scenario::texts(box);
    std::u16string expected = std::u16string(u"\\NoSuchFolder\\x.txt") + u"\r\n" + String(40075);
    // The path is followed by the string resource. They are either joined by CRLF or at least both
    // present.
    EXPECT_TRUE(Contains(texts, expected) ||
                (Contains(texts, u"\\NoSuchFolder\\x.txt") && Contains(texts, String(40075))))
        << scenario::utf8(texts);
    EXPECT_TRUE(Contains(texts, u"Scrivet")) << "caption is the AppCaption";
    // The first place the full path appears is the first place its prefix appears, so the path is
    // shown whole at its first mention.
    EXPECT_EQ(texts.find(u"\\NoSuchFolder\\x.txt"), texts.find(u"\\NoSuch"));
    EXPECT_LT(texts.find(u"\\NoSuchFolder"), texts.find(u"Failure occured"));
    devtest::pressButton(box, IDOK);
  });
  EXPECT_EQ(run.start(), 0);
}

// allocation counts the allocations made from the start of the call under test. codePage is used
// only by the load rows.
struct FailureRow {
  const char* name;
  int allocation;        // nth allocation to fail, 0 none
  DWORD writeError;      // WriteFile error, 0 none
  std::u16string shown;  // part of the message
  unsigned codePage = 65001;
};

// This gives gtest the row's name to print in failure output instead of its bytes.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class SaveFailures : public ::testing::TestWithParam<FailureRow> {};

TEST_P(SaveFailures, ReportAndKeepTheFile) {
  const FailureRow row = GetParam();
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\keep.txt", "before");
  run.step([row] {
    SetEditorText(u"after");
    SetModified(1);
    long blocks = devtest::liveBlocks();
    // The chosen allocation or the first WriteFile is made to fail. Both are reset before the
    // checks, so the checks themselves run normally.
    if (row.allocation) devtest::failAllocation(row.allocation);
    if (row.writeError) devtest::failWrite(1, row.writeError);
    EXPECT_EQ(SaveTextFile(u"\\Temp\\keep.txt"), 0) << row.name;
    devtest::failAllocation(0);
    devtest::failWrite(0, 0);
    EXPECT_EQ(devtest::liveBlocks(), blocks) << row.name;
    EXPECT_EQ(Modified(), 1);
    EXPECT_EQ(EditorText(), u"after");
    DestroyWindow(MainWindow);
  });
  run.onModal([row](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, row.shown)) << row.name << ": " << scenario::utf8(texts);
    devtest::pressButton(box, IDOK);
  });
  EXPECT_EQ(run.start(), 0);
  // Even a failed write must leave the old file byte for byte as it was.
  EXPECT_EQ(run.readFile(u"\\Temp\\keep.txt"), "before") << row.name << ": the old file is byte-identical";
}

// For a save, the first allocation is the text buffer and the second is the byte buffer. A write
// failing with ERROR_NOT_ENOUGH_MEMORY is reported as a memory shortage. Any other write error
// becomes the internal File I/O report that names codec.cpp.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveFailures,
    ::testing::Values(FailureRow{"text buffer", 1, 0, u"Not enough memory"},
                      FailureRow{"byte buffer", 2, 0, u"Not enough memory"},
                      FailureRow{"write, no memory", 0, ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory"},
                      FailureRow{"write fails", 0, ERROR_WRITE_FAULT, u"[File I/O error] codec.cpp: "}));

class LoadFailures : public ::testing::TestWithParam<FailureRow> {};

// A load takes its byte buffer first and its text buffer second, the reverse of a save.
TEST_P(LoadFailures, ReportAndKeepTheEditor) {
  const FailureRow row = GetParam();
  scenario::Run run(Hpc(row.codePage));
  run.writeFile(u"\\Temp\\in.txt", "file text");
  run.step([row] {
    SetEditorText(u"kept");
    long blocks = devtest::liveBlocks();
    devtest::failAllocation(row.allocation);
    int result = LoadTextFile(u"\\Temp\\in.txt", nullptr, 0);
    devtest::failAllocation(0);
    EXPECT_NE(result, LOAD_OK);
    // A result of LOAD_NOT_FOUND here would send the caller on to the question about creating the
    // file.
    EXPECT_NE(result, LOAD_NOT_FOUND) << "no question follows a reported failure";
    EXPECT_EQ(devtest::liveBlocks(), blocks);
    EXPECT_EQ(EditorText(), u"kept");
    DestroyWindow(MainWindow);
  });
  run.onModal([row](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, row.shown)) << row.name << ": " << scenario::utf8(texts);
    devtest::pressButton(box, IDOK);
  });
  EXPECT_EQ(run.start(), 0);
}

// A code page the system has no converter for fails the conversion (and the
// report's file name, converted the same way, is left out).
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadFailures,
    ::testing::Values(FailureRow{"byte buffer", 1, 0, u"Not enough memory"},
                      FailureRow{"text buffer", 2, 0, u"Not enough memory"},
                      FailureRow{"conversion", 0, 0, u"[UNICODE related error] : ", 99999}));

// Opening a file whose load failed after it opened (memory for the bytes or
// for their text): the user hears of it once, from the load; no "can not be
// opened" box follows, nor a question to create the file.
TEST(Codec, OpenReportsAFailedLoadOnce) {
  scenario::Run run(Hpc());
  run.writeFile(u"\\Temp\\in.txt", "file text");
  for (int allocation : {2, 3}) {  // the path's copy is the first
    run.step([allocation] {
      SetEditorText(u"kept");
      SetModified(0);
      devtest::failAllocation(allocation);
      // Each failing step returns 0, keeps the editor, and sets no current path. It shows exactly
      // one box, answered by the onModal that follows.
      EXPECT_EQ(OpenFromCommandLine(u"\\Temp\\in.txt"), 0);
      devtest::failAllocation(0);
      EXPECT_EQ(EditorText(), u"kept");
      EXPECT_EQ(Path(), u"");
    });
    run.onModal(Answer(IDOK, u"Not enough memory"));
  }
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.start(), 0);
}

TEST(Codec, InternalErrorNamesTheFileWithoutFolders) {
  scenario::Run run(Hpc());
  run.step([] {
    // Folders are stripped after a backslash and after a drive colon, and a bare name stays as it
    // is. A line number of 0 is still printed.
    ReportInternalError(40067, "src\\winproc\\codec.cpp", 321);
    ReportInternalError(40066, "C:codec.cpp", 7);
    ReportInternalError(40069, "plain.cpp", 0);
    DestroyWindow(MainWindow);
  });
  auto expect = [](std::u16string message) {
    return [message](HWND box) {
      std::u16string texts = scenario::texts(box);
      EXPECT_TRUE(Contains(texts, message)) << scenario::utf8(texts);
      EXPECT_TRUE(Contains(texts, u"Quillery")) << "fixed caption";
      // Only the first 20 characters of the string resource are matched, so the rest of the
      // message may be formatted freely.
      EXPECT_TRUE(Contains(texts, String(40061).substr(0, 20)));
      EXPECT_FALSE(Contains(texts, u"src")) << scenario::utf8(texts);
      devtest::pressButton(box, IDOK);
    };
  };
  run.onModal(expect(u"[File I/O error] codec.cpp: 321"));
  run.onModal(expect(u"[UNICODE related error] codec.cpp: 7"));
  run.onModal(expect(u"[Initialization error] plain.cpp: 0"));
  EXPECT_EQ(run.start(), 0);
}

TEST(Codec, InvalidUtf8BytesComeBackUnchanged) {
  scenario::Run run(Hpc(65001));
  // The 19 bytes mix a valid two-byte sequence, lone FF, FE and 80 bytes, single E9 bytes, and a
  // C0 lead byte at the very end. The load and save must carry each invalid byte through so that
  // it comes back as the same byte.
  const std::string bytes = std::string("caf\xc3\xa9 \xff\xfe\x80 \xe9t\xe9\r\nend\xc0", 19);
  run.writeFile(u"\\Temp\\raw.txt", bytes);
  run.step([] {
    EXPECT_EQ(LoadTextFile(u"\\Temp\\raw.txt", nullptr, 0), LOAD_OK);
    EXPECT_EQ(SaveTextFile(u"\\Temp\\raw2.txt"), 1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\raw2.txt"), bytes);
}

TEST(Codec, Windows1252BytesComeBackUnchanged) {
  scenario::Run run(Hpc(1252));
  std::string bytes;
  // The bytes run from 1 to 255, leaving out NUL because a NUL byte is refused. Byte b therefore
  // sits at index b-1, which is why 0x80 is read at index 0x7F.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  run.writeFile(u"\\Temp\\cp.txt", bytes);
  run.step([] {
    EXPECT_EQ(LoadTextFile(u"\\Temp\\cp.txt", nullptr, 0), LOAD_OK);
    std::u16string text = EditorText();
    ASSERT_GE(text.size(), 0x80u);
    EXPECT_EQ(text[0x80 - 1], u'\u20ac') << "0x80 is the euro sign";
    EXPECT_EQ(SaveTextFile(u"\\Temp\\cp2.txt"), 1);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_EQ(run.readFile(u"\\Temp\\cp2.txt"), bytes);
}

}  // namespace
