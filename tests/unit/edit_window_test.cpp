// The EDIT control through its messages, on the headless display.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gwes/wm/wm.h"
#include "display/null.h"
#include "devtest.h"
#include "winapi.h"

namespace {

// Control ID that make() gives every edit control. The parent's WM_COMMAND handler records it as
// the notification's id, and tests check it there.
constexpr int kEditId = 901;

// One WM_COMMAND as the parent saw it: the notification code from the high word of wParam, the
// control ID from the low word, and the sending control from lParam.
struct Notification {
  WORD code;
  WORD id;
  HWND from;
};
// Shared by every test in the file, so SetUp and make() clear it. A test then sees only the
// notifications that follow its own setup.
std::vector<Notification> g_notes;

// Window procedure of the test parent class. It appends each WM_COMMAND to g_notes and answers 0;
// every other message goes to DefWindowProcW.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) {
    g_notes.push_back(Notification{HIWORD(w), LOWORD(w), reinterpret_cast<HWND>(l)});
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Multi-line style that wraps: with no WS_HSCROLL and no ES_AUTOHSCROLL, lines break at the client
// width. ES_NOHIDESEL keeps the selection painted without focus, as the paint tests rely on.
constexpr DWORD kWrapStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL |
                             ES_AUTOVSCROLL | ES_MULTILINE;
// Adds sideways scrolling to the wrap style, so a line runs on past the right edge instead of
// breaking. This is make()'s default style.
constexpr DWORD kNoWrapStyle = kWrapStyle | WS_HSCROLL | ES_AUTOHSCROLL;
// A one-line control that scrolls sideways. Having no ES_MULTILINE, it is the kind that has no
// text handle and filters breaks and tabs.
constexpr DWORD kSingleStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;

// Fixture giving each test a fresh visible top-level parent, plus thin helpers that wrap the edit
// messages. Every control made here is a child of that parent.
class EditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is switched before any window exists, so everything the test creates runs on
    // devtest's virtual clock.
    devtest::useVirtualClock();
    // The flag is static, so it outlives a single test. RegisterClassW then runs once for the
    // whole run, not once per test.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"EditTestParent";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    parent_ = CreateWindowExW(0, u"EditTestParent", u"parent", WS_VISIBLE, 0, 0, 240, 300, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Notes left over from an earlier test, or sent while the parent was created, must not count.
    g_notes.clear();
  }
  void TearDown() override {
    // The edit controls are the parent's children, so destroying the parent takes them with it.
    // pump() then delivers whatever the destruction queued.
    DestroyWindow(parent_);
    devtest::pump();
  }

  // Creates an EDIT child at 0,0 with ID kEditId, by default a 200x160 kNoWrapStyle control.
  // Notifications sent during creation are cleared before the handle is returned.
  HWND make(DWORD style = kNoWrapStyle, LPCWSTR text = u"", int width = 200, int height = 160) {
    HWND h = CreateWindowExW(0, u"EDIT", text, style, 0, 0, width, height, parent_,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    g_notes.clear();
    return h;
  }
  static LRESULT send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, m, w, l); }
  // The start goes through intptr_t, so -1 becomes an all-ones WPARAM. The control reads that as
  // the -1 start that drops the selection.
  static void setSel(HWND h, int a, int b) {
    send(h, EM_SETSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(a)), static_cast<LPARAM>(b));
  }
  // Unpacks EM_GETSEL's return value: start in the low word, end in the high word. Positions above
  // 65535 do not survive this, so tests that need them pass pointers instead.
  static std::pair<int, int> sel(HWND h) {
    const auto r = static_cast<std::uintptr_t>(send(h, EM_GETSEL));
    return {LOWORD(r), HIWORD(r)};
  }
  // The buffer holds n characters plus the terminator. It is cut back to the count GetWindowTextW
  // reports as copied, so no terminator stays in the string.
  static std::u16string text(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    const int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(got));
    return s;
  }
  // wParam carries the can-undo flag: FALSE empties the undo record instead of recording this
  // replacement.
  static void replace(HWND h, const char16_t* s, bool canUndo = true) {
    send(h, EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(s));
  }
  // One WM_CHAR per UTF-16 unit, with a repeat count of 1 and no paste flags. A surrogate pair
  // therefore arrives as two messages, and control characters such as \b or \x1A act as keys.
  static void chars(HWND h, std::u16string_view s) {
    for (char16_t c : s) send(h, WM_CHAR, c, 1);
  }
  static int lineCount(HWND h) { return static_cast<int>(send(h, EM_GETLINECOUNT)); }
  // Characters the control's text block holds besides the terminator.
  static std::size_t capacity(HWND h) {
    // LocalSize gives bytes. Dividing by sizeof(WCHAR) and dropping one unit for the terminator
    // gives characters; a 64-byte block, for example, gives 64 / 2 - 1 = 31.
    return LocalSize(reinterpret_cast<HLOCAL>(send(h, EM_GETHANDLE))) / sizeof(WCHAR) - 1;
  }
  // Keys pressed one at a time, each with the selection it leaves.
  struct KeyStep {
    // Virtual-key code pressed.
    int vk;
    // MOD_ flags held with the key.
    unsigned mods;
    // Selection expected after this key, as sel() reports it.
    std::pair<int, int> sel;
  };
  static void pressKeys(HWND h, const std::vector<KeyStep>& steps) {
    for (const KeyStep& s : steps) {
      // The key goes through devtest's input path, not straight to the window. pump() must deliver
      // it before the selection is read.
      devtest::pressKey(s.vk, s.mods);
      devtest::pump();
      EXPECT_EQ(sel(h), s.sel) << "key " << s.vk << " mods " << s.mods;
    }
  }
  // Just the notification codes in g_notes, in the order they arrived.
  static std::vector<WORD> codes() {
    std::vector<WORD> out;
    for (const Notification& n : g_notes) out.push_back(n.code);
    return out;
  }
  // The pixel width of a character in the control's font.
  int charWidth(HWND h, char16_t c) {
    // Measures with the control's own font, or with SYSTEM_FONT while WM_GETFONT is null. The old
    // object is put back before the DC is released.
    HDC dc = GetDC(h);
    HGDIOBJ f = reinterpret_cast<HGDIOBJ>(send(h, WM_GETFONT));
    HGDIOBJ old = SelectObject(dc, f ? f : GetStockObject(SYSTEM_FONT));
    SIZE sz{};
    GetTextExtentPoint32W(dc, &c, 1, &sz);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return sz.cx;
  }

  HWND parent_ = nullptr;
};

// The class is global: GetClassInfoW with a null instance finds it, it asks for double clicks, and
// a window still gets created when a non-null module instance is passed.
TEST_F(EditWindow, ClassIsRegisteredForAnyModuleWithDoubleClicks) {
  HWND e = make();
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"EDIT", &wc));
  EXPECT_TRUE(wc.style & CS_DBLCLKS);
  HINSTANCE someModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x1234000));
  HWND other = CreateWindowExW(0, u"EDIT", u"x", kSingleStyle, 0, 0, 50, 20, parent_, nullptr, someModule, nullptr);
  EXPECT_NE(other, nullptr);
  EXPECT_NE(e, nullptr);
}

// Creation text is the content. It sets no modify flag and leaves nothing to undo; the caret
// starts at 0.
TEST_F(EditWindow, CreateTakesTheWindowNameAsText) {
  HWND e = make(kNoWrapStyle, u"first\r\nsecond");
  EXPECT_EQ(text(e), u"first\r\nsecond");
  EXPECT_EQ(lineCount(e), 2);
  EXPECT_EQ(sel(e), std::make_pair(0, 0));
  EXPECT_EQ(send(e, EM_GETMODIFY), 0);
  EXPECT_EQ(send(e, EM_CANUNDO), 0);
}

