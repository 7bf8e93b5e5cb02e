// The dialog manager: dialogs from binary templates, the default dialog
// procedure, modal loops, keyboard navigation and the dialog item helpers.
#include <algorithm>
#include <cstring>

#include "gwes/controls/ctlcommon.h"
#include "gwes/dialogs/dialog.h"

namespace os::dlg {
using wm::Window;
namespace {

// Marks a DM_GETDEFID answer that carries an id: DefDlgProcW puts it in the high word, and
// pressDefault reads the low word as the id only when it finds it there, using IDOK otherwise.
constexpr WORD kHasDefId = 0x534B;  // high word of a DM_GETDEFID answer

// Dialog state keyed by window, filled by createDialogWindow and erased at WM_DESTROY; holders
// such as runModal keep their shared_ptr, so they can still read the result after the entry is
// erased.
std::unordered_map<HWND, std::shared_ptr<DialogInfo>>& infos() {
  static std::unordered_map<HWND, std::shared_ptr<DialogInfo>> m;
  return m;
}

// Registers the dialog class on first use only; its procedure is DefDlgProcW, so every dialog
// message reaches the user procedure through it.
void ensureClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefDlgProcW;
  wc.cbWndExtra = 12;  // DWL_MSGRESULT, DWL_DLGPROC, DWL_USER
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = u"#32770";
  RegisterClassW(&wc);
}

// ---- templates ----

// Reads a template; one from a module's resources is read only within that
// resource (a resource module is a file anyone may have damaged).
class Reader {
 public:
  // limit_ is the byte count resourceBytesFrom reports for the template's start; each read is
  // checked against it.
  explicit Reader(const BYTE* base) : base_(base), limit_(os::resourceBytesFrom(base)) {}
  bool bad() const { return bad_; }
  // A read that would pass the limit yields 0 and marks the reader bad, but still moves the offset
  // on, so later reads fail too and parse can test bad() once after a group of fields.
  WORD word() {
    WORD v = 0;
    if (fits(sizeof v)) std::memcpy(&v, base_ + off_, sizeof v);
    off_ += sizeof v;
    return v;
  }
  DWORD dword() {
    DWORD v = 0;
    if (fits(sizeof v)) std::memcpy(&v, base_ + off_, sizeof v);
    off_ += sizeof v;
    return v;
  }
  SHORT shortValue() { return static_cast<SHORT>(word()); }
  // Rounds the offset up to a multiple of n counted from the template start: 6 aligned to 4
  // becomes 8, and an aligned offset stays.
  void alignTo(std::size_t n) { off_ = (off_ + n - 1) / n * n; }
  void skip(std::size_t n) {
    // Past the limit this only marks the reader bad; nothing is read.
    fits(n);
    off_ += n;
  }
  const BYTE* here() const { return base_ + off_; }
  // A menu, class or title field: nothing, 0xFFFF and an ordinal, or a string.
  struct Field {
    bool ordinal = false;
    WORD id = 0;
    std::u16string text;
    bool ok = true;
  };
  // A first word of 0 gives an empty field, 0xFFFF gives an ordinal from the next word, and
  // anything else is the first character of a zero-terminated string. The string fails (ok false)
  // when it runs past the limit or beyond 4096 characters, which bounds the work on a damaged
  // template.
  Field field() {
    Field f;
    WORD first = word();
    if (first == 0) return f;
    if (first == 0xFFFF) {
      f.ordinal = true;
      f.id = word();
      return f;
    }
    f.text += static_cast<char16_t>(first);
    for (;;) {
      WORD c = word();
      if (bad_) {
        f.ok = false;
        break;
      }
      if (!c) break;
      f.text += static_cast<char16_t>(c);
      if (f.text.size() > 4096) {
        f.ok = false;
        break;
      }
    }
    return f;
  }

