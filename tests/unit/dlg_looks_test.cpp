// How dialogs, message boxes and menus read on a character-cell screen:
// frames, whole texts at every size, following a resize, the focus, fields
// on the template's row, and menus taller than the screen.
#include "display/null.h"
#include "gwes/dialogs/dialog.h"
#include "unit/dlg_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Script;
using dlgtest::Template;

// Casts the active display driver to the null driver, which the tests rely on so they can push
// input events and read its cell screen.
display::NullDriver& screenDriver() { return static_cast<display::NullDriver&>(os::driver()); }

// Pushes a resize event and pumps messages, so windows have already reacted to the new size when
// this returns.
void resizeScreen(int width, int height) {
  display::InputEvent e;
  e.kind = display::EventKind::Resize;
  e.x = width;
  e.y = height;
  screenDriver().push(e);
  devtest::pump();
}

// The rows inside the first frame on screen, without the frame, or nothing.
std::vector<std::u16string> boxRows() {
  // Scans top down for the first row holding a top-left corner. It collects the text between the
  // corner's column and the matching top-right corner from each following row, stopping at the row
  // with a bottom-left corner in that column. If a bottom corner is never found, the scan moves on
  // to later rows and may return nothing.
  std::vector<std::u16string> rows = devtest::screenText();
  for (std::size_t top = 0; top < rows.size(); ++top) {
    std::size_t left = rows[top].find(u'\u250C');
    if (left == std::u16string::npos) continue;
    std::size_t right = rows[top].find(u'\u2510', left);
    std::vector<std::u16string> out;
    for (std::size_t r = top + 1; r < rows.size(); ++r) {
      if (rows[r].size() > left && rows[r][left] == u'\u2514') return out;
      out.push_back(rows[r].substr(left + 1, right == std::u16string::npos ? std::u16string::npos : right - left - 1));
    }
  }
  return {};
}

// Removes spaces and line breaks, so a wrapped message can be compared with its source text
// whatever the line breaks are.
std::u16string withoutBlanks(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c != u' ' && c != u'\n' && c != u'\r') out += c;
  }
  return out;
}

std::u16string joined(const std::vector<std::u16string>& rows) {
  std::u16string all;
  for (const std::u16string& r : rows) all += r + u"\n";
  return all;
}

class Looks : public DialogTest {
 protected:
  // Puts the screen back to 240x320 so the next test does not inherit a size this one set.
  void TearDown() override {
    DialogTest::TearDown();
    resizeScreen(240, 320);
  }
};

struct Size {
  int width, height;
};
// Pixel sizes. At 8x16 pixels per cell, as the 160x96 = 20x6 note below implies, these give 80x24,
// 40x15 and 30x20 cells.
const Size kSizes[] = {{640, 384}, {320, 240}, {240, 320}};

const char16_t kNotOpened[] =
    u"The file can not be opened for some reason.  For example, it is a system file and read protected.";
const char16_t kInternal[] =
    u"Internal error occured.  Please report the following information to the developer of this software.\n"
    u"[File I/O error] codec.cpp: 100";
const char16_t kLongPath[] =
    u"The text in the \\Storage\\reports\\of-the-year\\quarterly\\summary.txt file has changed.\n"
    u"Do you want to save the changes?";

// Shows a message box and returns the rows inside its frame.
std::vector<std::u16string> boxOf(HWND owner, const char16_t* message, UINT type) {
  // The step captures the frame while the box is up, then Enter dismisses it so MessageBoxW
  // returns.
  std::vector<std::u16string> rows;
  Script s;
  s.then([&](HWND) {
    rows = boxRows();
    devtest::pressKey(VK_RETURN);
  });
  s.install();
  MessageBoxW(owner, message, u"Caption", type);
  return rows;
}

TEST_F(Looks, MessageBoxShowsItsWholeTextInAFrameAtEverySize) {
  for (const Size& size : kSizes) {
    resizeScreen(size.width, size.height);
    // At each screen size, every message must appear whole inside the frame, with no part cut off.
    for (const char16_t* message : {kNotOpened, kInternal, kLongPath}) {
      std::vector<std::u16string> rows = boxOf(makeOwner(), message, MB_YESNOCANCEL | MB_ICONWARNING);
      EXPECT_NE(withoutBlanks(joined(rows)).find(withoutBlanks(message)), std::u16string::npos)
          << size.width << "x" << size.height << "\n" << os::toUtf8(joined(devtest::screenText()));
    }
  }
}

