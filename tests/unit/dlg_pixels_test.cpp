// Dialogs on a display of pixels: every text of the program's templates fits
// its control with the window display's real fonts on both shells, and the
// controls are drawn as frames and boxes, not as characters.
#include <algorithm>
#include <deque>

#include "display/null.h"
#include "display/windowfont.h"
#include "unit/dlg_support.h"
#include "unit/res_support.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::Template;

// Measures with the window display's fonts and records what is drawn, on a
// screen of the given size; no window is opened.
class PixelDriver : public display::Driver {
 public:
  struct Fill {
    display::Rect r;
    display::Color c;
  };
  struct Run {
    int x, y;
    std::u16string text;
  };
  PixelDriver(int w, int h, display::window::FontSet* fonts) : w_(w), h_(h), fonts_(fonts) {}

  const char* name() const override { return "pixels"; }
  int width() const override { return w_; }
  int height() const override { return h_; }
  bool drawsPixels() const override { return true; }
  void fillRect(const display::Rect& r, display::Color c) override { fills.push_back(Fill{r, c}); }
  void drawText(int x, int y, const display::Rect&, const display::FontSpec&, const char16_t* text, int count,
                display::Color) override {
    runs.push_back(Run{x, y, std::u16string(text, static_cast<std::size_t>(count))});
  }
  void setCaret(bool, int, int, int) override {}
  void present() override {}
  display::FontMetrics metrics(const display::FontSpec& f) override {
    if (fonts_) return fonts_->face(f).metrics();
    display::FontMetrics m;
    m.height = 13, m.ascent = 10, m.descent = 3, m.aveCharWidth = 6, m.maxCharWidth = 8;
    return m;
  }
  int charWidth(const display::FontSpec& f, char32_t c) override { return fonts_ ? fonts_->face(f).advance(c) : 6; }
  std::vector<std::u16string> fontFamilies() override { return {u"Sans"}; }
  bool poll(display::InputEvent& e) override {
    if (input.empty()) return false;
    e = input.front();
    input.pop_front();
    return true;
  }
  void mouse(display::EventKind kind, int x, int y) {
    display::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    input.push_back(e);
  }

  // The colour last filled under a point (0xFFFFFFFF: nothing).
  display::Color at(int x, int y) const {
    for (auto it = fills.rbegin(); it != fills.rend(); ++it)
      if (x >= it->r.left && x < it->r.right && y >= it->r.top && y < it->r.bottom) return it->c;
    return 0xFFFFFFFFu;
  }
  std::vector<Fill> fills;
  std::vector<Run> runs;
  std::deque<display::InputEvent> input;

 private:
  int w_, h_;
  display::window::FontSet* fonts_;
};

class Pixels : public DialogTest {
 protected:
  void use(int w, int h, display::window::FontSet* fonts) {
    auto d = std::make_unique<PixelDriver>(w, h, fonts);
    drv_ = d.get();
    os::setDriver(std::move(d));
  }
  void TearDown() override {
    DialogTest::TearDown();
    os::setDriver(display::makeNullDriver(os::profile().screenWidth, os::profile().screenHeight));
  }
  PixelDriver* drv_ = nullptr;
};

BOOL Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::u16string className(HWND h) {
  WCHAR buf[64] = {};
  GetClassNameW(h, buf, 64);
  return buf;
}

int widthOf(HWND h, const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  ReleaseDC(nullptr, dc);
  return s.cx;
}

