// The "EDIT" window class: the text model and layout behind the platform's
// edit control messages, drawn and driven through the platform API only.
#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gwes/controls/controls.h"
#include "gwes/controls/edit/layout.h"
#include "gwes/controls/edit/textmodel.h"
#include "gwes/wm/wm.h"

namespace os {

namespace {

using edit::EditResult;
using edit::Layout;
using edit::Line;
using edit::TextModel;

constexpr LPCWSTR kClassName = u"EDIT";
// Tab stops sit this many average character widths apart; loadMetrics hands the layout that width
// in pixels, so an average width of 7 gives stops every 56 pixels.
constexpr int kTabChars = 8;

// The characters live on the local heap, so its exhaustion reaches the
// parent as EN_ERRSPACE like every other allocation of the platform.
class LocalHeapStorage final : public edit::Storage {
 public:
  // The size asked for is counted in UTF-16 units and turned into bytes here. LMEM_FIXED makes the
  // returned handle the block's own address, and a failed allocation hands its null straight back
  // to the model.
  char16_t* allocate(std::size_t units) override {
    return static_cast<char16_t*>(LocalAlloc(LMEM_FIXED, units * sizeof(char16_t)));
  }
  void release(char16_t* block) override { LocalFree(block); }
};

// Every control of the class shares this one storage object, built on first use.
LocalHeapStorage& localHeap() {
  static LocalHeapStorage s;
  return s;
}

// GetKeyState sets the sign bit while the key is down, as of the message being handled, so a
// negative value means pressed.
bool keyDown(int vk) { return GetKeyState(vk) < 0; }

enum class CharClass { Word, Blank, Break };
// Break is tested first, so a character that counts as both a break and a blank is treated as a
// break. Word moves and double-click selection group characters by this class.
CharClass classOf(char16_t c) {
  if (edit::isBreakChar(c)) return CharClass::Break;
  if (edit::isBlank(c)) return CharClass::Blank;
  return CharClass::Word;
}

// One instance per window, kept in controls(). The model holds the text, selection and undo. The
// layout holds the lines derived from that text and must be updated after every text change.
// firstLine_ and xOffset_ are the view over those lines, and the caret is placed from all three.
class EditControl {
 public:
  // The text model allocates through the shared local heap storage.
  explicit EditControl(HWND hwnd) : hwnd_(hwnd), model_(&localHeap()) {}

  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool destroyed() const { return destroyed_; }

 private:
  // ---- style and geometry ----
  DWORD style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  bool multiLine() const { return (style() & ES_MULTILINE) != 0; }
  // Only a multi-line control without ES_AUTOHSCROLL wraps. The style is read anew on each call,
  // so changed style bits take effect at once.
  bool wraps() const { return multiLine() && !(style() & ES_AUTOHSCROLL); }
  bool readOnly() const { return (style() & ES_READONLY) != 0; }
  int textLeft() const { return leftMargin_; }
  // Never below 1, even when the margins exceed the client width: a width of 10 with margins of 6
  // and 6 gives 1.
  int textWidth() const { return std::max(1, clientWidth_ - leftMargin_ - rightMargin_); }
  // Counts whole lines only and is at least 1: a height of 40 with 16-pixel lines gives 2.
  int visibleLines() const { return std::max(1, clientHeight_ / lineHeight_); }
  std::size_t lineCount() const { return layout_.lineCount(); }

  // ---- fonts and measuring ----
  void loadMetrics();
  int charWidth(char32_t c);
  // Returns the object that was selected before, for the caller to put back; null when nothing
  // could be selected.
  HGDIOBJ selectFont(HDC dc);

  // ---- layout and view ----
  void relayout();
  void readClient();
  void applyChange(const EditResult& r);
  std::size_t lineOf(std::size_t pos) const { return layout_.lineFromChar(pos); }
  std::size_t posFromPoint(int x, int y) const;
  void clampScroll();
  bool scrollCaretIntoView();
  bool caretInView(std::size_t& first, int& x) const;
  bool caretInView() const {
    std::size_t first;
    int x;
    return caretInView(first, x);
  }
  void scrollTo(std::ptrdiff_t firstLine, int xOffset, bool clampToPage);
  void updateScrollBars();
  void placeCaret();
  void invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

  // ---- edits and notifications ----
  bool notify(WORD code);
  // Sends what an edit calls for; false when the control went away meanwhile.
  bool finishEdit(const EditResult& r, bool scroll, bool sendChange = true);
  void insertTyped(std::u16string_view s);
  // Text typed in one go (a paste from the display): what typing it character
  // by character gives, made as one edit.
  void typeText(std::u16string_view in);
  // Replaces the selection with as much of s as a control that does not
  // scroll can still show (all of s when it scrolls).
  EditResult replaceFitting(std::u16string_view s, TextModel::Undo undo);
  void copy();
  void cut();
  void clear();
  void paste();
  bool undo();

  // ---- selection and movement ----
  void setSelection(std::size_t anchor, std::size_t caret, bool scroll);
  void moveCaret(std::size_t pos, bool extend);
  std::size_t prevPos(std::size_t pos) const;
  std::size_t nextPos(std::size_t pos) const;
  std::size_t prevWord(std::size_t pos) const;
  std::size_t nextWord(std::size_t pos) const;
  std::size_t lineEndForCaret(std::size_t line) const;
  std::size_t verticalMove(std::ptrdiff_t lines);
  void selectWordAt(std::size_t pos);

  // ---- messages ----
  LRESULT onCreate(const CREATESTRUCTW* cs);
  LRESULT onSetText(LPCWSTR text);
  LRESULT onGetText(WPARAM capacity, LPWSTR buffer) const;
  LRESULT onKeyDown(WPARAM vk);
  LRESULT onChar(WPARAM ch);
  LRESULT onSetSel(WPARAM wParam, LPARAM lParam);
  LRESULT onLineLength(WPARAM wParam) const;
  LRESULT onGetLine(WPARAM line, LPARAM buffer) const;
  LRESULT onScroll(int bar, WPARAM wParam);
  LRESULT onLineScroll(int chars, int lines);
  void onPaint();
  void paintLine(HDC dc, std::size_t index, int y, bool showSel);

  HWND hwnd_;
  TextModel model_;
  Layout layout_;
  bool destroyed_ = false;
  char16_t pendingHigh_ = 0;  // first half of a typed surrogate pair

  HFONT font_ = nullptr;  // what WM_GETFONT returns; null: the system font
  // Defaults in use until loadMetrics can read the font.
  int lineHeight_ = 16;
  int aveCharWidth_ = 8;
  // Widths in the current font, per UTF-16 unit in pages of 256 made when a
  // character of the page turns up (-1: not measured yet); beyond the BMP by
  // character.
  std::vector<std::unique_ptr<std::array<std::int16_t, 256>>> widthPages_;
  // The high byte picks the page and the low byte the slot: 0x0416 lands in page 4, slot 0x16. A
  // page is created on first touch, filled with -1. widthPages_ must already hold 256 entries,
  // which loadMetrics ensures.
  std::int16_t& widthSlot(char16_t c) {
    auto& page = widthPages_[c >> 8];
    if (!page) {
      page = std::make_unique<std::array<std::int16_t, 256>>();
      page->fill(-1);
    }
    return (*page)[c & 0xFF];
  }
  // Characters above the BMP are cached here by code point instead of in the pages.
  std::unordered_map<char32_t, int> wideWidths_;

