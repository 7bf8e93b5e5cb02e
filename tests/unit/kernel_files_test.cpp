/*
 * Exercises the kernel's Windows-style file calls against a real host directory. Path mapping and
 * UTF-8 conversion are checked directly, and the KernelFiles tests open, write, share, move and
 * list files through the emulated calls, then inspect the outcome with the fixture's host helpers.
 * Device paths begin with a backslash and resolve under os::profile().deviceRoot, a process-wide
 * setting that any test changing it must put back. Each GetLastError check sits right after the
 * call that set it, before anything that could overwrite it. One test forks a child so that a
 * second process holds a file.
 */
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "devtest.h"
#include "kernel_fixture.h"

namespace {

using KernelFiles = KernelDeviceTest;

// Passes no security attributes and no template. Access, share mode and creation disposition are
// what the tests vary, and every caller treats INVALID_HANDLE_VALUE as failure.
HANDLE openFile(const char16_t* path, DWORD access, DWORD share, DWORD creation) {
  return CreateFileW(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True only when the call succeeds and reports every byte written, so a short write counts as
// failure.
bool writeAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// One ReadFile of at most 4096 bytes from the current position, so it returns the whole rest only
// for files that small. got starts at 0, so a read that reports nothing yields an empty string.
std::string readAll(HANDLE h) {
  char buf[4096];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  return std::string(buf, got);
}

// The root is fixed here so the expected host paths can be literal. The '..' segments are resolved
// and clamped at the root, so '\\..\\..\\etc\\passwd' lands at /Device/etc/passwd. Paths without a
// leading backslash pass through unchanged, and é comes out as the two UTF-8 bytes C3 A9.
TEST(KernelPaths, DevicePathsMapUnderTheRootAndCannotEscapeIt) {
  // Only EXPECT checks follow, so the restore at the end runs even when one of them fails.
  std::string saved = os::profile().deviceRoot;
  os::profile().deviceRoot = "/Device";
  struct Case {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"\\Temp\\quilx.wrk", "/Device/Temp/quilx.wrk"},
      {u"\\My Documents\\a.txt", "/Device/My Documents/a.txt"},
      {u"\\..\\..\\etc\\passwd", "/Device/etc/passwd"},
      {u"\\a\\.\\b\\..\\c", "/Device/a/c"},
      {u"\\a\\..\\..\\..", "/Device"},
      {u"\\", "/Device"},
      {u"\\Temp\\caf\u00e9", "/Device/Temp/caf\xc3\xa9"},
      {u"relative/x.txt", "relative/x.txt"},
      {u"/Abs/y.txt", "/Abs/y.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::hostPath(c.in), c.out) << os::toUtf8(c.in);
  // A device path is told apart by a leading backslash alone: 'x\\y' has one but not first, and
  // the empty string has none.
  EXPECT_TRUE(os::isDevicePath(u"\\x"));
  EXPECT_FALSE(os::isDevicePath(u"x\\y"));
  EXPECT_FALSE(os::isDevicePath(u""));
  os::profile().deviceRoot = saved;
}

// Bad input becomes U+FFFD instead of failing. A lone D800 turns into EF BF BD. When decoding,
// each byte of an overlong, surrogate-encoding or cut-short sequence gives its own replacement,
// hence the counts of two, three and two.
TEST(KernelPaths, Utf8ConversionHandlesLoneSurrogatesAndBadBytes) {
  EXPECT_EQ(os::toUtf8(u"a\u00e9\u20ac"), "a\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(os::toUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(os::toUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(os::fromUtf8("\xf0\x9f\x98\x80"), u"\U0001F600");
  EXPECT_EQ(os::fromUtf8("a\xff" "b"), u"a\uFFFDb");
  EXPECT_EQ(os::fromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");       // overlong
  EXPECT_EQ(os::fromUtf8("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(os::fromUtf8("\xe2\x82"), u"\uFFFD\uFFFD");       // cut short
}

// The lookup order is QUILLERY_DEVICE as is, else XDG_DATA_HOME plus /quillery/device, else HOME
// plus /.local/share/quillery/device. Unsetting the variables one at a time walks down that chain.
TEST(KernelPaths, DefaultDeviceRootFollowsTheEnvironment) {
  // Records the prior value, with nullopt meaning unset, so restore can tell an absent variable
  // from one that was set.
  auto keep = [](const char* n) {
    const char* v = std::getenv(n);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto dev = keep("QUILLERY_DEVICE"), xdg = keep("XDG_DATA_HOME"), home = keep("HOME");
  ::setenv("QUILLERY_DEVICE", "/Q/dev", 1);
  ::setenv("XDG_DATA_HOME", "/Xdg", 1);
  ::setenv("HOME", "/Home/u", 1);
  EXPECT_EQ(os::defaultDeviceRoot(), "/Q/dev");
  ::unsetenv("QUILLERY_DEVICE");
  EXPECT_EQ(os::defaultDeviceRoot(), "/Xdg/quillery/device");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(os::defaultDeviceRoot(), "/Home/u/.local/share/quillery/device");
  // Sets back or removes each variable so that later tests in the process see the environment they
  // started with.
  auto restore = [](const char* n, const std::optional<std::string>& v) {
    if (v) ::setenv(n, v->c_str(), 1); else ::unsetenv(n);
  };
  restore("QUILLERY_DEVICE", dev);
  restore("XDG_DATA_HOME", xdg);
  restore("HOME", home);
}

// Relies on the fixture's prepareDevice call having made these folders under the fresh root.
TEST_F(KernelFiles, PrepareDeviceCreatesTheStandardFolders) {
  for (const char* f : {"Temp", "Windows", "My Documents"})
    EXPECT_TRUE(std::filesystem::is_directory(host(f))) << f;
}

TEST_F(KernelFiles, WriteThenReadRoundTrip) {
  HANDLE h = openFile(u"\\Temp\\a.txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The payload holds an embedded NUL and is built with an explicit length of 11, which shows that
  // writes and reads are byte-exact rather than stopping at a terminator.
  EXPECT_TRUE(writeAll(h, std::string("hello\0world", 11)));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/a.txt"), std::string("hello\0world", 11));

  h = openFile(u"\\Temp\\a.txt", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // high and got start non-zero so the test proves the calls write zero into them rather than
  // leaving them untouched.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(readAll(h), std::string("hello\0world", 11));
  DWORD got = 9;
  char c;
  EXPECT_TRUE(ReadFile(h, &c, 1, &got, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

// Each row opens for writing, then checks the handle, the last error and what is left on disk. The
// rows run in order on the same files, so old.txt is still whole for the first three rows and is
// emptied by CREATE_ALWAYS in the fourth. OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing
// file but still set ERROR_ALREADY_EXISTS.
TEST_F(KernelFiles, CreationDispositions) {
  writeHost("Temp/old.txt", "old content");
  struct Case {
    const char16_t* path;
    DWORD creation;
    bool ok;
    DWORD error;       // last error after the call
    const char* left;  // file content afterwards (null: no file)
  } cases[] = {
      {u"\\Temp\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old content"},
      {u"\\Temp\\old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old content"},
      {u"\\Temp\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old content"},
      {u"\\Temp\\old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {u"\\Temp\\new1.txt", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {u"\\Temp\\new2.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {u"\\Temp\\new3.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"\\Temp\\new4.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"\\Nowhere\\x.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\Nowhere\\x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\Temp", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::toUtf8(c.path) + " creation " + std::to_string(c.creation));
    HANDLE h = openFile(c.path, GENERIC_WRITE, 0, c.creation);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    // Read before CloseHandle, since the close could change the last error.
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    std::string hp = os::hostPath(c.path);
    if (c.left) {
      // hostPath gives root_ plus a slash plus the rest, so dropping size()+1 characters turns
      // root_/Temp/new1.txt into Temp/new1.txt, the relative form readHost takes.
      EXPECT_EQ(readHost(hp.substr(root_.size() + 1)), c.left);
    } else if (std::u16string_view(c.path) != u"\\Temp") {
      // The \\Temp row expects no content, yet the folder exists, so it is left out of this
      // absence check.
      EXPECT_FALSE(std::filesystem::exists(hp));
    }
  }
  // TRUNCATE_EXISTING appears in the table only for a missing file, so its effect on an existing
  // one is checked here.
  writeHost("Temp/t.txt", "abc");
  HANDLE h = openFile(u"\\Temp\\t.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(readHost("Temp/t.txt"), "");
}

// OPEN_ALWAYS keeps the old bytes, so writing 5 bytes over the 29-byte file would leave the tail
// behind. SetEndOfFile at position 5 cuts it off, which is what a save has to do.
TEST_F(KernelFiles, ShortSaveOverLongerFileLeavesExactlyTheNewBytes) {
  writeHost("Temp/doc.txt", "a much longer earlier content");
  HANDLE h = openFile(u"\\Temp\\doc.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(writeAll(h, "short"));
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(readHost("Temp/doc.txt"), "short");
}

// Positions traced on the 10-byte file: 4 from the start, plus 2 gives 6, 3 back from the end
// gives 7. The read then returns '789' and leaves the pointer at 10, so moving 20 back would go
// below zero and is refused.
TEST_F(KernelFiles, FilePointerMovesAndReportsErrors) {
  writeHost("Temp/p.txt", "0123456789");
  HANDLE h = openFile(u"\\Temp\\p.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(readAll(h), "789");
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // With a high-part pointer the position is split in two. 3 fits in the low part, so high must
  // come back 0, and SetEndOfFile then cuts the file at that position.
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 0);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  CloseHandle(h);
  EXPECT_EQ(readHost("Temp/p.txt"), "012");
}

// Both handles allow read and write sharing, so both opens succeed. Each handle then refuses the
// operation its own access lacks, whatever the other handle could do.
TEST_F(KernelFiles, AccessIsCheckedPerHandle) {
  writeHost("Temp/r.txt", "data");
  HANDLE r = openFile(u"\\Temp\\r.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE w = openFile(u"\\Temp\\r.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  char buf[4];
  EXPECT_FALSE(ReadFile(w, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Truncating through the read-only handle is refused as well.
  EXPECT_FALSE(SetEndOfFile(r));
  CloseHandle(r);
  CloseHandle(w);
}

// A handle is a value above 0xFFFF, neither nullptr nor INVALID_HANDLE_VALUE. Once closed, both
// CloseHandle and ReadFile reject it with ERROR_INVALID_HANDLE.
TEST_F(KernelFiles, HandlesAreTableValuesAndCloseOnce) {
  writeHost("Temp/h.txt", "x");
  HANDLE h = openFile(u"\\Temp\\h.txt", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_NE(h, nullptr);
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(h), 0xFFFFu);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD n;
  char c;
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
}

// While a holds the file with share mode 0, every later open fails whatever sharing it offers.
// CREATE_ALWAYS fails without truncating and delete is refused. After a closes, the same exclusive
// open succeeds.
TEST_F(KernelFiles, ShareModeZeroIsExclusiveInOneProcess) {
  writeHost("Temp/s.txt", "x");
  HANDLE a = openFile(u"\\Temp\\s.txt", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  for (DWORD share : {0u, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
    HANDLE b = openFile(u"\\Temp\\s.txt", GENERIC_READ, share, OPEN_EXISTING);
    EXPECT_EQ(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  HANDLE c = openFile(u"\\Temp\\s.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(c, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readHost("Temp/s.txt"), "x");  // not truncated under the holder
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\s.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  HANDLE d = openFile(u"\\Temp\\s.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(d, INVALID_HANDLE_VALUE);
  CloseHandle(d);
}

// Two read opens that each allow reading can coexist. An open asking for no sharing is then
// refused because others already hold the file.
TEST_F(KernelFiles, SharingOpensCoexistButNotWithAnExclusiveOne) {
  writeHost("Temp/s.txt", "x");
  HANDLE a = openFile(u"\\Temp\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE b = openFile(u"\\Temp\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  HANDLE c = openFile(u"\\Temp\\s.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(c, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  CloseHandle(b);
}

// The child opens with share mode 0 and keeps the handle while it blocks on the release pipe. The
// parent waits on the ready pipe, so its own open happens only while the child holds the file.
// After release and waitpid the child has exited without closing, and the open now succeeds, so
// the hold ends with the process.
TEST_F(KernelFiles, ShareModeZeroIsExclusiveAcrossProcesses) {
  writeHost("Temp/handoff.tmp", "x");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HANDLE h = openFile(u"\\Temp\\handoff.tmp", GENERIC_WRITE, 0, OPEN_ALWAYS);
    // The result travels through the pipe because checks made in the forked child would not reach
    // the parent's test results.
    char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    // _exit keeps the child from running the inherited gtest teardown and exit handlers.
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  HANDLE h = openFile(u"\\Temp\\handoff.tmp", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  ASSERT_EQ(::write(release[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  h = openFile(u"\\Temp\\handoff.tmp", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Both ends of both pipes are closed in the parent.
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(KernelFiles, InjectedWriteFailureWritesNothing) {
  writeHost("Temp/w.txt", "original");
  HANDLE h = openFile(u"\\Temp\\w.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // After failWrite(2, ERROR_DISK_FULL), the one-byte write passes, the 12-byte write fails with
  // nothing written and the next write succeeds. Even so, closing the handle leaves the file
  // reading 'original'.
  devtest::failWrite(2, ERROR_DISK_FULL);
  EXPECT_TRUE(writeAll(h, "O"));
  // n starts at 99 to prove that a failed write sets the count to 0.
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(h, "XXXXXXXXXXXX", 12, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(writeAll(h, "R"));  // only one failure
  CloseHandle(h);
  // A handle that failed a write lands nothing: the old content stays whole.
  EXPECT_EQ(readHost("Temp/w.txt"), "original");
  devtest::failWrite(1, ERROR_NOT_ENOUGH_MEMORY);
  // failWrite(0, 0) right after arming a failure is followed by a write that succeeds, so the
  // armed failure does not reach it.
  devtest::failWrite(0, 0);
  h = openFile(u"\\Temp\\w.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
  EXPECT_TRUE(writeAll(h, "o"));
  CloseHandle(h);
}

// FILE_ATTRIBUTE_READONLY blocks opening for write and deleting, both with ERROR_ACCESS_DENIED,
// while a read open still works. Clearing it gives back FILE_ATTRIBUTE_NORMAL with the content
// untouched.
TEST_F(KernelFiles, ReadOnlyAttributeFollowsHostPermissions) {
  writeHost("Temp/ro.txt", "keep");
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(u"\\Temp"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(SetFileAttributesW(u"\\Temp\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(openFile(u"\\Temp\\ro.txt", GENERIC_WRITE, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\ro.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE r = openFile(u"\\Temp\\ro.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  CloseHandle(r);
  EXPECT_TRUE(SetFileAttributesW(u"\\Temp\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readHost("Temp/ro.txt"), "keep");
}

// The error depends on what is missing. A missing name in an existing folder gives
// ERROR_FILE_NOT_FOUND, and a missing folder at any depth gives ERROR_PATH_NOT_FOUND. Attribute
// lookup, delete and setting attributes all agree.
TEST_F(KernelFiles, MissingThingsReportFileOrPathNotFound) {
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\Temp\\none.txt", ERROR_FILE_NOT_FOUND},
      {u"\\NoFolder\\none.txt", ERROR_PATH_NOT_FOUND},
      {u"\\NoFolder\\Deeper\\none.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(DeleteFileW(c.path));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(SetFileAttributesW(c.path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// MoveFileW does not replace an existing target, failing with ERROR_ALREADY_EXISTS, and it can
// move across folders. DeleteFileW refuses a folder with ERROR_ACCESS_DENIED. CreateDirectoryW
// makes one level only and fails with ERROR_PATH_NOT_FOUND when the parent is missing.
TEST_F(KernelFiles, DeleteMoveAndCreateDirectory) {
  writeHost("Temp/a.txt", "A");
  writeHost("Temp/b.txt", "B");
  EXPECT_FALSE(MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileW(u"\\Temp\\a.txt", u"\\My Documents\\c.txt"));
  EXPECT_FALSE(hostExists("Temp/a.txt"));
  EXPECT_EQ(readHost("My Documents/c.txt"), "A");
  EXPECT_FALSE(MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\d.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(DeleteFileW(u"\\Temp\\b.txt"));
  EXPECT_FALSE(hostExists("Temp/b.txt"));
  EXPECT_FALSE(DeleteFileW(u"\\Temp"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  EXPECT_TRUE(CreateDirectoryW(u"\\Notes", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(host("Notes")));
  EXPECT_FALSE(CreateDirectoryW(u"\\Notes", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"\\A\\B", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelFiles, FindFilesByPattern) {
  writeHost("My Documents/a.txt", "1");
  writeHost("My Documents/B.TXT", "22");
  writeHost("My Documents/c.doc", "333");
  writeHost("My Documents/notxt", "4");
  std::filesystem::create_directory(host("My Documents/Sub"));
  // Records each match as its name plus ':' and the low size word, or plus '/' for a folder. It
  // stores the last error after the search ends or fails to start.
  auto list = [](const char16_t* pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    do names.push_back(os::toUtf8(fd.cFileName) + (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "/" : ":" + std::to_string(fd.nFileSizeLow)));
    while (FindNextFileW(h, &fd));
    *error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  // The expected lists are in byte order, uppercase first, so results come back sorted that way.
  // '*.txt' matches B.TXT, so matching ignores case. '*' and '*.*' both include the name without a
  // dot. A complete listing ends with ERROR_NO_MORE_FILES, and no match at all gives
  // ERROR_FILE_NOT_FOUND.
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> names;
    DWORD error;
  } cases[] = {
      {u"\\My Documents\\*.txt", {"B.TXT:2", "a.txt:1"}, ERROR_NO_MORE_FILES},
      {u"\\My Documents\\*", {"B.TXT:2", "Sub/", "a.txt:1", "c.doc:3", "notxt:1"}, ERROR_NO_MORE_FILES},
      {u"\\My Documents\\*.*", {"B.TXT:2", "Sub/", "a.txt:1", "c.doc:3", "notxt:1"}, ERROR_NO_MORE_FILES},
      {u"\\My Documents\\?.doc", {"c.doc:3"}, ERROR_NO_MORE_FILES},
      {u"\\My Documents\\*.pdf", {}, ERROR_FILE_NOT_FOUND},
      {u"\\Missing\\*.txt", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(list(c.pattern, &error), c.names) << os::toUtf8(c.pattern);
    EXPECT_EQ(error, c.error) << os::toUtf8(c.pattern);
  }
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\My Documents\\a.txt", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(h));  // find handles close with FindClose only
  EXPECT_TRUE(FindClose(h));
  // A second FindClose on the same handle fails.
  EXPECT_FALSE(FindClose(h));
}

}  // namespace