std::u16string plain(const std::u16string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// The room a control leaves its text: a push button's face inside its
// edges, a check box's label beside its box.
int roomFor(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  int w = r.right - r.left;
  if (className(h) != u"BUTTON") return w;
  DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return w - 6;
  return w - 17;
}

TEST_F(Pixels, EveryTemplateTextFitsItsControlOnBothShells) {
  display::window::FontSet fonts;
  std::string error;
  ASSERT_TRUE(fonts.init(error)) << error;
  struct Screen {
    int w, h;
  };
  // The HPC shell's screen and the palm-size one; the window display draws
  // at any zoom with the places measured at the device size, so these hold
  // at every zoom.
  for (Screen s : {Screen{640, 240}, Screen{240, 320}}) {
    use(s.w, s.h, &fonts);
    for (WORD id : {105, 123, 128}) {
      SCOPED_TRACE(testing::Message() << "screen " << s.w << "x" << s.h << ", template " << id);
      HRSRC r = FindResourceW(restest::program(), MAKEINTRESOURCEW(id), RT_DIALOG);
      ASSERT_NE(r, nullptr);
      auto* t = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(restest::program(), r)));
      HWND dlg = keep(CreateDialogIndirectParamW(restest::program(), t, makeOwner(), Quiet, 0));
      ASSERT_NE(dlg, nullptr);
      RECT dr;
      GetWindowRect(dlg, &dr);
      EXPECT_LE(dr.right - dr.left, s.w);
      // The caption: its bold title, a margin and the box at the right.
      WCHAR title[128] = {};
      GetWindowTextW(dlg, title, 128);
      display::FontSpec bold = os::wm::captionFont();
      int titleW = 0;
      for (const char16_t* c = title; *c; ++c) titleW += fonts.face(bold).advance(*c);
      EXPECT_LE(titleW + 28, dr.right - dr.left) << "caption";
      int checked = 0;
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::u16string cls = className(c);
        DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
        if ((cls != u"STATIC" || (style & 0x1F) == SS_ICON) && cls != u"BUTTON") continue;
        WCHAR text[256] = {};
        GetWindowTextW(c, text, 256);
        std::u16string shown = plain(text);
        if (shown.empty()) continue;
        EXPECT_LE(widthOf(c, shown), roomFor(c)) << "\"" << std::string(shown.begin(), shown.end()) << "\"";
        ++checked;
      }
      EXPECT_GE(checked, 3);
      DestroyWindow(dlg);
    }
  }
}

TEST_F(Pixels, DefaultButtonIsFramedAndCheckBoxIsABox) {
  use(240, 320, nullptr);
  Template t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 120, 60, u"Looks");
  t.item(0x80, u"&Go", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 10, 30, 40, 14)
      .item(0x80, u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 30, 40, 14)
      .item(0x80, u"Match case", 100, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 8, 80, 10);
  HWND dlg = keep(CreateDialogIndirectParamW(nullptr, t.get(), makeOwner(), Quiet, 0));
  ASSERT_NE(dlg, nullptr);
  HWND box = GetDlgItem(dlg, 100);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  drv_->fills.clear();
  drv_->runs.clear();
  InvalidateRect(nullptr, nullptr, TRUE);
  devtest::pump();

  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), face = GetSysColor(COLOR_BTNFACE);
  auto screenRect = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  };
  struct Case {
    WORD id;
    bool framed;
  };
  for (Case c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
    SCOPED_TRACE(c.id);
    RECT r = screenRect(GetDlgItem(dlg, c.id));
    int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    // The default button's outer ring is the frame colour; another button's
    // top and left edges are lit.
    for (POINT p : {POINT{r.left, midY}, POINT{midX, r.top}})
      EXPECT_EQ(drv_->at(p.x, p.y) == frame, c.framed) << p.x << "," << p.y;
    for (POINT p : {POINT{r.right - 1, midY}, POINT{midX, r.bottom - 1}}) EXPECT_EQ(drv_->at(p.x, p.y), frame);
    // Inside its edges, the raised face.
    EXPECT_EQ(drv_->at(r.left + 5, r.top + 5), face);
  }
  // The check box: no bracket characters, a sunken box whose inside is the
  // window colour, and the mark drawn in it.
  for (const PixelDriver::Run& run : drv_->runs) {
    EXPECT_EQ(run.text.find(u'['), std::u16string::npos) << std::string(run.text.begin(), run.text.end());
    EXPECT_EQ(run.text.find(u'<'), std::u16string::npos);
  }
  // The box: its top edge is the first shadow line of the control's column,
  // its size that line's length; the mark is counted inside its two rings.
  RECT b = screenRect(box);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), ink = GetSysColor(COLOR_WINDOWTEXT);
  int top = b.top;
  while (top < b.bottom && drv_->at(b.left + 4, top) != shadow) ++top;
  ASSERT_LT(top, b.bottom);
  int size = 0;
  while (drv_->at(b.left + size, top) == shadow) ++size;
  EXPECT_GE(size, 9);
  for (int y = top; y < top + size - 1; ++y) EXPECT_EQ(drv_->at(b.left, y), shadow) << y;
  auto marks = [&] {
    int n = 0;
    for (int y = top + 2; y < top + size - 2; ++y)
      for (int x = b.left + 2; x < b.left + size - 2; ++x) n += drv_->at(x, y) == ink;
    return n;
  };
  EXPECT_GE(marks(), 10);
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  drv_->fills.clear();
  devtest::pump();
  EXPECT_EQ(marks(), 0);
  EXPECT_EQ(drv_->at(b.left + size / 2, top + size / 2), GetSysColor(COLOR_WINDOW));
}