// A capacity of 4 copies 3 characters and the terminator. buf[4] keeps its '#', so nothing is
// written past the capacity. A capacity of 0 copies nothing and returns 0.
TEST_F(EditWindow, GetTextCopiesAtMostCapacityLessOneAndTerminates) {
  HWND e = make(kNoWrapStyle, u"hello");
  WCHAR buf[8];
  for (int i = 0; i < 8; ++i) buf[i] = u'#';
  EXPECT_EQ(send(e, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_EQ(std::u16string(buf), u"hel");
  EXPECT_EQ(buf[4], u'#');
  EXPECT_EQ(send(e, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
  EXPECT_EQ(send(e, WM_GETTEXT, 6, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_EQ(std::u16string(buf), u"hello");
  EXPECT_EQ(send(e, WM_GETTEXTLENGTH), 5);
}

// Selection asked for with EM_SETSEL, and the start and end EM_GETSEL should then give back.
struct SelCase {
  int start, end;
  int wantStart, wantEnd;
};

class EditWindowSel : public EditWindow, public ::testing::WithParamInterface<SelCase> {};

TEST_P(EditWindowSel, SetSelThenGetSel) {
  const SelCase& c = GetParam();
  HWND e = make(kNoWrapStyle);
  // 40000 characters, so positions above 32767 lie inside the text. WM_SETTEXT is not held to the
  // limit, as SetTextIsNotCutByTheLimit shows.
  send(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::u16string(40000, u'x').c_str()));
  setSel(e, 5, 9);  // a prior selection, for the -1 case
  setSel(e, c.start, c.end);
  // Sentinels that the control must overwrite through both pointers.
  DWORD s = 0xDEAD, en = 0xBEEF;
  const auto r = static_cast<std::uintptr_t>(send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&en)));
  EXPECT_EQ(LOWORD(r), c.wantStart);
  EXPECT_EQ(HIWORD(r), c.wantEnd);
  EXPECT_EQ(s, static_cast<DWORD>(c.wantStart));
  EXPECT_EQ(en, static_cast<DWORD>(c.wantEnd));
}

// Reversed ends come back in order. An end of -1 means the text's end, 40000. A start of -1 drops
// the selection and leaves the caret at 9, the end of the earlier 5..9. Both ends past the text
// clamp to 40000.
INSTANTIATE_TEST_SUITE_P(Cases, EditWindowSel,
                         ::testing::Values(SelCase{0, 0, 0, 0}, SelCase{3, 7, 3, 7}, SelCase{7, 3, 3, 7},
                                           SelCase{0, 32767, 0, 32767}, SelCase{32767, 32000, 32000, 32767},
                                           SelCase{100, 39999, 100, 39999},
                                           SelCase{0, -1, 0, 40000},     // -1: the end of the text
                                           SelCase{-1, 0, 9, 9},         // -1: the selection goes, caret stays
                                           SelCase{50000, 60000, 40000, 40000}));  // clamped

// With no pointers, the return value alone carries both ends: start in bits 0-15, end in bits
// 16-31.
TEST_F(EditWindow, GetSelWithoutPointersAndTheHighWordIsTheEnd) {
  HWND e = make(kNoWrapStyle, u"abcdefghij");
  setSel(e, 2, 8);
  const auto r = static_cast<std::uintptr_t>(send(e, EM_GETSEL));
  EXPECT_EQ(r & 0xFFFF, 2u);
  EXPECT_EQ((r >> 16) & 0xFFFF, 8u);
}

// On a multi-line control, new text resets the selection to 0,0 and empties undo, and no EN_
// notification reaches the parent.
TEST_F(EditWindow, SetTextReplacesTextAndSelectionButNotifiesNothingWhenMultiLine) {
  HWND e = make(kNoWrapStyle, u"abc");
  setSel(e, 1, 2);
  chars(e, u"Z");
  ASSERT_EQ(send(e, EM_CANUNDO), 1);
  g_notes.clear();
  EXPECT_TRUE(SetWindowTextW(e, u"new"));
  EXPECT_EQ(text(e), u"new");
  EXPECT_EQ(sel(e), std::make_pair(0, 0));
  EXPECT_EQ(send(e, EM_CANUNDO), 0);
  EXPECT_TRUE(codes().empty());
}

// A single-line control reports new text as EN_UPDATE and then EN_CHANGE, each carrying the
// control ID and the control's handle.
TEST_F(EditWindow, SetTextOfASingleLineControlNotifiesUpdateThenChange) {
  HWND e = make(kSingleStyle, u"abc");
  SetWindowTextW(e, u"xyz");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  ASSERT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(g_notes[0].id, kEditId);
  EXPECT_EQ(g_notes[0].from, e);
}

// The limit from EM_LIMITTEXT holds editing back but not WM_SETTEXT: six characters go in past a
// limit of 3.
TEST_F(EditWindow, SetTextIsNotCutByTheLimit) {
  HWND e = make();
  send(e, EM_LIMITTEXT, 3);
  SetWindowTextW(e, u"longer");
  EXPECT_EQ(text(e), u"longer");
}

// Replacing 6..11 leaves the caret just after the inserted text, at 6 + 5 = 11. It sends one
// EN_UPDATE/EN_CHANGE pair and sets the modify flag.
TEST_F(EditWindow, ReplaceSelNotifiesUpdateThenChangeAndSetsModified) {
  HWND e = make(kNoWrapStyle, u"hello world");
  setSel(e, 6, 11);
  replace(e, u"there");
  EXPECT_EQ(text(e), u"hello there");
  EXPECT_EQ(sel(e), std::make_pair(11, 11));
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(send(e, EM_GETMODIFY), 1);
}

// A replacement made with canUndo FALSE drops the earlier record too. EM_UNDO then answers 0, and
// both inserted characters stay.
TEST_F(EditWindow, ReplaceSelCanUndoZeroEmptiesTheUndoRecord) {
  HWND e = make(kNoWrapStyle, u"abc");
  setSel(e, 3, 3);
  replace(e, u"d", true);
  EXPECT_EQ(send(e, EM_CANUNDO), 1);
  replace(e, u"e", false);
  EXPECT_EQ(send(e, EM_CANUNDO), 0);
  EXPECT_EQ(send(e, EM_UNDO), 0);
  EXPECT_EQ(text(e), u"abcde");
}

// Undo toggles: a second undo restores the insertion, and EM_CANUNDO still answers 1 between the
// two.
TEST_F(EditWindow, ReplaceSelCanUndoOneIsUndoneAndRedone) {
  HWND e = make(kNoWrapStyle, u"one three");
  setSel(e, 4, 4);
  replace(e, u"two ");
  EXPECT_EQ(text(e), u"one two three");
  EXPECT_EQ(send(e, EM_UNDO), 1);
  EXPECT_EQ(text(e), u"one three");
  EXPECT_EQ(send(e, EM_CANUNDO), 1);
  EXPECT_EQ(send(e, WM_UNDO), 1);
  EXPECT_EQ(text(e), u"one two three");
}

// Three characters typed in a row form one record. Ctrl+Z (0x1A) takes all three out and leaves
// the caret at 1; a second Ctrl+Z puts them back and selects them, 1..4.
TEST_F(EditWindow, TypingIsOneUndoRecordAndUndoTwiceRedoes) {
  HWND e = make(kNoWrapStyle, u"ab");
  SetFocus(e);
  setSel(e, 1, 1);
  chars(e, u"XYZ");
  EXPECT_EQ(text(e), u"aXYZb");
  chars(e, u"\x1A");  // Ctrl+Z
  EXPECT_EQ(text(e), u"ab");
  EXPECT_EQ(sel(e), std::make_pair(1, 1));
  chars(e, u"\x1A");
  EXPECT_EQ(text(e), u"aXYZb");
  EXPECT_EQ(sel(e), std::make_pair(1, 4));
}

TEST_F(EditWindow, APasteIsOneUndoStepApartFromTheTypingAround) {
  // Marks the first character's lParam with os::kCharStartsPaste and the last one's with
  // os::kCharEndsPaste. The characters between carry neither flag, and the control treats the run
  // as one edit.
  auto paste = [](HWND h, std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      LPARAM l = 1;
      if (i == 0) l |= os::kCharStartsPaste;
      if (i + 1 == s.size()) l |= os::kCharEndsPaste;
      send(h, WM_CHAR, s[i], l);
    }
  };
  HWND e = make(kNoWrapStyle | ES_MULTILINE, u"");
  SetFocus(e);
  chars(e, u"ab");
  // The lone CR inside the paste is entered as an Enter key would be: CR LF here, because the text
  // has no break yet.
  paste(e, u"cd\rX");
  EXPECT_EQ(text(e), u"abcd\r\nX");
  // Undo removes the paste, its line break included, and leaves "ab", the typing before it.
  send(e, EM_UNDO);
  EXPECT_EQ(text(e), u"ab");  // the paste alone, line break included
  // A second control checks the other side: typing after a paste is its own undo step.
  HWND f = make(kNoWrapStyle | ES_MULTILINE, u"");
  SetFocus(f);
  paste(f, u"cd");
  chars(f, u"yz");
  send(f, EM_UNDO);
  EXPECT_EQ(text(f), u"cd");  // the typing after it alone
}

// A paste from the display is one edit, yet what typing the same text gives:
// the same text, caret and undo, and the same notifications, each sent once.
TEST_F(EditWindow, APasteGivesWhatTypingItGivesInOneEdit) {
  // One scenario: a trace name, the control style, the starting text and selection, the text
  // entered, and an optional EM_LIMITTEXT value, where 0 means no limit is set.
  struct Case {
    const char* name;
    DWORD style;
    const char16_t* text;
    int selStart, selEnd;
    std::u16string pasted;
    int limit = 0;
  };
  const std::vector<Case> cases = {
      {"empty", kNoWrapStyle, u"", 0, 0, u"one\rtwo\r\rthree\tend"},
      {"wrapped", kWrapStyle, u"first\r\nsecond", 6, 6, u"a longer line of words that wraps\rnext"},
      // Enter inserts the text's first break: LF here, CR LF where there is none.
      {"lf_text", kNoWrapStyle, u"ab\ncd", 1, 1, u"x\ry\r"},
      {"cr_before_the_caret", kNoWrapStyle, u"ab\r", 3, 3, u"\nx\ry"},
      // A first Enter still sees the selection's break; later ones do not.
      {"selected_break", kNoWrapStyle, u"a\nb", 0, 3, u"\rz\r"},
      {"selection_replaced", kNoWrapStyle, u"keep this drop that", 10, 19, u"and this"},
      {"surrogate_pair", kNoWrapStyle, u"", 0, 0, u"x\U0001F600y"},
      {"limit", kNoWrapStyle, u"abcdef", 3, 3, u"ghijklmn", 10},
      {"controls_dropped", kNoWrapStyle, u"", 0, 0, u"a\x01b\x7F"},
      {"single_line", kSingleStyle, u"", 0, 0, u"no\ttabs here"},
      {"number", kSingleStyle | ES_NUMBER, u"", 0, 0, u"12a3"},
      {"uppercase", kSingleStyle | ES_UPPERCASE, u"", 0, 0, u"Mixed Case"},
      {"read_only", kNoWrapStyle | ES_READONLY, u"fixed", 0, 5, u"lost"},
      {"caret_inside_cr_lf", kNoWrapStyle, u"ab\r\ncd", 3, 3, u"x\ry"},
      {"does_not_scroll", WS_CHILD | WS_VISIBLE, u"", 0, 0, std::u16string(80, u'm')},
  };
  // Typing sends a pair per character and EN_MAXTEXT per character refused;
  // compared by what is sent, in the order first sent.
  const auto kinds = [](const std::vector<WORD>& all) {
    // Keeps the first occurrence of each code in arrival order. For example, UPDATE, CHANGE,
    // UPDATE, CHANGE, MAXTEXT becomes UPDATE, CHANGE, MAXTEXT.
    std::vector<WORD> out;
    for (WORD c : all)
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      std::u16string text;
      std::pair<int, int> sel;
      LRESULT canUndo;
      std::u16string undone;
      std::pair<int, int> undoneSel;
      std::vector<WORD> notes;
    };
    // Builds a fresh 200-wide control, 16 * 3 pixels high, with the case's style, limit and
    // selection. The same shape is used whether the input is typed or pasted, so the two outcomes
    // are comparable.
    const auto run = [&](bool paste) {
      HWND e = make(c.style, c.text, 200, 16 * 3);
      if (c.limit) send(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit));
      SetFocus(e);
      setSel(e, c.selStart, c.selEnd);
      // Cleared after SetFocus and setSel, so only the input's own notifications are kept.
      g_notes.clear();
      // devtest::pasteText delivers the text as one paste; typeText delivers it as single
      // keystrokes. pump() must run before anything is read back.
      if (paste) devtest::pasteText(c.pasted);
      else devtest::typeText(c.pasted);
      devtest::pump();
      Outcome o{text(e), sel(e), send(e, EM_CANUNDO), {}, {}, {}};
      // Focus notifications are left out: they come from SetFocus, not from the edit.
      for (const Notification& n : g_notes)
        if (n.code != EN_SETFOCUS && n.code != EN_KILLFOCUS) o.notes.push_back(n.code);
      // One undo after recording shows whether the input formed a single step and where it leaves
      // the caret.
      send(e, EM_UNDO);
      o.undone = text(e);
      o.undoneSel = sel(e);
      // Destroyed so the typed run and the pasted run never share a control.
      DestroyWindow(e);
      return o;
    };
    const Outcome typed = run(false);
    const Outcome pasted = run(true);
    EXPECT_EQ(pasted.text, typed.text);
    EXPECT_EQ(pasted.sel, typed.sel);
    EXPECT_EQ(pasted.canUndo, typed.canUndo);
    EXPECT_EQ(pasted.undone, typed.undone);
    EXPECT_EQ(pasted.undoneSel, typed.undoneSel);
    // A paste must send each kind of notification at most once, so its list equals its own
    // de-duplicated form. It must also list the same kinds, in the same first order, as typing
    // does.
    EXPECT_EQ(pasted.notes, kinds(pasted.notes));
    EXPECT_EQ(pasted.notes, kinds(typed.notes));
  }
}

