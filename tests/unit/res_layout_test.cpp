/*
 * Checks the program's compiled resources through the resource API: the two kinds of lookup error,
 * number-versus-name lookup, and the exact byte layout of menu-bar, accelerator, icon-group and
 * dialog records. Raw bytes come from bytesOf and are compared as little-endian words through
 * words(). Dialogs are decoded field by field by parseDialog into Dialog and Item values with a
 * Reader cursor, then matched against Want rows by expectItems. Every test calls program() first,
 * so lookups run against the registered resource table.
 */
#include <gtest/gtest.h>

#include "res_support.h"

namespace {

using restest::bytesOf;
using restest::program;
using restest::Reader;

// Pairs bytes little-endian, low byte first; the condition i + 1 < size drops a final odd byte, so
// a 5-byte input gives 2 words.
std::vector<WORD> words(const std::vector<unsigned char>& b) {
  std::vector<WORD> w;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(static_cast<WORD>(b[i] | (b[i + 1] << 8)));
  return w;
}

// An unknown type reports ERROR_RESOURCE_TYPE_NOT_FOUND even when the name exists under another
// type (105 is a dialog, not a bitmap); a known type with an unknown name reports
// ERROR_RESOURCE_NAME_NOT_FOUND.
TEST(ResLookup, ErrorsNameTheMissingPart) {
  HINSTANCE m = program();
  // Clearing the error before each lookup makes every check see the code set by that lookup, not
  // one left from an earlier call.
  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(105), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, u"HI_RES_AWARE", u"NOPE"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, u"OTHER", u"CEUX"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// An integer id and the string "105" are different keys; only the "#105" spelling is expected to
// reach the numbered dialog.
TEST(ResLookup, NumbersAndNamesAreDistinct) {
  HINSTANCE m = program();
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(105), RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceW(m, u"105", RT_DIALOG), nullptr);
  EXPECT_NE(FindResourceW(m, u"#105", RT_DIALOG), nullptr);
}

// The string-named marker must be found with both upper- and lower-case name and type, and must
// hold the two bytes 1, 0 each time.
TEST(ResLookup, MarkerByNameInAnyCase) {
  HINSTANCE m = program();
  for (auto [name, type] : {std::pair{u"HI_RES_AWARE", u"CEUX"}, std::pair{u"hi_res_aware", u"ceux"}}) {
    HRSRC r = FindResourceW(m, name, type);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(m, r), 2u);
    auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(m, r)));
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 0);
  }
}

// A leading 103 and a count of 4, then four 7-word entries: 2 + 4 × 7 = 30 words, which is the 60
// bytes checked.
TEST(ResLayout, MenuBar103) {
  std::vector<WORD> want = {103, 4,
                            0xFFFE, 40092, 4, 0x18, 5, 0, 0,
                            0xFFFE, 40093, 4, 0x18, 2, 0, 1,
                            0xFFFE, 40094, 4, 0x18, 40090, 0, 2,
                            0xFFFE, 40095, 4, 0x18, 40091, 0, 3};
  auto b = bytesOf(program(), MAKEINTRESOURCEW(103), RT_RCDATA);
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(words(b), want);
}

// Same shape with 2 entries: 2 + 2 × 7 = 16 words, or 32 bytes.
TEST(ResLayout, MenuBar106) {
  std::vector<WORD> want = {106, 2, 0xFFFE, 40092, 4, 0x18, 5, 0, 0, 0xFFFE, 40093, 4, 0x18, 9, 0, 1};
  auto b = bytesOf(program(), MAKEINTRESOURCEW(106), RT_RCDATA);
  EXPECT_EQ(b.size(), 32u);
  EXPECT_EQ(words(b), want);
}

// Five 4-word entries make 20 words, or the 40 bytes checked, compared in order.
TEST(ResLayout, Accelerators107) {
  std::vector<WORD> want = {0x0B, 'A', 40019, 0, 0x0B, 'S', 40024, 0, 0x0B, 'N', 40038, 0,
                            0x0B, 'Q', 40052, 0, 0x83, 0x72, 40041, 0};
  auto b = bytesOf(program(), MAKEINTRESOURCEW(107), RT_ACCELERATOR);
  EXPECT_EQ(b.size(), 40u);
  EXPECT_EQ(words(b), want);
}

// Each group record must decode to exactly these words, so any extra or missing bytes fail the
// comparison.
TEST(ResLayout, Icons) {
  EXPECT_EQ(words(bytesOf(program(), MAKEINTRESOURCEW(123), RT_GROUP_ICON)), (std::vector<WORD>{16, 32}));
  EXPECT_EQ(words(bytesOf(program(), MAKEINTRESOURCEW(101), RT_GROUP_ICON)), (std::vector<WORD>{16, 32, 64}));
}

