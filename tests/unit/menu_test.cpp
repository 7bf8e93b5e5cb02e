/*
 * Exercises the menu and accelerator layer against resources built into the test program. Menus
 * loaded by id (103, 105, 106) or built by hand are flattened into text by `shape()` and then
 * queried and changed through the usual item, state, string and enable/check calls. Accelerator
 * tables are loaded from resources, built from raw bytes or created from arrays, and
 * `os::matchAccelerator` is checked message by message. The `Translate` fixture then runs key
 * presses through a message loop that calls `TranslateAcceleratorW` before dispatch, and records
 * what reaches the window in `g_commands`.
 */
#include <gtest/gtest.h>

#include "devtest.h"
#include "gwes/menus/accel.h"
#include "gwes/menus/menu.h"
#include "res_support.h"

namespace {

using restest::program;

// Each UTF-16 unit is turned into a char by value, so only ASCII text comes through intact; every
// caption in these menus is ASCII.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// "Text=id" for items, "-" for separators, "Text{...}" for popups.
std::string shape(HMENU menu) {
  // Walks the items in order and recurses into each submenu, so a hand-built bar gives for example
  // "Pop{Five=5,-,More{Seven=7}}".
  std::string out;
  for (const os::MenuItemView& it : os::menuItems(menu)) {
    // The comma goes before every item except the first, so an empty menu yields an empty string.
    if (!out.empty()) out += ",";
    if (it.flags & MF_SEPARATOR) out += "-";
    else if (it.flags & MF_POPUP) out += narrow(it.text) + "{" + shape(it.submenu) + "}";
    else out += narrow(it.text) + "=" + std::to_string(it.id);
  }
  return out;
}

// The File popup is the first top-level item of both menu 103 and menu 106, so both expectations
// start with it.
const char* const kFile = "File{New=40038,Open...=40011,Save=40024,Save As...=40025,-,Exit=40001}";

TEST(Menus, Menu106) {
  HMENU m = LoadMenuW(program(), MAKEINTRESOURCEW(106));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(shape(m), std::string(kFile) +
                          ",Menu{Undo=40026,Edit{Cut=40013,Copy=40014,Paste=40015,Delete=40028},"
                          "Select All=40019,Time/Date=1012,-,Find...=40040,Find Next=40041,"
                          "Format{Word Wrap=40039,Set Font...=40047},Help{Help...=1007,About...=40002}}");
  // Menu 106 has only two top-level items, File and Menu; everything else sits in popups under
  // Menu.
  EXPECT_EQ(GetMenuItemCount(m), 2);
  HMENU menu = GetSubMenu(m, 1);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 9);
  EXPECT_EQ(GetMenuItemID(menu, 0), 40026u);
  // A popup has no command id of its own, so the query reports -1 as an unsigned value.
  EXPECT_EQ(GetMenuItemID(menu, 1), 0xFFFFFFFFu) << "popup";
  EXPECT_EQ(GetMenuItemID(menu, 4), 0u) << "separator";
  EXPECT_EQ(GetMenuItemID(menu, 9), 0xFFFFFFFFu) << "past the end";
  // Position 0 is Undo, a plain command, so it has no submenu.
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION), MF_SEPARATOR);
  // For a popup, the state carries MF_POPUP plus the submenu's item count in bits 8 to 15: Edit
  // holds Cut, Copy, Paste and Delete, so 4 << 8.
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_POPUP | (4u << 8));
  EXPECT_TRUE(DestroyMenu(m));
}

TEST(Menus, Menu103And105) {
  HMENU m = LoadMenuW(program(), MAKEINTRESOURCEW(103));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(shape(m), std::string(kFile) +
                          ",Edit{Undo=40026,-,Cut=40013,Copy=40014,Paste=40015,Delete=40028,-,"
                          "Find...=40040,Find Next=40041,-,Select All=40019,Time/Date=1012},"
                          "Format{Word Wrap=40039,Set Font...=40047},Help{Help Topics=1007,-,About...=40002}");
  // Each load builds its own menu, so freeing 103 before loading 105 affects nothing that follows.
  DestroyMenu(m);
  HMENU c = LoadMenuW(program(), MAKEINTRESOURCEW(105));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(shape(c), "Edit{Undo=40026,-,Cut=40013,Copy=40014,Paste=40015,Delete=40028,-,Select All=40019}");
  DestroyMenu(c);
}