// A paste longer than the limit is cut at the limit in one edit. The caret ends at that limit,
// each notification kind is sent once, and a single undo empties the text.
TEST_F(EditWindow, ALongPasteIsOneEditOfTheLargestText) {
  // Up to the limit in one go: one notification of each kind, one undo step.
  HWND e = make(kWrapStyle);
  SetFocus(e);
  std::u16string words;
  while (words.size() < 40000) words += u"pasted words of a long text\r";
  devtest::pasteText(words);
  devtest::pump();
  const std::size_t limit = static_cast<std::size_t>(send(e, EM_GETLIMITTEXT));
  const std::u16string t = text(e);
  ASSERT_EQ(t.size(), limit);
  EXPECT_EQ(t.substr(0, 29), u"pasted words of a long text\r\n");
  EXPECT_EQ(sel(e), std::make_pair(static_cast<int>(limit), static_cast<int>(limit)));
  // EN_SETFOCUS comes from the SetFocus above; make() cleared the notes before it.
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
  send(e, EM_UNDO);
  EXPECT_EQ(text(e), u"");
}

// Typing is not batched: each character sends its own EN_UPDATE/EN_CHANGE pair.
TEST_F(EditWindow, TypingNotifiesEachCharacter) {
  HWND e = make();
  chars(e, u"ab");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
}

TEST_F(EditWindow, BackspaceAndDelete) {
  // Positions: "ab" is 0-1, CR LF is 2-3, and "cd" starts at 4. Backspace at 4 removes both units
  // of the break.
  HWND e = make(kNoWrapStyle, u"ab\r\ncd");
  setSel(e, 4, 4);
  chars(e, u"\b");
  EXPECT_EQ(text(e), u"abcd");
  // The caret is at 2 after the backspace, so Delete removes 'c'. One WM_UNDO then brings back
  // both deletions at once.
  send(e, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(text(e), u"abd");
  send(e, WM_UNDO);
  EXPECT_EQ(text(e), u"ab\r\ncd");
}

// Copy leaves the modify flag and undo alone. Cut removes the selected text and puts it on the
// clipboard. A paste at 0 leaves the caret after the 4 pasted characters and undoes as one step.
// WM_CLEAR deletes without touching the clipboard.
TEST_F(EditWindow, ClipboardCutCopyPasteClear) {
  HWND e = make(kNoWrapStyle, u"alpha beta");
  os::setClipboardText(u"");
  setSel(e, 0, 5);
  send(e, WM_COPY);
  EXPECT_EQ(os::clipboardText(), u"alpha");
  EXPECT_EQ(send(e, EM_GETMODIFY), 0);
  EXPECT_EQ(send(e, EM_CANUNDO), 0);
  setSel(e, 6, 10);
  send(e, WM_CUT);
  EXPECT_EQ(os::clipboardText(), u"beta");
  EXPECT_EQ(text(e), u"alpha ");
  setSel(e, 0, 0);
  send(e, WM_PASTE);
  EXPECT_EQ(text(e), u"betaalpha ");
  EXPECT_EQ(sel(e), std::make_pair(4, 4));
  send(e, EM_UNDO);
  EXPECT_EQ(text(e), u"alpha ");
  setSel(e, 0, 2);
  send(e, WM_CLEAR);
  EXPECT_EQ(text(e), u"pha ");
  EXPECT_EQ(os::clipboardText(), u"beta");
}

// The control characters 0x03, 0x18, 0x16 and 0x1A, sent as WM_CHAR, act as copy, cut, paste and
// undo.
TEST_F(EditWindow, ControlCharactersDriveTheClipboardAndUndo) {
  HWND e = make(kNoWrapStyle, u"abc");
  os::setClipboardText(u"");
  setSel(e, 0, 1);
  chars(e, u"\x03");  // Ctrl+C
  EXPECT_EQ(os::clipboardText(), u"a");
  setSel(e, 1, 2);
  chars(e, u"\x18");  // Ctrl+X
  EXPECT_EQ(text(e), u"ac");
  EXPECT_EQ(os::clipboardText(), u"b");
  setSel(e, 2, 2);
  chars(e, u"\x16");  // Ctrl+V
  EXPECT_EQ(text(e), u"acb");
  chars(e, u"\x1A");  // Ctrl+Z
  EXPECT_EQ(text(e), u"ac");
}

// The modified flag after each step of one sequence.
TEST_F(EditWindow, ModifiedFlagIsSetByEveryEditOnly) {
  // The clipboard is preset to "clip" because the paste step needs something to insert.
  HWND e = make(kNoWrapStyle, u"some text");
  os::setClipboardText(u"clip");
  // A labelled action, and the EM_GETMODIFY value expected right after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    LRESULT modified;
  };
  // Only edits set the flag, and an undo counts as one. New text set with SetWindowTextW clears
  // the flag. A replacement made with canUndo FALSE still sets it, and so does EM_SETMODIFY TRUE
  // with no edit at all.
  const std::vector<Step> steps = {
      {"select", [&] { setSel(e, 0, 4); }, 0},
      {"copy", [&] { send(e, WM_COPY); }, 0},
      {"scroll", [&] { send(e, EM_LINESCROLL, 0, 1); }, 0},
      {"type", [&] { chars(e, u"x"); }, 1},
      {"clear flag", [&] { send(e, EM_SETMODIFY, FALSE); }, 0},
      {"undo", [&] { send(e, EM_UNDO); }, 1},
      {"set text", [&] { SetWindowTextW(e, u"fresh"); }, 0},
      {"replace", [&] { replace(e, u"R", false); }, 1},
      {"clear flag", [&] { send(e, EM_SETMODIFY, FALSE); }, 0},
      {"paste", [&] { send(e, WM_PASTE); }, 1},
      {"clear flag", [&] { send(e, EM_SETMODIFY, FALSE); }, 0},
      {"cut", [&] { setSel(e, 0, 2); send(e, WM_CUT); }, 1},
      {"clear flag", [&] { send(e, EM_SETMODIFY, FALSE); }, 0},
      {"clear", [&] { setSel(e, 0, 1); send(e, WM_CLEAR); }, 1},
      {"set flag", [&] { SetWindowTextW(e, u""); send(e, EM_SETMODIFY, TRUE); }, 1},
      {"backspace", [&] { send(e, EM_SETMODIFY, FALSE); SetWindowTextW(e, u"ab"); setSel(e, 2, 2); chars(e, u"\b"); }, 1},
  };
  // Steps run in order on one control, so each step starts from the text and flag the previous one
  // left.
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(send(e, EM_GETMODIFY), s.modified) << s.what;
  }
}

TEST_F(EditWindow, EmptyUndoBuffer) {
  HWND e = make();
  chars(e, u"abc");
  ASSERT_EQ(send(e, EM_CANUNDO), 1);
  // EM_EMPTYUNDOBUFFER drops the record that the typing built.
  send(e, EM_EMPTYUNDOBUFFER);
  EXPECT_EQ(send(e, EM_CANUNDO), 0);
}

// Text, its expected line count, and each line's start index and length without its break.
struct LinesCase {
  const char16_t* text;
  int lines;
  std::vector<int> starts;
  std::vector<int> lengths;
};

class EditWindowLines : public EditWindow, public ::testing::WithParamInterface<LinesCase> {};

// EM_LINELENGTH takes a character index, not a line number, so each line's start is passed.
// EM_LINEINDEX answers -1 for a line number at or past the count.
TEST_P(EditWindowLines, IndexLengthAndFromChar) {
  const LinesCase& c = GetParam();
  HWND e = make(kNoWrapStyle, c.text);
  ASSERT_EQ(lineCount(e), c.lines);
  for (int i = 0; i < c.lines; ++i) {
    EXPECT_EQ(send(e, EM_LINEINDEX, static_cast<WPARAM>(i)), c.starts[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(send(e, EM_LINELENGTH, static_cast<WPARAM>(c.starts[static_cast<std::size_t>(i)])),
              c.lengths[static_cast<std::size_t>(i)])
        << i;
    EXPECT_EQ(send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(c.starts[static_cast<std::size_t>(i)])), i) << i;
  }
  EXPECT_EQ(send(e, EM_LINEINDEX, static_cast<WPARAM>(c.lines)), -1);
  EXPECT_EQ(send(e, EM_LINEINDEX, static_cast<WPARAM>(c.lines + 10)), -1);
}

// A trailing break adds an empty last line, so "ab\r\ncd\r\n" starts lines at 0, 4 and 8. CR LF,
// lone LF and lone CR each end a line. In "\n\r\r\n", LF at 0, CR at 1 and CR LF at 2-3 give
// starts 0, 1, 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditWindowLines,
    ::testing::Values(LinesCase{u"", 1, {0}, {0}}, LinesCase{u"one", 1, {0}, {3}},
                      LinesCase{u"ab\r\ncd\r\n", 3, {0, 4, 8}, {2, 2, 0}},
                      LinesCase{u"ab\ncd\nef", 3, {0, 3, 6}, {2, 2, 2}},      // LF only
                      LinesCase{u"ab\rcd\r", 3, {0, 3, 6}, {2, 2, 0}},        // CR only
                      LinesCase{u"a\r\nb\nc\rd", 4, {0, 3, 5, 7}, {1, 1, 1, 1}},  // mixed
                      LinesCase{u"\n\r\r\n", 4, {0, 1, 2, 4}, {0, 0, 0, 0}}));