  // Client size in pixels, read by readClient on creation and WM_SIZE.
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  // Margins in pixels, set by EM_SETMARGINS.
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  // Index of the topmost shown line, and the horizontal scroll in pixels.
  std::size_t firstLine_ = 0;
  int xOffset_ = 0;
  int preferredX_ = -1;  // kept across Up/Down

  // caretShown_ keeps ShowCaret and HideCaret paired, and dragging_ is set while the left button
  // selects with mouse capture.
  bool focus_ = false;
  bool caretShown_ = false;
  bool dragging_ = false;
  // Keeps updateScrollBars from running again while SetScrollInfo is still at work inside it.
  bool updatingBars_ = false;
};

// Maps window handles to controls. Shared pointers let editWndProc keep a control alive after its
// entry is erased.
std::unordered_map<HWND, std::shared_ptr<EditControl>>& controls() {
  static std::unordered_map<HWND, std::shared_ptr<EditControl>> map;
  return map;
}

// ---- fonts and measuring ----

HGDIOBJ EditControl::selectFont(HDC dc) {
  // A null font_ falls back to the stock system font. When even that is missing, nothing is
  // selected and null is returned.
  HGDIOBJ f = font_ ? font_ : GetStockObject(SYSTEM_FONT);
  return f ? SelectObject(dc, f) : nullptr;
}

// Clears both width caches, since widths belong to one font, then measures anew. When GetDC fails,
// the old line height and average width stay, the caches remain empty and are filled later one
// character at a time.
void EditControl::loadMetrics() {
  widthPages_.clear();
  widthPages_.resize(256);
  wideWidths_.clear();
  HDC dc = GetDC(hwnd_);
  if (dc) {
    HGDIOBJ old = selectFont(dc);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm)) {
      // External leading is part of the line height. The floor of 1 keeps visibleLines and
      // posFromPoint from dividing by zero.
      lineHeight_ = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
      aveCharWidth_ = std::max<LONG>(1, tm.tmAveCharWidth);
    }
    // The printable ASCII range in one go; the rest as it turns up.
    for (char16_t c = 0x20; c < 0x7F; ++c) {
      SIZE sz{};
      // A failed measurement stores 0, not -1, so that character is not measured again.
      widthSlot(c) = GetTextExtentPoint32W(dc, &c, 1, &sz) ? static_cast<std::int16_t>(sz.cx) : 0;
    }
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
  }
  // The layout calls back into this control for each width it needs, so charWidth fills the caches
  // lazily.
  layout_.setMetrics([this](char32_t c) { return charWidth(c); }, kTabChars * aveCharWidth_);
}

// Looks in the cache for the character's range first, and on a miss measures it with a window DC
// and stores the result.
int EditControl::charWidth(char32_t c) {
  if (c < 0x10000) {
    std::int16_t known = widthSlot(static_cast<char16_t>(c));
    if (known >= 0) return known;
  }
  if (c >= 0x10000) {
    auto it = wideWidths_.find(c);
    if (it != wideWidths_.end()) return it->second;
  }
  char16_t units[2];
  int n = 1;
  if (c >= 0x10000) {
    // A character beyond the BMP is measured as its surrogate pair: 0x1F600 minus 0x10000 is
    // 0xF600, whose top bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
    units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<char16_t>(c);
  }
  // The average width stands in when no DC is available or the measurement fails.
  int w = aveCharWidth_;
  if (HDC dc = GetDC(hwnd_)) {
    HGDIOBJ old = selectFont(dc);
    SIZE sz{};
    if (GetTextExtentPoint32W(dc, units, n, &sz)) w = sz.cx;
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
  }
  // Held to 0..0x7FFF so it fits an int16_t slot and can never look like the -1 of an unmeasured
  // entry.
  w = std::max(0, std::min(w, 0x7FFF));
  if (c < 0x10000)
    widthSlot(static_cast<char16_t>(c)) = static_cast<std::int16_t>(w);
  else
    wideWidths_[c] = w;
  return w;
}

// ---- layout and view ----

void EditControl::readClient() {
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  clientWidth_ = rc.right - rc.left;
  clientHeight_ = rc.bottom - rc.top;
}

// Rebuilds every line from the whole text. It is used where the width or the fonts change, while
// edits go through applyChange.
void EditControl::relayout() {
  // A control not yet given a size does not wrap: one character a line helps no one.
  const int width = wraps() && clientWidth_ - leftMargin_ - rightMargin_ > 0 ? textWidth() : 0;
  layout_.setWrapWidth(width);
  layout_.rebuild(model_.text());
  // The rebuild may leave fewer lines than firstLine_ expects.
  clampScroll();
}

void EditControl::applyChange(const EditResult& r) {
  // Updates the layout only around the changed span that the model reports, and only when the text
  // changed.
  if (r.changed) layout_.update(model_.text(), r.change);
}

std::size_t EditControl::posFromPoint(int x, int y) const {
  // Floor division, so points above the top map to rows above: y -1 and -16 give row -1, and y -17
  // gives row -2.
  std::ptrdiff_t row = y < 0 ? -1 - (-1 - y) / lineHeight_ : y / lineHeight_;
  // A one-line control takes any height as its only line.
  if (!multiLine()) row = 0;
  std::ptrdiff_t line = static_cast<std::ptrdiff_t>(firstLine_) + row;
  // Clicks above the first line or below the last land on that line.
  line = std::clamp<std::ptrdiff_t>(line, 0, static_cast<std::ptrdiff_t>(lineCount()) - 1);
  // Turns the window x into a text x by removing the left margin and adding the horizontal scroll.
  return layout_.charAtX(model_.text(), static_cast<std::size_t>(line), x - textLeft() + xOffset_);
}

void EditControl::clampScroll() {
  // Keeps firstLine_ on an existing line. Unlike scrollTo with clampToPage, this still lets the
  // last line sit at the top.
  if (lineCount() == 0 || firstLine_ >= lineCount()) firstLine_ = lineCount() ? lineCount() - 1 : 0;
  if (!multiLine()) firstLine_ = 0;
  if (wraps()) xOffset_ = 0;
  xOffset_ = std::max(0, xOffset_);
}

// With clampToPage, the view stops once the last line reaches the bottom: with 50 lines and 20
// shown, the top line can go no further than 30. Without it, any line can be at the top.
void EditControl::scrollTo(std::ptrdiff_t firstLine, int xOffset, bool clampToPage) {
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(lineCount());
  const std::ptrdiff_t last = clampToPage ? std::max<std::ptrdiff_t>(0, count - visibleLines()) : count - 1;
  const std::size_t first = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(firstLine, 0, std::max<std::ptrdiff_t>(0, last)));
  int x = std::max(0, xOffset);
  if (wraps()) x = 0;
  // An unchanged view returns early, with no repaint and no scroll bar update.
  if (first == firstLine_ && x == xOffset_) return;
  firstLine_ = multiLine() ? first : 0;
  xOffset_ = x;
  invalidate();
  updateScrollBars();
  placeCaret();
}

