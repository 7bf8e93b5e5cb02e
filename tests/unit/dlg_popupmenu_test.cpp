// Popup menus: WM_INITMENUPOPUP first, keyboard and mouse choice, grayed
// items, submenus, placement, and the menu-bar entry.
#include "gwes/menus/popupmenu.h"
#include "gwes/wm/wm.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;

// Command ids of the test menu; kInner belongs to the More submenu, all others to the main popup.
constexpr UINT kCut = 40013, kCopy = 40014, kPaste = 40015, kAll = 40019, kWrap = 40030, kInner = 40050;

// One entry per WM_INITMENUPOPUP: the menu handle taken from wParam, the lParam, and how many menu
// windows were visible when the message came, so a test can tell the message arrived before the
// popup showed.
struct InitRecord {
  HMENU menu;
  LPARAM lParam;
  int menuWindowsOpen;
};
// Shared by MenuOwnerProc and the tests, and cleared in SetUp so each test starts with empty
// lists.
std::vector<InitRecord> g_inits;
std::vector<WPARAM> g_commands;
// Zero means the owner changes nothing at init; otherwise the command id it grays in the menu
// being initialised.
UINT g_grayOnInit = 0;

// Counts visible top-level windows of class "#32768", the class the first test finds the popup
// window has.
int countMenuWindows() {
  int n = 0;
  for (HWND h : os::wm::topLevels()) {
    if (IsWindowVisible(h) && devtest::className(h) == u"#32768") ++n;
  }
  return n;
}

LRESULT MenuOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENUPOPUP) {
    g_inits.push_back({reinterpret_cast<HMENU>(w), l, countMenuWindows()});
    // Graying here happens after the menu is built but before the popup appears, so the menu must
    // read item states after sending the init message.
    if (g_grayOnInit) EnableMenuItem(reinterpret_cast<HMENU>(w), g_grayOnInit, MF_BYCOMMAND | MF_GRAYED);
    // Handled here without DefWindowProcW.
    return 0;
  }
  // WM_COMMAND is recorded and still passed on to DefWindowProcW.
  if (m == WM_COMMAND) g_commands.push_back(w);
  return DefWindowProcW(h, m, w, l);
}

class PopupMenus : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlgtest::registerTestClass(u"MenuOwner", MenuOwnerProc);
    g_inits.clear();
    g_commands.clear();
    g_grayOnInit = 0;
    // Kept so DialogTest::TearDown destroys the owner after the test.
    owner_ = keep(CreateWindowExW(0, u"MenuOwner", u"Main", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr));
    SetFocus(owner_);
    sub_ = CreatePopupMenu();
    AppendMenuW(sub_, MF_STRING, kInner, u"&Inner");
    // Positions in menu_: 0 Cut, 1 Copy (grayed), 2 separator, 3 Paste, 4 Wrap (checked), 5 More
    // (sub_), 6 Select All; position 5 is what the lParam check in the submenu test expects.
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kCut, u"Cu&t");
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, kCopy, u"&Copy");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING, kPaste, u"&Paste\tCtrl+V");
    AppendMenuW(menu_, MF_STRING | MF_CHECKED, kWrap, u"&Wrap");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), u"&More");
    AppendMenuW(menu_, MF_STRING, kAll, u"Select &All");
  }
  void TearDown() override {
    // Only menu_ is destroyed here; sub_ is attached to it as the More item.
    DestroyMenu(menu_);
    DialogTest::TearDown();
  }
  // Tracks menu_ for owner_ at (20,20) unless told otherwise; without TPM_RETURNCMD the tests read
  // the chosen command from the posted WM_COMMAND instead of the return value.
  BOOL track(UINT flags = 0, int x = 20, int y = 20) { return TrackPopupMenuEx(menu_, flags, x, y, owner_, nullptr); }
  // Pumps first so a WM_COMMAND still queued after tracking reaches MenuOwnerProc before the list
  // is read.
  std::vector<WPARAM> commands() {
    devtest::pump();
    return g_commands;
  }
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU sub_ = nullptr;
};

// The wParam a menu choice gives WM_COMMAND: the id in the low word, zero in the high word.
WPARAM cmd(UINT id) { return MAKEWPARAM(static_cast<WORD>(id), 0); }

