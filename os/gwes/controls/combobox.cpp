// The COMBOBOX class (drop-down lists and drop-downs with an edit field) and
// its dropped list, a popup of class "COMBOLBOX" above everything.
#include "gwes/controls/controls.h"
#include "gwes/controls/listmodel.h"
#include "gwes/wm/wm.h"

namespace {

using namespace os::ctl;

// Notification codes sent to the parent through notifyParent, one for a cancelled drop-down and
// one for edit updates.
constexpr WORD kSelEndCancel = 10;
constexpr WORD kEditUpdate = 6;
// Child-window id given to the EDIT field.
constexpr int kEditId = 1001;

// Per-window state of one combo box. kind decides whether there is a text field; droppedHeight is
// the height the window was created with and sizes the dropped list; hot, listTop and listRows
// describe the open list and matter only while list is set.
struct Combo {
  ListModel model;
  DWORD kind = CBS_DROPDOWNLIST;
  HFONT font = nullptr;
  bool focused = false;
  bool extendedUI = false;
  int droppedHeight = 0;
  HWND edit = nullptr;
  // The EDIT's own procedure: EditSubclassProc passes on everything it doesn't take to it, and
  // WM_DESTROY puts it back.
  WNDPROC editProc = nullptr;
  // True while setFieldText writes to the EDIT, so the EN_CHANGE and EN_UPDATE that come back
  // aren't reported as user edits.
  bool settingEdit = false;
  std::u16string field;  // the edit text when no EDIT class is there
  // Character limit for the built-in field; zero or less means none.
  int limit = 0;
  HWND list = nullptr;  // the dropped list
  int hot = -1;         // the item marked in the dropped list
  int listTop = 0;
  int listRows = 1;
  // Set by a press inside the open list; only a release after such a press accepts a row.
  bool listButtonDown = false;
};

StateTable<Combo>& table() {
  static StateTable<Combo> t;
  return t;
}

// The dropped list's combo box.
std::unordered_map<HWND, HWND>& listOwners() {
  // Lets DroppedListProc, which has only the popup's handle, reach its combo box; closeList and
  // WM_DESTROY erase the entry before destroying the popup.
  static std::unordered_map<HWND, HWND> m;
  return m;
}

bool hasField(const Combo* c) { return c->kind != CBS_DROPDOWNLIST; }
int rowHeight(const Combo* c) { return fontBox(c->font).height; }
// On pixels the field has a sunken edge of this width and a drop-down button.
int edgeWidth() { return os::gdi::pixelLooks() ? 2 : 0; }
int arrowWidth(const Combo* c) {
  // Pixels: one scroll-bar width plus the edge; text: two average characters, e.g. 16 for an
  // 8-pixel font.
  return os::gdi::pixelLooks() ? GetSystemMetrics(SM_CXVSCROLL) + edgeWidth() : fontBox(c->font).avgWidth * 2;
}

std::u16string fieldText(Combo* c) {
  if (c->edit) return windowText(c->edit);
  return c->field;
}

void setFieldText(HWND h, Combo* c, const std::u16string& text) {
  if (c->edit) {
    c->settingEdit = true;
    SetWindowTextW(c->edit, text.c_str());
    // SetWindowTextW can run the edit's and the parent's code, which may destroy the combo box;
    // the flag is reset only while its state still exists.
    if (table().find(h)) c->settingEdit = false;
  } else {
    c->field = text;
  }
  InvalidateRect(h, nullptr, FALSE);
}

// A selection change: the field follows it (emptied with no selection).
void select(HWND h, Combo* c, int i) {
  // Any invalid index, -1 included, clears the selection; a field then shows empty text.
  c->model.sel = c->model.valid(i) ? i : -1;
  if (hasField(c)) setFieldText(h, c, c->model.sel >= 0 ? c->model.items[static_cast<std::size_t>(c->model.sel)].text : u"");
  InvalidateRect(h, nullptr, FALSE);
}

void userSelect(HWND h, Combo* c, int i) {
  // Only a real change reaches the parent as CBN_SELCHANGE; the same or an invalid index does
  // nothing.
  if (!c->model.valid(i) || i == c->model.sel) return;
  select(h, c, i);
  notifyParent(h, CBN_SELCHANGE);
}

void placeEdit(HWND h, Combo* c) {
  if (!c->edit) return;
  RECT r;
  GetClientRect(h, &r);
  int e = edgeWidth();
  // The edit fills the client area inside the edge and left of the arrow, never below zero size; a
  // 120x22 client on pixels with a 17-pixel scroll bar gives position 2,2 and size 99x18.
  MoveWindow(c->edit, e, e, std::max<int>(0, r.right - arrowWidth(c) - e), std::max<int>(0, r.bottom - 2 * e), TRUE);
}

void closeList(HWND h, bool accept);

void openList(HWND h) {
  Combo* c = table().find(h);
  if (!c || c->list || !IsWindowEnabled(h)) return;
  // The parent may react to CBN_DROPDOWN by destroying the box or opening the list, so both are
  // checked again.
  notifyParent(h, CBN_DROPDOWN);
  c = table().find(h);
  if (!c || c->list) return;
  RECT wr;
  GetWindowRect(h, &wr);
  int rowH = rowHeight(c);
  int closedH = wr.bottom - wr.top;
  // The rows fill the created height minus the closed box, at least one and at most the item
  // count: created 120 high, closed 22 and 16-pixel rows give 98/16 = 6 rows; with 4 items, 4 rows
  // and 64 pixels.
  int rows = std::max(1, (c->droppedHeight - closedH) / rowH);
  rows = std::clamp(rows, 1, std::max(1, c->model.count()));
  int height = rows * rowH;
  int screenH = GetSystemMetrics(SM_CYSCREEN);
  // The list is a popup with a frame of its own: it leaves the box itself uncovered.
  int gap = os::wm::frameMargin().cy;
  // A margin of one pixel or less counts as none.
  if (gap <= 1) gap = 0;
  int y = wr.bottom + gap;
  // The list goes below the box by default, and above it only when it would pass the screen bottom
  // and fits above.
  if (y + height + gap > screenH && wr.top - height - 2 * gap >= 0) y = wr.top - height - gap;
  c->hot = c->model.sel;
  c->listRows = rows;
  c->listTop = 0;
  c->listButtonDown = false;
  // A copy works out the scroll position that shows the hot row, leaving the model itself
  // untouched.
  ListModel view = c->model;
  view.ensureVisible(c->hot, rows);
  c->listTop = view.top;
  HWND list = CreateWindowExW(0, u"COMBOLBOX", u"", WS_POPUP | WS_BORDER, wr.left, y, wr.right - wr.left, height,
                              h, nullptr, nullptr, nullptr);
  // Creation runs other window procedures, so the state is found again; the owner entry is added
  // only afterwards, so DroppedListProc passes creation messages to DefWindowProcW.
  c = table().find(h);
  if (!list || !c) return;
  listOwners()[list] = h;
  c->list = list;
  // Shown without activation so focus stays in the box or its edit; the capture routes every mouse
  // press, even one outside, to DroppedListProc.
  ShowWindow(list, SW_SHOWNA);
  SetWindowPos(list, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetCapture(list);
  InvalidateRect(h, nullptr, FALSE);
}

void closeList(HWND h, bool accept) {
  Combo* c = table().find(h);
  if (!c || !c->list) return;
  HWND list = c->list;
  // The list handle and owner entry go first: ReleaseCapture and DestroyWindow send messages to
  // the popup, and without an owner entry DroppedListProc passes them on instead of closing again.
  c->list = nullptr;
  listOwners().erase(list);
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  c = table().find(h);
  if (!c) return;
  InvalidateRect(h, nullptr, FALSE);
  // Accepting applies the hot row only when it is valid and differs from the selection;
  // CBN_SELCHANGE comes before the end notification, and CBN_CLOSEUP comes last.
  if (accept && c->model.valid(c->hot) && c->hot != c->model.sel) {
    select(h, c, c->hot);
    notifyParent(h, CBN_SELCHANGE);
  }
  notifyParent(h, accept ? CBN_SELENDOK : kSelEndCancel);
  notifyParent(h, CBN_CLOSEUP);
}

void moveHot(HWND h, Combo* c, int target) {
  // Invalid targets, such as the -1 for a press below the last row, leave the hot row and scroll
  // alone.
  if (!c->model.valid(target)) return;
  c->hot = target;
  ListModel view = c->model;
  view.top = c->listTop;
  // The scroll starts from the list's current top and moves only as far as needed.
  view.ensureVisible(target, c->listRows);
  c->listTop = view.top;
  if (c->list) InvalidateRect(c->list, nullptr, FALSE);
}

// Keys for the combo box, from itself or from its edit field. True when used.
bool comboKey(HWND h, UINT msg, int vk) {
  Combo* c = table().find(h);
  if (!c) return false;
  bool alt = msg == WM_SYSKEYDOWN;
  if (c->list) {
    // With the list open, Enter, F4 or Alt+Up/Down accept the hot row, Escape cancels, and
    // navigation keys move the hot row, worked out on a copy whose selection is the hot row.
    if (vk == VK_RETURN || vk == VK_F4 || (alt && (vk == VK_UP || vk == VK_DOWN))) {
      closeList(h, true);
      return true;
    }
    if (vk == VK_ESCAPE) {
      closeList(h, false);
      return true;
    }
    ListModel view = c->model;
    view.sel = c->hot;
    int target = view.keyTarget(vk, c->listRows);
    if (target >= 0) {
      moveHot(h, c, target);
      return true;
    }
    return false;
  }
  // Closed: Alt+Up/Down opens; F4 opens unless extended UI is on, where Down opens instead; Space
  // opens a list that has no field.
  if ((alt && (vk == VK_DOWN || vk == VK_UP)) || (vk == VK_F4 && !c->extendedUI) ||
      (vk == VK_DOWN && c->extendedUI) || (vk == VK_SPACE && !hasField(c))) {
    openList(h);
    return true;
  }
  // Other Alt keys are left to the caller's default handling.
  if (alt) return false;
  // With a field, keys such as Left or Home belong to the edit, while Up and Down still step
  // through the list.
  if (hasField(c) && vk != VK_UP && vk != VK_DOWN) return false;  // the field edits with the others
  int target = c->model.keyTarget(vk, c->listRows);
  if (target < 0) return false;
  userSelect(h, c, target);
  return true;
}

void paintCombo(HWND h, Combo* c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  bool enabled = IsWindowEnabled(h) != 0;
  if (os::gdi::pixelLooks()) {
    // BF_ADJUST shrinks r to the inside of the sunken edge, so the later rectangles start there.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (!enabled) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
  RECT textRect = r;
  // r is already inside the edge, so taking away arrowWidth minus the edge leaves an arrow box
  // exactly one scroll bar wide.
  textRect.right = std::max<LONG>(r.left, r.right - (arrowWidth(c) - edgeWidth()));
  RECT arrow = r;
  arrow.left = textRect.right;
  // An EDIT child paints its own text; only the list-only kind and the built-in field are drawn
  // here.
  if (!c->edit) {
    std::u16string text = hasField(c) ? c->field
                                      : (c->model.sel >= 0 ? c->model.items[static_cast<std::size_t>(c->model.sel)].text
                                                           : std::u16string());
    // Only a list-only box shows focus as a highlighted selection.
    bool highlight = enabled && c->focused && !hasField(c);
    if (highlight) FillRect(dc, &textRect, GetSysColorBrush(COLOR_HIGHLIGHT));
    drawLine(dc, c->font, textRect, text, colorsFor(enabled, highlight));
  }
  if (os::gdi::pixelLooks()) {
    if (!c->edit && c->focused && !hasField(c) && enabled) {
      RECT focus = textRect;
      InflateRect(&focus, -1, -1);
      DrawFocusRect(dc, &focus);
    }
    DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (c->list ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  } else {
    // The arrow points up while the list is open.
    drawLine(dc, c->font, arrow, c->list ? u"^" : u"v", colorsFor(enabled, false), DT_CENTER);
  }
  EndPaint(h, &ps);
}

LRESULT copyItem(const ListModel& m, int i, LPARAM buffer) {
  if (!m.valid(i)) return CB_ERR;
  const std::u16string& t = m.items[static_cast<std::size_t>(i)].text;
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  // A null buffer only asks for the length; otherwise the buffer must hold the text and its
  // terminator. The result counts characters without the terminator.
  if (out) {
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
  }
  return static_cast<LRESULT>(t.size());
}

LRESULT EditSubclassProc(HWND e, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetParent(e);
  Combo* c = table().find(h);
  WNDPROC base = c ? c->editProc : nullptr;
  // Once the combo box's state is gone, the edit falls back to DefWindowProcW.
  if (!c || !base) return DefWindowProcW(e, msg, wParam, lParam);
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProcW(base, e, msg, wParam, lParam);
      // While the list is open the edit asks for every key, so Enter and Escape reach it and close
      // the list.
      return c->list ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      int vk = static_cast<int>(wParam);
      // Keys that belong to the combo are offered to comboKey; the ones it uses stop here and the
      // rest reach the edit.
      bool ours = c->list || vk == VK_UP || vk == VK_DOWN || vk == VK_F4 || msg == WM_SYSKEYDOWN;
      if (ours && comboKey(h, msg, vk)) return 0;
      break;
    }
    case WM_CHAR:
      // 27 is Escape: while the list is open, neither it nor Enter is typed into the edit.
      if (c->list && (wParam == '\r' || wParam == 27)) return 0;
      break;
    case WM_SETFOCUS:
      // Focus in the edit counts as focus of the combo box, which reports CBN_SETFOCUS.
      c->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      notifyParent(h, CBN_SETFOCUS);
      break;
    case WM_KILLFOCUS:
      // Focus moving to the combo box itself isn't a loss, since ComboProc passes it straight back
      // to the edit.
      if (reinterpret_cast<HWND>(wParam) != h) {
        c->focused = false;
        closeList(h, false);
        // Closing the list can run the parent's handlers, so the box is looked up again before
        // CBN_KILLFOCUS.
        if (table().find(h)) notifyParent(h, CBN_KILLFOCUS);
      }
      break;
    default:
      break;
  }
  return CallWindowProcW(base, e, msg, wParam, lParam);
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Combo* c = table().find(h);
  if (!c && msg != WM_CREATE) return DefWindowProcW(h, msg, wParam, lParam);
  // A null text pointer reads as empty.
  auto text = [&] { return std::u16string(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""); };
  switch (msg) {
    case WM_CREATE: {
      c = table().make(h);
      DWORD style = styleOf(h);
      // Only the two low style bits choose the kind; any value but CBS_DROPDOWNLIST gets a text
      // field.
      c->kind = (style & 3) == CBS_DROPDOWNLIST ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
      c->model.sorted = (style & CBS_SORT) != 0;
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      c->droppedHeight = cs ? cs->cy : 0;
      // The window is as high as its field; the template height is the dropped one.
      RECT r;
      GetClientRect(h, &r);
      // The closed height is one text line plus 2 and both edges, e.g. 16 + 2 + 4 = 22 on pixels;
      // a taller window is shrunk to it after its created height was saved as droppedHeight.
      int closed = rowHeight(c) + 2 + 2 * edgeWidth();
      if (r.bottom > closed) SetWindowPos(h, nullptr, 0, 0, r.right, closed, SWP_NOMOVE | SWP_NOZORDER);
      if (hasField(c)) {
        HWND e = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT, 0, 0, 1, 1, h,
                                 reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kEditId)), cs ? cs->hInstance : nullptr,
                                 nullptr);
        // Creating the edit runs other procedures, so the state is found again; the edit is placed
        // here because the WM_SIZE from the resize above came before it existed.
        c = table().find(h);
        if (e && c) {
          c->edit = e;
          // Subclassing keeps the edit's procedure for EditSubclassProc to call on.
          c->editProc = reinterpret_cast<WNDPROC>(SetWindowLongW(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclassProc)));
          if (style & WS_DISABLED) EnableWindow(e, FALSE);
          placeEdit(h, c);
        }
      }
      return 0;
    }
    case WM_DESTROY:
      // The list is torn down directly, without closeList, so no selection notifications go out
      // while the box is being destroyed.
      if (c->list) {
        HWND list = c->list;
        c->list = nullptr;
        listOwners().erase(list);
        DestroyWindow(list);
      }
      // Putting back the edit's procedure stops later messages to the edit from reaching
      // EditSubclassProc after the state is dropped.
      if (c->edit && IsWindow(c->edit)) SetWindowLongW(c->edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->editProc));
      table().drop(h);
      return 0;
    case WM_PAINT:
      paintCombo(h, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      placeEdit(h, c);
      return 0;
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wParam);
      // The edit gets the same font and the same redraw flag.
      if (c->edit) SendMessageW(c->edit, WM_SETFONT, wParam, lParam);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c->font);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return c->list ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_SETFOCUS:
      if (c->edit) {
        SetFocus(c->edit);
        // All of the field's text is selected when the box gains focus; SetFocus may have
        // destroyed the box, hence the lookup.
        if (table().find(h)) SendMessageW(c->edit, EM_SETSEL, 0, -1);
        return 0;
      }
      c->focused = true;
      InvalidateRect(h, nullptr, FALSE);
      notifyParent(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Focus handed to the box's own edit isn't a loss.
      if (c->edit && reinterpret_cast<HWND>(wParam) == c->edit) return 0;
      c->focused = false;
      closeList(h, false);
      if (table().find(h)) notifyParent(h, CBN_KILLFOCUS);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, static_cast<BOOL>(wParam));
      if (!wParam) closeList(h, false);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (comboKey(h, msg, static_cast<int>(wParam))) return 0;
      // Unused system keys go on to default handling; other unused keys are swallowed.
      return msg == WM_SYSKEYDOWN ? DefWindowProcW(h, msg, wParam, lParam) : 0;
    case WM_CHAR: {
      char16_t ch = static_cast<char16_t>(wParam);
      if (hasField(c) && !c->edit) {
        // Without an EDIT class the field takes plain typing itself.
        if (ch == 8) {
          if (!c->field.empty()) c->field.pop_back();
        } else if (ch >= ' ' && (c->limit <= 0 || static_cast<int>(c->field.size()) < c->limit)) {
          c->field += ch;
        } else {
          return 0;
        }
        InvalidateRect(h, nullptr, FALSE);
        notifyParent(h, CBN_EDITCHANGE);
        return 0;
      }
      // A printable character other than space jumps to the item findLetter finds from the current
      // row: in the open list it moves the hot row, otherwise it selects and notifies.
      if (ch > ' ') {
        if (c->list) {
          ListModel view = c->model;
          moveHot(h, c, view.findLetter(c->hot, ch));
        } else {
          userSelect(h, c, c->model.findLetter(c->model.sel, ch));
        }
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press on the box while its list is open cancels the list.
      if (c->list) {
        closeList(h, false);
        return 0;
      }
      SetFocus(c->edit ? c->edit : h);
      if (table().find(h)) openList(h);
      return 0;
    case WM_COMMAND:
      // Edit notifications are forwarded as the combo's own, except those caused by setFieldText.
      if (c->edit && reinterpret_cast<HWND>(lParam) == c->edit && !c->settingEdit) {
        WORD code = HIWORD(static_cast<DWORD>(wParam));
        if (code == EN_CHANGE) notifyParent(h, CBN_EDITCHANGE);
        if (code == EN_UPDATE) notifyParent(h, kEditUpdate);
      }
      return 0;
    case WM_SETTEXT: {
      if (hasField(c)) {
        setFieldText(h, c, text());
        return TRUE;
      }
      // A list-only box takes text only as an exact item match, searched from the start; no match
      // returns CB_ERR and keeps the selection.
      int i = c->model.find(-1, text(), true);
      if (i < 0) return CB_ERR;
      select(h, c, i);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::u16string t = hasField(c) ? fieldText(c)
                                     : (c->model.sel >= 0 ? c->model.items[static_cast<std::size_t>(c->model.sel)].text
                                                          : std::u16string());
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      int cap = static_cast<int>(wParam);
      if (!buf || cap <= 0) return 0;
      // At most cap - 1 characters plus a terminator are copied: "Hello" into a 4-character buffer
      // gives "Hel" and returns 3.
      int n = std::min<int>(static_cast<int>(t.size()), cap - 1);
      std::copy(t.begin(), t.begin() + n, buf);
      buf[n] = 0;
      return n;
    }
    case CB_ADDSTRING: {
      int i = c->model.add(text());
      InvalidateRect(h, nullptr, FALSE);
      // A negative result from the model becomes CB_ERR.
      return i < 0 ? CB_ERR : i;
    }
    case CB_INSERTSTRING: {
      int i = c->model.insert(static_cast<int>(wParam), text());
      return i < 0 ? CB_ERR : i;
    }
    case CB_DELETESTRING: {
      int n = c->model.remove(static_cast<int>(wParam));
      InvalidateRect(h, nullptr, FALSE);
      return n < 0 ? CB_ERR : n;
    }
    case CB_RESETCONTENT:
      // The list is closed first; its notifications can destroy the box, hence the lookup before
      // clearing.
      closeList(h, false);
      c = table().find(h);
      if (!c) return 0;
      c->model.clear();
      if (hasField(c)) setFieldText(h, c, u"");
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case CB_GETCOUNT:
      return c->model.count();
    case CB_GETCURSEL:
      return c->model.sel;
    case CB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      // An invalid index, such as -1, clears the selection and returns CB_ERR; while the list is
      // open, the hot row follows a valid index.
      select(h, c, i);
      if (c->list) moveHot(h, c, i);
      return c->model.valid(i) ? i : CB_ERR;
    }
    case CB_GETLBTEXT:
      return copyItem(c->model, static_cast<int>(wParam), lParam);
    case CB_GETLBTEXTLEN:
      return c->model.valid(static_cast<int>(wParam)) ? static_cast<LRESULT>(c->model.items[wParam].text.size())
                                                      : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      // wParam goes unchanged to the model's search as its start index.
      return c->model.find(static_cast<int>(wParam), text(), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int i = c->model.find(static_cast<int>(wParam), text(), false);
      if (i < 0) return CB_ERR;
      select(h, c, i);
      return i;
    }
    case CB_SETITEMDATA:
      if (!c->model.valid(static_cast<int>(wParam))) return CB_ERR;
      c->model.items[wParam].data = lParam;
      return TRUE;
    case CB_GETITEMDATA:
      return c->model.valid(static_cast<int>(wParam)) ? c->model.items[wParam].data : CB_ERR;
    case CB_SETEXTENDEDUI:
      c->extendedUI = wParam != 0;
      return 0;
    case CB_GETEXTENDEDUI:
      return c->extendedUI ? TRUE : FALSE;
    case CB_SHOWDROPDOWN:
      // Both directions return TRUE whether or not the list changed state.
      if (wParam) openList(h);
      else closeList(h, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c->list ? TRUE : FALSE;
    case CB_LIMITTEXT:
      // The limit is kept for the built-in field and also passed on to an edit.
      c->limit = static_cast<int>(wParam);
      if (c->edit) SendMessageW(c->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      return hasField(c) && c->edit ? SendMessageW(c->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!hasField(c) || !c->edit) return CB_ERR;
      // Both words are sign-extended, so 0xFFFF reaches EM_SETSEL as -1.
      SendMessageW(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)))),
                   static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam))));
      return TRUE;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// ---- the dropped list ----