TEST_F(Looks, LongPathsBreakAtTheirSeparators) {
  resizeScreen(240, 320);
  std::vector<std::u16string> rows = boxOf(makeOwner(), kLongPath, MB_OK);
  const std::u16string path = u"\\Storage\\reports\\of-the-year\\quarterly\\summary.txt";
  int pieces = 0;
  // Each frame row is trimmed of padding and matched against the path. Pieces under 4 characters
  // are skipped so that short stray matches are not counted.
  for (std::u16string row : rows) {
    while (!row.empty() && row.back() == u' ') row.pop_back();
    std::size_t start = row.find_first_not_of(u' ');
    if (start == std::u16string::npos) continue;
    std::u16string piece = row.substr(start);
    std::size_t at = path.find(piece);
    if (at == std::u16string::npos || piece.size() < 4) continue;
    ++pieces;
    // A piece that does not end the path ends at a separator.
    if (at + piece.size() < path.size()) {
      EXPECT_EQ(piece.back(), u'\\') << os::toUtf8(joined(rows));
    }
  }
  // At least two pieces means the path was actually split across rows.
  EXPECT_GE(pieces, 2) << os::toUtf8(joined(rows));
}

TEST_F(Looks, MessageBoxFollowsTheScreenAndGrowsBack) {
  resizeScreen(640, 384);
  std::vector<std::u16string> wide, narrow, again;
  Script s;
  // All three captures come from the same open box, so it must reflow when the screen changes, not
  // just when it is created.
  s.then([&](HWND) {
    wide = boxRows();
    resizeScreen(320, 240);
    narrow = boxRows();
    resizeScreen(640, 384);
    again = boxRows();
    devtest::pressKey('N');
  });
  s.install();
  int answer = MessageBoxW(makeOwner(), kLongPath, u"Caption", MB_YESNOCANCEL | MB_ICONWARNING);
  EXPECT_EQ(answer, IDNO);
  ASSERT_FALSE(narrow.empty()) << "no whole frame on the small screen";
  EXPECT_NE(withoutBlanks(joined(narrow)).find(withoutBlanks(kLongPath)), std::u16string::npos)
      << os::toUtf8(joined(narrow));
  // At 320 pixels the screen is 40 cells wide; minus the two frame columns, an interior row can be
  // at most 38 characters.
  EXPECT_LE(narrow[0].size(), 38u);
  EXPECT_GT(narrow.size(), wide.size());
  EXPECT_EQ(again, wide);
}

TEST_F(Looks, TextTallerThanTheScreenScrollsAndKeysStillAnswer) {
  resizeScreen(160, 96);  // 20 x 6 cells
  std::u16string first, later;
  HWND scroller = nullptr;
  Script s;
  // On a 20x6-cell screen the message cannot fit. Twelve downward presses on the control with id
  // 0xFFFE scroll it, and only afterwards does the last line, with codec.cpp, show.
  s.then([&](HWND box) {
     first = joined(devtest::screenText());
     scroller = GetDlgItem(box, 0xFFFE);
     if (scroller) SetFocus(scroller);
     for (int i = 0; i < 12; ++i) devtest::pressKey(VK_DOWN);
   }).then([&](HWND) {
    later = joined(devtest::screenText());
    devtest::pressKey(VK_ESCAPE);
  });
  s.install();
  // Escape in an OK/Cancel box answers IDCANCEL.
  EXPECT_EQ(MessageBoxW(makeOwner(), kInternal, u"Caption", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
  ASSERT_NE(scroller, nullptr);
  EXPECT_NE(first.find(u"Internal"), std::u16string::npos) << os::toUtf8(first);
  EXPECT_EQ(first.find(u"codec.cpp"), std::u16string::npos) << os::toUtf8(first);
  EXPECT_NE(later.find(u"codec.cpp"), std::u16string::npos) << os::toUtf8(later);
}

TEST_F(Looks, FocusedAndOtherButtonsLookApart) {
  const display::CellScreen* cells = &screenDriver().screen();
  display::Cell yes, no, box;
  Script s;
  s.then([&](HWND) {
    std::vector<std::u16string> rows = devtest::screenText();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The focused default button is drawn with angle brackets and the others with square
      // brackets.
      std::size_t y = rows[r].find(u"< Yes >");
      std::size_t n = rows[r].find(u"[ No ]");
      if (y == std::u16string::npos || n == std::u16string::npos) continue;
      // In "< Yes >" the cell at +3 is 'e', inside the label. "< Yes >" is 7 cells long, so +8 is
      // a box cell past the button, used for the box background.
      yes = cells->at(static_cast<int>(y + 3), static_cast<int>(r));
      no = cells->at(static_cast<int>(n + 3), static_cast<int>(r));
      box = cells->at(static_cast<int>(y + 8), static_cast<int>(r));
    }
    devtest::pressKey(VK_ESCAPE);
  });
  s.install();
  MessageBoxW(makeOwner(), u"Save?", u"Caption", MB_YESNOCANCEL);
  // The focused button gets its own background, while an unfocused button uses the box's
  // background.
  EXPECT_EQ(yes.text, u"e");
  EXPECT_NE(yes.bg, no.bg);
  EXPECT_NE(yes.bg, box.bg);
  EXPECT_NE(yes.fg, yes.bg);
  EXPECT_EQ(no.bg, box.bg);
}

// Returns TRUE only for WM_INITDIALOG, which lets the default focus stand and handles nothing
// else.
BOOL PlainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

TEST_F(Looks, LabelAndItsFieldShareARowAndTheFieldIsUnderlined) {
  // The Find dialog's first line: the label sits lower in the template than
  // its taller field, yet both are one text line.
  resizeScreen(640, 384);
  Template t(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER, 0, 0, 127, 49, u"Find");
  // The label is at y 5 and the field at y 2 with a height of 14, yet on screen they must share
  // one text row.
  t.item(0x82, u"Find what:", 0xFFFF, WS_VISIBLE | WS_GROUP, 1, 5, 36, 8)
      .item(0x81, u"", 1023, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 38, 2, 86, 14)
      .item(0x82, u"Direction:", 0xFFFF, WS_VISIBLE | WS_GROUP, 1, 19, 33, 8)
      .item(0x85, u"", 1026, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 38, 18, 30, 30)
      .item(0x80, u"Match case", 1025, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 74, 19, 49, 10);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), PlainProc, 0));
  ASSERT_NE(d, nullptr);
  SetDlgItemTextW(d, 1023, u"needle");
  SendDlgItemMessageW(d, 1026, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Down"));
  SendDlgItemMessageW(d, 1026, CB_SETCURSEL, 0, 0);
  UpdateWindow(d);
  std::vector<std::u16string> rows = devtest::screenText();
  int labelRow = -1, directionRow = -1;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].find(u"Find what:") != std::u16string::npos) labelRow = static_cast<int>(r);
    if (rows[r].find(u"Direction:") != std::u16string::npos) directionRow = static_cast<int>(r);
  }
  ASSERT_GE(labelRow, 0) << os::toUtf8(joined(rows));
  const std::u16string& row = rows[static_cast<std::size_t>(labelRow)];
  std::size_t field = row.find(u"needle");
  ASSERT_NE(field, std::u16string::npos) << os::toUtf8(joined(rows));
  const display::CellScreen& cells = screenDriver().screen();
  EXPECT_TRUE(cells.at(static_cast<int>(field), labelRow).attrs & display::AttrUnderline);
  // "needle" is 6 cells long, so a cell 10 past its start still being underlined shows the field
  // is marked beyond its text.
  EXPECT_TRUE(cells.at(static_cast<int>(field + 10), labelRow).attrs & display::AttrUnderline);  // room to type
  ASSERT_GE(directionRow, 0);
  EXPECT_NE(rows[static_cast<std::size_t>(directionRow)].find(u"Down"), std::u16string::npos);
  EXPECT_NE(rows[static_cast<std::size_t>(directionRow)].find(u"Match case"), std::u16string::npos);
}

