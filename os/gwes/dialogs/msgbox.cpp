// MessageBoxW: a modal dialog built in code, with the system's icon for its
// kind (a text glyph on character cells).
#include "gwes/controls/ctlcommon.h"
#include "gwes/dialogs/dialog.h"
#include "gwes/gdi/gdi.h"

namespace {

using namespace os::ctl;

struct BoxButton {
  int id;
  const char16_t* caption;
};

struct BoxData {
  std::u16string glyph;
  HICON icon = nullptr;  // on pixels, in place of the glyph
  std::u16string message;
  std::vector<BoxButton> buttons;
  int escapeId = 0;  // the answer of the caption's close; 0: none
  int margin = 8;
  int top = 8;  // where the text and the glyph start
};

constexpr int kTextId = 0xFFFF;
constexpr int kScrollId = 0xFFFE;  // the text when the screen is too small for it

// Sizes the box for the screen as it is now: the text wraps at about three
// quarters of the screen, or at its whole width when that is too tall, and
// the box is centred. Called at creation and again when the screen changes.
void layoutBox(HWND dlg, BoxData& data) {
  using namespace os::dlg;
  FontBox box = fontBox(nullptr);
  int margin = box.avgWidth;
  data.margin = margin;
  RECT area = workArea();
  // The frame around the box stays on screen too, where there is room.
  SIZE fm = os::wm::frameMargin();
  if (area.bottom - area.top > 6 * fm.cy) InflateRect(&area, 0, -fm.cy);
  int areaW = area.right - area.left;
  int areaH = area.bottom - area.top;
  constexpr int kIconSize = 32;
  int iconW = data.glyph.empty() ? 0 : data.icon ? kIconSize + margin : textWidth(nullptr, data.glyph) + box.avgWidth;
  // The frame around the box takes a column at each side.
  int frameW = 2 * box.avgWidth;
  // Buttons of one width, or each as wide as its caption when the screen is
  // too narrow for that.
  std::vector<int> widths;
  int buttonW = 0;
  for (const BoxButton& b : data.buttons) {
    // On pixels a button's raised frame takes the room of the brackets.
    widths.push_back(os::gdi::pixelLooks() ? std::max(textWidth(nullptr, withoutPrefix(b.caption)) + 4 * box.avgWidth, 56)
                                           : textWidth(nullptr, u"[ " + withoutPrefix(b.caption) + u" ]"));
    buttonW = std::max(buttonW, widths.back());
  }
  int buttonH = os::gdi::pixelLooks() ? box.height + 8 : box.height;
  int gap = box.avgWidth;
  int count = static_cast<int>(data.buttons.size());
  int rowW = count * buttonW + (count - 1) * gap;
  if (rowW + 2 * margin + frameW > areaW) {
    rowW = (count - 1) * gap;
    for (int w : widths) rowW += w;
  } else {
    widths.assign(widths.size(), buttonW);
  }
  int captionH = GetSystemMetrics(SM_CYCAPTION);

  auto measure = [&](int maxTextW) {
    RECT tr{0, 0, std::max(maxTextW, box.avgWidth), 0};
    HDC dc = GetDC(nullptr);
    if (dc) {
      DrawTextW(dc, data.message.c_str(), static_cast<int>(data.message.size()), &tr,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      ReleaseDC(nullptr, dc);
    }
    return SIZE{std::max<LONG>(tr.right - tr.left, box.avgWidth), std::max<LONG>(tr.bottom - tr.top, box.height)};
  };
  int roomW = std::max(box.avgWidth * 8, areaW - frameW - iconW - 2 * margin);
  SIZE text = measure(std::min(roomW, std::max(box.avgWidth * 8, areaW * 3 / 4 - iconW - 2 * margin)));
  // On a display of text rows the text starts on the row below the caption
  // and one empty row parts it from the buttons.
  int grid = os::driver().rowGrid();
  int topGap = grid ? 0 : margin, midGap = grid ? grid : margin, bottomGap = grid ? 0 : margin;
  data.top = topGap;
  if (data.icon) text.cy = std::max<LONG>(text.cy, kIconSize);
  auto heightFor = [&](SIZE t) { return captionH + topGap + t.cy + midGap + buttonH + bottomGap; };
  if (heightFor(text) > areaH) text = measure(roomW);
  if (data.icon) text.cy = std::max<LONG>(text.cy, kIconSize);

  int clientW = std::min<int>(std::max<int>(iconW + text.cx, rowW) + 2 * margin, areaW);
  int height = std::min(heightFor(text), areaH);
  int width = clientW;
  int x = area.left + (areaW - width) / 2;
  int y = area.top + (areaH - height) / 2;
  MoveWindow(dlg, x, y, width, height, TRUE);
  // Buttons keep the last row; the text takes what is left above them.
  int clientH = height - captionH;
  int by = std::max(0, clientH - bottomGap - buttonH);
  int textH = std::max(box.height, std::min<int>(text.cy, by - topGap - midGap));
  // A text taller than the screen scrolls in a read-only field (Tab reaches it).
  bool scroll = heightFor(text) > areaH;
  HWND scroller = GetDlgItem(dlg, kScrollId);
  if (scroll && !scroller) {
    scroller = CreateWindowExW(0, u"EDIT", os::dlg::crlfLines(data.message).c_str(),
                               WS_CHILD | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0, dlg,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kScrollId)), nullptr, nullptr);
  }
  int textW = std::min<int>(text.cx, clientW - iconW - 2 * margin);
  if (HWND t = GetDlgItem(dlg, kTextId)) {
    MoveWindow(t, margin + iconW, topGap, textW, textH, TRUE);
    ShowWindow(t, scroll ? SW_HIDE : SW_SHOWNA);
  }
  if (scroller) {
    MoveWindow(scroller, margin + iconW, topGap, clientW - iconW - margin, textH, TRUE);
    ShowWindow(scroller, scroll ? SW_SHOWNA : SW_HIDE);
  }
  int bx = std::max(0, (clientW - rowW) / 2);
  for (std::size_t i = 0; i < data.buttons.size(); ++i) {
    if (HWND h = GetDlgItem(dlg, data.buttons[i].id)) MoveWindow(h, bx, by, widths[i], buttonH, TRUE);
    bx += widths[i] + gap;
  }
}