TEST_F(EditWindow, LineMessagesWithMinusOne) {
  HWND e = make(kNoWrapStyle, u"first line\r\nsecond line\r\nthird");
  setSel(e, 15, 15);
  EXPECT_EQ(send(e, EM_LINEINDEX, static_cast<WPARAM>(-1)), 12);
  EXPECT_EQ(send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 1);
  // With a selection: the line of its start.
  setSel(e, 3, 27);
  EXPECT_EQ(send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 0);
  // Unselected characters of the selected lines: 3 before, 3 after ("ird").
  setSel(e, 3, 27);
  EXPECT_EQ(send(e, EM_LINELENGTH, static_cast<WPARAM>(-1)), 3 + 3);
  // Beyond the text: the last line; but a length asked for a position past
  // the text is 0, as the platform's reference for EM_LINELENGTH has it.
  EXPECT_EQ(send(e, EM_LINEFROMCHAR, 1000), 2);
  EXPECT_EQ(send(e, EM_LINELENGTH, 1000), 0);
  EXPECT_EQ(send(e, EM_LINELENGTH, 31), 0);
  EXPECT_EQ(send(e, EM_LINELENGTH, 30), 5);  // the end of the text is still on the last line
}

// EM_GETLINE reads its capacity from the buffer's first WORD and copies at most that many
// characters, with no terminator. Empty lines, and lines past the last, give 0.
TEST_F(EditWindow, GetLineCopiesAtMostCapacityWithoutTerminator) {
  HWND e = make(kNoWrapStyle, u"alpha\r\nbe\r\n\r\nlast");
  struct Case {
    WPARAM line;
    WORD capacity;
    LRESULT count;
    std::u16string copied;
  };
  const std::vector<Case> cases = {{0, 10, 5, u"alpha"}, {0, 3, 3, u"alp"}, {1, 10, 2, u"be"},
                                   {2, 10, 0, u""},      {3, 4, 4, u"last"}, {4, 10, 0, u""},
                                   {99, 10, 0, u""}};
  for (const Case& c : cases) {
    WCHAR buf[16];
    for (WCHAR& ch : buf) ch = u'#';
    *reinterpret_cast<WORD*>(buf) = c.capacity;
    const LRESULT n = send(e, EM_GETLINE, c.line, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(n, c.count) << c.line;
    EXPECT_EQ(std::u16string(buf, static_cast<std::size_t>(n)), c.copied) << c.line;
    if (n > 0) {
      // The '#' fill right after the copy shows that no terminator was written.
      EXPECT_EQ(buf[n], u'#') << "no terminator after line " << c.line;
    }
  }
}

// Without wrapping, the text has three lines, one per CR LF break. With wrapping, each long
// paragraph breaks into several lines.
TEST_F(EditWindow, WrapAndNoWrapCountLinesDifferently) {
  const std::u16string para = u"words words words words words words words words words words words words";
  const std::u16string t = para + u"\r\n" + para + u"\r\nshort";
  HWND flat = make(kNoWrapStyle, t.c_str());
  HWND wrapped = make(kWrapStyle, t.c_str());
  EXPECT_EQ(lineCount(flat), 3);
  const int n = lineCount(wrapped);
  EXPECT_GT(n, 3);
  // Every wrapped line starts where the one before ended, and a paragraph's
  // wrapped lines end in the blank they broke at.
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const LRESULT start = send(wrapped, EM_LINEINDEX, static_cast<WPARAM>(i));
    const LRESULT len = send(wrapped, EM_LINELENGTH, static_cast<WPARAM>(start));
    WCHAR buf[128];
    *reinterpret_cast<WORD*>(buf) = 128;
    const LRESULT got = send(wrapped, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(got, len);
    const std::u16string line(buf, static_cast<std::size_t>(got));
    // When the next line starts exactly where this one ends, no break lies between them, so this
    // is a soft wrap. Such a line must end in the blank it broke at.
    if (i + 1 < n && send(wrapped, EM_LINEINDEX, static_cast<WPARAM>(i + 1)) == start + len) {
      EXPECT_EQ(line.back(), u' ') << i;
    }
    total += static_cast<int>(got);
  }
  // Line lengths leave out breaks, so the wrapped lines together hold every character except the
  // four CR LF units.
  EXPECT_EQ(total, static_cast<int>(t.size()) - 4);  // all but the two CR LF
}

// fit counts the 'a's that fill the client width exactly, so they sit on one line with no margins.
// Margins of 3 on each side take 6 pixels, so the same word must break.
TEST_F(EditWindow, WrapFollowsTheWidthAndMargins) {
  HWND e = make(kWrapStyle, u"", 200, 100);
  const int w = charWidth(e, u'a');
  ASSERT_GT(w, 0);
  RECT rc;
  GetClientRect(e, &rc);
  const int fit = (rc.right - rc.left) / w;  // characters that fit with no margins
  const std::u16string word(static_cast<std::size_t>(fit), u'a');
  SetWindowTextW(e, word.c_str());
  EXPECT_EQ(lineCount(e), 1);
  send(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
  // EM_GETMARGINS packs the left margin in the low word and the right margin in the high word.
  EXPECT_EQ(send(e, EM_GETMARGINS), MAKELONG(3, 3));
  EXPECT_EQ(lineCount(e), 2);  // the margins took room: the word breaks
  const auto pos = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, 0));
  // SHORT keeps the x coordinate's sign. Character 0 now starts at the left margin, 3.
  EXPECT_EQ(static_cast<SHORT>(LOWORD(pos)), 3);
}

// A narrower window rewraps the same 60 characters into more lines.
TEST_F(EditWindow, ResizingAWrappedControlRewraps) {
  HWND e = make(kWrapStyle, u"", 200, 100);
  const std::u16string t(60, u'a');
  SetWindowTextW(e, t.c_str());
  const int before = lineCount(e);
  MoveWindow(e, 0, 0, 100, 100, TRUE);
  EXPECT_GT(lineCount(e), before);
}

// A caret in view stays in view when the control gets smaller or narrower
// (the host window resized); one the user scrolled away from stays away.
TEST_F(EditWindow, ResizingKeepsACaretInViewInView) {
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += u"a line of some words to wrap\r\n";
  // The caret counts as shown when the y of the selection's end, from EM_POSFROMCHAR, lies inside
  // the client height.
  auto caretShows = [&](HWND e) {
    DWORD sel = static_cast<DWORD>(send(e, EM_GETSEL));
    auto pos = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, HIWORD(sel)));
    RECT rc;
    GetClientRect(e, &rc);
    int y = static_cast<SHORT>(HIWORD(pos));
    return y >= 0 && y < rc.bottom;
  };
  struct {
    DWORD style;
    int width, height;
  } cases[] = {{kWrapStyle, 200, 60}, {kWrapStyle, 60, 160}, {kNoWrapStyle, 200, 40}};
  for (const auto& c : cases) {
    HWND e = make(c.style, text.c_str(), 200, 160);
    const int mid = static_cast<int>(text.size() / 2);
    setSel(e, mid, mid);
    send(e, EM_SCROLLCARET);
    ASSERT_TRUE(caretShows(e));
    MoveWindow(e, 0, 0, c.width, c.height, TRUE);
    EXPECT_TRUE(caretShows(e)) << c.width << "x" << c.height;
    // Back to full size, then scrolled far past the caret. EM_LINESCROLL clamps this at the last
    // line, leaving the caret out of view.
    MoveWindow(e, 0, 0, 200, 160, TRUE);
    send(e, EM_LINESCROLL, 0, 1000);
    ASSERT_FALSE(caretShows(e));
    const LRESULT first = send(e, EM_GETFIRSTVISIBLELINE);
    // A resize with the caret out of view must keep the user's scroll position.
    MoveWindow(e, 0, 0, 200, c.height, TRUE);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), first) << "scrolled away, the view stays";
    DestroyWindow(e);
  }
}

// Starting text, and the text expected after Enter at its end.
struct EnterCase {
  const char16_t* text;
  const char16_t* after;
};

class EditWindowEnter : public EditWindow, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EditWindowEnter, InsertsTheTextsOwnBreak) {
  HWND e = make(kNoWrapStyle, GetParam().text);
  // Start at the text's length and an end of -1 place the caret at the end.
  setSel(e, static_cast<int>(send(e, WM_GETTEXTLENGTH)), -1);
  chars(e, u"\r");
  EXPECT_EQ(text(e), std::u16string(GetParam().after));
}

// Enter inserts the first break the text holds: LF for "a\nb\r\nc", CR LF for "a\r\nb\rc". A text
// with no break gets CR LF.
INSTANTIATE_TEST_SUITE_P(Cases, EditWindowEnter,
                         ::testing::Values(EnterCase{u"", u"\r\n"}, EnterCase{u"x", u"x\r\n"},
                                           EnterCase{u"a\nb", u"a\nb\n"}, EnterCase{u"a\rb", u"a\rb\r"},
                                           EnterCase{u"a\nb\r\nc", u"a\nb\r\nc\n"},
                                           EnterCase{u"a\r\nb\rc", u"a\r\nb\rc\r\n"}));