// parseDialog's align4 counts from the start of the copied bytes, which matches the in-memory
// layout only when each entry's data starts on a 4-byte boundary; the streamed i names the failing
// entry.
TEST(ResLayout, ResourcesAreDwordAligned) {
  for (unsigned i = 0; i < ProgramResources.count; ++i)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ProgramResources.entries[i].data) % 4, 0u) << i;
}

// ---- dialog templates ----

struct Item {
  // Control fields in template order; positions are signed so negative values such as -10 come
  // through intact.
  DWORD style, exStyle;
  SHORT x, y, cx, cy;
  WORD id;
  std::u16string cls;  // "#0082" for atoms
  std::u16string text; // "#101" for ordinals
};
// pointSize keeps its -1 default when the template lacks DS_SETFONT, which the font-dialog test
// relies on.
struct Dialog {
  DWORD style, exStyle;
  SHORT x, y, cx, cy;
  std::u16string caption;
  int pointSize = -1;
  std::u16string face;
  std::vector<Item> items;
};

// A leading 0xFFFF means a number follows, returned as "#" and its decimal (0xFFFF, 0x0082 gives
// "#130"); anything else is a zero-terminated string.
std::u16string atomOrString(Reader& r) {
  std::size_t at = r.at;
  if (r.word() == 0xFFFF) {
    WORD v = r.word();
    std::string s = "#" + std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }
  // Rewinds so the word just tested is read again as the first character of the string.
  r.at = at;
  return r.str();
}

// Reads header, menu and class words (expected zero), caption, optional font, then count controls
// each aligned to 4 bytes; mismatches are reported through EXPECT without stopping, while a read
// past the end throws from Reader.
Dialog parseDialog(UINT id) {
  auto b = bytesOf(program(), MAKEINTRESOURCEW(id), RT_DIALOG);
  Dialog d{};
  Reader r{b};
  d.style = r.dword();
  d.exStyle = r.dword();
  // The control count precedes the position words in the header.
  WORD count = r.word();
  d.x = static_cast<SHORT>(r.word());
  d.y = static_cast<SHORT>(r.word());
  d.cx = static_cast<SHORT>(r.word());
  d.cy = static_cast<SHORT>(r.word());
  EXPECT_EQ(r.word(), 0) << "menu";
  EXPECT_EQ(r.word(), 0) << "class";
  d.caption = r.str();
  // Point size and face follow the caption only when DS_SETFONT is set.
  if (d.style & DS_SETFONT) {
    d.pointSize = r.word();
    d.face = r.str();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each control begins on a 4-byte boundary counted from the start of the resource.
    r.align4();
    Item it{};
    it.style = r.dword();
    it.exStyle = r.dword();
    it.x = static_cast<SHORT>(r.word());
    it.y = static_cast<SHORT>(r.word());
    it.cx = static_cast<SHORT>(r.word());
    it.cy = static_cast<SHORT>(r.word());
    it.id = r.word();
    it.cls = atomOrString(r);
    it.text = atomOrString(r);
    // A zero word here means the control carries no creation data.
    EXPECT_EQ(r.word(), 0) << "creation data of item " << i;
    d.items.push_back(it);
  }
  // Ending exactly at the last byte proves no control or padding was left unread.
  EXPECT_EQ(r.at, b.size()) << "trailing bytes in dialog " << id;
  return d;
}

// The layout the dialog code reads through the packed records.
TEST(ResLayout, DialogHeaderMatchesThePackedRecord) {
  // Copies only the header bytes into DLGTEMPLATE to check that the packed struct's fields line up
  // with the resource: 8 controls, 127 by 49.
  auto b = bytesOf(program(), MAKEINTRESOURCEW(123), RT_DIALOG);
  DLGTEMPLATE t;
  std::memcpy(&t, b.data(), sizeof t);
  EXPECT_EQ(t.cdit, 8);
  EXPECT_EQ(t.cx, 127);
  EXPECT_EQ(t.cy, 49);
}

// Shorthand for the style bits most expected controls carry.
constexpr DWORD CV = WS_CHILD | WS_VISIBLE;

// One expected control; cls and text use the same "#number" spelling atomOrString produces.
struct Want {
  WORD id;
  const char16_t* cls;
  const char16_t* text;
  DWORD style;
  SHORT x, y, cx, cy;
};