// Changes only the view and the repaint. The caller must then update the scroll bars and place the
// caret. Returns whether the view moved.
bool EditControl::scrollCaretIntoView() {
  std::size_t first;
  int x;
  if (caretInView(first, x)) return false;
  firstLine_ = first;
  xOffset_ = x;
  invalidate();
  return true;
}

// Whether the caret is in view; else where the view would show it.
bool EditControl::caretInView(std::size_t& first, int& x) const {
  const std::size_t caret = model_.caret();
  const std::size_t line = lineOf(caret);
  first = firstLine_;
  if (multiLine()) {
    const std::size_t page = static_cast<std::size_t>(visibleLines());
    if (line < first) first = line;
    else if (line >= first + page) first = line - page + 1;
  }
  x = xOffset_;
  if (!wraps()) {
    const int cx = layout_.xOf(model_.text(), line, caret);
    const int w = textWidth();
    // The view moves so that the caret ends up a quarter width inside. With w 400, a caret at x
    // 500 and a view at 0, the new offset is 200 and the caret shows at 300. A caret at 50 with a
    // view at 100 gives max(0, -50), so 0.
    if (cx < x) x = std::max(0, cx - w / 4);
    else if (cx >= x + w) x = cx - w + w / 4;
  }
  return first == firstLine_ && x == xOffset_;
}

void EditControl::updateScrollBars() {
  if (updatingBars_) return;
  updatingBars_ = true;
  const DWORD s = style();
  if (s & WS_VSCROLL) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                  static_cast<int>(lineCount()) - 1, static_cast<UINT>(visibleLines()),
                  static_cast<int>(firstLine_), 0};
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  }
  if (s & WS_HSCROLL) {
    // The widest line plus both margins, with no range at all when wrapping: a widest line of 600
    // with margins of 2 and 2 gives 0..603.
    const int range = wraps() ? 0 : layout_.widestLine() + leftMargin_ + rightMargin_;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, range - 1),
                  static_cast<UINT>(std::max(1, clientWidth_)), xOffset_, 0};
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
  }
  updatingBars_ = false;
}

void EditControl::placeCaret() {
  // A caret exists only while the control has focus.
  if (!focus_) return;
  const std::size_t caret = model_.caret();
  const std::size_t line = lineOf(caret);
  // One extra line counts, because a partly shown line at the bottom still holds a visible caret.
  const bool inView = line >= firstLine_ && line < firstLine_ + static_cast<std::size_t>(visibleLines()) + 1;
  const int x = textLeft() + layout_.xOf(model_.text(), line, caret) - xOffset_;
  // min avoids an unsigned wrap when the caret's line is above the view; inView is false then
  // anyway.
  const int y = static_cast<int>(line - std::min(line, firstLine_)) * lineHeight_;
  // A caret scrolled out sideways is hidden rather than drawn outside the client.
  if (inView && x >= 0 && x <= clientWidth_) {
    SetCaretPos(x, y);
    if (!caretShown_) {
      ShowCaret(hwnd_);
      caretShown_ = true;
    }
  } else if (caretShown_) {
    HideCaret(hwnd_);
    caretShown_ = false;
  }
}

// ---- edits and notifications ----

bool EditControl::notify(WORD code) {
  // The parent receives WM_COMMAND with the control ID from GWL_ID in the low word and the code in
  // the high word. It returns false when the parent's handling destroyed this control, and callers
  // must stop touching it then.
  HWND parent = GetParent(hwnd_);
  if (parent) {
    const WORD id = static_cast<WORD>(GetWindowLongW(hwnd_, GWL_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd_));
  }
  return !destroyed_;
}

// Sends EN_UPDATE before the view is redrawn and EN_CHANGE after. Each early false return stops
// work on a control that the parent destroyed during a notification.
bool EditControl::finishEdit(const EditResult& r, bool scroll, bool sendChange) {
  // A failed allocation sends EN_ERRSPACE alone, and no change is applied.
  if (r.noMemory) return notify(EN_ERRSPACE);
  if (r.changed) {
    applyChange(r);
    // A new text drops the column kept for Up and Down.
    preferredX_ = -1;
    if (sendChange && !notify(EN_UPDATE)) return false;
    if (scroll) scrollCaretIntoView();
    clampScroll();
    updateScrollBars();
    invalidate();
    placeCaret();
    if (sendChange && !notify(EN_CHANGE)) return false;
  }
  // EN_MAXTEXT follows the change notifications, and is sent even when nothing fitted and the text
  // is unchanged.
  if (r.truncated) return notify(EN_MAXTEXT);
  return true;
}

EditResult EditControl::replaceFitting(std::u16string_view s, TextModel::Undo undo) {
  // A control bounds its text when it cannot scroll the way its text grows: multi-line without
  // ES_AUTOVSCROLL, or one-line without ES_AUTOHSCROLL.
  const bool bounded = multiLine() ? !(style() & ES_AUTOVSCROLL) : !(style() & ES_AUTOHSCROLL);
  bool cut = false;
  // A control with no size yet has no space to measure against, so all of s goes in.
  if (bounded && !s.empty() && clientWidth_ > 0 && clientHeight_ > 0) {
    // Each test copies the whole text, applies the replacement and lays out a copy of the layout
    // from scratch.
    auto fits = [&](std::u16string_view part) {
      std::u16string t(model_.text());
      t.replace(model_.selStart(), model_.selEnd() - model_.selStart(), part);
      Layout trial = layout_;
      trial.rebuild(t);
      // Multi-line: every line must fit the client height. One-line: the text must fit the text
      // width.
      if (multiLine()) return static_cast<int>(trial.lineCount()) * lineHeight_ <= clientHeight_;
      return trial.widestLine() <= textWidth();
    };
    if (!fits(s)) {
      cut = true;
      std::size_t lo = 0, hi = s.size();  // a prefix of lo fits, one of hi does not
      // Binary search on the prefix length. For 10 units of which 6 fit: mid 5 fits, so lo is 5;
      // mid 7 does not, so hi is 7; mid 6 fits, so lo is 6, and the loop ends with 6.
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(edit::cutToFit(s, mid)) ? lo : hi) = mid;
      }
      s = edit::cutToFit(s, lo);
    }
  }
  // The model may cut the text further against its limit and set truncated itself.
  EditResult r = model_.replaceSelection(s, undo);
  if (cut) r.truncated = true;
  return r;
}

void EditControl::insertTyped(std::u16string_view s) {
  if (readOnly()) return;
  // Typed characters use the Typing kind of undo, unlike the Record kind used by pastes, clears
  // and typeText.
  finishEdit(replaceFitting(s, TextModel::Undo::Typing), true);
}

namespace {

// The break Enter inserts at some point of a typed run: the first break of
// the text as it then stands, the run so far between the text before and
// after it (each part's first break found once).
class TypedBreaks {
 public:
  // before and after are the text on either side of the selection, and the typed run goes between
  // them.
  TypedBreaks(std::u16string_view before, std::u16string_view after)
      : before_(before), after_(after), inBefore_(firstBreakChar(before)), inAfter_(firstBreakChar(after)) {}

