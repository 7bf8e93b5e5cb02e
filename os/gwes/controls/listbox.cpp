// The LISTBOX class: a single-selection list with keyboard, mouse and scrolling.
#include "gwes/controls/controls.h"
#include "gwes/controls/listmodel.h"

namespace {

using namespace os::ctl;

// Style bit read at WM_CREATE; when set, the model keeps its items in case-insensitive order, so
// LB_ADDSTRING places each new string by comparison instead of appending it.
constexpr DWORD kSort = 0x0002;
constexpr UINT kInsertString = 0x0181;
constexpr UINT kDeleteString = 0x0182;
constexpr UINT kSelectString = 0x018C;
constexpr UINT kFindString = 0x018F;
constexpr UINT kGetItemData = 0x0199;
constexpr UINT kSetItemData = 0x019A;
constexpr UINT kFindStringExact = 0x01A2;
// Notification codes sent to the parent on gaining and losing the focus, and only when the window
// has LBS_NOTIFY.
constexpr WORD kSetFocusNote = 4;
constexpr WORD kKillFocusNote = 5;

// Per-window state, made at WM_CREATE and dropped at WM_DESTROY; the model holds the items, the
// selection and the first visible row.
struct ListBox {
  ListModel model;
  HFONT font = nullptr;
  bool focused = false;
};

// A function-local static, so the table exists before the first window of the class is created.
StateTable<ListBox>& table() {
  static StateTable<ListBox> t;
  return t;
}

int rowHeight(ListBox* lb) { return fontBox(lb->font).height; }

// Whole rows only, and at least 1 even when the client area is shorter than one row: 50 pixels
// with 16-pixel rows gives 3.
int visibleRows(HWND h, ListBox* lb) {
  RECT r;
  GetClientRect(h, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / rowHeight(lb));
}

// Clamps the first visible row so the last page stays full: with 10 items and 4 visible rows, top
// can be at most 6. The scroll bar range is 0 to count-1, its page is the row count and its
// position is top. The window is repainted whether or not it has a scroll bar.
void updateScroll(HWND h, ListBox* lb) {
  int rows = visibleRows(h, lb);
  lb->model.top = std::clamp(lb->model.top, 0, std::max(0, lb->model.count() - rows));
  if (styleOf(h) & WS_VSCROLL) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, std::max(0, lb->model.count() - 1), static_cast<UINT>(rows), lb->model.top, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  InvalidateRect(h, nullptr, FALSE);
}

void notify(HWND h, WORD code) {
  if (styleOf(h) & LBS_NOTIFY) notifyParent(h, code);
}

// A selection the user made: scrolled into view and reported.
void userSelect(HWND h, ListBox* lb, int i) {
  // Invalid indexes, including the -1 that findLetter returns when no item matches, are ignored.
  // changed is taken before the assignment, so picking the item already selected scrolls it into
  // view but sends no LBN_SELCHANGE.
  if (!lb->model.valid(i)) return;
  bool changed = lb->model.sel != i;
  lb->model.sel = i;
  lb->model.ensureVisible(i, visibleRows(h, lb));
  updateScroll(h, lb);
  if (changed) notify(h, LBN_SELCHANGE);
}

// y is the signed high word of lParam, so a point above the client area gives -1. Example: top 5,
// y 40 and 16-pixel rows give row 7, or -1 when fewer items exist.
int rowAt(HWND h, ListBox* lb, LPARAM lParam) {
  int y = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
  if (y < 0) return -1;
  int i = lb->model.top + y / rowHeight(lb);
  return lb->model.valid(i) ? i : -1;
}

// Returns the length without the terminator; with a null buffer only the length is returned and
// nothing is written.
LRESULT copyText(const ListModel& m, int i, LPARAM buffer) {
  if (!m.valid(i)) return LB_ERR;
  const std::u16string& t = m.items[static_cast<std::size_t>(i)].text;
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (out) {
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
  }
  return static_cast<LRESULT>(t.size());
}

// State is looked up on each message; any message that comes before WM_CREATE has made it, or
// after WM_DESTROY dropped it, goes to the default procedure.
LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBox* lb = table().find(h);
  if (!lb && msg != WM_CREATE) return DefWindowProcW(h, msg, wParam, lParam);
  // A null lParam is read as an empty string.
  auto text = [&] { return std::u16string(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""); };
  switch (msg) {
    case WM_CREATE:
      lb = table().make(h);
      lb->model.sorted = (styleOf(h) & kSort) != 0;
      return 0;
    case WM_DESTROY:
      table().drop(h);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      paintList(dc, lb->font, r, lb->model, rowHeight(lb), IsWindowEnabled(h) != 0, lb->focused);
      EndPaint(h, &ps);
      return 0;
    }
    // Nonzero says the background is done; paintList fills the whole client area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      updateScroll(h, lb);
      return 0;
    // The font sets the row height, so the visible row count and the scroll range are worked out
    // again.
    case WM_SETFONT:
      lb->font = reinterpret_cast<HFONT>(wParam);
      updateScroll(h, lb);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lb->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      lb->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      notify(h, kSetFocusNote);
      return 0;
    case WM_KILLFOCUS:
      lb->focused = false;
      InvalidateRect(h, nullptr, FALSE);
      notify(h, kKillFocusNote);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN: {
      // keyTarget returns -1 for keys that do not navigate and on an empty list; those keys change
      // nothing.
      int target = lb->model.keyTarget(static_cast<int>(wParam), visibleRows(h, lb));
      if (target >= 0) userSelect(h, lb, target);
      return 0;
    }
    case WM_CHAR: {
      char16_t ch = static_cast<char16_t>(wParam);
      // Control characters and space are ignored; other characters select the next item after the
      // current one that starts with that letter.
      if (ch > ' ') userSelect(h, lb, lb->model.findLetter(lb->model.sel, ch));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Setting the focus sends the focus notification to the parent, which may destroy this list
      // box and drop its state, so the state is looked up again.
      SetFocus(h);
      lb = table().find(h);
      if (!lb) return 0;
      int i = rowAt(h, lb, lParam);
      if (i >= 0) {
        userSelect(h, lb, i);
        // userSelect may send LBN_SELCHANGE, whose handler may also destroy the list box, so the
        // double-click is reported only while the state still exists.
        if (msg == WM_LBUTTONDBLCLK && table().find(h)) notify(h, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_VSCROLL: {
      int rows = visibleRows(h, lb);
      int top = lb->model.top;
      switch (LOWORD(static_cast<DWORD>(wParam))) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        // Deliberately past the end; updateScroll clamps it to count minus the visible rows.
        case SB_BOTTOM: top = lb->model.count(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HIWORD(static_cast<DWORD>(wParam)); break;
        default: break;
      }
      // Any value, negative or too large, is brought into range by updateScroll.
      lb->model.top = top;
      updateScroll(h, lb);
      return 0;
    }
    case LB_ADDSTRING: {
      // In a sorted list add finds the position by comparison; otherwise it appends. The index
      // where the item landed is returned.
      int i = lb->model.add(text());
      updateScroll(h, lb);
      return i;
    }
    case kInsertString: {
      // A negative index appends; an index past the end adds nothing and gives LB_ERR. A selection
      // at or after the index shifts down by one.
      int i = lb->model.insert(static_cast<int>(wParam), text());
      updateScroll(h, lb);
      return i < 0 ? LB_ERR : i;
    }
    case kDeleteString: {
      // Returns the number of items left; deleting the selected item clears the selection.
      int n = lb->model.remove(static_cast<int>(wParam));
      updateScroll(h, lb);
      return n < 0 ? LB_ERR : n;
    }
    case LB_RESETCONTENT:
      lb->model.clear();
      updateScroll(h, lb);
      return 0;
    // Unlike a user's selection, this sends no LBN_SELCHANGE. An index of -1 clears the selection,
    // yet still answers LB_ERR, as every other invalid index does.
    case LB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      if (!lb->model.valid(i)) {
        if (i == -1) lb->model.sel = -1;
        InvalidateRect(h, nullptr, FALSE);
        return LB_ERR;
      }
      lb->model.sel = i;
      lb->model.ensureVisible(i, visibleRows(h, lb));
      updateScroll(h, lb);
      return i;
    }
    case LB_GETCURSEL:
      return lb->model.sel;
    case LB_GETTEXT:
      return copyText(lb->model, static_cast<int>(wParam), lParam);
    case LB_GETTEXTLEN:
      return lb->model.valid(static_cast<int>(wParam))
                 ? static_cast<LRESULT>(lb->model.items[wParam].text.size())
                 : LB_ERR;
    case LB_GETCOUNT:
      return lb->model.count();
    case LB_GETTOPINDEX:
      return lb->model.top;
    // Only an existing index is taken; updateScroll may still move it back so the last page stays
    // full.
    case LB_SETTOPINDEX:
      if (!lb->model.valid(static_cast<int>(wParam))) return LB_ERR;
      lb->model.top = static_cast<int>(wParam);
      updateScroll(h, lb);
      return 0;
    case kGetItemData:
      return lb->model.valid(static_cast<int>(wParam)) ? lb->model.items[wParam].data : LB_ERR;
    case kSetItemData:
      if (!lb->model.valid(static_cast<int>(wParam))) return LB_ERR;
      lb->model.items[wParam].data = lParam;
      return 0;
    case kFindString:
    case kFindStringExact:
      // wParam is the item after which the search starts, wrapping round; -1 searches from the
      // first item. The exact form compares whole strings, the other matches prefixes, both
      // without case.
      return lb->model.find(static_cast<int>(wParam), text(), msg == kFindStringExact);
    case kSelectString: {
      // Selects the first item starting with the text; like LB_SETCURSEL it sends no notification.
      int i = lb->model.find(static_cast<int>(wParam), text(), false);
      if (i < 0) return LB_ERR;
      lb->model.sel = i;
      lb->model.ensureVisible(i, visibleRows(h, lb));
      updateScroll(h, lb);
      return i;
    }
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

namespace os {
void registerListBoxClass() {
  WNDCLASSW wc{};
  // Without CS_DBLCLKS a second click would arrive as another WM_LBUTTONDOWN and LBN_DBLCLK would
  // never be sent.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ListBoxProc;
  wc.lpszClassName = u"LISTBOX";
  RegisterClassW(&wc);
}
}  // namespace os