TEST(Menus, MissingMenu) {
  SetLastError(0);
  // The program's table holds no menu 104, so the load fails and sets the resource-not-found code.
  EXPECT_EQ(LoadMenuW(program(), MAKEINTRESOURCEW(104)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Menus, EnableByCommandReachesNestedPopups) {
  HMENU m = LoadMenuW(program(), MAKEINTRESOURCEW(106));
  HMENU menu = GetSubMenu(m, 1);
  HMENU edit = GetSubMenu(menu, 1);
  // From the top menu, down two levels.
  EXPECT_EQ(EnableMenuItem(m, 40013, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(edit, 0, MF_BYPOSITION), MF_GRAYED);
  // Called on the middle popup, it still reaches Edit one level down and reports the gray state
  // that was set just above.
  EXPECT_EQ(EnableMenuItem(menu, 40013, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(edit, 40013, MF_BYCOMMAND), 0u);
  EXPECT_EQ(EnableMenuItem(menu, 40013, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED), 0);
  // With only MF_BYCOMMAND, the enable bits are 0, so the item is re-enabled and the prior
  // MF_GRAYED | MF_DISABLED is returned.
  EXPECT_EQ(EnableMenuItem(menu, 40013, MF_BYCOMMAND), static_cast<BOOL>(MF_GRAYED | MF_DISABLED));
  // Ids the popup does not hold are left alone and reported.
  HMENU file = GetSubMenu(m, 0);
  // File does not contain Cut, so the call returns -1 and Edit's item keeps the state 0 set just
  // above.
  EXPECT_EQ(EnableMenuItem(file, 40013, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(GetMenuState(edit, 40013, MF_BYCOMMAND), 0u);
  // By position, within the given menu only.
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), 0);
  EXPECT_EQ(GetMenuState(m, 40026, MF_BYCOMMAND), MF_GRAYED);
  // The Menu popup holds 9 items (positions 0 to 8), so position 9 is past the end.
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYPOSITION | MF_GRAYED), -1);
  EXPECT_EQ(GetMenuState(menu, 99999, MF_BYCOMMAND), 0xFFFFFFFFu);
  DestroyMenu(m);
}

TEST(Menus, CheckMenuItemReturnsThePreviousState) {
  HMENU m = LoadMenuW(program(), MAKEINTRESOURCEW(103));
  // Position 2 of menu 103's bar is Format: File, Edit, Format, Help.
  HMENU format = GetSubMenu(m, 2);
  EXPECT_EQ(CheckMenuItem(format, 40039, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(format, 40039, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(m, 40039, MF_BYCOMMAND), MF_CHECKED);
  // Unchecking by command from the top bar reaches into Format and returns the MF_CHECKED state
  // set above.
  EXPECT_EQ(CheckMenuItem(m, 40039, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(format, 0, MF_BYPOSITION), 0u);
  // Find Next (40041) sits in Edit, not Format, so the lookup fails with -1 as an unsigned value.
  EXPECT_EQ(CheckMenuItem(format, 40041, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
  // Position 1 of Format is Set Font (40047), which starts unchecked.
  EXPECT_EQ(CheckMenuItem(format, 1, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
  // Checking and graying are independent.
  EnableMenuItem(format, 40047, MF_BYCOMMAND | MF_GRAYED);
  // Graying leaves the check bit from the line above in place, so both flags show.
  EXPECT_EQ(GetMenuState(format, 40047, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
  DestroyMenu(m);
}

TEST(Menus, MenuStrings) {
  HMENU m = LoadMenuW(program(), MAKEINTRESOURCEW(106));
  WCHAR buf[32];
  // The count excludes the terminator: "Set Font..." is 11 characters.
  EXPECT_EQ(GetMenuStringW(m, 40047, buf, 32, MF_BYCOMMAND), 11);
  EXPECT_TRUE(std::u16string(buf) == u"Set Font...");
  // A 4-unit buffer holds 3 characters plus the terminator, and the return counts only the copied
  // characters.
  EXPECT_EQ(GetMenuStringW(m, 40047, buf, 4, MF_BYCOMMAND), 3);
  EXPECT_TRUE(std::u16string(buf) == u"Set");
  // By position, a popup's caption can be read as well as a command's.
  EXPECT_EQ(GetMenuStringW(m, 1, buf, 32, MF_BYPOSITION), 4);
  EXPECT_TRUE(std::u16string(buf) == u"Menu");
  // With no buffer, the call reports the full length without copying.
  EXPECT_EQ(GetMenuStringW(m, 40047, nullptr, 0, MF_BYCOMMAND), 11);
  // An unknown id yields 0.
  EXPECT_EQ(GetMenuStringW(m, 12345, buf, 32, MF_BYCOMMAND), 0);
  DestroyMenu(m);
}

TEST(Menus, BuiltByHandAndDestroyedWithSubmenus) {
  HMENU bar = CreateMenu();
  HMENU pop = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(inner, MF_STRING, 7, u"Seven"));
  ASSERT_TRUE(AppendMenuW(pop, MF_STRING | MF_GRAYED, 5, u"Five"));
  ASSERT_TRUE(AppendMenuW(pop, MF_SEPARATOR, 0, nullptr));
  // For MF_POPUP, the id argument carries the submenu handle.
  ASSERT_TRUE(AppendMenuW(pop, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"More"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pop), u"Pop"));
  EXPECT_EQ(shape(bar), "Pop{Five=5,-,More{Seven=7}}");
  // Gray state set at append time is visible from the bar, because by-command lookups search
  // nested popups.
  EXPECT_EQ(GetMenuState(bar, 5, MF_BYCOMMAND), MF_GRAYED);
  // Seven is two levels down from the bar and was never checked, so the previous state is 0.
  EXPECT_EQ(CheckMenuItem(bar, 7, MF_BYCOMMAND | MF_CHECKED), 0u);
  // 12345 is not a menu handle, so a popup append with it is refused.
  EXPECT_FALSE(AppendMenuW(bar, MF_POPUP, 12345, u"Bad"));
  // Destroying the bar also destroys pop and inner, as the `isMenu` checks that follow show.
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(os::isMenu(bar));
  EXPECT_FALSE(os::isMenu(pop));
  EXPECT_FALSE(os::isMenu(inner));
  SetLastError(0);
  // The handle of a destroyed submenu is rejected with -1 and ERROR_INVALID_MENU_HANDLE.
  EXPECT_EQ(GetMenuItemCount(pop), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(DestroyMenu(bar));
}

TEST(Menus, TruncatedTemplateIsRefused) {
  // Header, then a popup whose items run past the end of the data.
  alignas(4) static const unsigned char broken[] = {0, 0, 0, 0, 0x90, 0, 'F', 0, 0, 0, 0x80, 0, 0x41};
  // Static storage keeps the data, entry and table alive past this test, since
  // `registerProgramModule` receives pointers to them.
  static const os::ResourceEntry entry{RT_MENU, MAKEINTRESOURCEW(1), broken, sizeof broken};
  static const os::ResourceTable table{1, &entry};
  HINSTANCE m = os::registerProgramModule(&table, "broken");
  SetLastError(0);
  // The parser rejects the template, setting ERROR_INVALID_DATA instead of reading past the array.
  EXPECT_EQ(LoadMenuW(m, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  program();
}

// ---- accelerators ----

TEST(Accelerators, Table107) {
  HACCEL t = LoadAcceleratorsW(program(), MAKEINTRESOURCEW(107));
  ASSERT_NE(t, nullptr);
  // Returns a copy of the table's entries in resource order.
  std::vector<ACCEL> e = os::acceleratorEntries(t);
  ASSERT_EQ(e.size(), 5u);
  struct Want {
    BYTE flags;
    WORD key, cmd;
  } want[] = {{0x0B, 'A', 40019}, {0x0B, 'S', 40024}, {0x0B, 'N', 40038}, {0x0B, 'Q', 40052}, {0x03, VK_F3, 40041}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(e[i].fVirt, want[i].flags) << i;
    EXPECT_EQ(e[i].key, want[i].key) << i;
    EXPECT_EQ(e[i].cmd, want[i].cmd) << i;
  }
  EXPECT_TRUE(DestroyAcceleratorTable(t));
  // After destruction the handle is stale, so a second destroy reports failure.
  EXPECT_FALSE(DestroyAcceleratorTable(t));
}

TEST(Accelerators, ParsingStopsAtTheLastFlag) {
  // Two 8-byte entries. Going by the test name, the first carries the last-entry flag, so the
  // second is never read.
  alignas(4) static const unsigned char data[] = {0x81, 0, 0x72, 0, 1, 0, 0, 0,
                                                  0x01, 0, 0x73, 0, 2, 0, 0, 0};
  static const os::ResourceEntry entry{RT_ACCELERATOR, MAKEINTRESOURCEW(1), data, sizeof data};
  static const os::ResourceTable table{1, &entry};
  HACCEL t = LoadAcceleratorsW(os::registerProgramModule(&table, "t"), MAKEINTRESOURCEW(1));
  program();
  ASSERT_NE(t, nullptr);
  // Only the entry before the last-entry flag is kept.
  EXPECT_EQ(os::acceleratorEntries(t).size(), 1u);
  DestroyAcceleratorTable(t);
}

TEST(Accelerators, MatchingNeedsTheExactModifiers) {
  HACCEL t = LoadAcceleratorsW(program(), MAKEINTRESOURCEW(107));
  struct Case {
    UINT message;
    WPARAM key;
    BYTE mods;
    // -1 in `cmd` means the message must match no entry.
    int cmd;
  } cases[] = {
      {WM_KEYDOWN, 'S', FCONTROL, 40024},
      {WM_KEYDOWN, 'S', 0, -1},
      {WM_KEYDOWN, 'S', FCONTROL | FSHIFT, -1},
      {WM_KEYDOWN, 'S', FCONTROL | FALT, -1},
      {WM_SYSKEYDOWN, 'Q', FCONTROL, 40052},
      {WM_KEYDOWN, VK_F3, 0, 40041},
      {WM_KEYDOWN, VK_F3, FSHIFT, -1},
      {WM_KEYUP, VK_F3, 0, -1},
      {WM_CHAR, 's', 0, -1},
      {WM_CHAR, 0x13, FCONTROL, -1},
      {WM_KEYDOWN, 'A', FCONTROL, 40019},
      {WM_KEYDOWN, 'N', FCONTROL, 40038},
  };
  // A key matches only when message kind, key and modifier set all agree. WM_SYSKEYDOWN counts
  // like WM_KEYDOWN, while WM_KEYUP and WM_CHAR never match a virtual-key entry.
  for (const Case& c : cases)
    EXPECT_EQ(os::matchAccelerator(t, c.message, c.key, c.mods), c.cmd) << c.message << "/" << c.key;
  DestroyAcceleratorTable(t);
}

TEST(Accelerators, CharacterEntries) {
  // The first two entries lack FVIRTKEY, so they match character messages; only the third matches
  // a virtual key.
  ACCEL a[] = {{0, 'x', 1}, {FALT, 'y', 2}, {FVIRTKEY | FSHIFT, VK_F2, 3}};
  HACCEL t = CreateAcceleratorTableW(a, 3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(os::matchAccelerator(t, WM_CHAR, 'x', 0), 1);
  // A character entry ignores key-down messages, even for the same letter.
  EXPECT_EQ(os::matchAccelerator(t, WM_KEYDOWN, 'X', 0), -1);
  // The Alt entry needs the Alt modifier; a plain WM_CHAR of 'y' does not match it.
  EXPECT_EQ(os::matchAccelerator(t, WM_CHAR, 'y', 0), -1);
  EXPECT_EQ(os::matchAccelerator(t, WM_SYSCHAR, 'y', FALT), 2);
  EXPECT_EQ(os::matchAccelerator(t, WM_KEYDOWN, VK_F2, FSHIFT), 3);
  // A table with zero entries is not created.
  EXPECT_EQ(CreateAcceleratorTableW(a, 0), nullptr);
  DestroyAcceleratorTable(t);
}

// ---- key translation through the window system ----

std::vector<std::string> g_commands;

// Logs WM_COMMAND as "id/code" and WM_KEYDOWN as "key:<virtual key>", so tests can tell translated
// commands from keys that passed through.
LRESULT CommandProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) g_commands.push_back(std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
  if (m == WM_KEYDOWN) g_commands.push_back("key:" + std::to_string(w));
  return DefWindowProcW(h, m, w, l);
}

class Translate : public ::testing::Test {
 protected:
  void SetUp() override {
    devtest::useVirtualClock();
    // gtest calls SetUp once per test, but a window class is registered only once per process, so
    // the flag persists in a function static.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = CommandProc;
      wc.lpszClassName = u"AccelTarget";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    hwnd_ = CreateWindowExW(0, u"AccelTarget", u"", WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // Focus on the test window is what makes the simulated key presses land in its queue.
    SetFocus(hwnd_);
    table_ = LoadAcceleratorsW(program(), MAKEINTRESOURCEW(107));
    ASSERT_NE(table_, nullptr);
    // Clearing after window creation keeps setup messages out of each test's record.
    g_commands.clear();
  }
  void TearDown() override {
    DestroyAcceleratorTable(table_);
    DestroyWindow(hwnd_);
    MSG m;
    // Draining the queue stops messages left by this test from reaching the next test's `run()`.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // The program's loop: the table first, then the window.
  int run() {
    int translated = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A translated message is consumed: it is neither translated into characters nor dispatched,
      // so its WM_KEYDOWN never reaches `CommandProc`.
      if (TranslateAcceleratorW(hwnd_, table_, &m)) {
        ++translated;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return translated;
  }
  HWND hwnd_ = nullptr;
  HACCEL table_ = nullptr;
};

TEST_F(Translate, CtrlKeysAndF3BecomeCommands) {
  devtest::pressKey('S', MOD_CONTROL);
  devtest::pressKey(VK_F3);
  devtest::pressKey('Q', MOD_CONTROL);
  EXPECT_EQ(run(), 3);
  // The high word 1 marks each WM_COMMAND as coming from an accelerator; the order follows the key
  // presses.
  EXPECT_EQ(g_commands, (std::vector<std::string>{"40024/1", "40041/1", "40052/1"}));
}

TEST_F(Translate, OtherModifiersPassThrough) {
  devtest::pressKey('S');
  devtest::pressKey('S', MOD_CONTROL | MOD_SHIFT);
  devtest::pressKey(VK_F3, MOD_SHIFT);
  EXPECT_EQ(run(), 0);
  // 83 is 'S' and 114 is VK_F3. None of the three has the exact modifier set of a table entry, so
  // each arrives as a plain WM_KEYDOWN.
  EXPECT_EQ(g_commands, (std::vector<std::string>{"key:83", "key:83", "key:114"}));
}

TEST_F(Translate, NothingWithoutAWindowOrTable) {
  // A hand-made F3 key-down that would match the table, so only the missing window or table can
  // make translation fail.
  MSG m{hwnd_, WM_KEYDOWN, VK_F3, 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(nullptr, table_, &m), 0);
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, nullptr, &m), 0);
  EXPECT_TRUE(g_commands.empty());
}

}  // namespace
