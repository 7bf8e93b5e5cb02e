// The file dialogs: typed names, default extension, must-exist refusal,
// the overwrite question, folders, filters and the record's checks.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;

constexpr int kList = 1120;
constexpr int kTypes = 1136;
constexpr int kName = 1152;
const char16_t kFilter[] = u"Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

class FileDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "quillery-dlg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    savedRoot_ = os::profile().deviceRoot;
    os::profile().deviceRoot = root_;
    ASSERT_TRUE(os::prepareDevice());
    owner_ = makeOwner();
    file_[0] = 0;
    ofn_ = OPENFILENAMEW{};
    ofn_.lStructSize = OPENFILENAMEW_DEVICE_SIZE;
    ofn_.hwndOwner = owner_;
    ofn_.lpstrFilter = kFilter;
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = 260;
    ofn_.lpstrDefExt = u"txt";
  }
  void TearDown() override {
    DialogTest::TearDown();
    os::profile().deviceRoot = savedRoot_;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Writes a one-byte file under the device's My Documents folder; a relative name with a slash,
  // such as "Sub/inner.txt", needs its folder made first with makeFolder.
  void writeFile(const std::string& rel) { std::ofstream(root_ + "/My Documents/" + rel) << "x"; }
  void makeFolder(const std::string& rel) { std::filesystem::create_directories(root_ + "/My Documents/" + rel); }
  std::u16string result() const { return file_; }

  // Returns the entries of the file list from top to bottom; folders show in brackets, such as
  // "[..]" and "[Sub]", and files show by name.
  static std::vector<std::u16string> listed(HWND dlg) {
    std::vector<std::u16string> out;
    LRESULT n = SendDlgItemMessageW(dlg, kList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR buf[MAX_PATH];
      SendDlgItemMessageW(dlg, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.emplace_back(buf);
    }
    return out;
  }
  // Types into the name field the way a user would: focus it, clear any proposed name so the typed
  // text replaces it, type, then press Enter to submit as OK does.
  static void typeName(HWND dlg, const std::u16string& name) {
    SetFocus(GetDlgItem(dlg, kName));
    SetDlgItemTextW(dlg, kName, u"");
    devtest::typeText(name);
    devtest::pressKey(VK_RETURN);
  }

  std::string root_, savedRoot_;
  HWND owner_ = nullptr;
  WCHAR file_[260];
  OPENFILENAMEW ofn_{};
};

// Each case gives the expected offsets into the returned path. For "\My Documents\letter.txt", the
// folder part "\My Documents\" is 14 characters, so nFileOffset is 14, and "letter." adds 7 more,
// so nFileExtension is 21. "notes.md" already has a dot, so "txt" is not appended and the
// extension starts at 14+6=20.
TEST_F(FileDialogs, TypedNameGetsTheDefaultExtensionOnlyWithoutADot) {
  struct Case {
    const char16_t* typed;
    const char16_t* path;
    WORD offset, extension;
  };
  const Case cases[] = {
      {u"letter", u"\\My Documents\\letter.txt", 14, 21},
      {u"notes.md", u"\\My Documents\\notes.md", 14, 20},
      {u"\\Temp\\x", u"\\Temp\\x.txt", 6, 8},
  };
  for (const Case& c : cases) {
    // Clears the buffer each round, because a leftover path would become the dialog's proposed
    // name and folder.
    file_[0] = 0;
    std::u16string title, texts;
    HWND focus = nullptr, field = nullptr;
    Script s;
    s.then([&](HWND dlg) {
      WCHAR t[32];
      GetWindowTextW(dlg, t, 32);
      title = t;
      // Records the focus when the first step runs, to check that the dialog opens with the name
      // field focused.
      focus = GetFocus();
      field = GetDlgItem(dlg, kName);
      typeName(dlg, c.typed);
    });
    s.install();
    ofn_.Flags = OFN_OVERWRITEPROMPT;
    EXPECT_TRUE(GetSaveFileNameW(&ofn_)) << os::toUtf8(c.typed);
    EXPECT_EQ(result(), c.path);
    EXPECT_EQ(ofn_.nFileOffset, c.offset);
    EXPECT_EQ(ofn_.nFileExtension, c.extension);
    EXPECT_EQ(ofn_.nFilterIndex, 1u);
    EXPECT_EQ(title, u"Save As");
    EXPECT_EQ(focus, field);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
  }
  // After every dialog has closed, the owner must be enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

// Three steps: type a name, read the refusal box and dismiss it, then find the file dialog still
// up and cancel it. A done count of 3 proves the dialog did not close on the missing name.
TEST_F(FileDialogs, OpenRefusesAMissingFileAndStaysOpen) {
  std::u16string boxText;
  Script s;
  s.then([&](HWND dlg) { typeName(dlg, u"missing"); })
      .then([&](HWND box) {
        boxText = devtest::windowTexts(box);
        devtest::pressKey(VK_RETURN);
      })
      .then([](HWND dlg) {
        EXPECT_EQ(devtest::className(dlg), u"#32770");
        devtest::pressButton(dlg, IDCANCEL);
      });
  s.install();
  ofn_.Flags = OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT;
  ofn_.lpstrTitle = u"Open";
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(s.done(), 3u);
  // The refusal names the full path with the default extension added, followed by the reason on
  // the next line.
  EXPECT_NE(boxText.find(u"\\My Documents\\missing.txt\nFile not found."), std::u16string::npos)
      << os::toUtf8(boxText);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Cancel leaves the caller's buffer empty.
  EXPECT_EQ(result(), u"");
}

TEST_F(FileDialogs, OpenTakesAnExistingFile) {
  writeFile("story.txt");
  Script s;
  s.then([](HWND dlg) { typeName(dlg, u"story"); });
  s.install();
  ofn_.Flags = OFN_FILEMUSTEXIST;
  EXPECT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(result(), u"\\My Documents\\story.txt");
}

// Answering N to the overwrite question returns to the dialog, so the name is typed a second time.
// Only the Y answer ends the dialog, which accounts for the 4 steps.
TEST_F(FileDialogs, OverwriteQuestionNoKeepsTheDialogYesTakesTheFile) {
  writeFile("notes.txt");
  std::u16string question;
  Script s;
  s.then([](HWND dlg) { typeName(dlg, u"notes"); })
      .then([&](HWND box) {
        question = devtest::windowTexts(box);
        devtest::pressKey('N');
      })
      .then([](HWND dlg) { typeName(dlg, u"notes"); })
      .then([](HWND box) { devtest::pressKey('Y'); });
  s.install();
  ofn_.Flags = OFN_OVERWRITEPROMPT;
  EXPECT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(s.done(), 4u);
  EXPECT_NE(question.find(u"notes.txt already exists.\nDo you want to replace it?"), std::u16string::npos);
  EXPECT_NE(question.find(u"&Yes\n&No"), std::u16string::npos);
  EXPECT_EQ(result(), u"\\My Documents\\notes.txt");
}

TEST_F(FileDialogs, FoldersAreEnteredAndLeftAndFiltersChooseTheFiles) {
  makeFolder("Sub");
  writeFile("Sub/inner.txt");
  writeFile("a.txt");
  writeFile("b.log");
  std::vector<std::u16string> top, inside, all;
  std::u16string line;
  Script s;
  // In the top folder only a.txt of the files shows, because filter 1 keeps *.txt; folders show
  // whatever the filter is.
  s.then([&](HWND dlg) {
     top = listed(dlg);
     SetFocus(GetDlgItem(dlg, kList));
     devtest::pressKey(VK_HOME);  // [..] comes first
     devtest::pressKey(VK_DOWN);  // [Sub]
     devtest::pressKey(VK_RETURN);
   })
      .then([&](HWND dlg) {
        inside = listed(dlg);
        WCHAR buf[MAX_PATH];
        // Reads the dialog's control 1088, which the test expects to show the current folder path.
        GetDlgItemTextW(dlg, 1088, buf, MAX_PATH);
        line = buf;
        devtest::pressKey(VK_HOME);
        devtest::pressKey(VK_RETURN);  // back up
      })
      .then([&](HWND dlg) {
        // Moving down in the types box picks the second filter, All Files, which refills the list
        // with b.log and sets nFilterIndex to 2.
        SetFocus(GetDlgItem(dlg, kTypes));
        devtest::pressKey(VK_DOWN);  // All Files
      })
      .then([&](HWND dlg) {
        all = listed(dlg);
        SetFocus(GetDlgItem(dlg, kList));
        // END selects the last entry. Enter on a file, with the list focused, takes that file.
        devtest::pressKey(VK_END);  // b.log, put into the name field
        devtest::pressKey(VK_RETURN);
      });
  s.install();
  EXPECT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(top, (std::vector<std::u16string>{u"[..]", u"[Sub]", u"a.txt"}));
  EXPECT_EQ(inside, (std::vector<std::u16string>{u"[..]", u"inner.txt"}));
  EXPECT_EQ(line, u"\\My Documents\\Sub");
  EXPECT_EQ(all, (std::vector<std::u16string>{u"[..]", u"[Sub]", u"a.txt", u"b.log"}));
  EXPECT_EQ(result(), u"\\My Documents\\b.log");
  EXPECT_EQ(ofn_.nFilterIndex, 2u);
}

// A path already in the buffer makes Save As open in that path's folder with its name proposed.
// Pressing OK on an existing file then asks the overwrite question, which Y answers.
TEST_F(FileDialogs, SaveAsStartsInTheFolderOfTheCurrentPathWithItsName) {
  makeFolder("Work");
  writeFile("Work/draft.txt");
  std::u16string name;
  std::vector<std::u16string> items;
  Script s;
  s.then([&](HWND dlg) {
     WCHAR buf[MAX_PATH];
     GetDlgItemTextW(dlg, kName, buf, MAX_PATH);
     name = buf;
     items = listed(dlg);
     devtest::pressButton(dlg, IDOK);
   }).then([](HWND box) { devtest::pressKey('Y'); });
  s.install();
  std::u16string current = u"\\My Documents\\Work\\draft.txt";
  // Copies the path in as a terminated wide string, because the dialog reads lpstrFile as its
  // starting name.
  std::copy(current.begin(), current.end(), file_);
  file_[current.size()] = 0;
  ofn_.Flags = OFN_OVERWRITEPROMPT;
  EXPECT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(name, u"draft.txt");
  EXPECT_EQ(items, (std::vector<std::u16string>{u"[..]", u"draft.txt"}));
  EXPECT_EQ(result(), current);
}

TEST_F(FileDialogs, InitialFolderAndRecordChecks) {
  makeFolder("Pick");
  writeFile("Pick/one.txt");
  std::vector<std::u16string> items;
  Script s;
  s.then([&](HWND dlg) {
    items = listed(dlg);
    devtest::pressButton(dlg, IDCANCEL);
  });
  s.install();
  // A starting folder given only through lpstrInitialDir, with the buffer empty.
  ofn_.lpstrInitialDir = u"\\My Documents\\Pick";
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(items, (std::vector<std::u16string>{u"[..]", u"one.txt"}));

  // From here on, any dialog that appears fails the test, since both records below must be refused
  // before anything is shown.
  devtest::setModalHook([](HWND) { ADD_FAILURE() << "no dialog expected"; });
  // A struct size of 12 is too small and is rejected with an extended error.
  ofn_.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_NE(CommDlgExtendedError(), 0u);
  ofn_.lStructSize = sizeof(OPENFILENAMEW);
  // A record with no result buffer is refused as well, even with a valid size.
  ofn_.lpstrFile = nullptr;
  EXPECT_FALSE(GetSaveFileNameW(&ofn_));
  EXPECT_NE(CommDlgExtendedError(), 0u);
}

// A "run" folder directly under the device root is hidden from the listing, while one of the same
// name inside My Documents is listed.
TEST_F(FileDialogs, TheDeviceRootListsItsFoldersButNotItsPlumbing) {
  std::filesystem::create_directories(root_ + "/run");
  std::filesystem::create_directories(root_ + "/My Documents/run");
  std::vector<std::u16string> rootItems, docItems;
  Script s;
  s.then([&](HWND dlg) {
     docItems = listed(dlg);
     SetFocus(GetDlgItem(dlg, kList));
     // Home selects "[..]", and Enter on it climbs from My Documents to the device root.
     devtest::pressKey(VK_HOME);  // [..]: the device root
     devtest::pressKey(VK_RETURN);
   })
      .then([&](HWND dlg) {
        rootItems = listed(dlg);
        devtest::pressButton(dlg, IDCANCEL);
      });
  s.install();
  ofn_.lpstrInitialDir = u"\\My Documents";
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  auto has = [](const std::vector<std::u16string>& v, const char16_t* item) {
    return std::find(v.begin(), v.end(), item) != v.end();
  };
  EXPECT_FALSE(has(rootItems, u"[run]"));
  EXPECT_TRUE(has(rootItems, u"[My Documents]"));
  EXPECT_TRUE(has(rootItems, u"[Temp]"));
  EXPECT_TRUE(has(rootItems, u"[Windows]"));
  // A folder of that name elsewhere is the user's own.
  EXPECT_TRUE(has(docItems, u"[run]"));
}

// With nMaxFile set to 20, the result "\My Documents\averyveryverylongname.txt" (14+21+4 = 39
// characters) cannot fit. The dialog shows a message, then fails with extended error 0x3003
// instead of staying open.
TEST_F(FileDialogs, APathTooLongForTheBufferFailsWithAMessage) {
  std::u16string boxText;
  Script s;
  s.then([](HWND dlg) { typeName(dlg, u"averyveryverylongname"); })
      .then([&](HWND box) {
        boxText = devtest::windowTexts(box);
        devtest::pressKey(VK_RETURN);
      });
  s.install();
  ofn_.nMaxFile = 20;
  EXPECT_FALSE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(s.done(), 2u);
  EXPECT_FALSE(boxText.empty());
  EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
}

TEST_F(FileDialogs, ADoubleTapOnAFolderEntersItAndOnAFileTakesIt) {
  makeFolder("Deep");
  writeFile("Deep/leaf.txt");
  std::vector<std::u16string> inside;
  // Taps twice on the list row numbered from 0 at the top. It aims at the vertical middle of the
  // row, taking rows as 16 pixels high, and moves the clock 50 between the taps so they count as
  // one double tap.
  auto doubleTap = [](HWND dlg, int row) {
    HWND list = GetDlgItem(dlg, kList);
    RECT r;
    GetWindowRect(list, &r);
    int y = r.top + row * 16 + 8;
    devtest::tap(r.left + 8, y);
    devtest::advanceClock(50);
    devtest::tap(r.left + 8, y);
  };
  Script s;
  // Row 1 is the entry below "[..]": first the Deep folder, then leaf.txt once inside it.
  s.then([&](HWND dlg) { doubleTap(dlg, 1); })  // [..], [Deep]
      .then([&](HWND dlg) {
        inside = listed(dlg);
        doubleTap(dlg, 1);  // [..], leaf.txt
      });
  s.install();
  ofn_.Flags = OFN_FILEMUSTEXIST;
  EXPECT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(inside, (std::vector<std::u16string>{u"[..]", u"leaf.txt"}));
  EXPECT_EQ(result(), u"\\My Documents\\Deep\\leaf.txt");
}

}  // namespace
