// Find Next over the editor, and the modeless Find dialog.
#include "search/search.h"

#include "editor/editor.h"
#include "winmain/winmain.h"
#include "winproc/winproc.h"

// The search options shared by the Find dialog and FindNext; they outlive the dialog.
FindSettings FindState;
// The modeless Find dialog, or null when there is none; only CloseFindDialog clears it.
HWND FindDialog;

namespace {

// The message is the opening string, then the pattern, then the closing string, in a buffer of the
// pattern's length plus 17. The opening is cut to 16 units so that the closing string keeps room:
// an opening of 10 and a pattern of 5 give 22 units, with 7 left for the closing string at offset
// 15.
void ShowNoMatch() {
  const int patternLength = lstrlenW(FindState.pattern);
  const int capacity = patternLength + 17;
  auto text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, capacity * sizeof(WCHAR)));
  if (!text) return;
  text[0] = 0;
  int firstLength = LoadStringW(ResourceModule, IDS_NO_MATCH_BEFORE, text, capacity);
  if (firstLength < 0) firstLength = 0;
  // A longer opening text is cut so that the pattern and the closing quote fit.
  if (firstLength > 16) firstLength = 16;
  text[firstLength] = 0;
  lstrcatW(text, FindState.pattern);
  LoadStringW(ResourceModule, IDS_NO_MATCH_AFTER, text + firstLength + patternLength, 17 - firstLength);
  MessageBoxW(MainWindow, text, AppCaption, MB_ICONINFORMATION);
  LocalFree(text);
}

}  // namespace

// Searches line by line from the selection toward the top or the bottom, without wrapping around.
// A match is selected and scrolled into view; otherwise a message is shown. Returns 1 on a match.
int FindNext(HWND editor) {
  const int searchUp = FindState.searchUp;
  DWORD selection = static_cast<DWORD>(SendMessageW(editor, EM_GETSEL, 0, 0));
  int start = LOWORD(selection);
  int end = HIWORD(selection);
  int position = start;
  // With a selection, usually the last match, the search starts one unit inside it so that match
  // is not found again. After a match at 10 to 15, a search down starts at 11, and a search up
  // keeps only the units before 14, too few for the same match.
  if (start < end) position = searchUp ? end - 1 : start + 1;

  int startLine = static_cast<int>(SendMessageW(editor, EM_LINEFROMCHAR, position, 0));
  int line = startLine;
  LRESULT lineStart = SendMessageW(editor, EM_LINEINDEX, line, 0);
  const int patternLength = lstrlenW(FindState.pattern);

  LPWSTR buffer = nullptr;
  int capacity = 0;
  int found = 0;

  // EM_LINEINDEX gives -1 past the last line, which also ends the walk down.
  if (lineStart >= 0) {
    const int offset = position - static_cast<int>(lineStart);
    for (;;) {
      int length = static_cast<int>(SendMessageW(editor, EM_LINELENGTH, lineStart, 0));
      // Empty lines are skipped. A failed allocation is reported and skips only this line, with
      // capacity reset so that a later line tries again.
      int usable = 1;
      if (length <= 0) usable = 0;
      // The buffer is reused and grows only when a line needs more than it holds, terminator
      // included.
      if (usable && length >= capacity) {
        if (buffer) LocalFree(buffer);
        buffer = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
        if (!buffer) {
          ReportOutOfMemory();
          capacity = 0;
          usable = 0;
        } else {
          capacity = length + 1;
        }
      }
      if (usable) {
        // EM_GETLINE takes the buffer size from the first unit and writes no terminator, so the
        // count is clamped and the terminator added here.
        buffer[0] = static_cast<WCHAR>(capacity);
        int count = static_cast<int>(
            SendMessageW(editor, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer)));
        if (count < 0) count = 0;
        if (count > capacity - 1) count = capacity - 1;
        buffer[count] = 0;

        LPCWSTR text = buffer;
        // On the starting line only the part past the start point counts: a search up cuts the
        // text there, and a search down begins there.
        if (line == startLine) {
          int limit = offset < 0 ? 0 : offset;
          if (limit > count) limit = count;
          if (searchUp) {
            buffer[limit] = 0;
          } else {
            text = buffer + limit;
          }
        }
        LPCWSTR match = SearchText(text, FindState.pattern, FindState.matchCase, searchUp);
        if (match) {
          // match points into buffer, so its offset is from the line's start even when text was
          // moved forward.
          int first = static_cast<int>(lineStart) + static_cast<int>(match - buffer);
          SendMessageW(editor, EM_SETSEL, first, first + patternLength);
          SendMessageW(editor, EM_SCROLLCARET, 0, 0);
          found = 1;
          break;
        }
      }

      if (searchUp) {
        if (line == 0) break;
        --line;
        lineStart = SendMessageW(editor, EM_LINEINDEX, line, 0);
        if (lineStart < 0) break;
      } else {
        ++line;
        lineStart = SendMessageW(editor, EM_LINEINDEX, line, 0);
        if (lineStart < 0) break;
      }
    }
  }

  if (!found) ShowNoMatch();
  if (buffer) LocalFree(buffer);
  return found;
}

