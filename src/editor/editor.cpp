// The editor control: styles, word wrap by re-creation, the context menu,
// Time/Date and the ".LOG" stamp.
#include "editor/editor.h"

#include "winmain/winmain.h"
#include "winproc/winproc.h"

// The editor window in use. SetWordWrap replaces it, so any handle kept elsewhere goes stale after
// a wrap change.
HWND EditorControl;
// The procedure that EditSubclassProc forwards to, set by InstallSubclass.
WNDPROC SavedEditorProc;

// Wrapping is the absence of horizontal scrolling: without ES_AUTOHSCROLL, the EDIT control breaks
// lines at its width.
DWORD EditorStyle(int wordWrap) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL | ES_MULTILINE;
  if (!wordWrap) style |= WS_HSCROLL | ES_AUTOHSCROLL;
  return style;
}

// The control is rebuilt rather than restyled, and the new one takes over the text, font, margins
// and modified flag. Any failure leaves the old control and WordWrapOn as they were, and the menu
// check is set either way.
void SetWordWrap(int on) {
  // Asking for the state already in force does nothing, not even the menu update.
  if ((on != 0) == (WordWrapOn != 0)) return;

  LONG top = LayoutRect.top;
  LONG bottom = LayoutRect.bottom;
  LONG left = LayoutRect.left;
  LONG right = LayoutRect.right;

  int length = GetWindowTextLengthW(EditorControl);
  if (length >= 0) {
    auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
    if (text) {
      text[0] = 0;
      if (GetWindowTextW(EditorControl, text, length + 1) < 0) {
        LocalFree(text);
      } else {
        HWND editor = CreateWindowExW(
            0, u"EDIT", u"", EditorStyle(on), 0, top, right - left, bottom - top, MainWindow,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(EDITOR_ID)), ProgramModule, nullptr);
        if (!editor) {
          LocalFree(text);
        } else {
          // The subclass procedure is called directly with WM_USER, which installs it on the new
          // window before any text is set.
          EditSubclassProc(editor, WM_USER, 0, 0);
          if (CustomFont) SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(CustomFont), 1);
          SendMessageW(editor, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
          SetWindowTextW(editor, text);
          // Carries over the unsaved-changes flag, which setting the text would otherwise leave
          // cleared.
          SendMessageW(editor, EM_SETMODIFY, SendMessageW(EditorControl, EM_GETMODIFY, 0, 0), 0);
          HWND old = EditorControl;
          // The old control is destroyed before EditorControl is pointed at the new one.
          DestroyWindow(old);
          SetFocus(editor);
          EditorControl = editor;
          WordWrapOn = on ? 1 : 0;
          LocalFree(text);
        }
      }
    }
  }
  CheckMenuBarItem(IDM_WORDWRAP, WordWrapOn);
}

LRESULT TrackContextMenu(POINT screenPoint) {
  HMENU popup = GetSubMenu(ContextMenu, 0);
  if (!popup) return 0;
  return TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screenPoint.x,
                          screenPoint.y, MainWindow, nullptr);
}

namespace {

// The SHORT casts keep negative coordinates negative.
POINT PointFromLParam(LPARAM lParam) {
  POINT point;
  point.x = static_cast<SHORT>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  point.y = static_cast<SHORT>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  return point;
}

// The replaced procedure goes into SavedEditorProc, a single variable for whichever control was
// subclassed last.
void InstallSubclass(HWND window) {
  auto current = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC));
  // Installing twice would make the subclass call itself.
  if (current == EditSubclassProc) return;
  SavedEditorProc = current;
  SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclassProc));
}

}  // namespace

// Right-clicks and recognized tap-and-hold gestures open the context menu and are not passed on;
// every other message goes to SavedEditorProc. WM_USER is used to install the subclass and never
// reaches the control.
LRESULT EditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
      InstallSubclass(window);
      return 0;
    case WM_LBUTTONDOWN: {
      SHRGINFO gesture = {};
      gesture.cbSize = SHRGINFO_DEVICE_SIZE;
      gesture.hwndClient = window;
      gesture.ptDown = PointFromLParam(lParam);
      // With SHRG_RETURNCMD the gesture result is returned instead of sent, so a plain tap falls
      // through to the control as a normal click.
      gesture.dwFlags = SHRG_RETURNCMD;
      if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) {
        POINT point = PointFromLParam(lParam);
        ClientToScreen(window, &point);
        return TrackContextMenu(point);
      }
      return CallWindowProcW(SavedEditorProc, window, message, wParam, lParam);
    }
    case WM_RBUTTONDOWN: {
      POINT point = PointFromLParam(lParam);
      ClientToScreen(window, &point);
      return TrackContextMenu(point);
    }
    default:
      return CallWindowProcW(SavedEditorProc, window, message, wParam, lParam);
  }
}

// GetTimeFormatW counts the terminator, so that slot becomes the space before the date: "10:42 AM"
// returns 9, buffer[8] becomes a space and the date starts at buffer[9]. The function returns 0
// only when the time fails; a failed date leaves the time and the space.
int FormatTimeDate(LPWSTR buffer, int capacity) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  int timeLength = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, buffer,
                                  capacity);
  if (timeLength < 1) return 0;
  // No room left behind the time: the time alone.
  if (timeLength >= capacity) return 1;
  buffer[timeLength - 1] = u' ';
  buffer[timeLength] = 0;
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, buffer + timeLength,
                 capacity - timeLength);
  return 1;
}

void InsertTimeDate() {
  WCHAR text[48] = {};
  // Nothing is inserted when the time cannot be formatted.
  if (!FormatTimeDate(text, 48)) return;
  SendMessageW(EditorControl, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

void ApplyLogStamp(HWND editor) {
  WCHAR line[52] = {};
  // EM_GETLINE reads the buffer size from the first unit and writes no terminator, so the copy is
  // cut to four units here. Any first line that starts with ".LOG" qualifies.
  line[0] = 52;
  LRESULT count = SendMessageW(editor, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
  if (count < 4) return;
  line[4] = 0;
  if (lstrcmpW(line, u".LOG") != 0) return;

  LRESULT length = SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0);
  // A start at the text length with an end of -1 puts the caret at the end, so the stamp is
  // appended.
  SendMessageW(editor, EM_SETSEL, static_cast<WPARAM>(length), -1);

  WCHAR stamp[52] = {};
  stamp[0] = u'\r';
  stamp[1] = u'\n';
  // Giving the time and date 48 units after the leading line break leaves room for the closing
  // one: at most 47 units end at index 48, and the two added units put the terminator at index 51
  // of 52.
  if (!FormatTimeDate(stamp + 2, 48)) return;
  lstrcatW(stamp, u"\r\n");
  SendMessageW(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(stamp));
}