// A single-line control drops typed CR and tab. A pasted text is cut at its first break, and
// EM_LINESCROLL answers FALSE.
TEST_F(EditWindow, SingleLineTakesNoBreaksAndNoTabs) {
  HWND e = make(kSingleStyle, u"find");
  setSel(e, 4, 4);
  chars(e, u"\r\t!");
  EXPECT_EQ(text(e), u"find!");
  os::setClipboardText(u"more\r\nignored");
  send(e, WM_PASTE);
  EXPECT_EQ(text(e), u"find!more");
  EXPECT_EQ(send(e, EM_LINESCROLL, 0, 1), FALSE);
}

// A one-line control gives the length of all the text it holds, whatever
// position is asked about: text set with line breaks keeps them there.
TEST_F(EditWindow, LineLengthOfASingleLineControlIsItsWholeText) {
  // Creation text keeps its CR LF even in a one-line control, so the control holds six units.
  HWND e = make(kSingleStyle, u"ab\r\ncd");
  ASSERT_EQ(text(e), u"ab\r\ncd");
  for (WPARAM at : {WPARAM(0), WPARAM(4), WPARAM(6), WPARAM(100), static_cast<WPARAM>(-1)}) {
    EXPECT_EQ(send(e, EM_LINELENGTH, at), 6) << at;
  }
  SetWindowTextW(e, u"");
  EXPECT_EQ(send(e, EM_LINELENGTH, 0), 0);
}

TEST_F(EditWindow, TabIsTypedInMultiLine) {
  HWND e = make();
  chars(e, u"a\tb");
  EXPECT_EQ(text(e), u"a\tb");
}

// Both kinds start with a limit of 30000. At a limit of 5, 'e' fills the last place and 'f' is
// refused, adding EN_MAXTEXT after e's pair. Replacing one character with "XYZ" leaves room for
// only "X". A limit of 0 on a single line gives 0x7FFE.
TEST_F(EditWindow, LimitCutsTypingAndReplaceAndSendsMaxText) {
  HWND e = make(kSingleStyle);
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 30000);
  send(e, EM_LIMITTEXT, 5);
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 5);
  chars(e, u"abcd");
  g_notes.clear();
  chars(e, u"ef");
  EXPECT_EQ(text(e), u"abcde");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
  setSel(e, 0, 1);
  g_notes.clear();
  replace(e, u"XYZ");
  EXPECT_EQ(text(e), u"Xbcde");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
  send(e, EM_LIMITTEXT, 0);
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 0x7FFE);
}

// A character typed as a surrogate pair (two WM_CHARs) goes in whole or,
// with room for one unit only, not at all; a lone half still goes in.
TEST_F(EditWindow, LimitTakesATypedPairWholeOrNotAtAll) {
  // With a limit of 4, "ab" and the pair fill it exactly.
  HWND e = make(kSingleStyle);
  send(e, EM_LIMITTEXT, 4);
  chars(e, u"ab\U0001F600");
  EXPECT_EQ(text(e), u"ab\U0001F600");
  setSel(e, 4, 4);
  // Backspace at 4 removes both units of the pair at once.
  send(e, WM_CHAR, 0x08, 1);
  chars(e, u"c");
  g_notes.clear();
  // With "abc" only one unit is free, so the pair is refused whole. Only EN_MAXTEXT is sent: no
  // update or change.
  chars(e, u"\U0001F600");
  EXPECT_EQ(text(e), u"abc");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_MAXTEXT}));
  send(e, WM_CHAR, 0x08, 1);
  // A lone high surrogate takes a single place, so it and 'z' fit in the two free places.
  chars(e, u"\xD83Dz");
  EXPECT_EQ(text(e), u"ab\xD83Dz");
  // Backspace takes the z and then the lone half one unit at a time. A lone half typed again is
  // removed again.
  chars(e, u"\b\b\xD83D\b");
  EXPECT_EQ(text(e), u"ab");
}

TEST_F(EditWindow, OutOfMemoryIsReportedAsErrSpaceAndChangesNothing) {
  // Each edit below needs a larger block than the control has.
  HWND e = make(kNoWrapStyle, u"abc");
  setSel(e, 3, 3);
  // While failAllocation(1) is set, each edit here needs a bigger block than the control has. It
  // must leave the text alone and send only EN_ERRSPACE.
  devtest::failAllocation(1);
  // capacity(e) new characters plus the three already there exceed the block by three.
  replace(e, std::u16string(capacity(e), u'd').c_str());
  devtest::failAllocation(0);
  EXPECT_EQ(text(e), u"abc");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_ERRSPACE}));
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes[0].id, kEditId);
  // A failed edit leaves the modify flag clear.
  EXPECT_EQ(send(e, EM_GETMODIFY), 0);
  // full fills the block to the last unit, so any further character needs a larger block.
  const std::u16string full = u"abc" + std::u16string(capacity(e) - 3, u'x');
  replace(e, full.substr(3).c_str());
  ASSERT_EQ(text(e).size(), capacity(e));
  g_notes.clear();
  devtest::failAllocation(1);
  chars(e, u"x");
  devtest::failAllocation(0);
  EXPECT_EQ(text(e), full);
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_ERRSPACE}));
  g_notes.clear();
  devtest::failAllocation(1);
  // SetWindowTextW reports the failure with FALSE and keeps the old text.
  EXPECT_FALSE(SetWindowTextW(e, (full + u"a longer text").c_str()));
  devtest::failAllocation(0);
  EXPECT_EQ(text(e), full);
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_ERRSPACE}));
  // Memory back: editing goes on.
  chars(e, u"d");
  EXPECT_EQ(text(e), full + u"d");
}

// Typing 3000 characters may move the text to a new block at most 12 times. The final block holds
// at least (3000 + 1) * 2 = 6002 bytes and at most (3000 * 2 + 64) * 2 = 12128.
TEST_F(EditWindow, TheBlockGrowsInStepsAndTheHandleTellsWhatItHolds) {
  HWND e = make(kNoWrapStyle);
  SetFocus(e);
  // EM_GETHANDLE is read again after each key, because growing the block can change the handle.
  const auto handle = [&] { return reinterpret_cast<HLOCAL>(send(e, EM_GETHANDLE)); };
  // Typing moves the text to a new block only now and then, not at every key.
  int moves = 0;
  HLOCAL last = handle();
  ASSERT_NE(last, nullptr);
  std::u16string typed;
  for (int i = 0; i < 3000; ++i) {
    const char16_t c = static_cast<char16_t>(u'a' + i % 26);
    chars(e, std::u16string_view(&c, 1));
    typed += c;
    if (handle() != last) ++moves;
    last = handle();
  }
  EXPECT_LE(moves, 12);
  // The handle is the text with its terminator, in a block that may be larger.
  const std::size_t size = LocalSize(last);
  EXPECT_GE(size, (typed.size() + 1) * sizeof(WCHAR));
  EXPECT_LE(size, (typed.size() * 2 + 64) * sizeof(WCHAR));
  // The handle points at the text itself, terminator included, in UTF-16 units.
  EXPECT_EQ(std::u16string_view(static_cast<const char16_t*>(last), typed.size() + 1),
            std::u16string_view(typed.c_str(), typed.size() + 1));
  // A text much smaller than the block gives most of it back.
  SetWindowTextW(e, u"short");
  // Setting a short text shrinks the block to under a quarter of its grown size.
  EXPECT_LT(LocalSize(handle()), size / 4);
  EXPECT_EQ(std::u16string_view(static_cast<const char16_t*>(handle())), u"short");
  // Only a multi-line control has a handle.
  EXPECT_EQ(send(make(kSingleStyle, u"one line"), EM_GETHANDLE), 0);
}

// devtest::liveBlocks counts heap blocks. A control holds one for its text, typing reuses or
// replaces it without leaving an extra, and destruction frees it.
TEST_F(EditWindow, TheTextLivesOnTheLocalHeapAndIsFreedWithTheControl) {
  const long before = devtest::liveBlocks();
  HWND e = make(kNoWrapStyle, u"some text");
  EXPECT_EQ(devtest::liveBlocks(), before + 1);
  chars(e, u"more");
  EXPECT_EQ(devtest::liveBlocks(), before + 1);
  DestroyWindow(e);
  EXPECT_EQ(devtest::liveBlocks(), before);
}

// On a multi-line control a limit of 0 means 0xFFFF, unlike the 0x7FFE a single line gets.
TEST_F(EditWindow, LimitZeroOnMultiLineIsTheLargest) {
  HWND e = make();
  send(e, EM_SETLIMITTEXT, 0);
  EXPECT_EQ(send(e, EM_GETLIMITTEXT), 0xFFFF);
}

// Moving focus from e to single sends EN_SETFOCUS for e, then EN_KILLFOCUS for e, then EN_SETFOCUS
// for single. Both answer WM_GETDLGCODE alike, except that the multi-line control also wants every
// key.
TEST_F(EditWindow, FocusNotificationsAndDialogCode) {
  HWND e = make();
  HWND single = make(kSingleStyle);
  SetFocus(e);
  SetFocus(single);
  std::vector<std::pair<WORD, HWND>> got;
  for (const Notification& n : g_notes) got.emplace_back(n.code, n.from);
  EXPECT_EQ(got, (std::vector<std::pair<WORD, HWND>>{{EN_SETFOCUS, e}, {EN_KILLFOCUS, e}, {EN_SETFOCUS, single}}));
  EXPECT_EQ(send(e, WM_GETDLGCODE), DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  EXPECT_EQ(send(single, WM_GETDLGCODE), DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS);
}

// WM_GETFONT is null for a new control. Once a font is set it returns that handle, and the text
// survives the change.
TEST_F(EditWindow, FontIsNullUntilSet) {
  HWND e = make(kNoWrapStyle, u"abc");
  EXPECT_EQ(send(e, WM_GETFONT), 0);
  LOGFONTW lf{};
  lf.lfHeight = 24;
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(f, nullptr);
  send(e, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  EXPECT_EQ(send(e, WM_GETFONT), reinterpret_cast<LRESULT>(f));
  EXPECT_EQ(text(e), u"abc");
  // The control is destroyed before the font it still refers to is deleted.
  DestroyWindow(e);
  DeleteObject(f);
}

std::u16string numberedLines(int n) {
  std::u16string t;
  for (int i = 0; i < n; ++i) {
    if (i) t += u"\r\n";
    t += u"line " + os::fromUtf8(std::to_string(i));
  }
  return t;
}

// EM_LINESCROLL clamps the top line to 0 and to the last line, 49 of 50. Selecting the end of a
// multi-line control leaves the view where it was, so a saved top line can be restored after
// setting the selection.
TEST_F(EditWindow, LineScrollIsClampedAndSetSelDoesNotScroll) {
  const std::u16string t = numberedLines(50);
  HWND e = make(kWrapStyle, t.c_str());
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_EQ(send(e, EM_LINESCROLL, 0, 10), TRUE);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 10);
  send(e, EM_LINESCROLL, 0, -4);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 6);
  send(e, EM_LINESCROLL, 0, -100);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  send(e, EM_LINESCROLL, 0, 1000);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 49);  // the last line at the top
  // Restoring a view: select, then scroll to a saved top line.
  SetWindowTextW(e, t.c_str());
  setSel(e, static_cast<int>(t.size()), static_cast<int>(t.size()));
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  send(e, EM_LINESCROLL, 0, 20);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 20);
}