int listRowAt(HWND list, Combo* c, LPARAM lParam, bool* inside) {
  POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))), static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)))};
  RECT r;
  GetClientRect(list, &r);
  *inside = PtInRect(&r, p) != 0;
  if (!*inside) return -1;
  // The row under the point, counted from the top visible item: listTop 3, y 40 and 16-pixel rows
  // give item 5. A point inside the popup but below the last item gives -1 with inside true.
  int i = c->listTop + p.y / rowHeight(c);
  return c->model.valid(i) ? i : -1;
}

LRESULT DroppedListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = listOwners().find(list);
  HWND combo = it == listOwners().end() ? nullptr : it->second;
  Combo* c = combo ? table().find(combo) : nullptr;
  if (!c) return DefWindowProcW(list, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(list, &ps);
      RECT r;
      GetClientRect(list, &r);
      ListModel view = c->model;
      // The copy shows the hot row as selected with the list's own scroll, while the real
      // selection stays until a row is accepted.
      view.sel = c->hot;
      view.top = c->listTop;
      paintList(dc, c->font, r, view, rowHeight(c), true, false);
      EndPaint(list, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      bool inside;
      // With the capture held, presses anywhere arrive here in popup coordinates.
      int i = listRowAt(list, c, lParam, &inside);
      if (!inside) {
        // A tap anywhere else closes the list and is used up.
        closeList(combo, false);
        return 0;
      }
      c->listButtonDown = true;
      moveHot(combo, c, i);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool inside;
      int i = listRowAt(list, c, lParam, &inside);
      // The hot row tracks the pointer only while the button is held.
      if (inside && c->listButtonDown) moveHot(combo, c, i);
      return 0;
    }
    case WM_LBUTTONUP: {
      bool inside;
      int i = listRowAt(list, c, lParam, &inside);
      // A release outside the list, or one without a press inside it first, leaves the list open.
      if (!inside || !c->listButtonDown) return 0;
      c->listButtonDown = false;
      // A release below the last row accepts the current hot row.
      if (i >= 0) moveHot(combo, c, i);
      closeList(combo, true);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Any other window taking the capture closes the list without accepting.
      closeList(combo, false);
      return 0;
    default:
      return DefWindowProcW(list, msg, wParam, lParam);
  }
}

}  // namespace

namespace os {
void registerComboBoxClass() {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ComboProc;
  wc.lpszClassName = u"COMBOBOX";
  RegisterClassW(&wc);
  // The popup class has no CS_DBLCLKS, so a quick second press arrives as another WM_LBUTTONDOWN.
  WNDCLASSW lc{};
  lc.lpfnWndProc = DroppedListProc;
  lc.lpszClassName = u"COMBOLBOX";
  RegisterClassW(&lc);
}
}  // namespace os