TEST_F(PopupMenus, InitMenuPopupComesFirstThenTheKeyboardChoosesSkippingGrayedItems) {
  std::u16string cls;
  Script s;
  s.then([&](HWND popup) {
    cls = devtest::className(popup);
    // With nothing marked, the first Down marks the first item.
    devtest::pressKey(VK_DOWN);  // Cut
    devtest::pressKey(VK_DOWN);  // Copy is grayed, the separator skipped: Paste
    devtest::pressKey(VK_RETURN);
  });
  s.install();
  EXPECT_TRUE(track());
  EXPECT_EQ(cls, u"#32768");
  ASSERT_EQ(g_inits.size(), 1u);
  EXPECT_EQ(g_inits[0].menu, menu_);
  EXPECT_EQ(g_inits[0].lParam, 0);
  // Zero open menu windows at init time proves WM_INITMENUPOPUP came before the popup was shown.
  EXPECT_EQ(g_inits[0].menuWindowsOpen, 0);  // before the menu shows
  EXPECT_EQ(commands(), std::vector<WPARAM>{cmd(kPaste)});
  EXPECT_EQ(countMenuWindows(), 0);
}

TEST_F(PopupMenus, ItemsGrayedByTheOwnerAtInitCannotBeChosen) {
  // Cut is grayed by the owner at init, while Copy was created grayed, so neither can be chosen by
  // click or letter.
  g_grayOnInit = kCut;
  Script s;
  s.then([](HWND popup) {
     devtest::chooseMenuItem(popup, kCut);
     devtest::chooseMenuItem(popup, kCopy);
   }).then([](HWND popup) {
    devtest::pressKey('T');  // Cut's mnemonic: grayed, nothing
    devtest::pressKey('C');  // Copy's: grayed too
  }).then([](HWND) { devtest::pressKey(VK_ESCAPE); });
  s.install();
  EXPECT_FALSE(track());
  // All three steps ran, so neither the clicks nor the letters ended the menu; only the Escape
  // did.
  EXPECT_EQ(s.done(), 3u);
  EXPECT_TRUE(commands().empty());
}

TEST_F(PopupMenus, AClickChoosesAndReturnCmdReturnsTheIdWithoutPosting) {
  Script s;
  s.then([](HWND popup) { devtest::chooseMenuItem(popup, kAll); });
  s.install();
  // With TPM_RETURNCMD the chosen id comes back as the result and no WM_COMMAND is posted.
  EXPECT_EQ(track(TPM_RETURNCMD), static_cast<BOOL>(kAll));
  EXPECT_TRUE(commands().empty());

  Script s2;
  s2.then([](HWND popup) { devtest::chooseMenuItem(popup, kWrap); });
  s2.install();
  EXPECT_TRUE(track());
  EXPECT_EQ(commands(), std::vector<WPARAM>{cmd(kWrap)});
}

TEST_F(PopupMenus, ATapOutsideOrEscapeCancels) {
  Script s;
  s.then([](HWND popup) {
    RECT r;
    GetWindowRect(popup, &r);
    // Twenty pixels past the popup's bottom-right corner, outside the menu.
    devtest::tap(r.right + 20, r.bottom + 20);
  });
  s.install();
  EXPECT_FALSE(track());
  Script s2;
  s2.then([](HWND) { devtest::pressKey(VK_ESCAPE); });
  s2.install();
  EXPECT_FALSE(track(TPM_RETURNCMD));
  EXPECT_TRUE(commands().empty());
}

TEST_F(PopupMenus, TheReleaseOfTheOpeningPressChoosesNothing) {
  // A tap-and-hold opens the menu with the stylus still down at its corner.
  devtest::mouseDown(20, 20);
  // Lets the press land before the menu opens.
  devtest::pump();
  Script s;
  // The release at (21,21) lands on the menu near where it opened; the Escape step runs only if
  // that release chose nothing and left the menu up, which done() == 2 confirms.
  s.then([](HWND) { devtest::mouseUp(21, 21); }).then([](HWND) { devtest::pressKey(VK_ESCAPE); });
  s.install();
  EXPECT_FALSE(track());
  EXPECT_EQ(s.done(), 2u);
}

