// MessageBoxW: a modal dialog built in code, with a text glyph for its icon.
#include "gwes/controls/ctlcommon.h"
#include "gwes/dialogs/dialog.h"

namespace {

using namespace os::ctl;

struct BoxButton {
  int id;
  const char16_t* caption;
};

struct BoxData {
  std::u16string glyph;
  int escapeId = 0;  // the answer of the caption's close; 0: none
  int margin = 8;
};

std::vector<BoxButton> buttonsFor(UINT type) {
  switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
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
      // Esc without a Cancel button does nothing; the caption's close still answers.
      if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) id = 0;
      if (id && GetDlgItem(dlg, id)) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_CLOSE:
      if (data && data->escapeId) EndDialog(dlg, data->escapeId);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dlg, &ps);
      if (data && !data->glyph.empty()) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutW(dc, data->margin, data->margin, 0, nullptr, data->glyph.c_str(),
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
  std::vector<BoxButton> buttons = buttonsFor(type);
  std::size_t defIndex = std::min<std::size_t>((type >> 8) & 0x0F, buttons.size() - 1);
  BoxData data;
  data.glyph = glyphFor(type);
  for (const BoxButton& b : buttons) {
    if (b.id == IDCANCEL) data.escapeId = IDCANCEL;
  }
  if (!data.escapeId) {
    if ((type & 0x0F) == MB_YESNO) data.escapeId = IDNO;
    if ((type & 0x0F) == MB_OK) data.escapeId = IDOK;
  }

  FontBox box = fontBox(nullptr);
  int margin = box.avgWidth;
  data.margin = margin;
  RECT area = workArea();
  int areaW = area.right - area.left;
  int screenW = GetSystemMetrics(SM_CXSCREEN);
  int iconW = data.glyph.empty() ? 0 : textWidth(nullptr, data.glyph) + box.avgWidth;

  // The text wraps at about three quarters of the screen.
  std::u16string message = text ? text : u"";
  int maxTextW = std::max(box.avgWidth * 8, screenW * 3 / 4 - iconW - 2 * margin);
  RECT tr{0, 0, maxTextW, 0};
  HDC dc = GetDC(nullptr);
  if (dc) {
    DrawTextW(dc, message.c_str(), static_cast<int>(message.size()), &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ReleaseDC(nullptr, dc);
  }
  int textW = std::max<int>(tr.right - tr.left, box.avgWidth);
  int textH = std::max<int>(tr.bottom - tr.top, box.height);

  int buttonW = 0;
  for (const BoxButton& b : buttons) buttonW = std::max(buttonW, textWidth(nullptr, std::u16string(u"[ ") + b.caption + u" ]"));
  int buttonH = box.height;
  int gap = box.avgWidth;
  int rowW = static_cast<int>(buttons.size()) * buttonW + static_cast<int>(buttons.size() - 1) * gap;

  int clientW = std::min(std::max(iconW + textW, rowW) + 2 * margin, areaW);
  int clientH = margin + textH + margin + buttonH + margin;
  int captionH = GetSystemMetrics(SM_CYCAPTION);
  int width = clientW;
  int height = std::min<int>(clientH + captionH, area.bottom - area.top);
  int x = area.left + (areaW - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;

  ModalOwner scope(owner);
  HWND dlg = createDialogWindow(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, RECT{x, y, x + width, y + height},
                                caption ? caption : u"Error", owner, MessageBoxProc, nullptr, false, true);
  if (!dlg) return 0;
  if (auto inf = info(dlg)) inf->firstLetterKeys = true;
  CreateWindowExW(0, u"STATIC", message.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin + iconW, margin,
                  std::min(textW, clientW - iconW - 2 * margin), textH, dlg,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(0xFFFF)), nullptr, nullptr);
  int bx = (clientW - rowW) / 2;
  int by = margin + textH + margin;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    CreateWindowExW(0, u"BUTTON", buttons[i].caption, style, bx, by, buttonW, buttonH, dlg,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(buttons[i].id)), nullptr, nullptr);
    bx += buttonW + gap;
  }
  SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(buttons[defIndex].id), 0);
  initDialog(dlg, reinterpret_cast<LPARAM>(&data), true);
  if (!IsWindow(dlg)) return 0;
  return static_cast<int>(runModal(dlg, scope));
}