  // The first break of before+run+after decides the form. "\n" gives "\n", "\r" followed by "\n"
  // gives "\r\n", a lone "\r" gives "\r", and a text with no break at all gives "\r\n".
  std::u16string_view next(const std::u16string& run) {
    std::size_t at = inBefore_;
    if (at == npos && inRun_ != npos) at = before_.size() + inRun_;
    if (at == npos && inAfter_ != npos) at = before_.size() + run.size() + inAfter_;
    std::u16string_view brk = u"\r\n";
    if (at != npos) brk = charAt(run, at) == u'\n' ? u"\n" : charAt(run, at + 1) == u'\n' ? u"\r\n" : u"\r";
    // The run's first break begins where the caller is about to append this break, at the run's
    // current size.
    if (inRun_ == npos) inRun_ = run.size();
    return brk;
  }

 private:
  static constexpr std::size_t npos = std::u16string_view::npos;
  static std::size_t firstBreakChar(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (edit::isBreakChar(s[i])) return i;
    return npos;
  }
  // Reads the joined text before+run+after by position, with 0 past its end.
  char16_t charAt(const std::u16string& run, std::size_t i) const {
    if (i < before_.size()) return before_[i];
    i -= before_.size();
    if (i < run.size()) return run[i];
    i -= run.size();
    return i < after_.size() ? after_[i] : 0;
  }

  std::u16string_view before_, after_;
  std::size_t inBefore_, inAfter_;
  std::size_t inRun_ = npos;  // the run's first break, once it has one
};

}  // namespace

