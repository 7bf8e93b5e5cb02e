// The BUTTON class: push buttons, check boxes, radio buttons and group boxes.
#include "gwes/controls/controls.h"
#include "gwes/controls/ctlcommon.h"
#include "gwes/gdi/gdi.h"

namespace {

using namespace os::ctl;

// The check value fills the low two bits of the BM_GETSTATE result (0 to 2), so these flags never
// overlap it; a checked, focused box reports 1 | 8 = 9.
constexpr LRESULT kPushed = 0x0004;  // BM_GETSTATE bits
constexpr LRESULT kFocused = 0x0008;

// Per-window state of one button, made on WM_CREATE and dropped on WM_DESTROY. check is 0
// (unchecked), 1 (checked) or 2 (indeterminate); spaceDown marks a press begun with the space bar,
// which a capture change doesn't cancel and which WM_KEYUP turns into a click.
struct Button {
  int check = 0;
  bool pushed = false;
  bool focused = false;
  bool spaceDown = false;
  HFONT font = nullptr;
};

StateTable<Button>& table() {
  // A function-local static, so the table exists before the first button is created.
  static StateTable<Button> t;
  return t;
}

DWORD typeOf(HWND h) { return styleOf(h) & BS_TYPEMASK; }

bool isCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool isRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
// Types numbered above BS_AUTORADIOBUTTON count as push buttons, which lets Enter click them;
// BS_GROUPBOX lies below it and doesn't.
bool isPushType(DWORD t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || t > BS_AUTORADIOBUTTON; }

// FALSE: the background isn't erased, since both paint paths fill the whole client area
// themselves.
void redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

// Auto radio buttons uncheck the others of their group.
void uncheckGroupSiblings(HWND h) {
  HWND parent = GetParent(h);
  os::wm::Window* p = os::wm::get(parent);
  if (!p) return;
  auto& kids = p->children;
  auto it = std::find(kids.begin(), kids.end(), h);
  if (it == kids.end()) return;
  // The group runs from the nearest sibling at or before h that has WS_GROUP (or from the first
  // child when none has it) up to, but not including, the next WS_GROUP sibling.
  auto start = it;
  while (start != kids.begin() && !(styleOf(*start) & WS_GROUP)) --start;
  for (auto q = start; q != kids.end(); ++q) {
    if (q != start && (styleOf(*q) & WS_GROUP)) break;
    if (*q == h) continue;
    if (os::wm::get(*q)->cls == os::wm::get(h)->cls && typeOf(*q) == BS_AUTORADIOBUTTON) {
      // Sent rather than set directly, so each sibling's own ButtonProc stores the state and
      // redraws itself.
      SendMessageW(*q, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

// Only the auto types change their own check; plain check boxes, radio buttons and push buttons
// just notify and leave the check to the parent. BS_AUTO3STATE cycles 0 → 1 → 2 → 0. The new value
// is stored before BN_CLICKED goes out, so a parent reading BM_GETCHECK in its handler sees it.
void click(HWND h) {
  Button* b = table().find(h);
  if (!b) return;
  switch (typeOf(h)) {
    case BS_AUTOCHECKBOX: b->check = b->check ? 0 : 1; break;
    case BS_AUTO3STATE: b->check = (b->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      b->check = 1;
      uncheckGroupSiblings(h);
      break;
    default: break;
  }
  redraw(h);
  notifyParent(h, BN_CLICKED);
}

// On a display of pixels: raised push buttons (the default one framed in
// black), check boxes and radio buttons as boxes and circles, and a dotted
// rectangle round what has the focus.
void paintPixels(HWND h, HDC dc, Button* b, RECT r) {
  DWORD t = typeOf(h);
  bool enabled = IsWindowEnabled(h) != 0;
  std::u16string text = windowText(h);
  COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  int lineH = fontBox(b->font).height;
  if (t == BS_GROUPBOX) {
    RECT frame = r;
    // Moving the frame's top down half a line runs the etched line through the middle of the
    // caption.
    frame.top += lineH / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT label{r.left + 6, r.top, r.right - 6, r.top + lineH};
      std::u16string shown = u" " + text + u" ";
      RECT need = label;
      if (b->font) SelectObject(dc, b->font);
      // DT_CALCRECT only measures; label.right is then cut to the measured width, so the opaque
      // background erases the frame only behind the padded caption.
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &need, DT_CALCRECT | DT_SINGLELINE);
      label.right = std::min(label.right, need.right);
      drawLine(dc, b->font, label, shown, Colors{ink, GetSysColor(COLOR_WINDOW)}, DT_LEFT, 0);
    }
    return;
  }
  if (isCheckType(t) || isRadioType(t)) {
    // The box side follows the font but stays within 9..13 pixels: a 16-pixel line gives 14,
    // clamped to 13; an 8-pixel line gives 6, raised to 9. It is centred vertically, so in a
    // 20-pixel client a 13-pixel box starts 3 pixels down.
    int box = std::clamp(lineH - 2, 9, 13);
    RECT mark{r.left, r.top + (r.bottom - r.top - box) / 2, r.left + box, 0};
    mark.bottom = mark.top + box;
    UINT state = isRadioType(t) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (b->check == 2) state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
    if (b->check == 1) state |= DFCS_CHECKED;
    if (b->pushed) state |= DFCS_PUSHED;
    if (!enabled) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &mark, DFC_BUTTON, state);
    RECT label{mark.right + 4, r.top, r.right, r.bottom};
    drawLine(dc, b->font, label, text, Colors{ink, GetSysColor(COLOR_WINDOW)}, DT_LEFT, 0);
    // The focus rectangle hugs the caption as drawn, measured without its '&' marks plus 2 pixels,
    // centred on one text line and kept inside the client area.
    if (b->focused && !text.empty()) {
      RECT need = label;
      std::u16string plain = withoutPrefix(text);
      need.right = std::min<LONG>(label.right, label.left + textWidth(b->font, plain) + 2);
      need.left -= 1;
      need.top = std::max<LONG>(r.top, label.top + (label.bottom - label.top - lineH) / 2 - 1);
      need.bottom = std::min<LONG>(r.bottom, need.top + lineH + 2);
      DrawFocusRect(dc, &need);
    }
    return;
  }
  RECT face = r;
  if (t == BS_DEFPUSHBUTTON) {
    // The default button's black frame.
    RECT line = face;
    // Filling the whole rectangle and then shrinking the face by one pixel leaves a one-pixel
    // frame in the window-frame colour.
    FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&face, -1, -1);
  }
  DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (b->pushed ? DFCS_PUSHED : 0));
  RECT label = face;
  InflateRect(&label, -2, -2);
  // A pushed face moves its caption one pixel right and down, so it looks pressed in.
  if (b->pushed) OffsetRect(&label, 1, 1);
  drawLine(dc, b->font, label, text, Colors{ink, GetSysColor(COLOR_BTNFACE)}, DT_CENTER, 0);
  if (b->focused) {
    RECT focus = face;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

void paint(HWND h, Button* b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // Two looks: pixel drawing through paintPixels, or a text look made of brackets and colours.
  if (os::gdi::pixelLooks()) {
    RECT all;
    GetClientRect(h, &all);
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    paintPixels(h, dc, b, all);
    EndPaint(h, &ps);
    return;
  }
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  DWORD t = typeOf(h);
  bool enabled = IsWindowEnabled(h) != 0;
  // The caption keeps its "&": the mnemonic letter is drawn underlined.
  std::u16string text = windowText(h);
  std::u16string shown;
  UINT align = DT_LEFT;
  if (t == BS_GROUPBOX) {
    // An empty caption stays empty rather than becoming two spaces; only one font line at the top
    // is drawn.
    shown = text.empty() ? text : u" " + text + u" ";
    RECT top = r;
    top.bottom = std::min<LONG>(r.bottom, r.top + fontBox(b->font).height);
    drawLine(dc, b->font, top, shown, colorsFor(enabled, false), DT_LEFT, 0);
    EndPaint(h, &ps);
    return;
  }
  if (isCheckType(t)) {
    shown = (b->check == 1 ? u"[x] " : b->check == 2 ? u"[-] " : u"[ ] ") + text;
  } else if (isRadioType(t)) {
    // Any nonzero check shows as selected.
    shown = (b->check ? u"(*) " : u"( ) ") + text;
  } else {
    // The default button is framed differently from the others.
    shown = t == BS_DEFPUSHBUTTON ? u"< " + text + u" >" : u"[ " + text + u" ]";
    align = DT_CENTER;
  }
  // In the text look, focus and a press are shown by highlight colours instead of a focus
  // rectangle.
  bool highlighted = enabled && (b->focused || b->pushed);
  drawLine(dc, b->font, r, shown, colorsFor(enabled, highlighted), align, 0);
  EndPaint(h, &ps);
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Button* b = table().find(h);
  // Until WM_CREATE has made the state, every other message goes to DefWindowProcW, so the
  // handlers below can use b without checking it.
  if (!b && msg != WM_CREATE) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      table().make(h);
      return 0;
    case WM_DESTROY:
      table().drop(h);
      return 0;
    case WM_PAINT:
      paint(h, b);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero tells the caller the background is handled; WM_PAINT fills it anyway.
      return 1;
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wParam);
      // A nonzero lParam asks for an immediate redraw with the new font.
      if (lParam) redraw(h);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(b->font);
    case WM_GETDLGCODE: {
      DWORD t = typeOf(h);
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (isRadioType(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (isCheckType(t)) return DLGC_BUTTON;
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    }
    case WM_SETFOCUS:
      b->focused = true;
      redraw(h);
      return 0;
    case WM_KILLFOCUS:
      b->focused = false;
      // Losing focus cancels any press, from the mouse or the space bar, so no click is left
      // pending for a later key release.
      b->pushed = false;
      b->spaceDown = false;
      redraw(h);
      return 0;
    case WM_ENABLE:
      // Disabling releases the pushed look; enabling leaves the state as it is.
      if (!wParam) b->pushed = false;
      redraw(h);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Group boxes take no focus, capture or press.
      if (typeOf(h) == BS_GROUPBOX) return 0;
      SetFocus(h);
      SetCapture(h);
      // SetFocus and SetCapture can run other window procedures that may destroy this button, so
      // its state is looked up again before use.
      b = table().find(h);
      if (!b) return 0;
      b->pushed = true;
      redraw(h);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == h) {
        RECT r;
        GetClientRect(h, &r);
        // The words are cast to SHORT so a pointer left of or above the button gives negative
        // coordinates and falls outside, instead of wrapping to large positives.
        POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))), static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)))};
        bool inside = PtInRect(&r, p) != 0;
        // While captured, the pushed look follows the pointer in and out of the button, redrawing
        // only on a change.
        if (inside != b->pushed) {
          b->pushed = inside;
          redraw(h);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != h) return 0;
      RECT r;
      GetClientRect(h, &r);
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))), static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)))};
      // pushed is cleared before ReleaseCapture, so a WM_CAPTURECHANGED it causes finds nothing to
      // undo; the click fires only when the button is released inside.
      b->pushed = false;
      ReleaseCapture();
      redraw(h);
      if (PtInRect(&r, p)) click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture moving elsewhere cancels a mouse press, but not one held by the space bar.
      if (b->pushed && !b->spaceDown) {
        b->pushed = false;
        redraw(h);
      }
      return 0;
    case WM_KEYDOWN:
      // Space only presses and the click comes on WM_KEYUP; Enter clicks push-type buttons at
      // once, and only when they have a parent.
      if (wParam == VK_SPACE && typeOf(h) != BS_GROUPBOX) {
        b->pushed = true;
        b->spaceDown = true;
        redraw(h);
      } else if (wParam == VK_RETURN && isPushType(typeOf(h)) && GetParent(h)) {
        click(h);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && b->spaceDown) {
        b->spaceDown = false;
        b->pushed = false;
        // pushed is cleared before click, so its redraw shows the released face.
        click(h);
      }
      return 0;
    case BM_CLICK:
      // Disabled or hidden buttons ignore programmatic clicks.
      if (IsWindowEnabled(h) && IsWindowVisible(h)) click(h);
      return 0;
    case BM_GETCHECK:
      // Push buttons and group boxes always report BST_UNCHECKED.
      return isCheckType(typeOf(h)) || isRadioType(typeOf(h)) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      DWORD t = typeOf(h);
      if (!isCheckType(t) && !isRadioType(t)) return 0;
      int v = static_cast<int>(wParam);
      // Types without a third state store 2 as 1, so BST_INDETERMINATE on a BS_AUTOCHECKBOX checks
      // it; negative values clamp to 0.
      if (v == 2 && t != BS_3STATE && t != BS_AUTO3STATE) v = 1;
      b->check = std::clamp(v, 0, 2);
      redraw(h);
      return 0;
    }
    case BM_GETSTATE:
      return (isCheckType(typeOf(h)) || isRadioType(typeOf(h)) ? b->check : 0) | (b->pushed ? kPushed : 0) |
             (b->focused ? kFocused : 0);
    case BM_SETSTATE:
      b->pushed = wParam != 0;
      redraw(h);
      return 0;
    case BM_SETSTYLE:
      // Only the low word, where the BS_ type bits are, is replaced; window styles in the high
      // word, such as WS_TABSTOP or WS_GROUP, stay.
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG_PTR>((styleOf(h) & ~0xFFFFu) | (wParam & 0xFFFFu)));
      if (lParam) redraw(h);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

namespace os {
void registerButtonClass() {
  WNDCLASSW wc{};
  // CS_DBLCLKS makes a quick second press arrive as WM_LBUTTONDBLCLK, which ButtonProc treats like
  // a press.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = u"BUTTON";
  RegisterClassW(&wc);
}
}  // namespace os
