// The command table, menu item enabling and the small shell helpers.
#include "winproc/winproc.h"

#include "dialogs/dialogs.h"
#include "editor/editor.h"
#include "search/search.h"
#include "settings/settings.h"
#include "winmain/winmain.h"

// Maps each menu and control command either to an edit message for EditorControl or to the
// document commands, which ask before discarding changes. It also enables the edit menu items only
// when they can act, and holds small helpers for the modified flag, the word-wrap check mark,
// help, the input panel and resource dialogs. OnInitMenuPopup reads the editor's state each time a
// popup opens, so nothing about the menus is kept between openings.
int IsDocumentModified() {
  return SendMessageW(EditorControl, EM_GETMODIFY, 0, 0) != 0 ? 1 : 0;
}

// Called once the editor text matches the file on disk or is a fresh document; clearing the flag
// lets the next edit set it again.
void ClearModified() {
  SendMessageW(EditorControl, EM_SETMODIFY, FALSE, 0);
  // The text is what the file holds now: no draft of it is needed.
  RememberSavedText();
  EndDraft();
}

// Only the word-wrap item is handled, and only when the menu bar exists; the result is
// CheckMenuItem's, or 0 when nothing was done.
DWORD CheckMenuBarItem(UINT command, int checked) {
  if (command != IDM_WORDWRAP || !MenuBar) return 0;
  HMENU submenu = reinterpret_cast<HMENU>(
      SendMessageW(MenuBar, SHCMBM_GETSUBMENU, 0, IDM_BAR_FORMAT));
  if (!submenu) return 0;
  return CheckMenuItem(submenu, IDM_WORDWRAP,
                       MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void LaunchHelp(HWND, LPCWSTR url) {
  // CreateProcessW may write into its command line, so it gets a copy.
  WCHAR commandLine[MAX_PATH] = {};
  lstrcpynW(commandLine, url, MAX_PATH);
  CreateProcessW(u"peghelp.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                 nullptr, nullptr);
}

void RaiseInputPanel() {
  SHSipPreference(EditorControl, SIP_UP);
}

void OnInitMenuPopup(HMENU popup, LPARAM lParam) {
  // A nonzero high word marks the window menu; only the program's own popups are adjusted.
  if (HIWORD(static_cast<ULONG_PTR>(lParam)) != 0) return;

  DWORD selection = static_cast<DWORD>(SendMessageW(EditorControl, EM_GETSEL, 0, 0));
  // EM_GETSEL packs the start in the low word and the end in the high word: a selection from 4 to
  // 9 gives start < end and enables Cut, Copy and Delete, while a bare caret at 7 gives 7 == 7 and
  // grays them.
  WORD start = LOWORD(selection);
  WORD end = HIWORD(selection);
  UINT selectionState = start < end ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(popup, IDM_CUT, MF_BYCOMMAND | selectionState);
  EnableMenuItem(popup, IDM_COPY, MF_BYCOMMAND | selectionState);
  EnableMenuItem(popup, IDM_DELETE, MF_BYCOMMAND | selectionState);

  UINT undoState = SendMessageW(EditorControl, EM_CANUNDO, 0, 0) ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(popup, IDM_UNDO, MF_BYCOMMAND | undoState);

  UINT textState = GetWindowTextLengthW(EditorControl) > 0 ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(popup, IDM_SELECTALL, MF_BYCOMMAND | textState);
}

// Any failing step returns quietly with no dialog; the dialog is modal, owned by MainWindow, and
// built from the template in ResourceModule.
void RunDialog(int templateId, DLGPROC procedure) {
  HRSRC resource = FindResourceW(ResourceModule, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!resource) return;
  HGLOBAL data = LoadResource(ResourceModule, resource);
  if (!data) return;
  auto dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(data));
  if (!dialogTemplate) return;
  DialogBoxIndirectParamW(ResourceModule, dialogTemplate, MainWindow, procedure, 0);
}

namespace {

void OnEditorNotification(WORD code) {
  // EN_ERRSPACE means the control could not get memory for an edit; EN_CHANGE reports each change
  // of the text.
  if (code == EN_ERRSPACE) ReportOutOfMemory();
  if (code == EN_CHANGE) NoteTextChanged();
}

void OnFindNextCommand() {
  // With no pattern yet there is nothing to repeat, so Find Next opens the Find dialog instead.
  if (FindState.pattern[0] != 0) {
    FindNext(EditorControl);
  } else {
    ShowFindDialog(MainWindow);
  }
}

}  // namespace

void OnCommand(HWND, WPARAM wParam, LPARAM) {
  // The low word is the command or control id; for the editor the high word carries its
  // notification code.
  switch (LOWORD(wParam)) {
    case IDOK:
      OkCommand();
      break;
    case IDCANCEL:
    case IDM_EXIT:
      FileExitCommand();
      break;
    case EDITOR_ID:
      OnEditorNotification(HIWORD(wParam));
      break;
    case IDM_HELP_TOPICS:
      LaunchHelp(MainWindow, u"file:quilx.htm#Main_Contents");
      break;
    case IDM_TIMEDATE:
      InsertTimeDate();
      break;
    case IDM_ABOUT:
      RunDialog(IDD_ABOUT, AboutDlgProc);
      break;
    case IDM_OPEN:
      OpenCommand();
      break;
    case IDM_CUT:
      SendMessageW(EditorControl, WM_CUT, 0, 0);
      break;
    case IDM_COPY:
      SendMessageW(EditorControl, WM_COPY, 0, 0);
      break;
    case IDM_PASTE:
      SendMessageW(EditorControl, WM_PASTE, 0, 0);
      break;
    case IDM_SELECTALL:
      SendMessageW(EditorControl, EM_SETSEL, 0, -1);
      break;
    case IDM_SAVE:
      FileSaveCommand(0);
      break;
    case IDM_SAVEAS:
      SaveAsCommand();
      break;
    case IDM_UNDO:
      SendMessageW(EditorControl, EM_UNDO, 0, 0);
      break;
    case IDM_DELETE:
      SendMessageW(EditorControl, WM_CLEAR, 0, 0);
      break;
    case IDM_NEW:
      FileNewCommand();
      break;
    case IDM_WORDWRAP:
      SetWordWrap(WordWrapOn == 0 ? 1 : 0);
      // Stored at once: a program that never sees its window destroyed (the
      // display went away under a question) keeps the choice too.
      SaveWordWrapSetting();
      break;
    case IDM_FIND:
      ShowFindDialog(MainWindow);
      break;
    case IDM_FINDNEXT:
      OnFindNextCommand();
      break;
    case IDM_FONT:
      RunDialog(IDD_FONT, FontDlgProc);
      break;
    case IDM_CLOSE:
      // Sent as WM_CLOSE so this close takes the same path as a close from the shell.
      SendMessageW(MainWindow, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}