 private:
  bool fits(std::size_t n) {
    // Written as a subtraction rather than off_ + n so a huge count cannot wrap the sum; once off_
    // is past the limit every check fails.
    if (off_ <= limit_ && n <= limit_ - off_) return true;
    bad_ = true;
    return false;
  }
  const BYTE* base_;
  std::size_t limit_;
  std::size_t off_ = 0;
  bool bad_ = false;
};

// One control as read from the template; data points into the template at the item's creation
// bytes and is handed to the control as its creation parameter.
struct ItemTemplate {
  DWORD style, exStyle;
  SHORT x, y, cx, cy;
  WORD id;
  std::u16string cls;
  Reader::Field title;
  const void* data = nullptr;
};

struct ParsedTemplate {
  DWORD style, exStyle;
  SHORT x, y, cx, cy;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0;
  std::u16string face;
  std::vector<ItemTemplate> items;
};

// Template ordinals of the predefined classes; any other ordinal gives an empty name, and
// createFromTemplate skips items with an empty class.
std::u16string atomClass(WORD atom) {
  switch (atom) {
    case 0x80: return u"BUTTON";
    case 0x81: return u"EDIT";
    case 0x82: return u"STATIC";
    case 0x83: return u"LISTBOX";
    case 0x84: return u"SCROLLBAR";
    case 0x85: return u"COMBOBOX";
    default: return {};
  }
}

// Reads the header (styles, item count, position and size in dialog units, menu, class and title
// fields, then the font when DS_SETFONT is set) and then each item from a 4-byte boundary. A bad
// field or a read past the limit fails the whole parse, so no partial dialog is built; the menu
// and class fields are only stepped over.
bool parse(LPCDLGTEMPLATEW tmpl, ParsedTemplate& out) {
  if (!tmpl) return false;
  Reader r(reinterpret_cast<const BYTE*>(tmpl));
  out.style = r.dword();
  if (LOWORD(out.style) == 1 && HIWORD(out.style) == 0xFFFF) return false;  // extended templates are not used here
  out.exStyle = r.dword();
  WORD count = r.word();
  out.x = r.shortValue();
  out.y = r.shortValue();
  out.cx = r.shortValue();
  out.cy = r.shortValue();
  Reader::Field menu = r.field();
  Reader::Field cls = r.field();
  Reader::Field title = r.field();
  if (!menu.ok || !cls.ok || !title.ok) return false;
  out.title = title.text;
  if (out.style & DS_SETFONT) {
    out.hasFont = true;
    out.pointSize = r.word();
    Reader::Field face = r.field();
    if (!face.ok) return false;
    out.face = face.text;
  }
  // A count larger than the items present ends in a failed read, not in a read past the limit.
  for (WORD i = 0; i < count; ++i) {
    r.alignTo(4);
    ItemTemplate it;
    it.style = r.dword();
    it.exStyle = r.dword();
    it.x = r.shortValue();
    it.y = r.shortValue();
    it.cx = r.shortValue();
    it.cy = r.shortValue();
    it.id = r.word();
    Reader::Field c = r.field();
    if (!c.ok) return false;
    it.cls = c.ordinal ? atomClass(c.id) : c.text;
    it.title = r.field();
    if (!it.title.ok) return false;
    // Count of creation bytes following the item; they stay in place and are only skipped.
    WORD extra = r.word();
    if (extra) {
      it.data = r.here();
      r.skip(extra);
    }
    if (r.bad()) return false;
    out.items.push_back(std::move(it));
  }
  return !r.bad();
}

// ---- focus navigation ----

// The direct child of the dialog that holds (or is) this window.
HWND dialogChildOf(HWND dialog, HWND h) {
  // Climbs parents until one whose parent is the dialog; meeting a window that is not a child, so
  // a top level outside this dialog, gives null.
  while (h) {
    HWND parent = GetParent(h);
    Window* w = wm::get(h);
    if (!w || !wm::isChild(w)) return nullptr;
    if (parent == dialog) return h;
    h = parent;
  }
  return nullptr;
}

// Checks only this window's own style bits; a hidden or disabled parent is not looked at.
bool canTakeFocus(HWND h) {
  Window* w = wm::get(h);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

LRESULT dlgCode(HWND h, const MSG* msg) {
  // Without a message the control reports only what it is and what it wants in general.
  return SendMessageW(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Gives the focus to a control as keyboard navigation does: edit fields get
// their text selected, for typing over it. A text only to read (a help page,
// a long message) is not: it is read from where it stands.
void focusControl(HWND ctl) {
  // The focus is read back after SetFocus because the control may pass it on or refuse it; the
  // selection goes to whichever window holds it, and EM_SETSEL with 0 and -1 selects the whole
  // text.
  if (!ctl) return;
  SetFocus(ctl);
  HWND f = GetFocus();
  if (!f || !(dlgCode(f, nullptr) & DLGC_HASSETSEL)) return;
  LONG_PTR style = GetWindowLongW(f, GWL_STYLE);
  if ((style & ES_MULTILINE) && (style & ES_READONLY)) return;
  SendMessageW(f, EM_SETSEL, 0, -1);
}

// The first visible, enabled child with WS_TABSTOP in the dialog's child order, or null.
HWND firstTabStop(HWND dialog) {
  Window* d = wm::get(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    if (canTakeFocus(c) && (wm::get(c)->style & WS_TABSTOP)) return c;
  }
  return nullptr;
}

// The control that had the focus last, or the first tab stop.
void restoreFocus(HWND dialog) {
  Window* w = wm::get(dialog);
  if (!w) return;
  HWND target = w->lastFocus;
  // lastFocus is used only while it is still a focusable descendant other than the dialog itself;
  // otherwise the first tab stop, and nothing when there is none.
  if (!target || target == dialog || !IsChild(dialog, target) || !canTakeFocus(target)) target = firstTabStop(dialog);
  focusControl(target);
}

// Example: children A(WS_GROUP) B C D(WS_GROUP) E give A B C for C and D E for E; a control before
// any WS_GROUP child starts its group at the first child. Empty when ctl is not a direct child.
std::vector<HWND> groupOf(HWND dialog, HWND ctl) {
  std::vector<HWND> group;
  Window* d = wm::get(dialog);
  if (!d) return group;
  auto& kids = d->children;
  auto it = std::find(kids.begin(), kids.end(), ctl);
  if (it == kids.end()) return group;
  // Back to the control that starts the group, then forward to the next start.
  auto start = it;
  while (start != kids.begin() && !(wm::get(*start)->style & WS_GROUP)) --start;
  for (auto p = start; p != kids.end(); ++p) {
    if (p != start && (wm::get(*p)->style & WS_GROUP)) break;
    group.push_back(*p);
  }
  return group;
}

HWND defaultButton(HWND dialog) {
  auto inf = info(dialog);
  // An id set by DM_SETDEFID wins even when no child has it, which then gives null; otherwise the
  // first child reporting DLGC_DEFPUSHBUTTON.
  if (inf && inf->defId) return GetDlgItem(dialog, inf->defId);
  Window* d = wm::get(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    if (dlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return c;
  }
  return nullptr;
}

void sendCommand(HWND dialog, int id, HWND ctl) {
  // Sent, not posted, so the dialog procedure has handled the command when this returns.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// Enter: the focused push button, else the default one, else IDOK.
void pressDefault(HWND dialog, HWND focusChild) {
  // A focused push button is clicked itself, or nothing happens when it is disabled; only other
  // focus holders fall through. DM_GETDEFID answering MAKELONG(7, kHasDefId) sends the command for
  // id 7, an answer of 0 sends IDOK. When no control has the id the dialog still gets the command
  // with a null handle; a disabled one beeps instead.
  if (focusChild && (dlgCode(focusChild, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    if (IsWindowEnabled(focusChild)) SendMessageW(focusChild, BM_CLICK, 0, 0);
    return;
  }
  LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  int id = HIWORD(static_cast<DWORD>(def)) == kHasDefId ? LOWORD(static_cast<DWORD>(def)) : IDOK;
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  sendCommand(dialog, id, ctl);
}

// The control whose mnemonic a typed letter is (message boxes: the first
// letter of a button's caption), or none.
HWND mnemonicControl(HWND dialog, char16_t ch) {
  // The typed letter is folded before comparing; NUL and space never match. The first visible,
  // enabled child in order whose mnemonic equals it wins; with firstLetterKeys set, a button
  // without a mnemonic of its own answers to the folded first letter of its caption.
  char16_t key = ctl::fold(ch);
  if (!key || key == ' ') return nullptr;
  auto inf = info(dialog);
  Window* d = wm::get(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    if (!canTakeFocus(c)) continue;
    std::u16string text = ctl::windowText(c);
    char16_t m = ctl::mnemonicOf(text);
    if (!m && inf && inf->firstLetterKeys && (dlgCode(c, nullptr) & DLGC_BUTTON) && !text.empty()) m = ctl::fold(text[0]);
    if (m == key) return c;
  }
  return nullptr;
}

// A typed letter that the focused control does not take: the control whose
// mnemonic it is acts.
bool mnemonic(HWND dialog, char16_t ch) {
  // The children are copied because focusing or clicking can run handlers that create or destroy
  // windows. A label hands the focus to the next focusable non-label after it, and the key counts
  // as used even when there is none. Push buttons are clicked without moving the focus, other
  // buttons are focused and then clicked, any other control only gets the focus.
  HWND c = mnemonicControl(dialog, ch);
  if (!c) return false;
  Window* d = wm::get(dialog);
  std::vector<HWND> kids = d->children;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i] != c) continue;
    LRESULT code = dlgCode(c, nullptr);
    if (code & DLGC_STATIC) {
      // A label: the next control that can take the focus.
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        if (canTakeFocus(kids[j]) && !(dlgCode(kids[j], nullptr) & DLGC_STATIC)) {
          focusControl(kids[j]);
          return true;
        }
      }
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(c, BM_CLICK, 0, 0);
    } else if (code & DLGC_BUTTON) {
      focusControl(c);
      SendMessageW(c, BM_CLICK, 0, 0);
    } else {
      focusControl(c);
    }
    return true;
  }
  return false;
}

}  // namespace

// False for any window not created as a dialog here, since it has no info.
bool hasMnemonic(HWND dialog, char16_t ch) { return info(dialog) && mnemonicControl(dialog, ch); }

std::shared_ptr<DialogInfo> info(HWND dialog) {
  auto it = infos().find(dialog);
  return it == infos().end() ? nullptr : it->second;
}

// The shell's default rectangle when a hook supplies a non-empty one, otherwise the whole screen.
RECT workArea() {
  if (wm::shellHooks().defaultTopLevelRect) {
    RECT r = wm::shellHooks().defaultTopLevelRect();
    if (!IsRectEmpty(&r)) return r;
  }
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The area a dialog of its own size fits in: the work area less the room its
// frame takes, so a dialog as wide as the screen keeps its edge.
RECT framedWorkArea() {
  RECT r = workArea();
  SIZE m = wm::frameMargin();
  // The margin comes off each side only when the area is more than four margins across, so a tiny
  // area is not shrunk away: 320 wide with margin 4 becomes 312.
  if (r.right - r.left > 4 * m.cx) InflateRect(&r, -m.cx, 0);
  if (r.bottom - r.top > 4 * m.cy) InflateRect(&r, 0, -m.cy);
  return r;
}

// WS_CHILD and WS_VISIBLE are removed and WS_POPUP added, so the dialog starts as a hidden popup
// owned by the owner's top-level window and is shown later, as initDialog does. On failure a font
// the dialog would have owned is deleted here, since no WM_DESTROY will come. baseX is the font's
// average width scaled by the driver's percentage: 8 at 125 gives 10.
HWND createDialogWindow(HINSTANCE instance, DWORD style, DWORD exStyle, const RECT& rect, LPCWSTR title,
                        HWND owner, DLGPROC proc, HFONT font, bool ownFont, bool modal) {
  ensureClass();
  DWORD s = (style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
  HWND ownerTop = owner ? wm::topLevelOf(owner) : nullptr;
  HWND h = CreateWindowExW(exStyle, u"#32770", title ? title : u"", s, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, ownerTop, nullptr, instance, nullptr);
  if (!h) {
    if (ownFont && font) DeleteObject(font);
    return nullptr;
  }
  auto inf = std::make_shared<DialogInfo>();
  inf->modal = modal;
  inf->owner = ownerTop;
  inf->font = font;
  inf->ownFont = ownFont;
  ctl::FontBox box = ctl::fontBox(font);
  inf->baseX = box.avgWidth * os::driver().dialogUnitWidthPercent() / 100;
  inf->baseY = box.height;
  infos()[h] = inf;
  SetWindowLongW(h, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // Sent once the info holds this font, so DefDlgProcW finds it already stored and leaves it and
  // its ownership unchanged.
  if (font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

// Puts a carriage return before each line feed that has none: "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::u16string crlfLines(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}

void fitDialogsToScreen() {
  // A snapshot, since relayout and MoveWindow can run code that creates or destroys dialogs and so
  // changes the map.
  std::vector<std::pair<HWND, std::shared_ptr<DialogInfo>>> all(infos().begin(), infos().end());
  RECT area = framedWorkArea();
  int areaW = area.right - area.left, areaH = area.bottom - area.top;
  for (auto& [h, inf] : all) {
    Window* w = wm::get(h);
    if (!w || w->shellTitled) continue;  // the shell sizes full-screen dialogs
    if (inf->relayout) {
      inf->relayout(h);
      continue;
    }
    RECT r = w->rect;
    int width = r.right - r.left, height = r.bottom - r.top;
    // A template dialog takes its template size again, so one shrunk for a small screen grows back
    // on a larger one; others keep their current size. Both are capped to the area.
    if (inf->wanted.cx > 0) {
      width = std::min<int>(inf->wanted.cx, areaW);
      height = std::min<int>(inf->wanted.cy, areaH);
    } else {
      width = std::min(width, areaW);
      height = std::min(height, areaH);
    }
    int x = r.left, y = r.top;
    bool fits = x >= area.left && y >= area.top && x + width <= area.right && y + height <= area.bottom;
    // Centred when DS_CENTER asked for it or when it no longer fits where it is: in an area 240
    // wide, a dialog at x 200 and 100 wide goes to x 70.
    if (inf->centred || !fits) {
      x = area.left + (areaW - width) / 2;
      y = area.top + (areaH - height) / 2;
    }
    if (x != r.left || y != r.top || width != r.right - r.left || height != r.bottom - r.top)
      MoveWindow(h, x, y, width, height, TRUE);
  }
}

// WM_INITDIALOG gets the first tab stop in wParam; a nonzero answer asks for the default focus,
// looked up again since the procedure may have created, hidden or disabled controls. The dialog is
// not shown once the procedure has ended it, and the window is fetched again after ShowWindow
// because showing runs handlers that may destroy it.
void initDialog(HWND dialog, LPARAM param, bool show) {
  HWND first = firstTabStop(dialog);
  LRESULT wantFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  Window* w = wm::get(dialog);
  if (!w) return;
  auto inf = info(dialog);
  if (wantFocus) {
    first = firstTabStop(dialog);
    if (first) w->lastFocus = first;
  }
  if (show && !(inf && inf->ended) && !(w->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
  w = wm::get(dialog);
  if (!w) return;
  // Also when showing the dialog gave the control the focus before the
  // procedure set its text: the text it set is what gets selected.
  if (wantFocus && first && (w->style & WS_VISIBLE)) focusControl(first);
}

// Disables only windows that were enabled and remembers them, so restore leaves already disabled
// windows as they were. With an owner only its top level is disabled; without one every visible,
// enabled top level is.
ModalOwner::ModalOwner(HWND owner) : owner_(owner ? wm::topLevelOf(owner) : nullptr) {
  if (owner_) {
    if (IsWindowEnabled(owner_)) {
      EnableWindow(owner_, FALSE);
      disabled_.push_back(owner_);
    }
    return;
  }
  // Without an owner the whole program waits anyway.
  std::vector<HWND> tops = wm::topLevels();
  for (HWND t : tops) {
    if (IsWindowVisible(t) && IsWindowEnabled(t)) {
      EnableWindow(t, FALSE);
      disabled_.push_back(t);
    }
  }
}

void ModalOwner::restore() {
  for (HWND h : disabled_) {
    // Windows destroyed in the meantime are skipped.
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  disabled_.clear();
}

// Owners are enabled again before the dialog is destroyed, so they can take activation when it
// goes; the owner is activated only when visible and enabled. The result is read through this
// shared_ptr, which outlives the entry erased at WM_DESTROY. -1 for a window that is not a dialog.
INT_PTR runModal(HWND dialog, ModalOwner& scope) {
  auto inf = info(dialog);
  if (!inf) {
    scope.restore();
    return -1;
  }
  os::runModalLoop(dialog, [&] { return inf->ended || !IsWindow(dialog); });
  scope.restore();
  if (IsWindow(dialog)) {
    ShowWindow(dialog, SW_HIDE);
    DestroyWindow(dialog);
  }
  HWND owner = scope.owner();
  if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
  return inf->result;
}

}  // namespace os::dlg

namespace os {

// Returns true when done() becomes true. A session end or WM_QUIT pops the modal window and
// returns false; the quit is posted again with its code so the outer message loop ends as well.
// Messages for the modal window or its descendants go to IsDialogMessageW, the rest are translated
// and dispatched.
bool runModalLoop(HWND modal, const std::function<bool()>& done) {
  wm::pushModal(modal);
  while (!done()) {
    if (sessionEnding()) {  // nobody will answer: the modal window gives up
      wm::popModal(modal);
      return false;
    }
    MSG m;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      wm::popModal(modal);
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (IsWindow(modal) && IsDialogMessageW(modal, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  wm::popModal(modal);
  return true;
}

}  // namespace os

using namespace os::dlg;
using os::wm::Window;

namespace {

// Where each item goes, in client pixels. On a display of text rows the
// one-line controls whose template boxes overlap in height (a label and its
// field) share one row, each one row high; the rows keep their order.
template <class PX, class PY>
std::vector<RECT> placeItems(const ParsedTemplate& t, PX px, PY py, int lineH) {
  // Every item first gets its template box scaled by px and py. The row layout below runs only
  // when the driver reports a positive row grid equal to the font's line height.
  std::vector<RECT> out;
  for (const ItemTemplate& it : t.items) out.push_back(RECT{px(it.x), py(it.y), px(it.x + it.cx), py(it.y + it.cy)});
  int grid = os::driver().rowGrid();
  if (grid <= 0 || lineH != grid) return out;
  struct Slot {
    std::size_t index;
    int top, bottom;  // dialog units
    bool keepHeight;
  };
  std::vector<Slot> slots;
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const ItemTemplate& it = t.items[i];
    bool combo = it.cls == u"COMBOBOX";
    if (!combo && it.cy > 16) continue;  // several lines: placed as given
    if (it.x < 0 || it.y < 0) continue;   // off the dialog on purpose
    // A combo box counts as at most 12 units tall for grouping, since its template height includes
    // the drop-down, but keeps its own pixel height.
    slots.push_back({i, it.y, it.y + (combo ? std::min<int>(it.cy, 12) : it.cy), combo});
  }
  // The stable sort keeps template order among items with the same top.
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.top < b.top; });
  int lastRow = -1;
  // A group takes items whose tops lie before its growing bottom. Its row is the grid row under
  // the group's middle, but at least one below the last row, so rows never merge or swap. Grid 16
  // and font height 16: an edit 9..21 and a label 10..18 group to 9..21, middle 15, py(15) 30, row
  // 1, both placed at 16..32.
  for (std::size_t a = 0; a < slots.size();) {
    int top = slots[a].top, bottom = slots[a].bottom;
    std::size_t b = a + 1;
    while (b < slots.size() && slots[b].top < bottom) bottom = std::max(bottom, slots[b++].bottom);
    int row = std::max(lastRow + 1, py((top + bottom) / 2) / grid);
    lastRow = row;
    for (std::size_t k = a; k < b; ++k) {
      RECT& r = out[slots[k].index];
      int h = slots[k].keepHeight ? r.bottom - r.top : grid;
      r.top = row * grid;
      r.bottom = r.top + h;
    }
    a = b;
  }
  return out;
}

// The room a control's looks take beside its text on a display of pixels:
// a button's raised frame, a check box's box and the focus rectangle.
int decorationWidth(const ItemTemplate& it) {
  // Non-buttons get 2 pixels; check boxes and radio buttons 13 + 4 + 3 = 20, group boxes 16, other
  // buttons 10.
  if (!os::ctl::compareNoCase(it.cls, u"BUTTON") == 0) return 2;
  DWORD type = it.style & BS_TYPEMASK;
  switch (type) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return 13 + 4 + 3;
    case BS_GROUPBOX: return 16;
    default: return 10;
  }
}

// The horizontal base unit at which every text of a template fits its
// control and the caption its title bar, on a display of pixels (0 on
// character cells, whose dialog unit is widened by the driver instead).
// Fonts wider than the device's system font thus widen the dialog rather
// than cut its labels.
int fittingBaseX(const ParsedTemplate& t, HFONT font) {
  if (!os::gdi::pixelLooks()) return 0;
  int base = 0;
  // Raises base to the smallest value at which width pixels fit du dialog units, rounding up: 60
  // pixels in 40 units gives (240 + 39) / 40 = 6, and px(40) = 60.
  auto need = [&](int width, int du) {
    if (du > 0) base = std::max(base, (width * 4 + du - 1) / du);
  };
  for (const ItemTemplate& it : t.items) {
    // Items with an ordinal or empty title, icon statics and classes other than STATIC and BUTTON
    // are not measured; prefix marks are removed before measuring unless a static has SS_NOPREFIX.
    if (it.title.ordinal || it.title.text.empty()) continue;
    bool text = os::ctl::compareNoCase(it.cls, u"STATIC") == 0 ? (it.style & 0x1F) != SS_ICON : os::ctl::compareNoCase(it.cls, u"BUTTON") == 0;
    if (!text) continue;
    std::u16string shown = (it.style & SS_NOPREFIX) && os::ctl::compareNoCase(it.cls, u"STATIC") == 0 ? it.title.text : os::ctl::withoutPrefix(it.title.text);
    need(os::ctl::textWidth(font, shown) + decorationWidth(it), it.cx);
  }
  if ((t.style & WS_CAPTION) == WS_CAPTION && !t.title.empty()) {
    display::FontSpec caption = os::wm::captionFont();
    // The title, a margin each side and the box at the right.
    need(os::gdi::textWidth(caption, t.title.c_str(), static_cast<int>(t.title.size())) + 32, t.cx);
  }
  return base;
}

// Parses, makes the template font, chooses base units, fits the dialog rectangle into the framed
// work area, creates the controls in template order and then runs initDialog. A parse failure sets
// ERROR_INVALID_PARAMETER.
HWND createFromTemplate(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  ParsedTemplate t;
  if (!parse(tmpl, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HFONT font = nullptr;
  bool ownFont = false;
  if (t.hasFont) {
    LOGFONTW lf{};
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    // Points to pixels at the screen's vertical dpi, rounded to nearest, with 96 when there is no
    // screen DC: 8 points at 96 dpi give (768 + 36) / 72 = 11, negative to ask for that character
    // height.
    lf.lfHeight = -static_cast<LONG>((t.pointSize * dpi + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Truncated so the zero terminator set by lf{} stays in the array.
    std::size_t n = std::min<std::size_t>(t.face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, t.face.data(), n * sizeof(WCHAR));
    font = CreateFontIndirectW(&lf);
    ownFont = font != nullptr;
  }
  os::ctl::FontBox box = os::ctl::fontBox(font);
  // The larger of the scaled average width and the fitting base, so long texts widen the dialog.
  // One horizontal unit is baseX/4 pixels and one vertical unit height/8: baseX 6 and height 13
  // map 40 x 16 units to 60 x 26 pixels.
  const int baseX = std::max(box.avgWidth * os::driver().dialogUnitWidthPercent() / 100, fittingBaseX(t, font));
  auto px = [&](int du) { return du * baseX / 4; };
  auto py = [&](int du) { return du * box.height / 8; };
  // The caption height is added on top of the template height when the style has one.
  int caption = (t.style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  RECT area = framedWorkArea();
  int width = std::min<int>(px(t.cx), area.right - area.left);
  int height = std::min<int>(py(t.cy) + caption, area.bottom - area.top);
  int x, y;
  // DS_CENTER centres in the framed area; otherwise the position counts from the owner's client
  // origin, or the screen with DS_ABSALIGN or no owner, and is then clamped to keep the dialog
  // inside the area where it fits.
  if (t.style & DS_CENTER) {
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  } else {
    POINT origin{0, 0};
    HWND ownerTop = owner ? os::wm::topLevelOf(owner) : nullptr;
    if (ownerTop && !(t.style & DS_ABSALIGN)) ClientToScreen(ownerTop, &origin);
    x = origin.x + px(t.x);
    y = origin.y + py(t.y);
    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - width));
    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - height));
  }
  RECT rect{x, y, x + width, y + height};
  HWND dlg = createDialogWindow(instance, t.style, t.exStyle, rect, t.title.c_str(), owner, proc, font, ownFont, modal);
  if (!dlg) return nullptr;
  if (auto inf = info(dlg)) {
    // Kept for fitDialogsToScreen, which sizes and centres the dialog again when the screen
    // changes.
    inf->wanted = SIZE{px(t.cx), py(t.cy) + caption};
    inf->centred = (t.style & DS_CENTER) != 0;
  }
  std::vector<RECT> places = placeItems(t, px, py, box.height);
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const ItemTemplate& it = t.items[i];
    const RECT& pr = places[i];
    if (it.cls.empty() || !os::wm::findClass(it.cls.c_str(), instance)) continue;  // e.g. a shell class not registered
    // An ordinal title is passed as an integer resource name, which a STATIC icon control loads at
    // WM_CREATE.
    LPCWSTR text = it.title.ordinal ? MAKEINTRESOURCEW(it.title.id) : it.title.text.c_str();
    HWND c = CreateWindowExW(it.exStyle, it.cls.c_str(), text, it.style | WS_CHILD, pr.left, pr.top,
                             pr.right - pr.left, pr.bottom - pr.top, dlg, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(it.id)), instance,
                             const_cast<void*>(it.data));
    // Creating a control runs its handlers, which may have destroyed the dialog.
    if (!IsWindow(dlg)) return nullptr;
    if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Modal dialogs are always shown; modeless ones only with WS_VISIBLE in the template.
  initDialog(dlg, param, modal || (t.style & WS_VISIBLE));
  return IsWindow(dlg) ? dlg : nullptr;
}

}  // namespace

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  return createFromTemplate(instance, tmpl, owner, proc, param, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Owners are disabled before the dialog is created, so they are already disabled while
  // WM_INITDIALOG runs. -1 for a null template or a failed creation.
  ModalOwner scope(owner);
  HWND dlg = createFromTemplate(instance, tmpl, owner, proc, param, true);
  if (!dlg) return -1;
  return runModal(dlg, scope);
}

// A modal dialog records the result and sets ended, which the modal loop's done test reads; a
// modeless one is only hidden, not destroyed. FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto inf = info(dialog);
  if (!inf) return FALSE;
  inf->result = result;
  if (inf->modal) {
    inf->ended = true;
    // Wakes the modal loop so it sees the end.
    PostMessageW(dialog, WM_NULL, 0, 0);
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}

// The user procedure stored at DWL_DLGPROC sees each message first; a TRUE answer returns
// DWL_MSGRESULT, except for WM_INITDIALOG whose own value is returned. WM_DESTROY always frees an
// owned font and erases the info, whatever the procedure answered. When the procedure destroyed
// the window, its answer is returned with no default handling.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = os::wm::get(hwnd);
  if (!w) return 0;
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongW(hwnd, DWL_DLGPROC));
  if (proc) {
    BOOL r = proc(hwnd, msg, wParam, lParam);
    if (msg == WM_DESTROY) {
      auto inf = info(hwnd);
      if (inf && inf->ownFont && inf->font) DeleteObject(inf->font);
      infos().erase(hwnd);
      return 0;
    }
    if (!IsWindow(hwnd)) return r;
    if (r) return msg == WM_INITDIALOG ? r : GetWindowLongW(hwnd, DWL_MSGRESULT);
  }
  auto inf = info(hwnd);
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_DESTROY:
      if (inf && inf->ownFont && inf->font) DeleteObject(inf->font);
      infos().erase(hwnd);
      return 0;
    // Closing acts as Cancel: IDCANCEL is posted with the Cancel control's handle, or null when
    // there is none; a disabled Cancel beeps instead.
    case WM_CLOSE: {
      // A procedure that ended or destroyed its dialog itself has answered.
      if (!inf || inf->ended) return 0;
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      // Back to the control that had the focus, an edit field with its text
      // selected; the window manager leaves the focus where this puts it.
      if (LOWORD(wParam) != WA_INACTIVE) restoreFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      restoreFocus(hwnd);
      return 0;
    // An id set by DM_SETDEFID, else the first default push button, else 0, which pressDefault
    // treats as IDOK.
    case DM_GETDEFID: {
      HWND def = defaultButton(hwnd);
      if (inf && inf->defId) return MAKELONG(static_cast<WORD>(inf->defId), kHasDefId);
      if (def) return MAKELONG(static_cast<WORD>(GetDlgCtrlID(def)), kHasDefId);
      return 0;
    }
    // Stores the id, turns the previous default push button into a plain one and the new one into
    // the default when it is a plain push button, each redrawn.
    case DM_SETDEFID: {
      HWND old = defaultButton(hwnd);
      if (inf) inf->defId = static_cast<int>(wParam);
      HWND now = GetDlgItem(hwnd, static_cast<int>(wParam));
      if (old && old != now && (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
        SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      }
      if (now && (SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
        SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      }
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word of lParam makes wParam the control itself; otherwise a nonzero wParam
      // steps back from the focus and zero steps forward.
      if (LOWORD(static_cast<DWORD>(lParam))) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        target = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      }
      focusControl(target);
      return 0;
    }
    case WM_SETFONT:
      // A different font replaces the stored one: an owned old font is deleted and the new one is
      // never owned, so the caller keeps its font. The same font again changes nothing.
      if (inf && inf->font != reinterpret_cast<HFONT>(wParam)) {
        if (inf->ownFont && inf->font) DeleteObject(inf->font);
        inf->font = reinterpret_cast<HFONT>(wParam);
        inf->ownFont = false;
      }
      return 0;
    case WM_GETFONT:
      return inf ? reinterpret_cast<LRESULT>(inf->font) : 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Claims only messages for the dialog or its descendants. Non-key messages are dispatched here and
// reported handled. For keys, WM_GETDLGCODE is asked of the window that got the key, with the
// message, and DLGC_WANTMESSAGE passes the key straight through.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  UINT m = msg->message;
  bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_KEYUP || m == WM_SYSKEYUP ||
             m == WM_SYSCHAR;
  if (!key) {
    DispatchMessageW(msg);
    return TRUE;
  }
  HWND target = msg->hwnd;
  LRESULT code = dlgCode(target, msg);
  HWND focusChild = dialogChildOf(dialog, target);
  auto deliver = [&] {
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
  };
  if (code & DLGC_WANTMESSAGE) return deliver();
  if (m == WM_KEYDOWN) {
    int vk = static_cast<int>(msg->wParam);
    switch (vk) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) return deliver();
        // Shift held (a negative GetKeyState) steps backwards; stepping wraps at both ends.
        focusControl(GetNextDlgTabItem(dialog, target, GetKeyState(VK_SHIFT) < 0));
        return TRUE;
      case VK_RETURN:
        pressDefault(dialog, focusChild);
        return TRUE;
      case VK_ESCAPE:
        // Escape sends IDCANCEL even when there is no Cancel control, then with a null handle.
        sendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        // Arrows move among the radio buttons of the focused control's group, wrapping: in a group
        // of four at index 1, Up tries 0, then 3, then 2. The first visible, enabled radio button
        // is focused and clicked, other members are passed over. A control wanting arrows gets
        // them instead.
        if (focusChild && !(code & DLGC_WANTARROWS) && (code & DLGC_RADIOBUTTON)) {
          bool back = vk == VK_LEFT || vk == VK_UP;
          std::vector<HWND> group = groupOf(dialog, focusChild);
          auto it = std::find(group.begin(), group.end(), focusChild);
          for (std::size_t step = 1; it != group.end() && step < group.size(); ++step) {
            std::size_t pos = static_cast<std::size_t>(it - group.begin());
            std::size_t next = back ? (pos + group.size() - step) % group.size() : (pos + step) % group.size();
            HWND cand = group[next];
            if (canTakeFocus(cand) && (dlgCode(cand, nullptr) & DLGC_RADIOBUTTON)) {
              focusControl(cand);
              SendMessageW(cand, BM_CLICK, 0, 0);
              break;
            }
          }
          return TRUE;
        }
        return deliver();
      default:
        return deliver();
    }
  }
  if (m == WM_SYSKEYDOWN) {
    int vk = static_cast<int>(msg->wParam);
    // Alt with a letter or digit triggers a mnemonic; when none matches the key goes to the
    // control.
    if (((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) && mnemonic(dialog, static_cast<char16_t>(vk))) {
      return TRUE;
    }
    return deliver();
  }
  if (m == WM_CHAR) {
    char16_t ch = static_cast<char16_t>(msg->wParam);
    // Tab, Enter and Escape acted at key down, so their characters are dropped unless the control
    // wants tabs.
    if (ch == '\t') return (code & DLGC_WANTTAB) ? deliver() : TRUE;
    if (ch == '\r' || ch == 27) return TRUE;
    // A control taking characters gets them first; otherwise a matching mnemonic acts before the
    // character is delivered.
    if (!(code & DLGC_WANTCHARS) && mnemonic(dialog, ch)) return TRUE;
    return deliver();
  }
  return deliver();
}

// Only direct children, first match in child order. Ids compare in their low 16 bits, so -1 finds
// a control with id 0xFFFF.
HWND GetDlgItem(HWND dialog, int id) {
  Window* d = os::wm::get(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    Window* w = os::wm::get(c);
    if (w && LOWORD(static_cast<std::uintptr_t>(w->id)) == LOWORD(static_cast<std::uintptr_t>(static_cast<std::intptr_t>(id)))) {
      return c;
    }
  }
  return nullptr;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  // Emptied first so a failed lookup still leaves an empty string.
  if (buffer && capacity > 0) buffer[0] = 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  return static_cast<UINT>(GetWindowTextW(c, buffer, capacity));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

// Accepts spaces and tabs round an optional sign and at least one digit; anything else, more than
// 32 bits, or a minus when unsigned gives 0 with translated FALSE. Signed values run from
// -2147483648 to 2147483647: "  -12 " returns 0xFFFFFFF4 with translated TRUE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::u16string s = os::ctl::windowText(c);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') {
      if (!isSigned) return 0;
      negative = true;
    }
    ++i;
  }
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
  unsigned long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i != s.size()) return 0;
  if (isSigned) {
    if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return 0;
    long long sv = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (translated) *translated = TRUE;
    return static_cast<UINT>(static_cast<int>(sv));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Signed output reinterprets the value as int, so 0xFFFFFFFF is written as "-1"; the ASCII
  // digits are widened one to one.
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string w(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, w.c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// Candidates are direct children that are visible, enabled tab stops. The step counts from the
// control's place among all children, so a focused control that is not a stop still reaches its
// neighbour, and both ends wrap. A null control or one outside the dialog starts at the last stop
// going back, the first going forward.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = os::wm::get(dialog);
  if (!d) return nullptr;
  std::vector<HWND> stops;
  for (HWND c : d->children) {
    if (canTakeFocus(c) && (os::wm::get(c)->style & WS_TABSTOP)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  HWND from = dialogChildOf(dialog, control);
  if (!from) return previous ? stops.back() : stops.front();
  // Position of the current control among all children, to step from it even
  // when it is not a tab stop itself.
  const auto& kids = d->children;
  auto posOf = [&](HWND h) { return std::find(kids.begin(), kids.end(), h) - kids.begin(); };
  auto cur = posOf(from);
  if (previous) {
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
      if (posOf(*it) < cur) return *it;
    }
    return stops.back();
  }
  for (HWND s : stops) {
    if (posOf(s) > cur) return s;
  }
  return stops.front();
}

// Uses the units stored at creation: baseX 6 and baseY 13 turn left 4 and bottom 8 into 6 and 13.
// FALSE for a window that is not a dialog or a null rectangle.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto inf = info(dialog);
  if (!inf || !rect) return FALSE;
  rect->left = rect->left * inf->baseX / 4;
  rect->right = rect->right * inf->baseX / 4;
  rect->top = rect->top * inf->baseY / 8;
  rect->bottom = rect->bottom * inf->baseY / 8;
  return TRUE;
}

// Built from the default font, not any dialog's own font; width in the low word, height in the
// high word.
LONG GetDialogBaseUnits() {
  os::ctl::FontBox box = os::ctl::fontBox(nullptr);
  return MAKELONG(static_cast<WORD>(box.avgWidth * os::driver().dialogUnitWidthPercent() / 100), static_cast<WORD>(box.height));
}
