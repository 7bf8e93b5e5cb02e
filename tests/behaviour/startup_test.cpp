// Start-up: the shell decision, the main window, its settings and layout.
#include "behaviour/program_steps.h"
#include "start/startup.h"
#include <unistd.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace steps;

namespace {

// One start: the platform type the shell reports, the screen width, and the CompactShell value
// expected.
struct ShellCase {
  std::u16string platformType;
  int width;
  int compact;
};

class ShellDecision : public ::testing::TestWithParam<ShellCase> {};

// The case's width is set and its height left at the default, so only the width matters here.
TEST_P(ShellDecision, FollowsThePlatformTypeThenTheScreenWidth) {
  const ShellCase c = GetParam();
  scenario::Run run({.shell = c.platformType, .width = c.width});
  run.step([c] {
    EXPECT_EQ(CompactShell, c.compact);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// "HPC" and "Jupiter" are never compact, even at 240 wide, and "Palm PC", "Palm PC2" and
// "PocketPC" always are, even at 800. Any other type falls back to the width: "hpc" at 319 is
// compact and at 320 is not, so the names match case-sensitively. The empty type at 480 is not
// compact.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellDecision,
    ::testing::Values(ShellCase{u"HPC", 640, 0}, ShellCase{u"HPC", 240, 0},
                      ShellCase{u"Jupiter", 240, 0}, ShellCase{u"Palm PC", 640, 1},
                      ShellCase{u"Palm PC2", 640, 1}, ShellCase{u"Palm PC2", 240, 1},
                      ShellCase{u"PocketPC", 800, 1}, ShellCase{u"hpc", 319, 1},
                      ShellCase{u"hpc", 320, 0}, ShellCase{u"Other", 100, 1},
                      ShellCase{u"", 480, 0}));

// The function is called directly inside a 320-wide run. "pocketpc" is not a known type, so the
// 320 width decides it, and a null type also gives 0.
TEST(Startup, TheDecisionFunctionAlone) {
  scenario::Run run({.shell = u"HPC", .width = 320});
  run.step([] {
    EXPECT_EQ(DecideCompactShell(u"PocketPC"), 1);
    EXPECT_EQ(DecideCompactShell(u"Palm PC"), 1);
    EXPECT_EQ(DecideCompactShell(u"HPC"), 0);
    EXPECT_EQ(DecideCompactShell(u"Jupiter"), 0);
    EXPECT_EQ(DecideCompactShell(u"pocketpc"), 0);  // 320 wide: not small
    EXPECT_EQ(DecideCompactShell(nullptr), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A stored "Top Button Role" and the WS_EX_CAPTIONOKBTN and WS_SYSMENU bits the main window must
// carry for it.
struct RoleCase {
  DWORD role;
  DWORD exStyle;
  DWORD sysMenu;
};

class MainWindowStyles : public ::testing::TestWithParam<RoleCase> {};

// The created window and the two style functions must agree for each role. WS_VISIBLE is present
// whatever the role.
TEST_P(MainWindowStyles, FollowTheStoredRole) {
  const RoleCase c = GetParam();
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  Seed(u"Top Button Role", c.role);
  run.step([c] {
    EXPECT_EQ(TopButtonRole, static_cast<int>(c.role));
    DWORD style = static_cast<DWORD>(GetWindowLongW(MainWindow, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(MainWindow, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(style & WS_SYSMENU, c.sysMenu);
    EXPECT_EQ(exStyle & WS_EX_CAPTIONOKBTN, c.exStyle);
    EXPECT_EQ(MainWindowStyle(static_cast<int>(c.role)), WS_VISIBLE | c.sysMenu);
    EXPECT_EQ(MainWindowExStyle(static_cast<int>(c.role)), c.exStyle);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Role 1 gives the caption OK button, role 2 gives neither bit, and role 4 gives the system menu.
INSTANTIATE_TEST_SUITE_P(Roles, MainWindowStyles,
                         ::testing::Values(RoleCase{1, WS_EX_CAPTIONOKBTN, 0}, RoleCase{2, 0, 0},
                                           RoleCase{4, 0, WS_SYSMENU}));

// A seeded older "Show Done Button" value and a newer "Top Button Role" value, each -1 when
// absent, and the role expected after start-up.
struct MigrationCase {
  int showDone;   // -1: absent
  int topRole;    // -1: absent
  int expected;
};

class RoleMigration : public ::testing::TestWithParam<MigrationCase> {};

// The older value must be gone at start, and the resolved role must be stored at exit.
TEST_P(RoleMigration, OlderValueIsReadOnceAndReplaced) {
  const MigrationCase c = GetParam();
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  if (c.showDone >= 0) Seed(u"Show Done Button", static_cast<DWORD>(c.showDone));
  if (c.topRole >= 0) Seed(u"Top Button Role", static_cast<DWORD>(c.topRole));
  run.step([c] {
    EXPECT_EQ(TopButtonRole, c.expected);
    bool present = true;
    Setting(u"Show Done Button", &present);
    EXPECT_FALSE(present) << "the older value is deleted at start";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Top Button Role", &present), static_cast<DWORD>(c.expected));
  EXPECT_TRUE(present);
}

// An accepted "Top Button Role" (1 or 4 here) wins. Otherwise a nonzero "Show Done Button" gives
// 1, and a zero or absent one gives 2. The roles 3 and 0 are not accepted: {1,3} gives 1 and
// {-1,0} gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleMigration,
    ::testing::Values(MigrationCase{0, -1, 2}, MigrationCase{1, -1, 1}, MigrationCase{5, -1, 1},
                      MigrationCase{5, 4, 4}, MigrationCase{0, 1, 1}, MigrationCase{-1, 3, 2},
                      MigrationCase{-1, 0, 2}, MigrationCase{1, 3, 1}, MigrationCase{1, 0, 1},
                      MigrationCase{-1, -1, 2}));

// With no stored settings the defaults are no word wrap, role 2 and no custom font, and both
// values are written at exit.
TEST(Startup, NoSettingsKeyCreatesBothValuesAtExit) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    EXPECT_EQ(WordWrapOn, 0);
    EXPECT_EQ(TopButtonRole, 2);
    EXPECT_EQ(CustomFont, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Word Wrap", &present), 0u);
  EXPECT_TRUE(present);
  EXPECT_EQ(Setting(u"Top Button Role", &present), 2u);
  EXPECT_TRUE(present);
}

// Any nonzero "Word Wrap" counts as on, so 7 means no horizontal scroll bar. It is stored back
// unchanged unless the command toggles it, which gives 0.
TEST(Startup, WordWrapSevenIsKeptUnlessToggled) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  Seed(u"Word Wrap", 7);
  run.step([] {
    EXPECT_EQ(WordWrapOn, 7);
    DWORD style = static_cast<DWORD>(GetWindowLongW(EditorControl, GWL_STYLE));
    EXPECT_FALSE(style & WS_HSCROLL);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Word Wrap", &present), 7u);

  run.step([] {
    Command(IDM_WORDWRAP);
    EXPECT_EQ(WordWrapOn, 0);
    DestroyWindow(MainWindow);
  });
  // restart() runs the program again on the same stored settings, so the 7 from the first run is
  // what the toggle starts from.
  EXPECT_EQ(run.restart({.shell = u"HPC", .width = 640, .height = 240}), 0);
  EXPECT_EQ(Setting(u"Word Wrap", &present), 0u);
}

// Each major version is started with a command-line file that does not exist. The "Can not find
// the" message is answered with No before the step runs.
TEST(Startup, MenuBarFollowsTheMajorVersion) {
  for (int major : {3, 4, 5, 6}) {
    scenario::Run run({.shell = u"PocketPC", .major = major, .commandLine = u"\\Temp\\none.txt"});
    run.onModal(Answer(IDNO, u"Can not find the"));
    run.step([major] {
      ASSERT_NE(MenuBar, nullptr);
      // The same submenu request is made on each bar. The assertion messages give the expectation:
      // on version 5 and up it finds nothing, and below 5 it is the submenu holding the Word Wrap
      // item.
      HMENU format = reinterpret_cast<HMENU>(SendMessageW(MenuBar, SHCMBM_GETSUBMENU, 0, 40094));
      HMENU file = reinterpret_cast<HMENU>(SendMessageW(MenuBar, SHCMBM_GETSUBMENU, 0, 40092));
      EXPECT_NE(file, nullptr) << major;
      if (major >= 5) {
        EXPECT_EQ(format, nullptr) << "bar 106 has two buttons";
        EXPECT_EQ(CheckMenuBarItem(IDM_WORDWRAP, 1), 0u);
      } else {
        ASSERT_NE(format, nullptr) << "bar 103 has the Format button";
        // Below version 5 the Word Wrap command toggles the check mark in that submenu: unchecked
        // at start, checked after one command, unchecked after a second.
        EXPECT_EQ(GetMenuState(format, IDM_WORDWRAP, MF_BYCOMMAND) & MF_CHECKED, 0u);
        Command(IDM_WORDWRAP);
        format = reinterpret_cast<HMENU>(SendMessageW(MenuBar, SHCMBM_GETSUBMENU, 0, 40094));
        EXPECT_EQ(GetMenuState(format, IDM_WORDWRAP, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
        Command(IDM_WORDWRAP);
        EXPECT_EQ(GetMenuState(format, IDM_WORDWRAP, MF_BYCOMMAND) & MF_CHECKED, 0u);
      }
      DestroyWindow(MainWindow);
    });
    EXPECT_EQ(run.start(), 0);
  }
}

// With the input panel down, the main window's bottom edge must meet the menu bar's top edge
// exactly.
TEST(Startup, WindowEndsAtTheMenuBarWithoutTheInputPanel) {
  // A command-line file keeps the panel down at start.
  scenario::Run run({.shell = u"PocketPC", .commandLine = u"\\Temp\\a.txt"});
  // The file exists, so opening it brings no message.
  run.writeFile(u"\\Temp\\a.txt", "text");
  run.step([] {
    RECT window = {};
    RECT bar = {};
    ASSERT_TRUE(GetWindowRect(MainWindow, &window));
    ASSERT_NE(MenuBar, nullptr);
    ASSERT_TRUE(GetWindowRect(MenuBar, &bar));
    EXPECT_EQ(window.bottom, bar.top);
    EXPECT_GT(window.bottom, window.top);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Startup, WindowCoversTheVisibleDesktopWithTheInputPanelUp) {
  scenario::Run run({.shell = u"PocketPC", .commandLine = u"\\Temp\\a.txt"});
  run.writeFile(u"\\Temp\\a.txt", "text");
  run.step([] {
    // The panel is raised first so that rcVisibleDesktop is the smaller, panel-up area the new
    // window must match.
    SipShowIM(SIPF_ON);
    SIPINFO sip = {};
    sip.cbSize = SIPINFO_DEVICE_SIZE;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
    ASSERT_TRUE(sip.fdwFlags & SIPF_ON);
    // A second main window is sized by its creation alone.
    HWND first = MainWindow;
    // A second window of the main class created with CW_USEDEFAULT must be placed and sized by the
    // program's own creation handling to the visible desktop.
    HWND second = CreateWindowExW(0, MainWindowClass, u"Quillery", WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  ProgramModule, nullptr);
    ASSERT_NE(second, nullptr);
    RECT window = {};
    GetWindowRect(second, &window);
    EXPECT_EQ(window.left, sip.rcVisibleDesktop.left);
    EXPECT_EQ(window.top, sip.rcVisibleDesktop.top);
    EXPECT_EQ(window.right, sip.rcVisibleDesktop.right);
    EXPECT_EQ(window.bottom, sip.rcVisibleDesktop.bottom);
    // The first window's procedure is replaced with DefWindowProcW so that destroying it runs only
    // the default handling, not the program's.
    SetWindowLongW(first, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(first);
    DestroyWindow(second);
  });
  EXPECT_EQ(run.start(), 0);
}

// After start-up LayoutRect equals the client rectangle and the editor fills it, measured from the
// client origin in screen coordinates.
TEST(Startup, TheEditorFillsTheClientAreaAfterWmSize) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    RECT client = {};
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(LayoutRect.left, client.left);
    EXPECT_EQ(LayoutRect.top, client.top);
    EXPECT_EQ(LayoutRect.right, client.right);
    EXPECT_EQ(LayoutRect.bottom, client.bottom);
    RECT editor = {};
    GetWindowRect(EditorControl, &editor);
    POINT origin = {0, 0};
    ClientToScreen(MainWindow, &origin);
    EXPECT_EQ(editor.left - origin.x, 0);
    EXPECT_EQ(editor.top - origin.y, client.top);
    EXPECT_EQ(editor.right - editor.left, client.right);
    EXPECT_EQ(editor.bottom - editor.top, client.bottom - client.top);

    // A WM_SIZE without an editor does nothing.
    HWND editorControl = EditorControl;
    // While EditorControl is null, neither the move nor the explicit WM_SIZE may change
    // LayoutRect.
    EditorControl = nullptr;
    RECT before = LayoutRect;
    MoveWindow(MainWindow, 0, 0, 300, 200, TRUE);
    SendMessageW(MainWindow, WM_SIZE, 0, 0);
    EXPECT_EQ(LayoutRect.right, before.right);
    EditorControl = editorControl;
    // Once the editor is back, WM_SIZE relayouts to the 300-wide window's new client area.
    SendMessageW(MainWindow, WM_SIZE, 0, 0);
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(LayoutRect.right, client.right);
    GetWindowRect(EditorControl, &editor);
    EXPECT_EQ(editor.right - editor.left, client.right);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// The results are checked as well as the size: WM_SETTINGCHANGE with wParam 12 and WM_HIBERNATE
// return 0 and WM_HELP returns 1, and the window's bottom and right edges do not move.
TEST(Startup, OtherSettingChangesAndHibernateChangeNothing) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    RECT before = {};
    GetWindowRect(MainWindow, &before);
    EXPECT_EQ(SendMessageW(MainWindow, WM_SETTINGCHANGE, 12, 0), 0);
    EXPECT_EQ(SendMessageW(MainWindow, WM_HIBERNATE, 0, 0), 0);
    EXPECT_EQ(SendMessageW(MainWindow, WM_HELP, 0, 0), 1);
    RECT after = {};
    GetWindowRect(MainWindow, &after);
    EXPECT_EQ(before.bottom, after.bottom);
    EXPECT_EQ(before.right, after.right);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace

namespace {

// With the resource module loaded, the captions, dialog titles and menus come from it. The title
// shows only the file name of the command-line path, followed by the caption.
TEST(Startup, ResourceModuleSuppliesTextsAndMenusWhenPresent) {
  scenario::Run run({.shell = u"PocketPC", .commandLine = u"\\Temp\\a.txt", .withResourceModule = true});
  run.writeFile(u"\\Temp\\a.txt", "text");
  run.step([] {
    EXPECT_NE(ResourceModule, ProgramModule);
    EXPECT_EQ(std::u16string(AppCaption), u"Scrivet");
    EXPECT_EQ(std::u16string(UntitledName), u"Untitled");
    EXPECT_EQ(std::u16string(OpenDialogTitle), u"Open");
    EXPECT_EQ(std::u16string(SaveAsDialogTitle), u"Save As");
    EXPECT_NE(MenuBar, nullptr);
    EXPECT_NE(ContextMenu, nullptr);
    EXPECT_EQ(WindowText(MainWindow), u"a.txt - Scrivet");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(Startup, WithoutTheResourceModuleTheProgramSuppliesThem) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    EXPECT_EQ(ResourceModule, ProgramModule);
    // An empty command line leaves CommandLine null, not pointing to an empty string.
    EXPECT_EQ(CommandLine, nullptr) << "an empty command line is none";
    EXPECT_EQ(WindowText(MainWindow), u"Untitled - Scrivet");
    EXPECT_NE(ContextMenu, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// Ctrl+A must select all of the nine characters even when a resource module is loaded. The key is
// pressed in one step and checked in the next, so it has been processed by then.
TEST(Startup, AcceleratorsComeFromTheProgram) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240, .withResourceModule = true});
  run.step([] {
    SetEditorText(u"all of it");
    Select(0, 0);
    devtest::pressKey('A', MOD_CONTROL);
  });
  run.step([] {
    EXPECT_EQ(Selection(), std::make_pair(0, 9));
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace

// The program's resource table, used to register the program module with the same resources the
// program itself uses.
extern "C" const os::ResourceTable ProgramResources;

namespace {

// Returning -1 from WM_CREATE makes CreateWindow fail, so any window of this class is refused.
LRESULT RefusingEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A class of the program's own named EDIT is found before the system's: the
// editor cannot be created. The child process inherits it. Returns the
// program's module, to unregister the class with.
HINSTANCE RefuseTheEditor() {
  // The class is registered under the program's own module, so the program's lookup of EDIT finds
  // it before the system class.
  HINSTANCE program = os::registerProgramModule(&ProgramResources, std::string(QUILLERY_BUILD_DIR) + "/quillery");
  WNDCLASSW refusing = {};
  refusing.lpfnWndProc = RefusingEditProc;
  refusing.hInstance = program;
  refusing.lpszClassName = u"EDIT";
  EXPECT_NE(RegisterClassW(&refusing), 0);
  return program;
}

// "Show Done Button" 1 is seeded so the migration can be seen. Even though the editor cannot be
// made, the migrated role 1 and Word Wrap 0 are stored and the older value is deleted.
TEST(Startup, SettingsAreStoredAlsoAfterAFailedStart) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  Seed(u"Show Done Button", 1);
  HINSTANCE program = RefuseTheEditor();
  // The handler checks the error text and then presses OK, which lets the failed start finish and
  // exit.
  run.onModal([](HWND box) {
    std::u16string texts = scenario::texts(box);
    EXPECT_TRUE(Contains(texts, u"[Initialization error] winmain.cpp: ")) << scenario::utf8(texts);
    EXPECT_TRUE(Contains(texts, u"Quillery"));
    devtest::pressButton(box, IDOK);
  });
  int code = run.start();
  // The class is unregistered after the run so that later tests get the system EDIT class.
  UnregisterClassW(u"EDIT", program);
  EXPECT_EQ(code, 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Top Button Role", &present), 1u);
  EXPECT_TRUE(present);
  EXPECT_EQ(Setting(u"Word Wrap", &present), 0u);
  EXPECT_TRUE(present);
  Setting(u"Show Done Button", &present);
  EXPECT_FALSE(present);
}

// On the palm-size shell a start whose window failed reports it without
// holding the single-instance claim: another start meanwhile runs by itself
// instead of waiting for a window that will never come.
TEST(Startup, AFailedStartLetsGoOfTheInstanceClaimBeforeItsReport) {
  // The check runs inside the error message's handler, that is, while the failed start is still
  // showing its report.
  scenario::Run run({.shell = u"PocketPC"});
  HINSTANCE program = RefuseTheEditor();
  run.onModal([](HWND box) {
    EXPECT_TRUE(Contains(scenario::texts(box), u"[Initialization error] winmain.cpp: "));
    // What another start does: it gets the claim at once.
    pid_t other = ::fork();
    if (other == 0) {
      HANDLE claim = CreateMutexW(nullptr, TRUE, u"Quillery");
      ::_exit(claim && GetLastError() != ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the claim is still held";
    devtest::pressButton(box, IDOK);
  });
  int code = run.start();
  UnregisterClassW(u"EDIT", program);
  EXPECT_EQ(code, 0);
}

// A start that finds the instance claimed but no window to hand its file to
// (the owner shows none for half a minute) does not end silently: it says
// why on standard error, and its exit code is not 0.
TEST(Startup, AStartThatFindsNoWindowSaysWhyItEnds) {
  // The first child takes the claim and sends one byte on the pipe. The byte is 1 only if the
  // mutex handle was created, and the parent waits for it so the start below only begins once the
  // claim is held.
  scenario::Run run({.shell = u"PocketPC"});  // the device and its profile
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t owner = ::fork();
  if (owner == 0) {
    // Holds the claim and never shows a window.
    HANDLE claim = CreateMutexW(nullptr, TRUE, u"Quillery");
    char c = claim ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  // The start under test runs in its own process on a 240x320 null display, with a command-line
  // file, and encodes each failure as a bit of its exit code.
  pid_t start = ::fork();
  if (start == 0) {
    os::setDriver(display::makeNullDriver(240, 320, -1));
    // The array is static because CommandLine keeps pointing at it after this block.
    static WCHAR file[] = u"\\Temp\\f.txt";
    CommandLine = file;
    HINSTANCE program = os::registerProgramModule(&ProgramResources, std::string(QUILLERY_BUILD_DIR) + "/quillery");
    const DWORD before = GetTickCount();
    // A refused start is expected to return 0 from InitApplication and leave StartExitCode at 1.
    int code = InitApplication(program) == 0 && StartExitCode == 1 ? 0 : 1;
    // Fewer than 30000 ticks on the platform clock means it did not wait the full time before
    // giving up.
    if (GetTickCount() - before < 30000) code |= 2;  // it waited its half minute (on the platform's clock)
    std::vector<std::u16string> said = devtest::debugOutput();
    if (said.empty() || said.back() != u"\\Temp\\f.txt was not opened: another start of the editor has not shown its "
                                       u"window yet. Try again.")
      code |= 4;
    // No main window may exist, since this start must not have gone on to run by itself.
    if (FindWindowW(MainWindowClass, nullptr)) code |= 8;
    ::_exit(code);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(start, &status, 0), start);
  ::kill(owner, SIGKILL);
  ::waitpid(owner, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: did not wait, 4: said nothing or other, 8: ran anyway";
}

// The display options: which display, its zoom, and the clear refusals.
struct OptionCase {
  std::vector<const char*> args;
  bool ok;
  std::string display;
  int zoom;
};
class DisplayOptions : public ::testing::TestWithParam<OptionCase> {};
TEST_P(DisplayOptions, AreReadOrRefused) {
  // argv gets the program name in front, as a real start has.
  std::vector<char*> argv{const_cast<char*>("quillery")};
  for (const char* a : GetParam().args) argv.push_back(const_cast<char*>(a));
  os::StartOptions o;
  std::string error;
  EXPECT_EQ(os::parseStartOptions(static_cast<int>(argv.size()), argv.data(), o, error), GetParam().ok) << error;
  if (!GetParam().ok) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(o.display, GetParam().display);
  EXPECT_EQ(o.zoom, GetParam().zoom);
}
// "window" and "tty" are accepted, and "x11" is refused. A zoom of 3 is accepted, while 0, 9, "2x"
// and a missing value are refused. No options give an empty display and zoom 0.
INSTANTIATE_TEST_SUITE_P(
    Startup, DisplayOptions,
    ::testing::Values(OptionCase{{"--display", "window", "--zoom", "3"}, true, "window", 3},
                      OptionCase{{"--display", "tty"}, true, "tty", 0}, OptionCase{{}, true, "", 0},
                      OptionCase{{"--display", "x11"}, false, "", 0}, OptionCase{{"--zoom", "0"}, false, "", 0},
                      OptionCase{{"--zoom", "9"}, false, "", 0}, OptionCase{{"--zoom", "2x"}, false, "", 0},
                      OptionCase{{"--zoom"}, false, "", 0}));

// A true first argument gives "tty" even when both strings are set. Otherwise a non-empty second
// or third argument gives "window", and empty or null ones give "null".
TEST(Startup, DisplayChoiceWithoutTheOption) {
  EXPECT_EQ(os::chooseDisplay(true, ":0", ":0"), "tty");
  EXPECT_EQ(os::chooseDisplay(false, "wayland-0", nullptr), "window");
  EXPECT_EQ(os::chooseDisplay(false, nullptr, ":1"), "window");
  EXPECT_EQ(os::chooseDisplay(false, "", ""), "null");
  EXPECT_EQ(os::chooseDisplay(false, nullptr, nullptr), "null");
}

// A relative host name is the file of the folder the start ran in; device
// paths, absolute names and an empty command line stay as they are. A "." or
// ".." step of an existing folder is resolved, so that messages name the
// folder the file is really in; the steps of a missing folder stay.
TEST(Startup, RelativeHostNamesBecomeAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::u16string here = os::fromHostName(cwd);
  // The parent folder is needed for the ".." cases, so the working folder must not be the root.
  ASSERT_NE(here, u"/");
  // When the only '/' is at index 0, the parent is the root, so parent is left empty and parent +
  // "/notes.txt" gives "/notes.txt".
  const std::u16string parent = here.rfind(u'/') == 0 ? u"" : here.substr(0, here.rfind(u'/'));
  struct Case {
    std::u16string given, expected;
  } cases[] = {
      {u"notes.txt", here + u"/notes.txt"},
      {u"dir/new.txt", here + u"/dir/new.txt"},
      {u"-x +!cmd \"q\"", here + u"/-x +!cmd \"q\""},
      {u"/abs/a.txt", u"/abs/a.txt"},
      {u"./notes.txt", here + u"/notes.txt"},
      {u"../notes.txt", parent + u"/notes.txt"},
      {here + u"/./../notes.txt", parent + u"/notes.txt"},
      {u"no-such-folder/../notes.txt", here + u"/no-such-folder/../notes.txt"},
      {u"a..b/notes.txt", here + u"/a..b/notes.txt"},
      {u"\\Temp\\a.txt", u"\\Temp\\a.txt"},
      {u"", u""},
  };
  // Each result is checked against its case, and the input is shown in UTF-8 when one fails.
  for (const Case& c : cases) EXPECT_EQ(os::absoluteCommandLine(c.given), c.expected) << os::toUtf8(c.given);
}

}  // namespace