TEST_F(EditWindow, ScrollCaretBringsTheCaretLineIntoView) {
  const std::u16string t = numberedLines(50);
  HWND e = make(kWrapStyle, t.c_str(), 200, 100);
  const int start40 = static_cast<int>(send(e, EM_LINEINDEX, 40));
  setSel(e, start40, start40);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  send(e, EM_SCROLLCARET);
  const auto first = send(e, EM_GETFIRSTVISIBLELINE);
  EXPECT_LE(first, 40);
  EXPECT_GT(first, 30);
  // The caret's line is on screen: its y is inside the client area.
  const auto pos = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, static_cast<WPARAM>(start40)));
  RECT rc;
  GetClientRect(e, &rc);
  EXPECT_GE(static_cast<SHORT>(HIWORD(pos)), 0);
  EXPECT_LT(static_cast<SHORT>(HIWORD(pos)), rc.bottom);
  // Back at the top.
  setSel(e, 0, 0);
  send(e, EM_SCROLLCARET);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
}

// EM_SCROLL answers TRUE in the high word and the number of lines moved in the low word. The
// vertical range's nMax is 49, the last line index, and nPos follows the top line. An unknown code
// such as 99 answers FALSE.
TEST_F(EditWindow, ScrollMessagesMoveTheView) {
  const std::u16string t = numberedLines(50);
  HWND e = make(kWrapStyle, t.c_str(), 200, 100);
  const LRESULT r = send(e, EM_SCROLL, SB_LINEDOWN);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(r)), TRUE);
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(r)), 1);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 1);
  send(e, WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_GT(send(e, EM_GETFIRSTVISIBLELINE), 1);
  send(e, WM_VSCROLL, SB_BOTTOM);
  const LRESULT bottom = send(e, EM_GETFIRSTVISIBLELINE);
  EXPECT_GT(bottom, 30);
  EXPECT_LT(bottom, 50);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 49);
  EXPECT_EQ(si.nPos, bottom);
  send(e, WM_VSCROLL, SB_TOP);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  EXPECT_EQ(send(e, EM_SCROLL, 99), FALSE);
}

// SB_THUMBPOSITION and SB_THUMBTRACK carry the target line in wParam's high word.
TEST_F(EditWindow, ThumbPositionScrollsToTheLine) {
  const std::u16string t = numberedLines(50);
  HWND e = make(kWrapStyle, t.c_str(), 200, 100);
  send(e, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 12));
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 12);
  send(e, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3));
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 3);
}

// Keys posted through the input queue edit the text: Enter adds a break and Backspace removes 'd'.
// After UpdateWindow, the null driver's screenText rows show both lines.
TEST_F(EditWindow, TypedKeysThroughTheQueueReachTheScreen) {
  HWND e = make(kWrapStyle, u"", 200, 100);
  SetFocus(e);
  devtest::typeText(u"typed here");
  devtest::pressKey(VK_RETURN);
  devtest::typeText(u"second");
  devtest::pressKey(VK_BACK);
  devtest::pump();
  EXPECT_EQ(text(e), u"typed here\r\nsecon");
  // dynamic_cast yields null unless the installed driver is the null one, whose screen can be read
  // back as text.
  auto* null = dynamic_cast<display::NullDriver*>(&os::driver());
  ASSERT_NE(null, nullptr);
  UpdateWindow(e);
  const std::vector<std::u16string> screen = null->screenText();
  bool first = false, second = false;
  for (const std::u16string& row : screen) {
    first = first || row.find(u"typed here") != std::u16string::npos;
    second = second || row.find(u"secon") != std::u16string::npos;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

TEST_F(EditWindow, KeysMoveAndShiftExtends) {
  // "one two" holds 0-6, CR LF 7-8, and "three" 9-13; the text ends at 14.
  HWND e = make(kNoWrapStyle, u"one two\r\nthree");
  SetFocus(e);
  setSel(e, 0, 0);
  // Down from column 7 clamps to the end of the shorter line, 14. Up then goes back to 7, not to
  // column 5 of the first line. From 14, Ctrl+Left stops at 9, then at the break at 7.
  const std::vector<KeyStep> steps = {
      {VK_RIGHT, 0, {1, 1}},
      {VK_END, 0, {7, 7}},
      {VK_RIGHT, 0, {9, 9}},          // over CR LF at once
      {VK_LEFT, 0, {7, 7}},
      {VK_HOME, MOD_SHIFT, {0, 7}},   // extends back to the line start
      {VK_RIGHT, 0, {7, 7}},          // collapses to the selection's end
      {VK_DOWN, 0, {14, 14}},
      {VK_UP, 0, {7, 7}},
      {VK_HOME, MOD_CONTROL, {0, 0}},
      {VK_RIGHT, MOD_CONTROL, {4, 4}},  // next word
      {VK_RIGHT, MOD_CONTROL | MOD_SHIFT, {4, 7}},
      {VK_END, MOD_CONTROL, {14, 14}},
      {VK_LEFT, MOD_CONTROL, {9, 9}},
      {VK_LEFT, MOD_CONTROL, {7, 7}},   // stops at the line break
      {VK_HOME, MOD_CONTROL | MOD_SHIFT, {0, 7}},
  };
  pressKeys(e, steps);
}

// Ctrl+Insert copies, Shift+Delete cuts, and Shift+Insert pastes, each through the real key path.
TEST_F(EditWindow, ShiftDeleteCutsCtrlInsertCopiesShiftInsertPastes) {
  HWND e = make(kNoWrapStyle, u"abcdef");
  SetFocus(e);
  os::setClipboardText(u"");
  setSel(e, 0, 2);
  devtest::pressKey(VK_INSERT, MOD_CONTROL);
  devtest::pump();
  EXPECT_EQ(os::clipboardText(), u"ab");
  setSel(e, 2, 4);
  devtest::pressKey(VK_DELETE, MOD_SHIFT);
  devtest::pump();
  EXPECT_EQ(text(e), u"abef");
  EXPECT_EQ(os::clipboardText(), u"cd");
  setSel(e, 4, 4);
  devtest::pressKey(VK_INSERT, MOD_SHIFT);
  devtest::pump();
  EXPECT_EQ(text(e), u"abefcd");
}

// On a one-line control EM_GETFIRSTVISIBLELINE gives the first character shown. Putting the caret
// at 200 in a 100-pixel control scrolls it somewhere between 100 and 200, with no EM_SCROLLCARET
// needed.
TEST_F(EditWindow, SingleLineScrollsSidewaysToTheCaret) {
  const std::u16string t(200, u'q');
  HWND e = make(kSingleStyle, t.c_str(), 100, 20);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
  setSel(e, 200, 200);  // a single-line control follows the caret at once
  const LRESULT first = send(e, EM_GETFIRSTVISIBLELINE);
  EXPECT_GT(first, 100);
  EXPECT_LT(first, 200);
  setSel(e, 0, 0);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
}

// PageDown moves the caret by a page of lines and scrolls that line to the top. PageUp brings both
// back to 0.
TEST_F(EditWindow, PageDownMovesByAPageOfLines) {
  const std::u16string t = numberedLines(60);
  HWND e = make(kWrapStyle, t.c_str(), 200, 100);
  SetFocus(e);
  setSel(e, 0, 0);
  devtest::pressKey(VK_NEXT);
  devtest::pump();
  const LRESULT line = send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(sel(e).first));
  EXPECT_GT(line, 1);
  EXPECT_LT(line, 10);
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), line);
  devtest::pressKey(VK_PRIOR);
  devtest::pump();
  EXPECT_EQ(sel(e), std::make_pair(0, 0));
  EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 0);
}

// Thirty typed line breaks push the caret past the 100-pixel view, and the view follows it without
// EM_SCROLLCARET.
TEST_F(EditWindow, TypingScrollsTheCaretIntoView) {
  HWND e = make(kWrapStyle, u"", 200, 100);
  SetFocus(e);
  for (int i = 0; i < 30; ++i) chars(e, u"x\r");
  EXPECT_GT(send(e, EM_GETFIRSTVISIBLELINE), 20);
}

