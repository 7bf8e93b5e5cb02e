// The STATIC class: labels (left, centred, right, word-wrapped) and icons.
#include "gwes/controls/controls.h"
#include "gwes/controls/ctlcommon.h"

namespace {

using namespace os::ctl;

// The control type is the low bits of the style; the two types below draw one left-aligned line
// with no wrapping.
constexpr DWORD kTypeMask = 0x001F;
constexpr DWORD kSimple = 0x000B;
constexpr DWORD kLeftNoWrap = 0x000C;

// Per-window state: the font set by WM_SETFONT and the icon for icon controls, neither owned here.
struct Static {
  HFONT font = nullptr;
  HICON icon = nullptr;
};

StateTable<Static>& table() {
  static StateTable<Static> t;
  return t;
}

// Fills the client area, then draws either the icon at the top-left corner or the window text;
// text wraps at words by default, is centred or right-aligned by type, and turns grey when the
// window is disabled.
void paint(HWND h, Static* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  DWORD style = styleOf(h);
  DWORD type = style & kTypeMask;
  if (type == SS_ICON) {
    if (s->icon) DrawIcon(dc, 0, 0, s->icon);
    EndPaint(h, &ps);
    return;
  }
  std::u16string text = windowText(h);
  if (s->font) SelectObject(dc, s->font);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_STATICTEXT : COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  UINT format = DT_WORDBREAK;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // The single-line types replace the wrap and alignment flags instead of adding to them, giving
  // one left-aligned line.
  if (type == kSimple || type == kLeftNoWrap) format = DT_SINGLELINE;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  EndPaint(h, &ps);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Static* s = table().find(h);
  // Messages before WM_CREATE made the state, or after WM_DESTROY dropped it, go to the default
  // procedure.
  if (!s && msg != WM_CREATE) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      s = table().make(h);
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // An icon control names its icon by resource id in place of a text.
      if ((styleOf(h) & kTypeMask) == SS_ICON && cs && cs->lpszName) {
        // The name is passed on as given, so an integer resource id from a dialog template works
        // as well as a string.
        s->icon = LoadIconW(cs->hInstance, cs->lpszName);
      }
      return 0;
    }
    case WM_DESTROY:
      table().drop(h);
      return 0;
    case WM_PAINT:
      paint(h, s);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero says the background is done; paint fills the client area itself.
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // The font is stored but not owned; redrawn now only when lParam asks for it.
      if (lParam) InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      // Tells the dialog manager this is a label: its mnemonic moves the focus to the next control
      // that can take it.
      return DLGC_STATIC;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    // Only icons are accepted; the previous icon is returned to the caller and not destroyed here.
    case STM_SETIMAGE: {
      if (wParam != IMAGE_ICON) return 0;
      HICON old = s->icon;
      s->icon = reinterpret_cast<HICON>(lParam);
      InvalidateRect(h, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon) : 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

}  // namespace

namespace os {
void registerStaticClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = u"STATIC";
  RegisterClassW(&wc);
}
}  // namespace os