TEST_F(PopupMenus, SubmenusOpenWithRightCloseWithLeftAndAreInitialisedToo) {
  HWND first = nullptr;
  Script s;
  s.then([&](HWND popup) {
     first = popup;
     // With nothing marked, Up wraps to the last item.
     devtest::pressKey(VK_UP);  // Select All
     devtest::pressKey(VK_UP);  // More
     devtest::pressKey(VK_RIGHT);
   }).then([&](HWND popup) {
     EXPECT_NE(popup, first);
     EXPECT_EQ(countMenuWindows(), 2);
     devtest::pressKey(VK_LEFT);
   }).then([&](HWND popup) {
     EXPECT_EQ(popup, first);
     EXPECT_EQ(countMenuWindows(), 1);
     // M is More's mnemonic and opens the submenu again; the next step's Return then chooses
     // Inner.
     devtest::pressKey('M');  // opens More by its letter
   }).then([](HWND) { devtest::pressKey(VK_RETURN); });
  s.install();
  EXPECT_TRUE(track());
  // Three inits: the main menu, More opened by Right, and More opened by its letter.
  ASSERT_EQ(g_inits.size(), 3u);
  EXPECT_EQ(g_inits[1].menu, sub_);
  // Low word 5 is More's position in menu_; the high word is zero.
  EXPECT_EQ(LOWORD(static_cast<DWORD>(g_inits[1].lParam)), 5);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(g_inits[1].lParam)), 0);
  EXPECT_EQ(commands(), std::vector<WPARAM>{cmd(kInner)});
}

TEST_F(PopupMenus, MnemonicLetterChoosesTheItem) {
  Script s;
  s.then([](HWND) { devtest::pressKey('P'); });
  s.install();
  EXPECT_TRUE(track());
  EXPECT_EQ(commands(), std::vector<WPARAM>{cmd(kPaste)});
}

TEST_F(PopupMenus, PlacementHonoursAlignmentAndStaysOnScreen) {
  struct Case {
    UINT flags;
    int x, y;
  };
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Plain placement at (30,40) must put the top-left corner there; right and bottom alignment at
  // (200,300) must put the bottom-right corner there; a point 5 pixels from the screen's corner is
  // only checked to stay on screen.
  const Case cases[] = {{0, 30, 40}, {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 200, 300}, {0, sw - 5, sh - 5}};
  for (const Case& c : cases) {
    RECT r{};
    Script s;
    s.then([&](HWND popup) {
      GetWindowRect(popup, &r);
      devtest::pressKey(VK_ESCAPE);
    });
    s.install();
    // The result is not checked; each case is cancelled by Escape.
    track(c.flags, c.x, c.y);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, sw);
    EXPECT_LE(r.bottom, sh);
    if (c.flags == 0 && c.x == 30) {
      EXPECT_EQ(r.left, 30);
      EXPECT_EQ(r.top, 40);
    }
    if (c.flags & TPM_RIGHTALIGN) {
      EXPECT_EQ(r.right, 200);
      EXPECT_EQ(r.bottom, 300);
    }
  }
}

TEST_F(PopupMenus, MenuBarPopupOpensUpwardsAndReportsMovesSideways) {
  RECT r{};
  Script s;
  s.then([&](HWND popup) {
    GetWindowRect(popup, &r);
    devtest::pressKey(VK_RIGHT);  // the first item is marked and is no submenu
  });
  s.install();
  // Anchored at (10,300) the popup opens upward with its bottom-left corner there; Right on the
  // marked Cut, which has no submenu, ends tracking with kBarMoveRight instead of a command.
  EXPECT_EQ(os::menus::trackMenuBarPopup(menu_, 10, 300, owner_, true), os::menus::kBarMoveRight);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(r.left, 10);
  Script s2;
  s2.then([](HWND) { devtest::pressKey(VK_LEFT); });
  s2.install();
  EXPECT_EQ(os::menus::trackMenuBarPopup(menu_, 10, 300, owner_, true), os::menus::kBarMoveLeft);
  Script s3;
  s3.then([](HWND) { devtest::pressKey(VK_RETURN); });  // keyboard: Cut is marked at once
  s3.install();
  // Return on the marked Cut both returns its id and posts WM_COMMAND, as the next check shows.
  EXPECT_EQ(os::menus::trackMenuBarPopup(menu_, 10, 300, owner_, true), kCut);
  EXPECT_EQ(commands(), std::vector<WPARAM>{cmd(kCut)});
  EXPECT_FALSE(os::menus::tracking());
}

}  // namespace