// A window's vertical scroll bar: what each of its parts asks of the window.
std::vector<std::pair<int, int>>& scrolls() {
  static std::vector<std::pair<int, int>> s;
  return s;
}
LRESULT ScrollerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_VSCROLL) return DefWindowProcW(h, m, w, l);
  int code = LOWORD(static_cast<DWORD>(w)), pos = HIWORD(static_cast<DWORD>(w));
  scrolls().emplace_back(code, pos);
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  return 0;
}

TEST_F(Pixels, ScrollBarArrowsStepAndTheThumbDrags) {
  use(240, 320, nullptr);
  dlgtest::registerTestClass(u"TestScroller", ScrollerProc, GetSysColorBrush(COLOR_WINDOW));
  HWND h = keep(CreateWindowExW(0, u"TestScroller", u"", WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 220, nullptr, nullptr,
                                nullptr, nullptr));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  devtest::pump();
  os::wm::ScrollParts p;
  ASSERT_TRUE(os::wm::scrollParts(os::wm::get(h), SB_VERT, p));
  ASSERT_FALSE(IsRectEmpty(&p.thumb));
  auto click = [&](int x, int y) {
    drv_->mouse(display::EventKind::MouseDown, x, y);
    drv_->mouse(display::EventKind::MouseUp, x, y);
    devtest::pump();
  };
  using Steps = std::vector<std::pair<int, int>>;
  click((p.less.left + p.less.right) / 2, (p.less.top + p.less.bottom) / 2);
  click((p.more.left + p.more.right) / 2, (p.more.top + p.more.bottom) / 2);
  click((p.track.left + p.track.right) / 2, p.track.bottom - 1);
  EXPECT_EQ(scrolls(), (Steps{{SB_LINEUP, 0}, {SB_LINEDOWN, 0}, {SB_PAGEDOWN, 0}}));
  scrolls().clear();
  // Half the thumb's travel down: half the range less a page.
  int x = (p.thumb.left + p.thumb.right) / 2, y = p.thumb.top + 2;
  int travel = (p.track.bottom - p.track.top) - (p.thumb.bottom - p.thumb.top);
  drv_->mouse(display::EventKind::MouseDown, x, y);
  drv_->mouse(display::EventKind::MouseMove, x, y + travel / 4);
  drv_->mouse(display::EventKind::MouseMove, x, y + travel / 2);
  drv_->mouse(display::EventKind::MouseUp, x, y + travel / 2);
  devtest::pump();
  ASSERT_EQ(scrolls().size(), 4u);
  EXPECT_EQ(scrolls()[0].first, SB_THUMBTRACK);
  EXPECT_NEAR(scrolls()[0].second, 22, 2);
  EXPECT_EQ(scrolls()[1].first, SB_THUMBTRACK);
  EXPECT_NEAR(scrolls()[1].second, 45, 1);
  EXPECT_EQ(scrolls()[2], (std::pair<int, int>{SB_THUMBPOSITION, scrolls()[1].second}));
  EXPECT_EQ(scrolls()[3].first, SB_ENDSCROLL);
  // Dragging past the end stops at the last position.
  scrolls().clear();
  ASSERT_TRUE(os::wm::scrollParts(os::wm::get(h), SB_VERT, p));
  drv_->mouse(display::EventKind::MouseDown, x, (p.thumb.top + p.thumb.bottom) / 2);
  drv_->mouse(display::EventKind::MouseUp, x, p.bar.bottom + 100);
  devtest::pump();
  ASSERT_EQ(scrolls().size(), 2u);
  EXPECT_EQ(scrolls()[0], (std::pair<int, int>{SB_THUMBPOSITION, 90}));
}

}  // namespace