// ASSERT on the count stops before indexing past either vector; every control must have a zero
// exStyle, and each failure names its index.
void expectItems(const Dialog& d, const std::vector<Want>& want) {
  ASSERT_EQ(d.items.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Item& it = d.items[i];
    const Want& w = want[i];
    EXPECT_EQ(it.id, w.id) << i;
    EXPECT_TRUE(it.cls == w.cls) << i;
    EXPECT_TRUE(it.text == w.text) << i;
    EXPECT_EQ(it.style, w.style) << i;
    EXPECT_EQ(it.exStyle, 0u) << i;
    EXPECT_EQ((std::vector<SHORT>{it.x, it.y, it.cx, it.cy}), (std::vector<SHORT>{w.x, w.y, w.cx, w.cy})) << i;
  }
}

// The last control names its class by string rather than by number and sits at negative
// coordinates, which the SHORT fields preserve.
TEST(ResLayout, FindDialog123) {
  Dialog d = parseDialog(123);
  EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ((std::vector<SHORT>{d.x, d.y, d.cx, d.cy}), (std::vector<SHORT>{0, 0, 127, 49}));
  EXPECT_TRUE(d.caption == u"Find");
  EXPECT_EQ(d.pointSize, 9);
  EXPECT_TRUE(d.face == u"System");
  expectItems(d, {
      {0xFFFF, u"#130", u"Find what:", CV | WS_GROUP, 1, 5, 36, 8},
      {1023, u"#129", u"", CV | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 38, 2, 86, 14},
      {0xFFFF, u"#130", u"Direction:", CV | WS_GROUP, 1, 19, 33, 8},
      {1026, u"#133", u"", CV | WS_TABSTOP | CBS_DROPDOWNLIST, 38, 18, 30, 30},
      {1025, u"#128", u"Match case", CV | WS_TABSTOP | BS_AUTOCHECKBOX, 74, 19, 49, 10},
      {40041, u"#128", u"Find Next", CV | WS_TABSTOP | BS_DEFPUSHBUTTON, 12, 32, 44, 14},
      {2, u"#128", u"Cancel", CV | WS_TABSTOP, 70, 32, 44, 14},
      {0xFFFF, u"SIPPREF", u"", WS_CHILD, -10, -10, 6, 6},
  });
}

// Without DS_SETFONT the face is never read and pointSize must still be -1.
TEST(ResLayout, FontDialog128) {
  Dialog d = parseDialog(128);
  EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER);
  EXPECT_EQ(d.exStyle, WS_EX_CAPTIONOKBTN);
  EXPECT_EQ((std::vector<SHORT>{d.cx, d.cy}), (std::vector<SHORT>{127, 68}));
  EXPECT_TRUE(d.caption == u"Font");
  EXPECT_EQ(d.pointSize, -1);
  expectItems(d, {
      {40043, u"#128", u"Use &Default Font", CV | BS_AUTOCHECKBOX | WS_TABSTOP, 10, 8, 98, 10},
      {40048, u"#130", u"&Font Name:", CV | SS_LEFT | WS_GROUP, 15, 25, 45, 8},
      {1034, u"#130", u"Font &Size:", CV | SS_LEFT | WS_GROUP, 88, 25, 32, 8},
      {40045, u"#133", u"", CV | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 15, 37, 70, 86},
      {40046, u"#133", u"", CV | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 89, 37, 28, 86},
      {1013, u"#128", u"&Bold", CV | BS_AUTOCHECKBOX | WS_TABSTOP, 15, 51, 78, 10},
  });
}

// The icon control's text is the ordinal "#101", decoded through the 0xFFFF form like the class;
// two of the controls lack WS_VISIBLE.
TEST(ResLayout, AboutDialog105) {
  Dialog d = parseDialog(105);
  EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ((std::vector<SHORT>{d.cx, d.cy}), (std::vector<SHORT>{122, 91}));
  EXPECT_TRUE(d.caption == u"About Quillery");
  // Style shared by the plain text lines.
  constexpr DWORD TXT = CV | SS_LEFT | WS_GROUP;
  expectItems(d, {
      {0xFFFF, u"#130", u"#101", CV | SS_ICON, 3, 2, 20, 20},
      {0xFFFF, u"#130", u"Scrivet", TXT, 25, 3, 62, 8},
      {1001, u"#130", u"Version 1.0", TXT, 25, 13, 91, 8},
      {0xFFFF, u"#130", u"Fennowick", TXT, 13, 27, 100, 8},
      {0xFFFF, u"#130", u"www.fennowick.example", TXT, 13, 38, 102, 8},
      {1033, u"#130", u"Upper right button is:", WS_CHILD | SS_LEFT | WS_GROUP, 13, 52, 74, 8},
      {1032, u"#133", u"", WS_CHILD | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 24, 62, 94, 64},
      {0xFFFF, u"#130", u"Available physical memory", TXT, 13, 78, 95, 8},
      {0xFFFF, u"#130", u"for Windows CE:", TXT, 14, 88, 58, 8},
      {1028, u"#130", u"16KB", TXT, 74, 88, 34, 8},
  });
}

}  // namespace