TEST_F(EditWindow, MouseClickDragShiftClickAndDoubleClick) {
  // "hello brave world" holds 0-16, CR LF 17-18, and "next" starts at 19.
  HWND e = make(kNoWrapStyle, u"hello brave world\r\nnext");
  // A point 2 pixels below the top of the character's cell, so it falls inside that character's
  // line.
  auto at = [&](int index) {
    const auto p = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, static_cast<WPARAM>(index)));
    return MAKELPARAM(LOWORD(p), static_cast<WORD>(HIWORD(p) + 2));
  };
  // A button press takes focus and capture and puts the caret at the pressed character. A move
  // with the button down extends the selection; the release gives capture back.
  send(e, WM_LBUTTONDOWN, MK_LBUTTON, at(6));
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(GetCapture(), e);
  EXPECT_EQ(sel(e), std::make_pair(6, 6));
  send(e, WM_MOUSEMOVE, MK_LBUTTON, at(11));
  EXPECT_EQ(sel(e), std::make_pair(6, 11));
  send(e, WM_LBUTTONUP, 0, at(11));
  EXPECT_EQ(GetCapture(), nullptr);
  send(e, WM_MOUSEMOVE, 0, at(2));
  EXPECT_EQ(sel(e), std::make_pair(6, 11));  // no button: no change
  // Shift-click extends from the anchor 6 left by the drag, giving 2..6.
  send(e, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(2));
  send(e, WM_LBUTTONUP, 0, at(2));
  EXPECT_EQ(sel(e), std::make_pair(2, 6));   // extends from the anchor
  // A double click on 8, inside "brave", selects 6..12: the word and the blank after it.
  send(e, WM_LBUTTONDBLCLK, MK_LBUTTON, at(8));
  send(e, WM_LBUTTONUP, 0, at(8));
  EXPECT_EQ(sel(e), std::make_pair(6, 12));  // the word and its blank
  // Past the end of a line: before its break.
  send(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 2));
  send(e, WM_LBUTTONUP, 0, MAKELPARAM(190, 2));
  EXPECT_EQ(sel(e), std::make_pair(17, 17));
  // EM_CHARFROMPOS gives character 20, the 'e' of "next", in the low word and its line, 1, in the
  // high word.
  const auto cp = static_cast<std::uintptr_t>(send(e, EM_CHARFROMPOS, 0, at(20)));
  EXPECT_EQ(LOWORD(cp), 20);
  EXPECT_EQ(HIWORD(cp), 1);
}

// The caret and selection ends never fall inside a surrogate pair, and the
// user's own moves never between a character and its combining marks.
TEST_F(EditWindow, CaretAndSelectionKeepCharactersWhole) {
  // x, an emoji pair (1-2), e with two marks (3-5), y, a lone low surrogate, z
  HWND e = make(kNoWrapStyle, u"x\U0001F600e\u0301\u0323y\xDCFFz");
  SetFocus(e);
  setSel(e, 0, 0);
  // Right steps 0 to 1, over the pair to 3, over e and both marks to 6, then 7 and 8. Shift+End
  // with the anchor at 6 gives 6..9.
  const std::vector<KeyStep> steps = {
      {VK_RIGHT, 0, {1, 1}},         {VK_RIGHT, 0, {3, 3}},          {VK_RIGHT, 0, {6, 6}},
      {VK_RIGHT, 0, {7, 7}},         {VK_RIGHT, 0, {8, 8}},          {VK_LEFT, 0, {7, 7}},
      {VK_LEFT, 0, {6, 6}},          {VK_LEFT, MOD_SHIFT, {3, 6}},   {VK_LEFT, MOD_SHIFT, {1, 6}},
      {VK_RIGHT, MOD_SHIFT, {3, 6}}, {VK_END, MOD_SHIFT, {6, 9}},
  };
  pressKeys(e, steps);
  // A program's selection inside the pair moves before it; marks are its to set.
  setSel(e, 2, 4);
  EXPECT_EQ(sel(e), std::make_pair(1, 4));
  setSel(e, 2, 2);
  EXPECT_EQ(sel(e), std::make_pair(1, 1));
  // A click on a mark's place lands before its character.
  auto at = [&](int index) {
    const auto p = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, static_cast<WPARAM>(index)));
    return MAKELPARAM(LOWORD(p), static_cast<WORD>(HIWORD(p) + 2));
  };
  // A click at each place from 0 to 9 must never leave the caret inside the pair (2) or among the
  // marks (4, 5).
  for (int i = 0; i <= 9; ++i) {
    send(e, WM_LBUTTONDOWN, MK_LBUTTON, at(i));
    send(e, WM_LBUTTONUP, 0, at(i));
    const int c = sel(e).first;
    EXPECT_TRUE(c != 2 && c != 4 && c != 5) << "click at " << i << " put the caret at " << c;
  }
  // Delete after x takes the whole pair; then the e and its marks.
  setSel(e, 1, 1);
  devtest::pressKey(VK_DELETE, 0);
  devtest::pump();
  EXPECT_EQ(text(e), u"xe\u0301\u0323y\xDCFFz");
  devtest::pressKey(VK_DELETE, 0);
  devtest::pump();
  EXPECT_EQ(text(e), u"xy\xDCFFz");
  // The lone surrogate stays as it is until deleted itself.
  devtest::pressKey(VK_RIGHT, 0);
  devtest::pressKey(VK_RIGHT, 0);
  devtest::pump();
  chars(e, u"\b");
  EXPECT_EQ(text(e), u"xyz");
}

// EM_POSFROMCHAR answers -1 past the text's end. The end itself, 3, has a position, and adjacent
// characters lie one character width apart.
TEST_F(EditWindow, PosFromCharBeyondTheTextIsMinusOne) {
  HWND e = make(kNoWrapStyle, u"abc");
  EXPECT_EQ(send(e, EM_POSFROMCHAR, 4), -1);
  EXPECT_NE(send(e, EM_POSFROMCHAR, 3), -1);
  const auto a = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, 0));
  const auto b = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, 1));
  EXPECT_EQ(LOWORD(b) - LOWORD(a), charWidth(e, u'a'));
}

TEST_F(EditWindow, ReadOnlyRefusesEdits) {
  HWND e = make(kNoWrapStyle, u"fixed");
  send(e, EM_SETREADONLY, TRUE);
  setSel(e, 0, 5);
  chars(e, u"x");
  replace(e, u"y");
  send(e, WM_CUT);
  EXPECT_EQ(text(e), u"fixed");
  send(e, EM_SETREADONLY, FALSE);
  chars(e, u"x");
  EXPECT_EQ(text(e), u"x");
}

TEST_F(EditWindow, SubclassingKeepsTheClassProcedureCallable) {
  HWND e = make(kNoWrapStyle, u"abc");
  // The unary + turns a lambda without captures into a plain function pointer, which cannot
  // capture. The saved procedure and the counter therefore live in statics.
  static WNDPROC saved = nullptr;
  static int seen = 0;
  seen = 0;
  saved = reinterpret_cast<WNDPROC>(GetWindowLongW(e, GWL_WNDPROC));
  ASSERT_NE(saved, nullptr);
  SetWindowLongW(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CHAR) ++seen;
    // The subclass counts each WM_CHAR and passes every message on to the class procedure through
    // CallWindowProcW.
    return CallWindowProcW(saved, h, m, w, l);
  }));
  setSel(e, 3, 3);
  chars(e, u"d");
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(text(e), u"abcd");
}

TEST_F(EditWindow, ANotificationMayDestroyTheControl) {
  // Static for the same reason: the host's procedure is a lambda with no captures.
  static HWND victim = nullptr;
  HWND host = CreateWindowExW(0, u"EditTestParent", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
  // A parent that destroys the control on its first change.
  SetWindowLongW(host, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // victim is nulled before DestroyWindow, so later notifications, including any sent during the
    // destruction, fall through to DefWindowProcW.
    if (m == WM_COMMAND && HIWORD(w) == EN_UPDATE && victim) {
      HWND v = victim;
      victim = nullptr;
      DestroyWindow(v);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }));
  victim = CreateWindowExW(0, u"EDIT", u"", kNoWrapStyle, 0, 0, 80, 80, host, nullptr, nullptr, nullptr);
  HWND e = victim;
  ASSERT_NE(e, nullptr);
  // The typed character's EN_UPDATE destroys the control while it is still handling WM_CHAR. The
  // control must cope with that, and afterwards IsWindow reports the handle gone.
  send(e, WM_CHAR, u'x', 1);
  EXPECT_FALSE(IsWindow(e));
  DestroyWindow(host);
}

}  // namespace

namespace {

// A display that records what is drawn, with 6-pixel characters.
class RecordingDriver final : public display::Driver {
 public:
  // One text draw: screen position, characters and text colour.
  struct Run {
    int x, y;
    std::u16string text;
    display::Color fg;
  };
  // One rectangle fill and its colour.
  struct Fill {
    display::Rect r;
    display::Color c;
  };
  std::vector<Run> runs;
  std::vector<Fill> fills;

  const char* name() const override { return "recording"; }
  // A fixed 240x320 screen. Lines are 12 pixels apart and every character is 6 pixels wide, so
  // positions in the paint tests are exact multiples.
  int width() const override { return 240; }
  int height() const override { return 320; }
  void fillRect(const display::Rect& r, display::Color c) override { fills.push_back(Fill{r, c}); }
  void drawText(int x, int y, const display::Rect&, const display::FontSpec&, const char16_t* text, int count,
                display::Color fg) override {
    runs.push_back(Run{x, y, std::u16string(text, static_cast<std::size_t>(count)), fg});
  }
  void setCaret(bool, int, int, int) override {}
  void present() override {}
  display::FontMetrics metrics(const display::FontSpec&) override {
    display::FontMetrics m;
    m.height = 12;
    m.ascent = 10;
    m.descent = 2;
    m.aveCharWidth = 6;
    m.maxCharWidth = 6;
    return m;
  }
  int charWidth(const display::FontSpec&, char32_t) override { return 6; }
  std::vector<std::u16string> fontFamilies() override { return {u"Sans"}; }
  // Never reports input, so only messages the tests send reach the controls.
  bool poll(display::InputEvent&) override { return false; }

