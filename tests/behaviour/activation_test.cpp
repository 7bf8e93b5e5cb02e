// What the program gets back when a dialog or another program has had the
// user: the caret, the input panel, the button binding, the button role.
#include <cstdlib>

#include "behaviour/program_steps.h"
#include "dialogs/dialogs.h"
#include "unit/dlg_support.h"

using namespace steps;

namespace {

bool PanelUp() {
  SIPINFO si{};
  si.cbSize = sizeof si;
  return SHSipInfo(SPI_GETSIPINFO, 0, &si, 0) && (si.fdwFlags & SIPF_ON);
}

struct Cell {
  bool shown = false;
  int col = -1, row = -1;
  bool operator==(const Cell&) const = default;
};

Cell CaretCell() {
  Cell c;
  c.shown = devtest::caretCell(c.col, c.row);
  return c;
}

Cell g_before;

// Each modal window is answered, then the caret must be where it was.
void ExpectCaretBack(const char* after) {
  Cell now = CaretCell();
  EXPECT_TRUE(now.shown) << "no caret after " << after;
  EXPECT_EQ(now.col, g_before.col) << after;
  EXPECT_EQ(now.row, g_before.row) << after;
}

TEST(Caret, BackAtTheEditorAfterEveryKindOfModalWindow) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    SetEditorText(u"some text");
    Select(4, 4);
    SetFocus(EditorControl);
    g_before = CaretCell();
    ASSERT_TRUE(g_before.shown);
    Command(IDM_SAVEAS);
  });
  // Save As with a name typed into its field, which has the focus.
  run.onModal([](HWND dialog) {
    devtest::typeText(u"\\Temp\\caret.txt");
    devtest::pressKey(VK_RETURN);
    (void)dialog;
  });
  run.step([] {
    EXPECT_EQ(Path(), u"\\Temp\\caret.txt");
    ExpectCaretBack("Save As");
    Command(IDM_OPEN);
  });
  run.onModal([](HWND) {
    devtest::typeText(u"\\Temp\\caret.txt");
    devtest::pressKey(VK_RETURN);
  });
  run.step([] {
    Select(4, 4);
    ExpectCaretBack("Open");
    Command(IDM_FONT);
  });
  // Font, cancelled with the focus in its size box.
  run.onModal([](HWND dialog) {
    devtest::pressKey(VK_SPACE);
    SetFocus(GetDlgItem(dialog, IDC_FONT_SIZE));
    devtest::pressKey(VK_ESCAPE);
  });
  run.step([] {
    ExpectCaretBack("Font");
    Command(IDM_ABOUT);
  });
  run.onModal([](HWND dialog) { devtest::pressButton(dialog, IDOK); });
  run.step([] {
    ExpectCaretBack("About");
    MessageBoxW(MainWindow, u"A question", u"Q", MB_YESNO);
  });
  run.onModal([](HWND) { devtest::pressKey('N'); });
  run.step([] {
    ExpectCaretBack("a message box");
    // Tap-and-hold on the editor: the context menu, dismissed.
    RECT r;
    GetWindowRect(EditorControl, &r);
    devtest::mouseDown(r.left + 2, r.top + 2);
  });
  run.onModal([](HWND popup) {
    EXPECT_EQ(devtest::className(popup), u"#32768");
    RECT r;
    GetWindowRect(EditorControl, &r);
    devtest::mouseUp(r.left + 2, r.top + 2);
    devtest::pressKey(VK_ESCAPE);
  });
  run.step([] {
    Select(4, 4);
    ExpectCaretBack("tap-and-hold");
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// The platform's reference for SHHandleWMActivate: on activation the input
// panel goes back to the state it had when the window lost the activation.
TEST(InputPanel, ComesBackAsItWasWhenTheWindowWasLeft) {
  scenario::Run run;
  run.step([] {
    ASSERT_TRUE(PanelUp()) << "raised at a start without a file";
    Command(IDM_ABOUT);
  });
  run.onModal([](HWND dialog) {
    EXPECT_FALSE(PanelUp()) << "the About box lowers it";
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_TRUE(PanelUp());
    // Left with the panel down: it stays down after the dialog.
    SHSipPreference(EditorControl, SIP_DOWN);
  });
  run.step([] { Command(IDM_ABOUT); });
  run.onModal([](HWND dialog) {
    SHSipPreference(dialog, SIP_UP);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_FALSE(PanelUp());
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

void Bind(DWORD vk) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Shell\\Keys", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"quilx.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&vk), 4);
  RegCloseKey(key);
}

std::string g_root;

// A binding changed from outside reaches the running program as the
// setting-change notice of the button bindings, as the control panel sends it.
TEST(ButtonBinding, AChangeFromOutsideReachesTheRunningProgram) {
  scenario::Run run;
  g_root = run.deviceRoot();
  Bind(VK_APP1);
  run.step([] {
    EXPECT_EQ(AppKeyCode, VK_APP1);
    // The registry tool, another process, moves the binding.
    std::string cmd = std::string(QUILLERY_BUILD_DIR) + "/quillery-reg --device '" + g_root +
                      "' set 'HKLM\\Shell\\Keys' quilx.exe dword 0xC3";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  });
  run.step([] {
    EXPECT_EQ(AppKeyCode, VK_APP3);
    EXPECT_NE(AppKeyRegistered, 0);
    // A binding of another program changes nothing here, but is noticed too.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shell\\Keys", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, u"quilx.exe");
    RegCloseKey(key);
  });
  run.step([] {
    EXPECT_EQ(AppKeyCode, 0);
    EXPECT_EQ(AppKeyRegistered, 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

// A resource module whose About template has no role list: OK keeps the role.
TEST(AboutDialog, WithoutTheRoleListOkKeepsTheRole) {
  scenario::Run run({.shell = u"HPC", .width = 640, .height = 240});
  run.step([] {
    TopButtonRole = 1;
    dlgtest::Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 122, 91,
                        u"About Quillery");
    t.item(0x82, u"Version", 1001, WS_VISIBLE | SS_LEFT, 25, 13, 91, 8);
    t.item(0x82, u"16KB", 1028, WS_VISIBLE | SS_LEFT, 74, 88, 34, 8);
    DialogBoxIndirectParamW(ProgramModule, t.get(), MainWindow, AboutDlgProc, 0);
    EXPECT_EQ(TopButtonRole, 1);
    DestroyWindow(MainWindow);
  });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(GetDlgItem(dialog, IDC_ROLE_LIST), nullptr);
    devtest::pressButton(dialog, IDOK);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