std::vector<BoxButton> buttonsFor(UINT type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, u"&OK"}, {IDCANCEL, u"&Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"&Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"&Cancel"}};
    default: return {{IDOK, u"&OK"}};
  }
}

std::u16string glyphFor(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return u"(x)";
    case MB_ICONWARNING: return u"(!)";
    case MB_ICONQUESTION: return u"(?)";
    case MB_ICONINFORMATION: return u"(i)";
    default: return {};
  }
}

BOOL MessageBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<BoxData*>(GetWindowLongW(dlg, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongW(dlg, DWL_USER, lParam);
      LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
      HWND b = GetDlgItem(dlg, LOWORD(static_cast<DWORD>(def)));
      if (b) SetFocus(b);
      return FALSE;
    }
    case WM_COMMAND: {
      int id = LOWORD(static_cast<DWORD>(wParam));
      if (id == kScrollId || id == kTextId) return TRUE;  // the text's own notifications
      // Esc without a Cancel button answers OK when OK is the box's button,
      // and does nothing otherwise; the caption's close still answers.
      if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) id = GetDlgItem(dlg, IDOK) ? IDOK : 0;
      if (id && GetDlgItem(dlg, id)) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_CLOSE:
      if (data && data->escapeId) EndDialog(dlg, data->escapeId);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      if (data && data->icon) {
        DrawIcon(dc, data->margin, data->top, data->icon);
      } else if (data && !data->glyph.empty()) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutW(dc, data->margin, data->top, 0, nullptr, data->glyph.c_str(),
                    static_cast<UINT>(data->glyph.size()), nullptr);
      }
      EndPaint(dlg, &ps);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  using namespace os::dlg;
  BoxData data;
  data.buttons = buttonsFor(type);
  std::size_t defIndex = std::min<std::size_t>((type >> 8) & 0x0F, data.buttons.size() - 1);
  data.glyph = glyphFor(type);
  if (!data.glyph.empty() && os::gdi::pixelLooks()) {
    static const LPCWSTR kIcons[] = {nullptr, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
    data.icon = LoadIconW(nullptr, kIcons[(type & 0xF0) >> 4]);
  }
  data.message = text ? text : u"";
  for (const BoxButton& b : data.buttons) {
    if (b.id == IDCANCEL) data.escapeId = IDCANCEL;
  }
  if (!data.escapeId) {
    if ((type & 0x0F) == MB_YESNO) data.escapeId = IDNO;
    if ((type & 0x0F) == MB_OK) data.escapeId = IDOK;
  }

  ModalOwner scope(owner);
  HWND dlg = createDialogWindow(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, RECT{0, 0, 0, 0},
                                caption ? caption : u"Error", owner, MessageBoxProc, nullptr, false, true);
  if (!dlg) return 0;
  if (auto inf = info(dlg)) {
    inf->firstLetterKeys = true;
    inf->relayout = [&data](HWND h) { layoutBox(h, data); };
  }
  CreateWindowExW(0, u"STATIC", data.message.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, dlg,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kTextId)), nullptr, nullptr);
  for (std::size_t i = 0; i < data.buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    CreateWindowExW(0, u"BUTTON", data.buttons[i].caption, style, 0, 0, 0, 0, dlg,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(data.buttons[i].id)), nullptr, nullptr);
  }
  layoutBox(dlg, data);
  SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(data.buttons[defIndex].id), 0);
  initDialog(dlg, reinterpret_cast<LPARAM>(&data), true);
  if (!IsWindow(dlg)) return 0;
  return static_cast<int>(runModal(dlg, scope));
}

void os::announceRescuedFiles() {
  std::u16string names = takeRescuedFiles();
  if (names.empty()) return;
  std::u16string text = u"Text that was not saved when the display went away was kept in:\n" + names;
  MessageBoxW(nullptr, text.c_str(), u"Quillery", MB_ICONINFORMATION | MB_OK);
}