  // First run whose text matches exactly, or null. Runs split at selection edges, so a selected
  // word is its own run.
  const Run* find(std::u16string_view s) const {
    for (const Run& r : runs)
      if (r.text == s) return &r;
    return nullptr;
  }
  // Whether the last fill under the point had this colour.
  bool filled(int x, int y, display::Color c) const {
    // Fills are searched newest first: the last fill covering the point decides. A point no fill
    // covers gives false.
    for (auto it = fills.rbegin(); it != fills.rend(); ++it)
      if (x >= it->r.left && x < it->r.right && y >= it->r.top && y < it->r.bottom) return it->c == c;
    return false;
  }
};

class EditPaint : public EditWindow {
 protected:
  void SetUp() override {
    // The driver is installed before the base SetUp, so the parent and every control draw into it.
    // rec_ keeps a pointer after the unique_ptr moves into os::setDriver, and it is used only
    // while that driver is installed.
    auto d = std::make_unique<RecordingDriver>();
    rec_ = d.get();
    os::setDriver(std::move(d));
    EditWindow::SetUp();
  }
  void TearDown() override {
    EditWindow::TearDown();
    // After the windows are gone, a null driver of the profile's screen size takes over again for
    // the tests that follow.
    os::setDriver(display::makeNullDriver(os::profile().screenWidth, os::profile().screenHeight));
  }
  // Client 0,0 in screen coordinates; the driver records screen positions.
  POINT origin(HWND e) {
    POINT p{0, 0};
    ClientToScreen(e, &p);
    return p;
  }
  // Clears the records first, so only this paint shows. The erase flag on InvalidateRect makes the
  // background fill too, and UpdateWindow paints now.
  void paint(HWND e) {
    rec_->runs.clear();
    rec_->fills.clear();
    InvalidateRect(e, nullptr, TRUE);
    UpdateWindow(e);
  }
  RecordingDriver* rec_ = nullptr;
};

// With a left margin of 3, "hello " (6 characters * 6 pixels = 36) starts at 3, so "world" starts
// at 3 + 36. The second line is drawn one 12-pixel line lower.
TEST_F(EditPaint, SelectionInHighlightColoursAfterTheMargin) {
  HWND e = make(kNoWrapStyle, u"hello world\r\nnext");
  send(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
  setSel(e, 6, 11);
  paint(e);
  const POINT o = origin(e);
  const auto* plain = rec_->find(u"hello ");
  const auto* chosen = rec_->find(u"world");
  const auto* second = rec_->find(u"next");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(chosen, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(plain->x, o.x + 3);
  EXPECT_EQ(plain->y, o.y);
  EXPECT_EQ(plain->fg, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(chosen->x, o.x + 3 + 36);
  EXPECT_EQ(chosen->fg, GetSysColor(COLOR_HIGHLIGHTTEXT));
  // One pixel inside each run: the selected run lies on a highlight fill, the plain run does not.
  EXPECT_TRUE(rec_->filled(o.x + 3 + 36 + 1, o.y + 1, GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_FALSE(rec_->filled(o.x + 3 + 1, o.y + 1, GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(second->y, o.y + 12);
}

TEST_F(EditPaint, WithoutNoHideSelTheSelectionShowsOnlyWithFocus) {
  // Without ES_NOHIDESEL an unfocused control draws the whole line as one plain run. With focus,
  // the selected "hello" becomes its own run in the highlight text colour.
  HWND e = make(kNoWrapStyle & ~ES_NOHIDESEL, u"hello world");
  setSel(e, 0, 5);
  paint(e);
  ASSERT_NE(rec_->find(u"hello world"), nullptr);  // one run: nothing selected shows
  EXPECT_EQ(rec_->find(u"hello world")->fg, GetSysColor(COLOR_WINDOWTEXT));
  SetFocus(e);
  paint(e);
  ASSERT_NE(rec_->find(u"hello"), nullptr);
  EXPECT_EQ(rec_->find(u"hello")->fg, GetSysColor(COLOR_HIGHLIGHTTEXT));
}

// A tab advances to the next multiple of eight average characters, 8 * 6 = 48 pixels, so b is at
// 48 and c at 96 with no margins. No tab character ever reaches drawText.
TEST_F(EditPaint, TabsExpandToEightAverageCharacters) {
  HWND e = make(kNoWrapStyle, u"a\tb\tc");
  paint(e);
  const POINT o = origin(e);
  ASSERT_NE(rec_->find(u"b"), nullptr);
  ASSERT_NE(rec_->find(u"c"), nullptr);
  EXPECT_EQ(rec_->find(u"b")->x, o.x + 48);
  EXPECT_EQ(rec_->find(u"c")->x, o.x + 96);
  for (const auto& r : rec_->runs) EXPECT_EQ(r.text.find(u'\t'), std::u16string::npos);
}

TEST_F(EditPaint, OnlyTheVisibleLinesAreDrawn) {
  const std::u16string t = numberedLines(200);
  HWND e = make(kWrapStyle, t.c_str(), 200, 120);
  send(e, EM_LINESCROLL, 0, 100);
  paint(e);
  int drawn = 0;
  for (const auto& r : rec_->runs)
    if (r.text.rfind(u"line ", 0) == 0) ++drawn;
  EXPECT_GE(drawn, 9);
  EXPECT_LE(drawn, 11);
  const POINT o = origin(e);
  ASSERT_NE(rec_->find(u"line 100"), nullptr);
  EXPECT_EQ(rec_->find(u"line 100")->y, o.y);
  EXPECT_EQ(rec_->find(u"line 99"), nullptr);
}

// Scrolling to the caret at 103 brings character 100 inside the client area. The horizontal range
// covers the whole 103 * 6 = 618-pixel line, so nMax + 1 equals 618.
TEST_F(EditPaint, HorizontalScrollFollowsTheCaretWithoutWrap) {
  const std::u16string t = std::u16string(100, u'x') + u"END";
  HWND e = make(kNoWrapStyle, t.c_str(), 200, 100);
  SetFocus(e);
  setSel(e, 103, 103);
  send(e, EM_SCROLLCARET);
  const auto p = static_cast<std::uintptr_t>(send(e, EM_POSFROMCHAR, 100));
  RECT rc;
  GetClientRect(e, &rc);
  const int x = static_cast<SHORT>(LOWORD(p));
  EXPECT_GE(x, 0);
  EXPECT_LT(x, rc.right);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(e, SB_HORZ, &si));
  EXPECT_GT(si.nPos, 0);
  EXPECT_EQ(si.nMax + 1, 103 * 6);
}

}  // namespace

// What the platform's reference pages for the edit control say, where a
// desktop system would differ.
class EditReference : public EditWindow {};

TEST_F(EditReference, DefaultLimitAndLimitTextWithZeroAndMinusOne) {
  // A new control takes up to 30,000 typed characters on the device.
  HWND multi = make();
  HWND single = make(kSingleStyle);
  EXPECT_EQ(send(multi, EM_GETLIMITTEXT), 30000);
  EXPECT_EQ(send(single, EM_GETLIMITTEXT), 30000);
  // Zero: 0x7FFE for a single line, 0xFFFF for several lines. Any other value
  // is held to 0x7FFE or 0x7FFFFFFE; -1 is the multi-line maximum.
  const struct {
    bool multiLine;
    WPARAM asked;
    LRESULT limit;
  } cases[] = {{false, 0, 0x7FFE},
               {true, 0, 0xFFFF},
               {false, static_cast<WPARAM>(-1), 0x7FFE},
               {true, static_cast<WPARAM>(-1), 0x7FFFFFFE},
               {false, 40000, 0x7FFE},
               {true, 40000, 40000}};
  // Each case sends EM_LIMITTEXT again to the same two controls, so each one replaces the limit
  // left by the one before.
  for (const auto& c : cases) {
    HWND e = c.multiLine ? multi : single;
    send(e, EM_LIMITTEXT, c.asked);
    EXPECT_EQ(send(e, EM_GETLIMITTEXT), c.limit) << c.multiLine << " " << c.asked;
  }
}

// The limit is raised with -1 first, so all 70000 characters go in.
TEST_F(EditReference, GetSelIsMinusOneOncePositionsPassSixteenBits) {
  HWND e = make(kNoWrapStyle);
  send(e, EM_LIMITTEXT, static_cast<WPARAM>(-1));
  std::u16string big(70000, u'a');
  SetWindowTextW(e, big.c_str());
  DWORD start = 0, end = 0;
  // An end of 65535 still fits the packed 16-bit return.
  setSel(e, 10, 65535);
  EXPECT_EQ(static_cast<DWORD>(send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end))),
            static_cast<DWORD>(MAKELONG(10, 65535)));
  setSel(e, 10, 65536);
  // One past 16 bits, the packed return becomes -1.
  EXPECT_EQ(send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)), -1);
  // The 32-bit values passed in still get the whole positions.
  EXPECT_EQ(start, 10u);
  EXPECT_EQ(end, 65536u);
}

TEST_F(EditReference, UndoOnASingleLineAlwaysSucceeds) {
  HWND single = make(kSingleStyle);
  HWND multi = make();
  // Nothing to undo: the single-line control still answers TRUE, the
  // multi-line one FALSE; the same for WM_UNDO and EM_UNDO.
  for (UINT m : {static_cast<UINT>(WM_UNDO), static_cast<UINT>(EM_UNDO)}) {
    EXPECT_EQ(send(single, m), TRUE);
    EXPECT_EQ(send(multi, m), FALSE);
  }
  // The two typed characters are one record, so one WM_UNDO empties the control.
  chars(multi, u"ab");
  EXPECT_EQ(send(multi, WM_UNDO), TRUE);
  EXPECT_EQ(text(multi), u"");
}

TEST_F(EditReference, AControlThatDoesNotScrollTakesOnlyWhatItShows) {
  // Single line without ES_AUTOHSCROLL: typing stops at the right edge.
  const int w = charWidth(make(kSingleStyle), u'm');
  // Room for five and a half 'm's, so a sixth does not fit.
  HWND single = make(WS_CHILD | WS_VISIBLE, u"", w * 5 + w / 2, 20);
  chars(single, u"mmmm");
  g_notes.clear();
  // One more 'm' fits; each of the other two is refused with its own EN_MAXTEXT.
  chars(single, u"mmm");
  EXPECT_EQ(text(single), u"mmmmm");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT, EN_MAXTEXT}));
  // Several lines without ES_AUTOVSCROLL: no line past the bottom; a paste is
  // cut to what still fits.
  HWND lines = make(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, u"", 200, 16 * 3);
  g_notes.clear();
  // Only three lines fit the 16 * 3 height, so the replacement is cut after "3" and ends with
  // EN_MAXTEXT.
  replace(lines, u"1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(text(lines), u"1\r\n2\r\n3");
  EXPECT_EQ(codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
  // The scrolling kinds are not held by their size.
  HWND scrolls = make(kNoWrapStyle, u"", 200, 16 * 3);
  replace(scrolls, u"1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(text(scrolls), u"1\r\n2\r\n3\r\n4\r\n5");
}