TEST_F(Looks, TemplateDialogShrinksWithTheScreenAndGrowsBack) {
  Template t(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER, 0, 0, 127, 49, u"Find");
  t.item(0x80, u"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 70, 32, 44, 14);
  resizeScreen(240, 320);
  HWND d = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), PlainProc, 0));
  ASSERT_NE(d, nullptr);
  RECT narrow;
  GetWindowRect(d, &narrow);
  EXPECT_LE(narrow.right, 240);
  resizeScreen(640, 384);
  RECT wide;
  GetWindowRect(d, &wide);
  EXPECT_GT(wide.right - wide.left, narrow.right - narrow.left);  // the whole template again
  // Centred means the left edge is half the leftover width: (640 - width) / 2, using integer
  // division.
  EXPECT_EQ(wide.left, (640 - (wide.right - wide.left)) / 2);      // centred
  resizeScreen(160, 160);
  RECT tiny;
  GetWindowRect(d, &tiny);
  // On a 160x160 screen the dialog must stay fully on screen, even though it is smaller than the
  // template.
  EXPECT_GE(tiny.left, 0);
  EXPECT_LE(tiny.right, 160);
  EXPECT_LE(tiny.bottom, 160);
}

TEST_F(Looks, PopupMenuTallerThanTheScreenScrollsToItsItems) {
  resizeScreen(160, 80);  // 20 x 5 cells
  HWND owner = makeOwner();
  HMENU menu = CreatePopupMenu();
  const char16_t* names[] = {u"One", u"Two", u"Three", u"Four", u"Five", u"Six", u"Seven", u"Eight"};
  for (UINT i = 0; i < 8; ++i) AppendMenuW(menu, MF_STRING, 100 + i, names[i]);
  bool sawLast = false, firstGone = false;
  Script s;
  s.then([&](HWND) {
     // Eight presses mark Eight. On a 5-row screen the menu has to scroll, so One leaves the view.
     for (int i = 0; i < 8; ++i) devtest::pressKey(VK_DOWN);  // the first marks One
   }).then([&](HWND) {
    std::u16string all = joined(devtest::screenText());
    sawLast = all.find(u"Eight") != std::u16string::npos;
    firstGone = all.find(u"One") == std::u16string::npos;
    devtest::pressKey(VK_RETURN);
  });
  s.install();
  UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner, nullptr));
  DestroyMenu(menu);
  EXPECT_TRUE(sawLast);
  EXPECT_TRUE(firstGone);
  // Items were given ids starting at 100, so Eight, the eighth item, returns 100+7 = 107.
  EXPECT_EQ(chosen, 107u);
}

}  // namespace
