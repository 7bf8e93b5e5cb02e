/*
 * Tests process start-up through CreateProcessW: splitting command lines, finding programs, the
 * editor launcher on new devices, failures before start, and reaping. The KernelProcess fixture
 * points the profile's programDir at a fresh <device>/bin and restores it afterwards. makeRecorder
 * writes a shell script that records its arguments, one per line, to a file in Temp. run starts a
 * program, waits for it by host pid, closes both handles and returns that file. When start-up
 * fails, run returns "failed " followed by the error code.
 */
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/internal.h"
#include "kernel_fixture.h"

namespace {

class KernelProcess : public KernelDeviceTest {
 protected:
  // The device is prepared first, so bin can be created inside it. The old programDir is saved
  // before it is replaced.
  void SetUp() override {
    KernelDeviceTest::SetUp();
    savedProgramDir_ = os::profile().programDir;
    std::filesystem::create_directory(host("bin"));
    os::profile().programDir = host("bin");
  }
  // programDir is restored before the base fixture tears the device down.
  void TearDown() override {
    os::profile().programDir = savedProgramDir_;
    KernelDeviceTest::TearDown();
  }
  // A program that writes its arguments, one per line, to <device>/Temp/<tag>.args.
  void makeRecorder(const std::string& rel, const std::string& tag) {
    // The script finds the device through QUILLERY_DEVICE in its environment. "$@" leaves out the
    // program's own name, so only arguments are recorded.
    writeHost(rel, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QUILLERY_DEVICE/Temp/" + tag + ".args\"\n");
    ::chmod(host(rel).c_str(), 0755);
  }
  // Starts, waits for the child and returns what it recorded.
  std::string run(const char16_t* app, const char16_t* cmd, const std::string& tag) {
    // CreateProcessW takes a writable command line, so a copy is passed. A null cmd stays null
    // rather than becoming empty text.
    std::u16string line = cmd ? cmd : u"";
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app, cmd ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
      return "failed " + std::to_string(GetLastError());
    int status = -1;
    // dwProcessId is used as a host pid, so the child can be waited on directly.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pi.dwProcessId), &status, 0), static_cast<pid_t>(pi.dwProcessId));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    return readHost("Temp/" + tag + ".args");
  }
  std::string savedProgramDir_;
};

// Backslashes are literal unless they come before a quote. 2n backslashes plus a quote give n
// backslashes, and the quote toggles quoting. 2n+1 give n backslashes and a literal quote: a\\\"b
// becomes a\"b. A doubled quote inside quotes gives one quote, and an unclosed quote runs to the
// end.
TEST(KernelCommandLine, SplitsByThePlatformQuotingRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"\"\\My Documents\\big file.txt\"", {u"\\My Documents\\big file.txt"}},
      {u"\\Temp\\x.txt", {u"\\Temp\\x.txt"}},
      {u"a\\\\b", {u"a\\\\b"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"\"a\\\\\" b", {u"a\\", u"b"}},
      {u"a\\\\\\\"b", {u"a\\\"b"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"x\"y z\"w", {u"xy zw"}},
      {u"\"\"", {u""}},
      {u"\"open", {u"open"}},
  };
  for (const auto& c : cases) EXPECT_EQ(os::kernel::splitCommandLine(c.line), c.args) << os::toUtf8(c.line);
}

TEST_F(KernelProcess, DevicePathProgramGetsTheCommandLineAsArguments) {
  makeRecorder("Windows/pword.exe", "pword");
  // A path with no blanks arrives as one argument.
  EXPECT_EQ(run(u"\\Windows\\pword.exe", u"\\Temp\\big.txt", "pword"), "\\Temp\\big.txt\n");
  // Unquoted blanks separate arguments, as the platform splits them.
  EXPECT_EQ(run(u"\\Windows\\pword.exe", u"\\My Documents\\big.txt", "pword"), "\\My\nDocuments\\big.txt\n");
  EXPECT_EQ(run(u"\\Windows\\pword.exe", u"\"\\My Documents\\a b.txt\"", "pword"), "\\My Documents\\a b.txt\n");
  // A null command line gives no arguments, so the record is empty.
  EXPECT_EQ(run(u"\\Windows\\pword.exe", nullptr, "pword"), "");
}

TEST_F(KernelProcess, WithoutApplicationTheFirstTokenIsTheProgram) {
  makeRecorder("Windows/my editor", "ed");
  // The quoted first token, blank included, names the program. The remaining tokens become its
  // arguments.
  EXPECT_EQ(run(nullptr, u"\"\\Windows\\my editor\" one \"two three\"", "ed"), "one\ntwo three\n");
  makeRecorder("Windows/ed2", "ed2");
  EXPECT_EQ(run(nullptr, u"\\Windows\\ed2 x", "ed2"), "x\n");
}

TEST_F(KernelProcess, BareNamesAreFoundBesideTheProgramThenInWindows) {
  makeRecorder("bin/peghelp", "beside");
  // bin/peghelp has no .exe, yet "peghelp.exe" finds it in programDir ahead of Windows.
  EXPECT_EQ(run(u"peghelp.exe", u"file:quilx.htm#fonts", "beside"), "file:quilx.htm#fonts\n");
  makeRecorder("Windows/other.exe", "windows");
  EXPECT_EQ(run(u"other.exe", u"z", "windows"), "z\n");
  makeRecorder("Windows/other", "stripped");
  // With both Windows/other.exe and Windows/other present, the exact name is run.
  EXPECT_EQ(run(u"other.exe", u"z", "windows"), "z\n");  // the exact name wins
  makeRecorder("bin/hosted", "host");
  std::u16string absolute = os::fromUtf8(host("bin/hosted"));
  // An absolute host path is run as it stands.
  EXPECT_EQ(run(absolute.c_str(), u"h", "host"), "h\n");
}

// Every new device has the launcher "pword.exe", the default other editor: it
// opens the file in $VISUAL, else $EDITOR, with the host path of a device path.
TEST_F(KernelProcess, NewDevicesGetTheLauncherForTheUsersEditor) {
  struct stat st {};
  // The launcher exists, its owner may execute it, and it starts with a /bin/sh line.
  ASSERT_EQ(::stat(host("Windows/pword.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(readHost("Windows/pword.exe").rfind("#!/bin/sh\n", 0), 0u);
  makeRecorder("bin/my-editor", "editor");
  std::string editor = host("bin/my-editor");
  // A device path reaches the editor as its host path under the device root.
  std::string docs = root_ + "/My Documents/big.txt";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Quotes are part of a name; a relative name reaches the editor absolute,
  // so it is never taken for an option.
  std::string odd = std::string(cwd) + "/+!cmd \"q\".txt\n";
  struct {
    const char* visual;
    const char* editor;
    const char16_t* line;
    std::string expected;
  } cases[] = {
      {nullptr, editor.c_str(), u"/tmp/big.txt", "/tmp/big.txt\n"},
      {editor.c_str(), "false", u"\\My Documents\\big.txt", docs + "\n"},
      {"", editor.c_str(), u"\"/tmp/a b.txt\"", "/tmp/a b.txt\n"},
      {nullptr, editor.c_str(), u"\"/tmp/\\\"quoted\\\"\"", "/tmp/\"quoted\"\n"},
      {nullptr, editor.c_str(), u"\"+!cmd \\\"q\\\".txt\"", odd},
  };
  // A set VISUAL wins over EDITOR, even EDITOR=false. An empty or unset VISUAL falls back to
  // EDITOR.
  for (const auto& c : cases) {
    if (c.visual) ::setenv("VISUAL", c.visual, 1);
    else ::unsetenv("VISUAL");
    ::setenv("EDITOR", c.editor, 1);
    EXPECT_EQ(run(u"\\Windows\\pword.exe", c.line, "editor"), c.expected) << os::toUtf8(c.line);
  }
  ::unsetenv("VISUAL");
  ::unsetenv("EDITOR");
  // A device that already exists is left as its user made it.
  std::filesystem::remove(host("Windows/pword.exe"));
  // Preparing a device that already exists does not put the launcher back.
  ASSERT_TRUE(os::prepareDevice());
  EXPECT_FALSE(std::filesystem::exists(host("Windows/pword.exe")));
}

// The launcher is asked first whether it would find something to run, so
// that starting it fails at once (and the editor says so) when nothing would
// open the file: no editor under the terminal, no xdg-open under the window
// display.
TEST_F(KernelProcess, TheLauncherFailsToStartWhenNothingWouldOpenTheFile) {
  // PATH is one of two folders: the shell alone, or the shell with the tools.
  for (const char* dir : {"path", "bare"}) {
    // Both folders hold sh so the launcher script can run; only "path" also gets the tools.
    std::filesystem::create_directory(host(dir));
    std::filesystem::create_symlink("/bin/sh", host(std::string(dir) + "/sh"));
  }
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string savedDisplay = os::profile().display;
  std::string path = host("path");
  makeRecorder("path/xdg-open", "opener");
  makeRecorder("path/my-editor", "editor");
  struct {
    const char* display;
    const char* visual;
    const char* editor;
    bool withTools;  // PATH holds xdg-open and my-editor
    std::string expected;
  } cases[] = {
      {"null", nullptr, "/no/such/editor", true, "failed 2"},
      {"null", "no-such-editor --wait", nullptr, true, "failed 2"},
      {"null", nullptr, nullptr, false, "failed 2"},
      {"null", nullptr, "my-editor", true, "/tmp/big.txt\n"},
      {"tty", nullptr, "/no/such/editor", true, "failed 2"},
      {"window", nullptr, nullptr, false, "failed 2"},
      {"window", nullptr, nullptr, true, "/tmp/big.txt\n"},
  };
  // The "window" display is expected to run xdg-open, which records under "opener"; the others run
  // the editor.
  for (const auto& c : cases) {
    os::profile().display = c.display;
    if (c.visual) ::setenv("VISUAL", c.visual, 1);
    else ::unsetenv("VISUAL");
    if (c.editor) ::setenv("EDITOR", c.editor, 1);
    else ::unsetenv("EDITOR");
    ::setenv("PATH", c.withTools ? path.c_str() : host("bare").c_str(), 1);
    // Old records are removed so a file from an earlier case cannot pass this one.
    std::filesystem::remove(host("Temp/editor.args"));
    std::filesystem::remove(host("Temp/opener.args"));
    std::string tag = std::string(c.display) == "window" ? "opener" : "editor";
    EXPECT_EQ(run(u"\\Windows\\pword.exe", u"/tmp/big.txt", tag), c.expected)
        << c.display << " VISUAL=" << (c.visual ? c.visual : "-") << " EDITOR=" << (c.editor ? c.editor : "-");
  }
  // The display and PATH are put back, and the editor variables cleared, for later tests.
  os::profile().display = savedDisplay;
  ::setenv("PATH", savedPath.c_str(), 1);
  ::unsetenv("VISUAL");
  ::unsetenv("EDITOR");
}

TEST_F(KernelProcess, MissingOrNonExecutableProgramsFailBeforeStarting) {
  // A device whose launcher was removed.
  std::filesystem::remove(host("Windows/pword.exe"));
  writeHost("Windows/plain.exe", "not a program");
  ::chmod(host("Windows/plain.exe").c_str(), 0644);
  std::filesystem::create_directory(host("Windows/folder.exe"));
  // The cases are a removed launcher, a file without execute bits, a folder, a bare name found
  // nowhere, an empty name and a missing absolute path. Each must fail with ERROR_FILE_NOT_FOUND
  // and leave hProcess null.
  const char16_t* cases[] = {u"\\Windows\\pword.exe", u"\\Windows\\plain.exe", u"\\Windows\\folder.exe", u"nothing.exe",
                             u"", u"/No/such/program"};
  for (const char16_t* app : cases) {
    PROCESS_INFORMATION pi{};
    std::u16string line = u"arg";
    // The error is cleared first, so the one checked must come from this call.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(app, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << os::toUtf8(app);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << os::toUtf8(app);
    EXPECT_EQ(pi.hProcess, nullptr);
  }
  std::u16string line;
  // With no application and an empty command line there is nothing to run. The PROCESS_INFORMATION
  // pointer is null too.
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(KernelProcess, ExitedChildrenAreReaped) {
  writeHost("Windows/quick", "#!/bin/sh\nexit 0\n");
  ::chmod(host("Windows/quick").c_str(), 0755);
  std::vector<pid_t> pids;
  for (int i = 0; i < 3; ++i) {
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\Windows\\quick", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // The process and thread handles are distinct. Closing the process handle a second time fails.
    EXPECT_NE(pi.hProcess, pi.hThread);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_FALSE(CloseHandle(pi.hProcess));
    pids.push_back(static_cast<pid_t>(pi.dwProcessId));
  }
  // Wait for each to end without reaping it ourselves, then let the
  // platform's next call reap them.
  for (pid_t pid : pids) {
    siginfo_t info{};
    // Closing the handles may already have reaped it.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
      EXPECT_EQ(errno, ECHILD);
    }
  }
  // This call stands as the kernel's "next call" that reaps ended children; its result is ignored.
  CloseHandle(nullptr);
  for (pid_t pid : pids) {
    errno = 0;
    // waitpid returning -1 with ECHILD shows the child is already gone.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

#ifdef QUILLERY_BUILD_DIR
// Runs the command through the shell and returns its standard output. rc is set from pclose only
// when popen succeeds; otherwise rc is untouched and the output empty.
std::string capture(const std::string& command, int* rc) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *rc = ::pclose(p);
  return out;
}

TEST_F(KernelProcess, HelpViewerPrintsTheAnchoredSection) {
  std::string viewer = std::string(QUILLERY_BUILD_DIR) + "/peghelp";
  if (::access(viewer.c_str(), X_OK) != 0) GTEST_SKIP() << "peghelp not built";
  writeHost("Windows/quilx.htm",
            "<html><body><a name=\"Main_Contents\"></a><h2>Contents</h2><p>Start   &amp; go.</p>"
            "<a name=\"fonts\"></a><h3>Fonts</h3><p>Pick a <b>font</b>.</p>"
            "<a name=\"about\"></a><h3>About</h3><p>Version.</p></body></html>");
  int rc = -1;
  // The device root is single-quoted in an environment prefix to the command.
  std::string env = "QUILLERY_DEVICE='" + root_ + "' ";
  // The anchored section prints as its heading, a blank line and the paragraph with tags removed.
  // In the next case &amp; is decoded and repeated blanks fold to one.
  EXPECT_EQ(capture(env + viewer + " 'file:quilx.htm#fonts'", &rc), "Fonts\n\nPick a font.\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(capture(env + viewer + " 'file:quilx.htm#Main_Contents'", &rc), "Contents\n\nStart & go.\n");
  EXPECT_EQ(rc, 0);
  // A missing page must give a nonzero exit; its error output is discarded.
  capture(env + viewer + " 'file:nothere.htm#fonts' 2>/dev/null", &rc);
  EXPECT_NE(rc, 0);
}
#endif

}  // namespace