void EditControl::typeText(std::u16string_view in) {
  // Ends any typing run first, so this edit is not joined to typing before it.
  model_.endTyping();
  if (readOnly() || in.empty()) return;
  const DWORD s = style();
  const std::u16string_view t = model_.text();
  TypedBreaks breaks(t.substr(0, model_.selStart()), t.substr(model_.selEnd()));
  std::u16string run;
  run.reserve(in.size() + in.size() / 16);
  bool refused = false;
  for (char16_t c : in) {
    // Each CR and each LF of the input makes one break, so a pasted CR LF gives two, as two Enter
    // keys would.
    if (edit::isBreakChar(c)) {
      // One-line controls drop breaks.
      if (!multiLine()) continue;
      const std::u16string_view brk = breaks.next(run);
      // Until something is typed the selection is still there to count.
      run += run.empty() ? model_.enterBreak() : brk;
      continue;
    }
    if (c == u'\t') {
      if (multiLine()) run += c;
      continue;
    }
    // A paste is text: the control keys Backspace, Ctrl+Z and the like do nothing in it.
    if (c < 0x20 || c == 0x7F) continue;
    // Characters other than digits are refused, and one beep at the end stands for all of them.
    if ((s & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
      refused = true;
      continue;
    }
    // With both case styles set, the upper mapping runs first and the lower one undoes it, so 'a'
    // ends as 'a'.
    if ((s & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if ((s & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    run += c;
  }
  if (refused) MessageBeep(0);
  // When filtering leaves nothing, no edit and no notification follow.
  if (run.empty()) return;
  // Undone on its own, apart from typing before and after it.
  finishEdit(replaceFitting(run, TextModel::Undo::Record), true);
}

void EditControl::copy() {
  // Password controls never put their text on the clipboard.
  if (model_.hasSelection() && !(style() & ES_PASSWORD)) setClipboardText(std::u16string(model_.selectedText()));
}

void EditControl::clear() {
  if (readOnly() || !model_.hasSelection()) return;
  // A deletion made through the model with its own undo record.
  finishEdit(model_.replaceSelection(u"", TextModel::Undo::Record), true);
}

void EditControl::cut() {
  if (readOnly()) return;
  // In a password control, copy does nothing, yet the selection is still removed.
  copy();
  clear();
}

void EditControl::paste() {
  if (readOnly()) return;
  std::u16string text = clipboardText();
  if (!multiLine()) {
    // A one-line control keeps the clipboard text only up to its first CR or LF.
    const std::size_t brk = text.find_first_of(u"\r\n");
    if (brk != std::u16string::npos) text.resize(brk);
  }
  // An empty clipboard still deletes the selection.
  if (text.empty() && !model_.hasSelection()) return;
  finishEdit(replaceFitting(text, TextModel::Undo::Record), true);
}

bool EditControl::undo() {
  if (readOnly() || !model_.canUndo()) return false;
  const EditResult r = model_.undo();
  finishEdit(r, true);
  // True only when the undo changed the text.
  return r.changed;
}

// ---- selection and movement ----

void EditControl::setSelection(std::size_t anchor, std::size_t caret, bool scroll) {
  const std::size_t oldStart = model_.selStart(), oldEnd = model_.selEnd();
  model_.setSelection(anchor, caret);
  // Any selection change ends the current typing run in the model.
  model_.endTyping();
  if (scroll) scrollCaretIntoView();
  // A selection that stays the same is not repainted.
  if (model_.selStart() != oldStart || model_.selEnd() != oldEnd) invalidate();
  updateScrollBars();
  placeCaret();
}

void EditControl::moveCaret(std::size_t pos, bool extend) {
  // A point or a line position may fall inside a character: its start.
  pos = edit::characterStart(model_.text(), pos, edit::Whole::Characters);
  // extend keeps the model's anchor, so the selection runs from there to pos.
  setSelection(extend ? model_.anchor() : pos, pos, true);
}

std::size_t EditControl::prevPos(std::size_t pos) const {
  return edit::prevCharacter(model_.text(), pos, edit::Whole::Characters);
}

std::size_t EditControl::nextPos(std::size_t pos) const {
  return edit::nextCharacter(model_.text(), pos, edit::Whole::Characters);
}

// Word moves stop at the start of words and at line breaks.
std::size_t EditControl::nextWord(std::size_t pos) const {
  const std::u16string_view t = model_.text();
  if (pos >= t.size()) return t.size();
  if (classOf(t[pos]) == CharClass::Break) return nextPos(pos);
  std::size_t p = pos;
  if (classOf(t[p]) == CharClass::Word)
    while (p < t.size() && classOf(t[p]) == CharClass::Word) ++p;
  while (p < t.size() && classOf(t[p]) == CharClass::Blank) ++p;
  return p;
}

// In "ab  cd", from 6 it skips "cd" to 4; from 4 it skips the blanks and then "ab" to 0.
std::size_t EditControl::prevWord(std::size_t pos) const {
  const std::u16string_view t = model_.text();
  if (pos == 0) return 0;
  std::size_t p = pos;
  while (p > 0 && classOf(t[p - 1]) == CharClass::Blank) --p;
  // After skipping blanks, the move stops just after the break. Right after a break, it steps over
  // the break itself.
  if (p > 0 && classOf(t[p - 1]) == CharClass::Break) return p == pos ? prevPos(pos) : p;
  while (p > 0 && classOf(t[p - 1]) == CharClass::Word) --p;
  return p;
}

// End of a line for the caret: before the break, or on a wrapped line before
// its last character (the line's end is the next line's start).
std::size_t EditControl::lineEndForCaret(std::size_t line) const {
  const Line& ln = layout_.line(line);
  // A hard line's end already lies before its break, and an empty line has only that one position.
  if (ln.hard || ln.end == ln.start) return ln.end;
  return prevPos(ln.end);
}

std::size_t EditControl::verticalMove(std::ptrdiff_t lines) {
  const std::size_t caret = model_.caret();
  const std::size_t line = lineOf(caret);
  // The first of a run of vertical moves records the caret's x. Later moves aim for that x, so the
  // caret comes back to its column after passing short lines.
  if (preferredX_ < 0) preferredX_ = layout_.xOf(model_.text(), line, caret);
  const std::ptrdiff_t target =
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(line) + lines, 0, static_cast<std::ptrdiff_t>(lineCount()) - 1);
  return layout_.charAtX(model_.text(), static_cast<std::size_t>(target), preferredX_);
}

void EditControl::selectWordAt(std::size_t pos) {
  const std::u16string_view t = model_.text();
  std::size_t a = pos, b = pos;
  // A click on a line break selects nothing and only places the caret.
  if (pos < t.size() && classOf(t[pos]) == CharClass::Break) {
    setSelection(pos, pos, true);
    return;
  }
  // At the end of the text the character before decides the class, and an empty text counts as
  // blank.
  const CharClass k = pos < t.size() ? classOf(t[pos]) : (pos > 0 ? classOf(t[pos - 1]) : CharClass::Blank);
  if (k == CharClass::Break) {
    setSelection(pos, pos, true);
    return;
  }
  while (a > 0 && classOf(t[a - 1]) == k) --a;
  while (b < t.size() && classOf(t[b]) == k) ++b;
  // A word takes its trailing blanks along.
  if (k == CharClass::Word)
    while (b < t.size() && classOf(t[b]) == CharClass::Blank) ++b;
  setSelection(a, b, true);
}

// ---- messages ----

LRESULT EditControl::onCreate(const CREATESTRUCTW* cs) {
  // The client size must be known before the first layout so wrapping has its width.
  readClient();
  loadMetrics();
  // A window name given as an integer resource is ignored. A text the model cannot take fails
  // creation with -1, and editWndProc then drops the control.
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && !model_.setText(view(cs->lpszName))) return -1;
  relayout();
  updateScrollBars();
  return 0;
}

LRESULT EditControl::onSetText(LPCWSTR text) {
  std::u16string_view s = text ? view(text) : std::u16string_view();
  // Returns FALSE and reports EN_ERRSPACE when the model cannot take the text.
  if (!model_.setText(s)) {
    notify(EN_ERRSPACE);
    return FALSE;
  }
  // A new text is shown from its top-left.
  firstLine_ = 0;
  xOffset_ = 0;
  preferredX_ = -1;
  relayout();
  // A multi-line control reports no change for a text set from outside.
  if (!multiLine() && !notify(EN_UPDATE)) return TRUE;
  updateScrollBars();
  invalidate();
  placeCaret();
  if (!multiLine()) notify(EN_CHANGE);
  return TRUE;
}

LRESULT EditControl::onGetText(WPARAM capacity, LPWSTR buffer) const {
  if (!buffer || capacity == 0) return 0;
  // capacity counts the terminator: capacity 5 with a 10-unit text copies 4 units, a NUL, and
  // returns 4.
  const std::size_t n = std::min<std::size_t>(model_.length(), capacity - 1);
  std::copy_n(model_.c_str(), n, buffer);
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT EditControl::onSetSel(WPARAM wParam, LPARAM lParam) {
  const int start = static_cast<int>(wParam);
  const int end = static_cast<int>(lParam);
  // A negative start removes the selection.
  if (start < 0) {
    // The selection goes; the caret stays where it is.
    setSelection(model_.caret(), model_.caret(), !multiLine());
    return 0;
  }
  std::size_t s = static_cast<std::size_t>(start);
  // A negative end means the end of the text.
  std::size_t e = end < 0 ? model_.length() : static_cast<std::size_t>(end);
  // Reversed bounds are accepted. After the swap the caret always sits at the larger position.
  if (s > e) std::swap(s, e);
  // Half a surrogate pair is no character: an end there moves before it.
  s = edit::characterStart(model_.text(), s, edit::Whole::Pairs);
  e = edit::characterStart(model_.text(), e, edit::Whole::Pairs);
  // A multi-line control leaves scrolling to EM_SCROLLCARET.
  setSelection(s, e, !multiLine());
  preferredX_ = -1;
  return 0;
}

LRESULT EditControl::onLineLength(WPARAM wParam) const {
  // A one-line control answers with its whole text, line breaks included.
  if (!multiLine()) return static_cast<LRESULT>(model_.length());
  const int index = static_cast<int>(wParam);
  // With "hello world" on one line and 3..8 selected, 3 units come before and 11-8 = 3 after,
  // giving 6.
  if (index < 0) {
    // Characters of the selected lines outside the selection.
    const Line& first = layout_.line(lineOf(model_.selStart()));
    const Line& last = layout_.line(lineOf(model_.selEnd()));
    const std::size_t before = model_.selStart() - first.start;
    const std::size_t after = last.end > model_.selEnd() ? last.end - model_.selEnd() : 0;
    return static_cast<LRESULT>(before + after);
  }
  // wParam is a character position here, not a line number; any position past the text gives 0.
  if (static_cast<std::size_t>(index) > model_.length()) return 0;
  const Line& ln = layout_.line(lineOf(static_cast<std::size_t>(index)));
  return static_cast<LRESULT>(ln.end - ln.start);
}

LRESULT EditControl::onGetLine(WPARAM line, LPARAM buffer) const {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out) return 0;
  const std::size_t index = multiLine() ? static_cast<std::size_t>(line) : 0;
  if (index >= lineCount()) return 0;
  // The first WORD of the buffer holds its capacity on entry, and the copied line overwrites it.
  // No terminating NUL is added.
  const std::size_t capacity = *reinterpret_cast<const WORD*>(out);
  const Line& ln = layout_.line(index);
  const std::size_t n = std::min(capacity, ln.end - ln.start);
  std::copy_n(model_.c_str() + ln.start, n, out);
  return static_cast<LRESULT>(n);
}

LRESULT EditControl::onLineScroll(int chars, int lines) {
  if (!multiLine()) return FALSE;
  // Characters are scaled by the average width. The line count is not clamped to a full page, so
  // the last line can reach the top.
  scrollTo(static_cast<std::ptrdiff_t>(firstLine_) + lines, xOffset_ + chars * aveCharWidth_, false);
  return TRUE;
}

LRESULT EditControl::onScroll(int bar, WPARAM wParam) {
  const WORD code = LOWORD(wParam);
  const int thumb = HIWORD(wParam);
  if (bar == SB_VERT) {
    // A page keeps one line of overlap: 20 visible lines scroll by 19.
    const std::ptrdiff_t page = std::max(1, visibleLines() - 1);
    std::ptrdiff_t first = static_cast<std::ptrdiff_t>(firstLine_);
    switch (code) {
      case SB_LINEUP: first -= 1; break;
      case SB_LINEDOWN: first += 1; break;
      case SB_PAGEUP: first -= page; break;
      case SB_PAGEDOWN: first += page; break;
      case SB_TOP: first = 0; break;
      // One past the end; scrollTo pulls it back to the last full page.
      case SB_BOTTOM: first = static_cast<std::ptrdiff_t>(lineCount()); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: first = thumb; break;
      default: return 0;
    }
    const std::size_t before = firstLine_;
    scrollTo(first, xOffset_, true);
    // Lines actually moved, negative for upward, which EM_SCROLL passes on.
    return static_cast<LRESULT>(static_cast<std::ptrdiff_t>(firstLine_) - static_cast<std::ptrdiff_t>(before));
  }
  int x = xOffset_;
  // A page is the text width less one average character, but never less than one character.
  const int page = std::max(aveCharWidth_, textWidth() - aveCharWidth_);
  switch (code) {
    case SB_LINEUP: x -= aveCharWidth_; break;
    case SB_LINEDOWN: x += aveCharWidth_; break;
    case SB_PAGEUP: x -= page; break;
    case SB_PAGEDOWN: x += page; break;
    case SB_TOP: x = 0; break;
    case SB_BOTTOM: x = layout_.widestLine(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: x = thumb; break;
    default: return 0;
  }
  // Stops once the widest line's end is in view: a widest line of 600, margins totalling 4 and a
  // client of 300 allow at most 304.
  x = std::min(x, std::max(0, layout_.widestLine() + leftMargin_ + rightMargin_ - clientWidth_));
  scrollTo(static_cast<std::ptrdiff_t>(firstLine_), x, true);
  return 0;
}

LRESULT EditControl::onKeyDown(WPARAM vk) {
  const bool shift = keyDown(VK_SHIFT);
  const bool ctrl = keyDown(VK_CONTROL);
  const std::size_t caret = model_.caret();
  // Only vertical keys keep the remembered column; every other key drops it.
  const bool keepX = vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT;
  if (!keepX) preferredX_ = -1;
  switch (vk) {
    case VK_LEFT:
      // With a selection and no Shift, Left collapses it to its start, and Right to its end.
      if (model_.hasSelection() && !shift)
        moveCaret(model_.selStart(), false);
      else
        moveCaret(ctrl ? prevWord(caret) : prevPos(caret), shift);
      break;
    case VK_RIGHT:
      if (model_.hasSelection() && !shift)
        moveCaret(model_.selEnd(), false);
      else
        moveCaret(ctrl ? nextWord(caret) : nextPos(caret), shift);
      break;
    case VK_UP:
    case VK_DOWN:
      if (multiLine()) {
        moveCaret(verticalMove(vk == VK_UP ? -1 : 1), shift);
      } else {
        // In a one-line control, Up goes to the start and Down to the end.
        moveCaret(vk == VK_UP ? 0 : model_.length(), shift);
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (multiLine()) {
        const std::ptrdiff_t page = std::max(1, visibleLines() - 1);
        const std::ptrdiff_t dir = vk == VK_PRIOR ? -page : page;
        // The target is computed from the current view before the view scrolls by the same page,
        // so the caret keeps its place on the screen.
        const std::size_t pos = verticalMove(dir);
        const int keep = preferredX_;
        scrollTo(static_cast<std::ptrdiff_t>(firstLine_) + dir, xOffset_, true);
        moveCaret(pos, shift);
        preferredX_ = keep;
      }
      break;
    case VK_HOME:
      // Home goes to the start of the shown line, which on wrapped text is not always a line
      // break; Ctrl+Home and one-line controls go to the start of the text.
      moveCaret(ctrl || !multiLine() ? 0 : layout_.line(lineOf(caret)).start, shift);
      break;
    case VK_END:
      moveCaret(ctrl || !multiLine() ? model_.length() : lineEndForCaret(lineOf(caret)), shift);
      break;
    case VK_DELETE:
      if (readOnly()) break;
      // Shift+Delete with a selection cuts it; otherwise the model deletes forward.
      if (shift && model_.hasSelection()) {
        cut();
      } else {
        finishEdit(model_.deleteForward(), true);
      }
      break;
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes.
      if (ctrl) copy();
      else if (shift) paste();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT EditControl::onChar(WPARAM wParam) {
  const char16_t ch = static_cast<char16_t>(wParam);
  // A pair comes as two WM_CHARs: its first half waits for the second, so
  // the limit takes or refuses the character whole. A half alone still goes in.
  if (pendingHigh_) {
    const char16_t pair[2] = {pendingHigh_, ch};
    pendingHigh_ = 0;
    if (edit::isLowSurrogate(ch)) {
      insertTyped(std::u16string_view(pair, 2));
      return 0;
    }
    // The pending high half goes in alone, and ch is then handled as usual.
    insertTyped(std::u16string_view(pair, 1));
  }
  switch (ch) {
    case 0x08:
      // The model deletes backward from the caret or deletes the selection.
      if (!readOnly()) finishEdit(model_.deleteBackward(), true);
      return 0;
    case 0x1A: undo(); return 0;     // Ctrl+Z
    case 0x18: cut(); return 0;      // Ctrl+X
    case 0x03: copy(); return 0;     // Ctrl+C
    case 0x16: paste(); return 0;    // Ctrl+V
    case u'\r':
    case u'\n':
      // Enter inserts the model's break form; one-line controls ignore it.
      if (multiLine()) insertTyped(model_.enterBreak());
      return 0;
    case u'\t':
      if (multiLine()) insertTyped(u"\t");
      return 0;
    default:
      break;
  }
  // Any other control character is dropped.
  if (ch < 0x20 || ch == 0x7F) return 0;
  const DWORD s = style();
  char16_t c = ch;
  if ((s & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
    MessageBeep(0);
    return 0;
  }
  if ((s & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  if ((s & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  // Case mapping leaves surrogates as they are; a high half waits here for its partner.
  if (edit::isHighSurrogate(c)) {
    pendingHigh_ = c;
    return 0;
  }
  insertTyped(std::u16string_view(&c, 1));
  return 0;
}

void EditControl::paintLine(HDC dc, std::size_t index, int y, bool showSel) {
  const std::u16string_view t = model_.text();
  const Line& ln = layout_.line(index);
  const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  const COLORREF normal = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  // Without showSel both bounds are 0, so no character counts as selected.
  const std::size_t selA = showSel ? model_.selStart() : 0;
  const std::size_t selB = showSel ? model_.selEnd() : 0;
  // Drawing is clipped to the text area between the margins and to this line's row.
  const RECT clip{textLeft(), y, clientWidth_ - rightMargin_, y + lineHeight_};
  const int origin = textLeft() - xOffset_;
  int x = 0;
  std::size_t i = ln.start;
  while (i < ln.end) {
    const bool selected = i >= selA && i < selB;
    // A run ends at a tab, at a selection edge or at the line's end.
    std::size_t j = i;
    int w = 0;
    // A tab is one run whose width reaches the next tab stop as the layout computes it. It is
    // never drawn as text.
    if (t[i] == u'\t') {
      w = layout_.xOf(t, index, i + 1) - x;
      j = i + 1;
    } else {
      const std::size_t edge = selected ? selB : (i < selA ? selA : ln.end);
      while (j < ln.end && j < edge && t[j] != u'\t') ++j;
      w = layout_.xOf(t, index, j) - x;
    }
    if (selected) {
      RECT r{origin + x, y, origin + x + w, y + lineHeight_};
      IntersectRect(&r, &r, &clip);
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    // Runs entirely outside the clip are skipped.
    if (t[i] != u'\t' && origin + x < clip.right && origin + x + w > clip.left) {
      SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : normal);
      SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      ExtTextOutW(dc, origin + x, y, ETO_CLIPPED, &clip, t.data() + i, static_cast<UINT>(j - i), nullptr);
    }
    x += w;
    i = j;
  }
  // A selected line break shows as a little highlight after the line.
  if (ln.hard && ln.end < t.size() && ln.end >= selA && ln.end < selB) {
    RECT r{origin + x, y, origin + x + aveCharWidth_ / 2 + 1, y + lineHeight_};
    IntersectRect(&r, &r, &clip);
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
}

void EditControl::onPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd_, &ps);
  if (!dc) return;
  RECT all{0, 0, clientWidth_, clientHeight_};
  // The whole client is filled here, since WM_ERASEBKGND erases nothing.
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ old = selectFont(dc);
  SetBkMode(dc, TRANSPARENT);
  // A one-line field with a border is underlined across its width: it shows
  // where to type even where no border can be drawn (character cells).
  HFONT field = nullptr;
  if (!multiLine() && (style() & WS_BORDER) && !os::gdi::pixelLooks()) {
    LOGFONTW lf{};
    if (GetObjectW(font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(SYSTEM_FONT), sizeof lf, &lf)) {
      lf.lfUnderline = TRUE;
      field = CreateFontIndirectW(&lf);
    }
    if (field) {
      SelectObject(dc, field);
      // Enough underlined blanks to span the width: a client of 200 with an average width of 8
      // gives 26.
      const std::u16string blanks(static_cast<std::size_t>(clientWidth_ / std::max(1, aveCharWidth_) + 1), u' ');
      ExtTextOutW(dc, 0, 0, ETO_CLIPPED, &all, blanks.data(), static_cast<UINT>(blanks.size()), nullptr);
    }
  }
  // A selection shows only while focused unless ES_NOHIDESEL is set.
  const bool showSel = model_.hasSelection() && (focus_ || (style() & ES_NOHIDESEL));
  // One extra row covers a partly shown line at the bottom.
  const std::size_t rows = static_cast<std::size_t>(visibleLines()) + 1;
  for (std::size_t r = 0; r < rows && firstLine_ + r < lineCount(); ++r) {
    const int y = static_cast<int>(r) * lineHeight_;
    // Rows outside the update rectangle are skipped.
    if (y >= ps.rcPaint.bottom || y + lineHeight_ <= ps.rcPaint.top) continue;
    paintLine(dc, firstLine_ + r, y, showSel);
  }
  if (old) SelectObject(dc, old);
  // The underlined font is deleted only after the old font is selected back.
  if (field) DeleteObject(field);
  EndPaint(hwnd_, &ps);
}

LRESULT EditControl::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return onCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_DESTROY:
      if (focus_) DestroyCaret();
      focus_ = false;
      // From here on, notify returns false, so any edit still in progress stops.
      destroyed_ = true;
      return 0;
    case WM_SIZE: {
      // A caret in view stays in view (a narrower window wraps it further down).
      const bool keepCaret = caretInView();
      const int oldWidth = clientWidth_;
      readClient();
      // Only wrapped text depends on the width, so other controls keep their layout.
      if (wraps() && clientWidth_ != oldWidth) relayout();
      clampScroll();
      if (keepCaret) scrollCaretIntoView();
      updateScrollBars();
      invalidate();
      placeCaret();
      return 0;
    }
    case WM_SETTEXT:
      return onSetText(reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
      return onGetText(wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(model_.length());
    case WM_SETFONT: {
      const bool keepCaret = caretInView();
      // Widths and line heights follow the new font, so everything is measured and laid out again.
      font_ = reinterpret_cast<HFONT>(wParam);
      loadMetrics();
      relayout();
      if (keepCaret) scrollCaretIntoView();
      if (focus_) {
        DestroyCaret();
        // The caret is recreated at the new line height and starts hidden.
        CreateCaret(hwnd_, nullptr, 1, lineHeight_);
        caretShown_ = false;
      }
      updateScrollBars();
      placeCaret();
      // The low word of lParam asks for a redraw.
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) invalidate();
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
      // Nothing is erased: onPaint fills the background itself.
      return 1;
    case WM_PAINT:
      onPaint();
      return 0;
    case WM_SYSCOLORCHANGE:
    case WM_ENABLE:
      invalidate();
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      // Multi-line controls with ES_WANTRETURN take every key, Enter included.
      if (multiLine() && (style() & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      focus_ = true;
      CreateCaret(hwnd_, nullptr, 1, lineHeight_);
      // A new caret starts hidden, and placeCaret shows it.
      caretShown_ = false;
      placeCaret();
      // The selection appears or disappears with focus unless ES_NOHIDESEL keeps it shown.
      if (!(style() & ES_NOHIDESEL)) invalidate();
      notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focus_ = false;
      caretShown_ = false;
      DestroyCaret();
      if (dragging_) {
        dragging_ = false;
        // A drag ends with the focus, and capture is released only if this window still holds it.
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      if (!(style() & ES_NOHIDESEL)) invalidate();
      notify(EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      return onKeyDown(wParam);
    case os::kTypedTextMessage: {
      std::u16string typed;
      // The text is looked up by wParam; when nothing is found, nothing is typed.
      if (os::takeTypedText(wParam, typed)) typeText(typed);
      return 0;
    }
    case WM_CHAR:
      // Characters flagged as a paste form their own typing run, ended before the first and after
      // the last.
      if (lParam & os::kCharStartsPaste) model_.endTyping();
      onChar(wParam);
      if ((lParam & os::kCharEndsPaste) && !destroyed_) model_.endTyping();
      return 0;
    case WM_LBUTTONDOWN: {
      if (!focus_) {
        SetFocus(hwnd_);
        // Taking focus notifies the parent, which may destroy the control.
        if (destroyed_) return 0;
      }
      // The SHORT cast keeps coordinates left of or above the client negative.
      const int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      const int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      preferredX_ = -1;
      moveCaret(posFromPoint(x, y), (wParam & MK_SHIFT) != 0);
      dragging_ = true;
      // Capture keeps the selection following the mouse outside the window.
      SetCapture(hwnd_);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        const int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
        const int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
        moveCaret(posFromPoint(x, y), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing capture any other way also ends the drag.
      dragging_ = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      const int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      const int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      selectWordAt(posFromPoint(x, y));
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(wParam)));
      // Integer division by 40: a delta of 120 scrolls 3 lines up, -120 scrolls 3 down, and
      // anything under 40 either way does nothing.
      if (multiLine()) scrollTo(static_cast<std::ptrdiff_t>(firstLine_) - delta / 40, xOffset_, true);
      return 0;
    }
    case WM_VSCROLL:
      onScroll(SB_VERT, wParam);
      return 0;
    case WM_HSCROLL:
      onScroll(SB_HORZ, wParam);
      return 0;
    case WM_CUT: cut(); return 0;
    case WM_COPY: copy(); return 0;
    case WM_PASTE: paste(); return 0;
    case WM_CLEAR: clear(); return 0;
    case WM_UNDO:
    case EM_UNDO:
      // A one-line control answers TRUE even when nothing was undone.
      return undo() || !multiLine() ? TRUE : FALSE;

    case EM_GETSEL: {
      const DWORD s = static_cast<DWORD>(model_.selStart());
      const DWORD e = static_cast<DWORD>(model_.selEnd());
      // The pointers receive the full 32-bit positions.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = e;
      // Positions that do not fit the 16-bit halves make the packed result -1.
      if (s > 0xFFFF || e > 0xFFFF) return -1;
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(s), static_cast<WORD>(e))));
    }
    case EM_SETSEL:
      return onSetSel(wParam, lParam);
    case EM_REPLACESEL: {
      if (readOnly()) return 0;
      const std::u16string_view s = lParam ? view(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string_view();
      // A nonzero wParam makes the replacement undoable.
      finishEdit(replaceFitting(s, wParam ? TextModel::Undo::Record : TextModel::Undo::None), true);
      return 0;
    }
    case EM_GETHANDLE:
      // The local heap block the text lives in; LocalSize tells its size,
      // which may be more than the text takes. Only multi-line controls have one.
      if (!multiLine() || !model_.reserve()) return 0;
      return reinterpret_cast<LRESULT>(model_.block());
    case EM_GETMODIFY:
      return model_.modified() ? TRUE : FALSE;
    case EM_SETMODIFY:
      model_.setModified(wParam != 0);
      return 0;
    case EM_CANUNDO:
      return model_.canUndo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      model_.emptyUndo();
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(lineCount());
    case EM_LINEFROMCHAR: {
      const int pos = static_cast<int>(wParam);
      // A negative position asks for the line of the selection start, or of the caret when nothing
      // is selected.
      if (pos < 0) return static_cast<LRESULT>(lineOf(model_.hasSelection() ? model_.selStart() : model_.caret()));
      return static_cast<LRESULT>(lineOf(static_cast<std::size_t>(pos)));
    }
    case EM_LINEINDEX: {
      const int line = static_cast<int>(wParam);
      // A negative line means the caret's line; a line past the last gives -1.
      const std::size_t index = line < 0 ? lineOf(model_.caret()) : static_cast<std::size_t>(line);
      if (index >= lineCount()) return -1;
      return static_cast<LRESULT>(layout_.line(index).start);
    }
    case EM_LINELENGTH:
      return onLineLength(wParam);
    case EM_GETLINE:
      return onGetLine(wParam, lParam);
    case EM_SCROLLCARET:
      scrollCaretIntoView();
      updateScrollBars();
      placeCaret();
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      // A one-line control reports the first character shown at its horizontal scroll.
      if (!multiLine()) return static_cast<LRESULT>(layout_.charAtX(model_.text(), 0, xOffset_));
      return static_cast<LRESULT>(firstLine_);
    case EM_LINESCROLL:
      return onLineScroll(static_cast<int>(wParam), static_cast<int>(lParam));
    case EM_SCROLL: {
      const WORD code = static_cast<WORD>(wParam);
      // Only line and page scrolling up or down is accepted.
      if (!multiLine() || code > SB_PAGEDOWN) return FALSE;
      const LRESULT moved = onScroll(SB_VERT, code);  // EM_SCROLL takes no thumb position
      // The signed line count goes in the low word: -3 becomes 0xFFFD, with TRUE in the high word.
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(moved), TRUE)));
    }
    case EM_SETMARGINS:
      // Each flag sets its own margin in pixels from its half of lParam.
      if (wParam & EC_LEFTMARGIN) leftMargin_ = LOWORD(static_cast<std::uintptr_t>(lParam));
      if (wParam & EC_RIGHTMARGIN) rightMargin_ = HIWORD(static_cast<std::uintptr_t>(lParam));
      // Only wrapped text depends on the margins.
      if (wraps()) relayout();
      updateScrollBars();
      invalidate();
      placeCaret();
      return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(leftMargin_), static_cast<WORD>(rightMargin_))));
    case EM_GETRECT:
      if (lParam) {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        // The right edge never falls left of the left margin.
        SetRect(r, leftMargin_, 0, std::max(leftMargin_, clientWidth_ - rightMargin_), clientHeight_);
      }
      return 0;
    case EM_LIMITTEXT: {
      // Zero asks for the largest default; any other value, -1 too, is held
      // to what the kind of control can take.
      std::size_t limit = static_cast<std::size_t>(static_cast<UINT>(wParam));
      // Zero gives 0xFFFF for multi-line and 0x7FFE for one-line. An explicit 100000 on a one-line
      // control is held to 0x7FFE.
      if (limit == 0) limit = multiLine() ? 0xFFFF : 0x7FFE;
      model_.setLimit(std::min<std::size_t>(limit, multiLine() ? 0x7FFFFFFE : 0x7FFE));
      return 0;
    }
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(model_.limit());
    case EM_SETREADONLY: {
      const DWORD s = style();
      // Only the style bit changes. Editing paths test readOnly() on every call, so it takes
      // effect at once.
      SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(wParam ? (s | ES_READONLY) : (s & ~ES_READONLY)));
      invalidate();
      return TRUE;
    }
    case EM_POSFROMCHAR: {
      const std::size_t index = static_cast<std::size_t>(static_cast<UINT>(wParam));
      // The end of the text is still a valid position.
      if (index > model_.length()) return -1;
      const std::size_t line = lineOf(index);
      const int x = textLeft() + layout_.xOf(model_.text(), line, index) - xOffset_;
      // y is relative to the first shown line and negative above it. Both values are packed into
      // 16-bit halves.
      const int y = (static_cast<int>(line) - static_cast<int>(firstLine_)) * lineHeight_;
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
    }
    case EM_CHARFROMPOS: {
      const int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      const int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      const std::size_t pos = posFromPoint(x, y);
      // The position and its line, each cut to 16 bits.
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(lineOf(pos)))));
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

LRESULT editWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& map = controls();
  auto it = map.find(hwnd);
  if (it == map.end()) {
    // Messages before WM_CREATE go to the default procedure, as no control exists yet.
    if (msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    it = map.emplace(hwnd, std::make_shared<EditControl>(hwnd)).first;
  }
  // Held for the whole message: a notification may destroy the window.
  std::shared_ptr<EditControl> control = it->second;
  // control keeps the object alive even if the map entry is erased during the message.
  LRESULT result = control->handle(msg, wParam, lParam);
  // The entry goes with WM_DESTROY, or when creation fails. WM_DESTROY then also reaches the
  // default procedure.
  if (msg == WM_DESTROY || (msg == WM_CREATE && result == -1)) {
    map.erase(hwnd);
    if (msg == WM_DESTROY) result = DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return result;
}

}  // namespace

void registerEditClass() {
  WNDCLASSW wc{};
  // CS_DBLCLKS makes double clicks arrive as WM_LBUTTONDBLCLK for word selection.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = editWndProc;
  wc.hInstance = nullptr;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);
  // paintsWholeClient is set on the class record once registered; onPaint fills the whole client
  // itself.
  if (wm::WindowClass* c = wm::findClass(kClassName, nullptr)) c->paintsWholeClient = true;
}

}  // namespace os
