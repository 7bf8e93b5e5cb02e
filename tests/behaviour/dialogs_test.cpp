// The Font dialog and the About dialog with the title-bar button role.
#include "behaviour/program_steps.h"
#include "dialogs/dialogs.h"

using namespace steps;

namespace {

// major is the platform's major version. The older-platform role test passes 4.
scenario::Options Hpc(int major = 5) {
  return {.shell = u"HPC", .major = major, .width = 640, .height = 240};
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

LRESULT Item(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

// GetDlgItemTextW reads at most 127 units into the 128-unit buffer.
std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[128] = {};
  GetDlgItemTextW(dialog, id, text, 128);
  return text;
}

// These five controls are enabled and disabled together by the default-font box.
const int kFontControls[] = {IDC_FONT_NAME_LABEL, IDC_FONT_SIZE_LABEL, IDC_FONT_NAME,
                             IDC_FONT_SIZE, IDC_FONT_BOLD};

TEST(FontDialog, PointConversionsAt96Dpi) {
  scenario::Run run(Hpc());
  run.step([] {
    // At 96 dpi a height is points*96/72, made negative and rounded to the nearest. For 10 points
    // that is 13.33, giving -13, and for 5 points 6.67, giving -7. Negative points give -12, and 0
    // gives 0.
    EXPECT_EQ(PointsToHeight(EditorControl, 10), -13);
    EXPECT_EQ(PointsToHeight(EditorControl, 9), -12);
    EXPECT_EQ(PointsToHeight(EditorControl, 5), -7);
    EXPECT_EQ(PointsToHeight(EditorControl, 0), 0);
    EXPECT_EQ(PointsToHeight(EditorControl, -10), -12);
    // Converting back uses height*72/96 on the absolute value: 13 gives 9.75, which rounds to 10,
    // and both -12 and 12 give 9.
    EXPECT_EQ(HeightToPoints(EditorControl, -13), 10);
    EXPECT_EQ(HeightToPoints(EditorControl, -12), 9);
    EXPECT_EQ(HeightToPoints(EditorControl, 12), 9);
    EXPECT_EQ(HeightToPoints(EditorControl, 0), 0);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(FontDialog, DefaultStateThenOkChangesNothing) {
  scenario::Run run(Hpc());
  // The seeded weight of 700 must survive an OK given while the default box is checked. Only the
  // height setting is absent afterwards.
  Seed(u"Wt", 700);
  run.step([] { Command(IDM_FONT); });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(Item(dialog, IDC_DEFAULT_FONT, BM_GETCHECK), BST_CHECKED);
    for (int id : kFontControls) EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_EQ(Item(dialog, IDC_FONT_NAME, CB_GETCURSEL), 0);
    EXPECT_EQ(ItemText(dialog, IDC_FONT_NAME), u"Courier New");
    // The first family is selected and the size list holds 16 entries. The shown size of "5"
    // matches the -7 height that the next test stores.
    EXPECT_EQ(Item(dialog, IDC_FONT_SIZE, CB_GETCOUNT), 16);
    EXPECT_EQ(ItemText(dialog, IDC_FONT_SIZE), u"5");
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(CustomFont, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = true;
  Setting(u"Ht", &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(Setting(u"Wt", &present), 700u) << "the weight stays";
}

TEST(FontDialog, UncheckingDefaultStoresTheFirstFamilyAtFivePoints) {
  scenario::Run run(Hpc());
  run.step([] { Command(IDM_FONT); });
  // Presses arrive as posted clicks: the next wait shows their effect.
  run.onModal([](HWND dialog) { devtest::pressButton(dialog, IDC_DEFAULT_FONT); });
  run.onModal([](HWND dialog) {
    for (int id : kFontControls) EXPECT_TRUE(Enabled(dialog, id)) << id;
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    ASSERT_NE(CustomFont, nullptr);
    // The editor's own font is recorded before the custom font replaces it, so that choosing the
    // default again can restore it.
    EXPECT_EQ(OriginalFontRecorded, 1);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0)), CustomFont);
    LOGFONTW font = {};
    GetObjectW(CustomFont, sizeof(font), &font);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Courier New");
    EXPECT_EQ(font.lfHeight, -7);
    EXPECT_EQ(font.lfWeight, 400);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  WCHAR face[80] = {};
  DWORD size = sizeof(face);
  EXPECT_EQ(ReadSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Nm", face, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(face), u"Courier New");
  bool present = false;
  // The height is stored as a DWORD, so -7 is compared through the same cast.
  EXPECT_EQ(Setting(u"Ht", &present), static_cast<DWORD>(-7));
  EXPECT_EQ(Setting(u"Wt", &present), 400u);
}

// face, height and weight are seeded into the settings before start. shownFace, shownSize and bold
// are what the dialog must display.
struct StoredFont {
  const char* name;
  const char16_t* face;
  DWORD height;
  DWORD weight;
  const char16_t* shownFace;
  const char16_t* shownSize;
  bool bold;
};

void PrintTo(const StoredFont& c, std::ostream* out) { *out << c.name; }

class FontDialogShows : public ::testing::TestWithParam<StoredFont> {};

TEST_P(FontDialogShows, TheStoredFont) {
  const StoredFont c = GetParam();
  scenario::Run run(Hpc());
  WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", c.face);
  Seed(u"Ht", c.height);
  Seed(u"Wt", c.weight);
  run.step([] { Command(IDM_FONT); });
  run.onModal([c](HWND dialog) {
    EXPECT_EQ(Item(dialog, IDC_DEFAULT_FONT, BM_GETCHECK), BST_UNCHECKED);
    for (int id : kFontControls) EXPECT_TRUE(Enabled(dialog, id)) << id;
    EXPECT_EQ(ItemText(dialog, IDC_FONT_NAME), c.shownFace);
    EXPECT_EQ(ItemText(dialog, IDC_FONT_SIZE), c.shownSize);
    EXPECT_EQ(Item(dialog, IDC_FONT_BOLD, BM_GETCHECK), c.bold ? BST_CHECKED : BST_UNCHECKED);
    devtest::pressButton(dialog, IDCANCEL);
  });
  run.step([] { DestroyWindow(MainWindow); });
  EXPECT_EQ(run.start(), 0);
}

// Weights of 700 and 900 show as bold, and 600 does not. A face that is not installed falls back
// to the first family. A stored face that is only the start of an installed name shows the full
// name. Heights of -13, -12 and -7 show as 10, 9 and 5 points.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontDialogShows,
    ::testing::Values(StoredFont{"tahoma bold", u"Tahoma", static_cast<DWORD>(-13), 700, u"Tahoma", u"10", true},
                      StoredFont{"weight 600", u"Tahoma", static_cast<DWORD>(-12), 600, u"Tahoma", u"9", false},
                      StoredFont{"heavy", u"Courier New", static_cast<DWORD>(-7), 900, u"Courier New", u"5", true},
                      StoredFont{"not installed", u"Zapf", static_cast<DWORD>(-13), 400, u"Courier New", u"10", false},
                      StoredFont{"prefix", u"Tah", static_cast<DWORD>(-13), 400, u"Tahoma", u"10", false}));

TEST(FontDialog, TypedSizesAreTakenAsNumbers) {
  const std::pair<std::u16string, DWORD> cases[] = {
      {u"abc", 0}, {u"-10", static_cast<DWORD>(-12)}, {u"12", static_cast<DWORD>(-16)}};
  for (const auto& [typed, height] : cases) {
    scenario::Run run(Hpc());
    WriteSettingString(HKEY_CURRENT_USER, SettingsKey, u"Nm", u"Tahoma");
    Seed(u"Wt", 600);
    run.step([] { Command(IDM_FONT); });
    run.onModal([typed](HWND dialog) {
      SetDlgItemTextW(dialog, IDC_FONT_SIZE, typed.c_str());
      devtest::pressButton(dialog, IDOK);
    });
    run.step([] { DestroyWindow(MainWindow); });
    EXPECT_EQ(run.start(), 0);
    bool present = false;
    EXPECT_EQ(Setting(u"Ht", &present), height) << scenario::utf8(typed);
    EXPECT_EQ(Setting(u"Wt", &present), 400u) << "600 shows as not bold and is stored as 400";
  }
}

TEST(FontDialog, DefaultAfterTwoFontsPutsTheControlsOwnFontBack) {
  scenario::Run run(Hpc());
  // The variable is static because the step lambdas capture nothing, yet the last step must
  // compare against the editor's original font.
  static HFONT original;
  run.step([] {
    original = reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0));
    Command(IDM_FONT);
  });
  run.onModal([](HWND dialog) {
    devtest::pressButton(dialog, IDC_DEFAULT_FONT);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] { Command(IDM_FONT); });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(Item(dialog, IDC_DEFAULT_FONT, BM_GETCHECK), BST_UNCHECKED);
    devtest::pressButton(dialog, IDC_FONT_BOLD);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    LOGFONTW font = {};
    GetObjectW(CustomFont, sizeof(font), &font);
    EXPECT_EQ(font.lfWeight, 700);
    Command(IDM_FONT);
  });
  // Checking default a third time disables the controls again. OK then drops the custom font,
  // clears the record of the original font, and puts the editor's own handle back.
  run.onModal([](HWND dialog) { devtest::pressButton(dialog, IDC_DEFAULT_FONT); });
  run.onModal([](HWND dialog) {
    for (int id : kFontControls) EXPECT_FALSE(Enabled(dialog, id)) << id;
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(CustomFont, nullptr);
    EXPECT_EQ(OriginalFontRecorded, 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(EditorControl, WM_GETFONT, 0, 0)), original);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = true;
  Setting(u"Ht", &present);
  EXPECT_FALSE(present);
  // Going back to the default removes the height but keeps the last weight, 700.
  EXPECT_EQ(Setting(u"Wt", &present), 700u);
}

TEST(FontDialog, CancelAndCloseChangeNothing) {
  scenario::Run run(Hpc());
  run.step([] { Command(IDM_FONT); });
  run.onModal([](HWND dialog) {
    devtest::pressButton(dialog, IDC_DEFAULT_FONT);
    devtest::pressButton(dialog, IDCANCEL);
  });
  run.step([] { Command(IDM_FONT); });
  run.onModal([](HWND dialog) {
    devtest::pressButton(dialog, IDC_DEFAULT_FONT);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  run.step([] {
    EXPECT_EQ(CustomFont, nullptr);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  WCHAR face[80] = {};
  DWORD size = sizeof(face);
  // Neither Cancel nor WM_CLOSE stores the unchecked state, so no face setting exists afterwards.
  EXPECT_NE(ReadSettingValue(HKEY_CURRENT_USER, SettingsKey, u"Nm", face, &size), ERROR_SUCCESS);
}

// Each entry's text is read into 64 units, in list order.
std::vector<std::u16string> RoleItems(HWND dialog) {
  std::vector<std::u16string> items;
  LRESULT count = Item(dialog, IDC_ROLE_LIST, CB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[64] = {};
    Item(dialog, IDC_ROLE_LIST, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

TEST(AboutDialog, ChoosingOkButtonTakesEffectAndIsStored) {
  scenario::Run run(Hpc());
  run.step([] {
    // 33554432 bytes divided by 1024 is 32768, which the box shows with a group separator as
    // "32,768 KB".
    os::profile().totalPhysBytes = 33554432;
    Command(IDM_ABOUT);
  });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(RoleItems(dialog), (std::vector<std::u16string>{u"Smart Minimize button", u"Ok button",
                                                              u"Close button"}));
    EXPECT_EQ(Item(dialog, IDC_ROLE_LIST, CB_GETCURSEL), 0);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_ROLE_LIST)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_ROLE_LABEL)));
    EXPECT_EQ(ItemText(dialog, IDC_ABOUT_MEMORY), u"32,768 KB");
    EXPECT_FALSE(ItemText(dialog, IDC_ABOUT_VERSION).empty());
    Item(dialog, IDC_ROLE_LIST, CB_SETCURSEL, 1);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(TopButtonRole, 1);
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(MainWindow, GWL_EXSTYLE));
    // The role is stored at once, but the caption style is chosen only when the window is created.
    // It changes only after restart.
    EXPECT_EQ(exStyle & WS_EX_CAPTIONOKBTN, 0u) << "styles follow at the next start";
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Top Button Role", &present), 1u);
  run.step([] {
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(MainWindow, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & WS_EX_CAPTIONOKBTN, WS_EX_CAPTIONOKBTN);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.restart(Hpc()), 0);
}

// A changed setting is stored when it changes, not only when the window is
// destroyed: a program that ends without that (the display went away while a
// question was open) keeps the user's choices too.
TEST(AboutDialog, ChangedSettingsAreStoredAtOnce) {
  scenario::Run run(Hpc());
  // The older setting of 0 is read at start as role 2 and written under the new name. After the
  // run the older value is gone.
  Seed(u"Show Done Button", 0);
  run.step([] {
    bool present = false;
    EXPECT_EQ(Setting(u"Top Button Role", &present), 2u) << "the older value's role, under its new name";
    EXPECT_TRUE(present);
    Command(IDM_WORDWRAP);
    EXPECT_EQ(Setting(u"Word Wrap", &present), 1u);
    EXPECT_TRUE(present);
    Command(IDM_ABOUT);
  });
  run.onModal([](HWND dialog) {
    Item(dialog, IDC_ROLE_LIST, CB_SETCURSEL, 1);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    bool present = false;
    EXPECT_EQ(Setting(u"Top Button Role", &present), 1u);
    // Ends as a lost display ends it: the window never hears WM_DESTROY
    // (101: the harness's code for a failed run).
    std::fflush(stdout);
    // _Exit runs no destructors and does not flush stdio, hence the fflush above. The settings
    // checked after the run must therefore already have been written when they changed.
    std::_Exit(::testing::Test::HasFailure() ? 101 : 0);
  });
  EXPECT_EQ(run.start(), 0);
  bool present = false;
  EXPECT_EQ(Setting(u"Word Wrap", &present), 1u);
  EXPECT_EQ(Setting(u"Top Button Role", &present), 1u);
  Setting(u"Show Done Button", &present);
  EXPECT_FALSE(present);
}

TEST(AboutDialog, OlderPlatformWithCloseRoleKeepsIt) {
  scenario::Run run(Hpc(4));
  Seed(u"Top Button Role", 4);
  run.step([] { Command(IDM_ABOUT); });
  run.onModal([](HWND dialog) {
    EXPECT_EQ(RoleItems(dialog), (std::vector<std::u16string>{u"Smart Minimize button", u"Ok button"}));
    // The stored role 4 is not in this platform's two-item list, so nothing is selected. OK must
    // then keep 4 rather than take a role from an empty selection.
    EXPECT_EQ(Item(dialog, IDC_ROLE_LIST, CB_GETCURSEL), CB_ERR);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(TopButtonRole, 4);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AboutDialog, PalmPc2OffersNotAvailableForRoleTwo) {
  scenario::Run run({.shell = u"Palm PC2"});
  Seed(u"Top Button Role", 1);
  run.step([] { Command(IDM_ABOUT); });
  run.onModal([](HWND dialog) {
    std::vector<std::u16string> items = RoleItems(dialog);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], u"not available");
    // On this shell the stored role 1 sits at index 1, and index 0, "not available", stands for
    // role 2.
    EXPECT_EQ(Item(dialog, IDC_ROLE_LIST, CB_GETCURSEL), 1);
    Item(dialog, IDC_ROLE_LIST, CB_SETCURSEL, 0);
    devtest::pressButton(dialog, IDOK);
  });
  run.step([] {
    EXPECT_EQ(TopButtonRole, 2);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

TEST(AboutDialog, CancelAndCloseKeepTheRole) {
  scenario::Run run(Hpc());
  run.step([] { Command(IDM_ABOUT); });
  run.onModal([](HWND dialog) {
    // Index 2 is selected and then discarded by Cancel, and again by WM_CLOSE. The role stays 2.
    Item(dialog, IDC_ROLE_LIST, CB_SETCURSEL, 2);
    devtest::pressButton(dialog, IDCANCEL);
  });
  run.step([] { Command(IDM_ABOUT); });
  run.onModal([](HWND dialog) {
    Item(dialog, IDC_ROLE_LIST, CB_SETCURSEL, 2);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  run.step([] {
    EXPECT_EQ(TopButtonRole, 2);
    DestroyWindow(MainWindow);
  });
  EXPECT_EQ(run.start(), 0);
}

}  // namespace