// The dialog is created once and reused, so later calls only show it. The pattern is read back
// from its field on every call.
void ShowFindDialog(HWND owner) {
  if (!FindDialog) {
    HRSRC resource = FindResourceW(ResourceModule, MAKEINTRESOURCEW(IDD_FIND), RT_DIALOG);
    HGLOBAL data = resource ? LoadResource(ResourceModule, resource) : nullptr;
    auto dialogTemplate = data ? static_cast<LPCDLGTEMPLATEW>(LockResource(data)) : nullptr;
    if (dialogTemplate) {
      FindDialog = CreateDialogIndirectParamW(ResourceModule, dialogTemplate, owner, FindDlgProc, 0);
    }
  }
  if (FindDialog) {
    ShowWindow(FindDialog, SW_SHOW);
    GetDlgItemTextW(FindDialog, IDC_FIND_WHAT, FindState.pattern, 128);
  }
}

void InitFindDialog(HWND dialog) {
  SendDlgItemMessageW(dialog, IDC_FIND_WHAT, EM_LIMITTEXT, 128, 0);
  SetDlgItemTextW(dialog, IDC_FIND_WHAT, FindState.pattern);
  // The direction box is optional in the template. When present, it lists Up at position 0 and
  // Down at 1, with Down selected.
  if (GetDlgItem(dialog, IDC_FIND_DIRECTION)) {
    SendDlgItemMessageW(dialog, IDC_FIND_DIRECTION, CB_RESETCONTENT, 0, 0);
    WCHAR text[20] = {};
    LoadStringW(ResourceModule, IDS_DIRECTION_UP, text, 20);
    SendDlgItemMessageW(dialog, IDC_FIND_DIRECTION, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(text));
    LoadStringW(ResourceModule, IDS_DIRECTION_DOWN, text, 20);
    SendDlgItemMessageW(dialog, IDC_FIND_DIRECTION, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(dialog, IDC_FIND_DIRECTION, CB_SETCURSEL, 1, 0);
  }
}

void ReadFindDialog(HWND dialog) {
  GetDlgItemTextW(dialog, IDC_FIND_WHAT, FindState.pattern, 128);
  FindState.matchCase =
      static_cast<int>(SendDlgItemMessageW(dialog, IDC_FIND_MATCHCASE, BM_GETCHECK, 0, 0));
  // Only position 0, Up, searches upward.
  FindState.searchUp =
      SendDlgItemMessageW(dialog, IDC_FIND_DIRECTION, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
}

// Clearing FindDialog makes the next ShowFindDialog build a new dialog.
void CloseFindDialog(HWND dialog) {
  DestroyWindow(dialog);
  FindDialog = nullptr;
}

BOOL FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitFindDialog(dialog);
      return 1;
    case WM_CLOSE:
      CloseFindDialog(dialog);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // OK keeps the options and closes without searching. Find Next keeps the dialog open and
        // searches only when the pattern is non-empty.
        case IDOK:
          ReadFindDialog(dialog);
          CloseFindDialog(dialog);
          break;
        case IDCANCEL:
          CloseFindDialog(dialog);
          break;
        case IDC_FIND_NEXT:
          ReadFindDialog(dialog);
          if (FindState.pattern[0] != 0) FindNext(EditorControl);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}
