// The system file dialogs: a modal dialog built in code that fills the
// visible desktop, with a folder line, the folder's list, a file-type list,
// a name field and OK/Cancel.
#include "gwes/controls/ctlcommon.h"
#include "gwes/dialogs/dialog.h"
#include "gwes/gdi/gdi.h"

namespace {

using namespace os::ctl;

// Implements GetOpenFileNameW and GetSaveFileNameW. run checks the caller's OPENFILENAMEW, works
// out a starting folder and name, creates the controls of a dialog that covers the work area and
// runs it modally. It hands its FileDialog to the dialog procedure through the WM_INITDIALOG
// parameter, which is kept in DWL_USER. fill lists the current folder, accept checks the typed
// name against the caller's flags and writes the result back into the structure, and the procedure
// sends list, type and button commands to them. Errors end up in g_lastError, which each run
// resets and CommDlgExtendedError returns.
constexpr int kFolderLine = 1088;
constexpr int kList = 1120;
constexpr int kTypes = 1136;
constexpr int kName = 1152;
constexpr int kTypeLabel = 1089;
constexpr int kNameLabel = 1090;
// The codes run records for CommDlgExtendedError; 0 means the last call had no such error.
constexpr DWORD kStructSizeError = 0x0001;
constexpr DWORD kInitError = 0x0002;
constexpr DWORD kBufferTooSmall = 0x3003;

// Reset at the start of every run and set from FileDialog::error after the modal loop, so it
// reports only the most recent call.
DWORD g_lastError = 0;

struct Entry {
  std::u16string name;
  bool folder;
};

// The state of one open dialog, living on run's stack; entries holds the list box rows in the same
// order, so a list index is also an index into entries, and filter indexes filters.
struct FileDialog {
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  std::u16string title;
  std::u16string folder;
  std::vector<std::pair<std::u16string, std::u16string>> filters;  // name, patterns
  int filter = 0;
  std::vector<Entry> entries;
  DWORD error = 0;
};

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Device paths (a backslash first) use backslashes; host folders slashes,
// so no host file is ever named with a backslash.
bool isDeviceFolder(const std::u16string& folder) { return !folder.empty() && folder[0] == u'\\'; }
char16_t sepOf(const std::u16string& folder) { return isDeviceFolder(folder) ? u'\\' : u'/'; }

// An empty folder gives the bare name, and a folder already ending in a separator gets no second
// one: join(u"\\", u"a") gives "\\a", join(u"/home/x", u"f") gives "/home/x/f".
std::u16string join(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  if (isSep(folder.back())) return folder + name;
  return folder + sepOf(folder) + name;
}

// Trailing separators are skipped first, and a cut at index 0 keeps the root: "\\My Documents\\"
// gives "\\", and "\\" gives itself; a result equal to the input means there is no parent.
std::u16string parentOf(const std::u16string& folder) {
  std::size_t end = folder.size();
  while (end > 1 && isSep(folder[end - 1])) --end;
  std::size_t cut = folder.find_last_of(u"\\/", end - 1);
  if (cut == std::u16string::npos) return folder;
  if (cut == 0) return folder.substr(0, 1);
  return folder.substr(0, cut);
}

DWORD attributes(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }
// A path whose attributes cannot be read counts as no folder.
bool isFolder(const std::u16string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool exists(const std::u16string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

// Wildcard match with backtracking: '?' takes any one character, '*' any run, other characters
// compare after fold; on a mismatch the last '*' takes one more character and matching resumes
// after it, e.g. "*.txt" against "a.txt" lets '*' take "a".
bool globMatch(std::u16string_view pat, std::u16string_view s) {
  std::size_t p = 0, i = 0, star = std::u16string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && (pat[p] == u'?' || fold(pat[p]) == fold(s[i]))) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == u'*') {
      star = p++;
      mark = i;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

// Without filters every file is shown; otherwise the selected filter's patterns are split on ';'
// and trimmed, e.g. "*.txt; *.log" tries "*.txt" then "*.log", and "*.*" also passes names without
// a dot.
bool matchesFilter(const FileDialog& fd, const std::u16string& name) {
  if (fd.filters.empty()) return true;
  const std::u16string& patterns = fd.filters[static_cast<std::size_t>(fd.filter)].second;
  std::size_t start = 0;
  // Using <= also tests the piece after the last ';'; the loop ends once start passes the end.
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(u';', start);
    if (end == std::u16string::npos) end = patterns.size();
    std::u16string pat = patterns.substr(start, end - start);
    while (!pat.empty() && pat.front() == u' ') pat.erase(pat.begin());
    while (!pat.empty() && pat.back() == u' ') pat.pop_back();
    if (pat == u"*.*" || (!pat.empty() && globMatch(pat, name))) return true;
    start = end + 1;
  }
  return false;
}

// Rebuilds entries and the list box together, so that row i shows entries[i]; folders skip the
// filter, and a folder that cannot be searched shows only "..", if anything.
void fill(HWND dlg, FileDialog& fd) {
  fd.entries.clear();
  std::vector<Entry> folders, files;
  WIN32_FIND_DATAW data{};
  std::u16string pattern = join(fd.folder, u"*");
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::u16string name = data.cFileName;
      if (name == u"." || name == u"..") continue;
      // The device's plumbing (locks and sockets of running programs) is no place for documents.
      if (fd.folder == u"\\" && name == u"run") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back({name, true});
      } else if (matchesFilter(fd, name)) {
        files.push_back({name, false});
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Folders and files are sorted separately, ignoring case, so all folders come before all files.
  auto byName = [](const Entry& a, const Entry& b) { return compareNoCase(a.name, b.name) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // ".." is offered only where parentOf finds a parent, so not at the root "\\".
  if (parentOf(fd.folder) != fd.folder) fd.entries.push_back({u"..", true});
  fd.entries.insert(fd.entries.end(), folders.begin(), folders.end());
  fd.entries.insert(fd.entries.end(), files.begin(), files.end());
  HWND list = GetDlgItem(dlg, kList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const Entry& e : fd.entries) {
    // Brackets tell folders from files in the list.
    std::u16string shown = e.folder ? u"[" + e.name + u"]" : e.name;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SetDlgItemTextW(dlg, kFolderLine, fd.folder.c_str());
}

// Reads the entry before fill clears entries, then lists the new folder.
void enter(HWND dlg, FileDialog& fd, const Entry& e) {
  fd.folder = e.name == u".." ? parentOf(fd.folder) : join(fd.folder, e.name);
  fill(dlg, fd);
}

// Null when nothing is selected (LB_GETCURSEL gives a negative value) or the row has no entry.
const Entry* selectedEntry(HWND dlg, FileDialog& fd) {
  LRESULT i = SendDlgItemMessageW(dlg, kList, LB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<std::size_t>(i) >= fd.entries.size()) return nullptr;
  return &fd.entries[static_cast<std::size_t>(i)];
}

// A message box owned by the dialog and titled like it; returns the button pressed.
int ask(HWND dlg, FileDialog& fd, const std::u16string& text, UINT type) {
  return MessageBoxW(dlg, text.c_str(), fd.title.c_str(), type);
}

// OK with the typed name: checks it as the flags ask and ends the dialog.
void accept(HWND dlg, FileDialog& fd) {
  std::u16string name = windowText(GetDlgItem(dlg, kName));
  while (!name.empty() && name.front() == u' ') name.erase(name.begin());
  while (!name.empty() && name.back() == u' ') name.pop_back();
  // An empty name opens a folder selected in the list; anything else only beeps.
  if (name.empty()) {
    if (const Entry* e = selectedEntry(dlg, fd); e && e->folder) enter(dlg, fd, *e);
    else MessageBeep(0);
    return;
  }
  // A typed device separator in a host folder names a subfolder there.
  if (!isDeviceFolder(fd.folder) && !isSep(name[0])) std::replace(name.begin(), name.end(), u'\\', u'/');
  // A name starting with a separator is taken as a full path; anything else is joined to the
  // current folder.
  std::u16string full = isSep(name[0]) ? name : join(fd.folder, name);
  // A name that turns out to be a folder is opened in place, and the dialog stays up with an empty
  // name field.
  if (isFolder(full)) {
    fd.folder = full;
    SetDlgItemTextW(dlg, kName, u"");
    fill(dlg, fd);
    return;
  }
  OPENFILENAMEW& ofn = *fd.ofn;
  std::size_t lastSep = full.find_last_of(u"\\/");
  // base is the index of the file name's first character, e.g. 14 in "\\My Documents\\a.txt".
  std::size_t base = lastSep == std::u16string::npos ? 0 : lastSep + 1;
  // The default extension is added only when the file name part has no dot: "notes" with "txt"
  // becomes "notes.txt".
  if (ofn.lpstrDefExt && ofn.lpstrDefExt[0] && full.find(u'.', base) == std::u16string::npos) {
    full += u'.';
    full += ofn.lpstrDefExt;
  }
  // The folder part must exist; max(1, lastSep) checks "\\" rather than an empty string when the
  // only separator is the first character.
  if ((ofn.Flags & OFN_PATHMUSTEXIST) && base > 0 && !isFolder(full.substr(0, std::max<std::size_t>(1, lastSep)))) {
    ask(dlg, fd, full + u"\nPath not found.", MB_OK | MB_ICONWARNING);
    return;
  }
  // Each refusal below returns with the dialog still open, so the user can type another name.
  bool there = exists(full);
  if (!fd.save && (ofn.Flags & OFN_FILEMUSTEXIST) && !there) {
    ask(dlg, fd, full + u"\nFile not found.", MB_OK | MB_ICONWARNING);
    return;
  }
  if (!fd.save && (ofn.Flags & OFN_CREATEPROMPT) && !there &&
      ask(dlg, fd, full + u"\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  if (fd.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && there &&
      ask(dlg, fd, full + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES) {
    return;
  }
  // The path and its terminating zero must fit: a 20-character path needs nMaxFile of at least 21,
  // otherwise the dialog ends with 0 and kBufferTooSmall.
  if (full.size() + 1 > ofn.nMaxFile) {
    ask(dlg, fd, full + u"\nThe path is too long.", MB_OK | MB_ICONWARNING);
    fd.error = kBufferTooSmall;
    EndDialog(dlg, 0);
    return;
  }
  std::copy(full.begin(), full.end(), ofn.lpstrFile);
  ofn.lpstrFile[full.size()] = 0;
  // Offsets into lpstrFile: for "\\My Documents\\a.txt" nFileOffset is 14 and nFileExtension 16;
  // without a dot in the file name it is the index of the terminating zero.
  ofn.nFileOffset = static_cast<WORD>(base);
  std::size_t dot = full.find_last_of(u'.');
  ofn.nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot >= base ? dot + 1 : full.size());
  // The file name alone, cut to fit and always terminated.
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle) {
    std::u16string title = full.substr(base);
    std::size_t n = std::min<std::size_t>(title.size(), ofn.nMaxFileTitle - 1);
    std::copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(n), ofn.lpstrFileTitle);
    ofn.lpstrFileTitle[n] = 0;
  }
  // nFilterIndex counts from 1.
  if (!fd.filters.empty()) ofn.nFilterIndex = static_cast<DWORD>(fd.filter + 1);
  EndDialog(dlg, 1);
}

// fd stays null until WM_INITDIALOG stores it, so earlier commands are ignored; WM_INITDIALOG
// returns FALSE because it has set the focus itself.
BOOL FileDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* fd = reinterpret_cast<FileDialog*>(GetWindowLongW(dlg, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongW(dlg, DWL_USER, lParam);
      fd = reinterpret_cast<FileDialog*>(lParam);
      HWND types = GetDlgItem(dlg, kTypes);
      for (auto& f : fd->filters) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
      SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(fd->filter), 0);
      fill(dlg, *fd);
      HWND name = GetDlgItem(dlg, kName);
      SetFocus(name);
      // The whole prefilled name is selected, so typing replaces it.
      SendMessageW(name, EM_SETSEL, 0, -1);
      return FALSE;
    }
    case WM_COMMAND: {
      if (!fd) return FALSE;
      int id = LOWORD(static_cast<DWORD>(wParam));
      WORD code = HIWORD(static_cast<DWORD>(wParam));
      // A single click on a file copies its name into the field; folders leave the field alone.
      if (id == kList && code == LBN_SELCHANGE) {
        const Entry* e = selectedEntry(dlg, *fd);
        if (e && !e->folder) SetDlgItemTextW(dlg, kName, e->name.c_str());
      } else if (id == kList && code == LBN_DBLCLK) {
        const Entry* e = selectedEntry(dlg, *fd);
        if (e && e->folder) {
          // fill clears entries, so enter gets a copy rather than a reference into the vector it
          // rebuilds.
          Entry copy = *e;
          enter(dlg, *fd, copy);
        } else if (e) {
          SetDlgItemTextW(dlg, kName, e->name.c_str());
          accept(dlg, *fd);
        }
      } else if (id == kTypes && code == CBN_SELCHANGE) {
        LRESULT i = SendDlgItemMessageW(dlg, kTypes, CB_GETCURSEL, 0, 0);
        if (i >= 0) fd->filter = static_cast<int>(i);
        fill(dlg, *fd);
      } else if (id == IDOK) {
        // Enter on a folder in the list opens it.
        const Entry* e = selectedEntry(dlg, *fd);
        // Only with the list focused; elsewhere Enter accepts the typed name even while a folder
        // is selected.
        if (GetFocus() == GetDlgItem(dlg, kList) && e && e->folder) {
          Entry copy = *e;
          enter(dlg, *fd, copy);
        } else {
          accept(dlg, *fd);
        }
      } else if (id == IDCANCEL) {
        EndDialog(dlg, 0);
      }
      // Every WM_COMMAND counts as handled.
      return TRUE;
    }
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// lpstrFilter holds name and pattern strings, each ending in a zero, with an empty string at the
// end: "Text\0*.txt\0All\0*.*\0\0" gives two pairs; a name without patterns ends the parse and is
// dropped.
std::vector<std::pair<std::u16string, std::u16string>> parseFilters(LPCWSTR filter) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!filter) return out;
  const char16_t* p = filter;
  while (*p) {
    std::u16string name = p;
    p += name.size() + 1;
    if (!*p) break;
    std::u16string patterns = p;
    p += patterns.size() + 1;
    out.emplace_back(name, patterns);
  }
  return out;
}

// Fills the visible desktop: the folder line, the list, then the type, the
// name and the buttons on the last three rows. Again on every screen change.
void layout(HWND dlg) {
  RECT area = os::dlg::workArea();
  MoveWindow(dlg, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  FontBox box = fontBox(nullptr);
  int rowH = box.height;
  int cw = box.avgWidth;
  int width = area.right - area.left;
  int clientH = area.bottom - area.top - GetSystemMetrics(SM_CYCAPTION);
  auto place = [&](int id, int x, int y, int w, int h) {
    if (HWND c = GetDlgItem(dlg, id)) MoveWindow(c, x, y, std::max(0, w), std::max(0, h), TRUE);
  };
  int labelW = 6 * cw;
  // On pixels fields have sunken edges and buttons raised ones, with a little room between.
  bool pixels = os::gdi::pixelLooks();
  // With pixel looks, fields and buttons get extra height and rows get gaps; otherwise everything
  // is one text row high.
  int fieldH = pixels ? rowH + 6 : rowH, buttonH = pixels ? rowH + 8 : rowH, gap = pixels ? 3 : 0, lift = pixels ? 3 : 0;
  int listTop = rowH;
  // The list gets whatever the folder line, two field rows, the button row, four gaps and two
  // pixels leave, but at least one row.
  int listH = std::max(rowH, clientH - listTop - 2 * fieldH - buttonH - 4 * gap - 2);
  int y = listTop + listH + 1 + gap;
  place(kFolderLine, 0, 0, width, rowH);
  place(kList, 0, listTop, width, listH);
  place(kTypeLabel, 0, y + lift, labelW, rowH);
  // The combo box keeps its field's height; its list drops below.
  RECT typesRect{};
  if (HWND types = GetDlgItem(dlg, kTypes)) GetWindowRect(types, &typesRect);
  place(kTypes, labelW, y, width - labelW, std::max<int>(rowH, typesRect.bottom - typesRect.top));
  y += fieldH + gap;
  place(kNameLabel, 0, y + lift, labelW, rowH);
  place(kName, labelW, y, width - labelW, fieldH);
  y += fieldH + gap;
  // Buttons are half the width less two characters, clamped to 6 to 10 average characters; with cw
  // 8 and width 240 that is 80, and the pair starts at 32.
  int buttonW = std::min(10 * cw, std::max(6 * cw, (width - 2 * cw) / 2));
  int bx = std::max(0, (width - 2 * buttonW - 2 * cw) / 2);
  place(IDOK, bx, y, buttonW, buttonH);
  place(IDCANCEL, bx + buttonW + 2 * cw, y, buttonW, buttonH);
}

BOOL run(OPENFILENAMEW* ofn, bool save) {
  g_lastError = 0;
  // Both the device's structure size and the full OPENFILENAMEW size are accepted.
  if (!ofn || (ofn->lStructSize != OPENFILENAMEW_DEVICE_SIZE && ofn->lStructSize != sizeof(OPENFILENAMEW))) {
    g_lastError = kStructSizeError;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    g_lastError = kInitError;
    return FALSE;
  }
  FileDialog fd;
  fd.ofn = ofn;
  fd.save = save;
  fd.title = ofn->lpstrTitle && ofn->lpstrTitle[0] ? ofn->lpstrTitle : (save ? u"Save As" : u"Open");
  fd.filters = parseFilters(ofn->lpstrFilter);
  if (!fd.filters.empty()) {
    // nFilterIndex counts from 1 and is clamped: 0 selects the first filter, too large a value the
    // last.
    fd.filter = std::clamp(static_cast<int>(ofn->nFilterIndex) - 1, 0, static_cast<int>(fd.filters.size()) - 1);
  }
  // The starting folder, and a name already in the buffer.
  std::u16string given(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
  std::u16string initialName;
  // lpstrInitialDir takes precedence; the folder part of the given path is used only without one,
  // e.g. "\\Temp\\a.txt" gives folder "\\Temp" and name "a.txt".
  if (ofn->lpstrInitialDir && ofn->lpstrInitialDir[0]) fd.folder = ofn->lpstrInitialDir;
  std::size_t sep = given.find_last_of(u"\\/");
  if (sep != std::u16string::npos) {
    if (fd.folder.empty()) fd.folder = sep == 0 ? given.substr(0, 1) : given.substr(0, sep);
    initialName = given.substr(sep + 1);
  } else {
    initialName = given;
  }
  // A missing or unreadable folder falls back to "\\My Documents", then to the root.
  if (fd.folder.empty() || !isFolder(fd.folder)) fd.folder = u"\\My Documents";
  if (!isFolder(fd.folder)) fd.folder = u"\\";

  RECT area = os::dlg::workArea();
  // The owner is disabled before the dialog exists; scope enables it again on every return path,
  // including a failed creation.
  os::dlg::ModalOwner scope(ofn->hwndOwner);
  HWND dlg = os::dlg::createDialogWindow(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, area, fd.title.c_str(),
                                         ofn->hwndOwner, FileDialogProc, nullptr, false, true);
  // A window that cannot be created returns FALSE with no extended error.
  if (!dlg) return FALSE;
  // Controls start with zero size, since layout places them; only the combo box gets a height, six
  // rows, for its dropped list.
  auto child = [&](LPCWSTR cls, LPCWSTR text, DWORD style, int id, int height = 0) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, height, dlg,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(static_cast<WORD>(id))), nullptr, nullptr);
  };
  child(u"STATIC", fd.folder.c_str(), SS_LEFT | SS_NOPREFIX, kFolderLine);
  child(u"LISTBOX", u"", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_BORDER, kList);
  child(u"STATIC", u"Type:", SS_LEFT, kTypeLabel);
  child(u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, kTypes, fontBox(nullptr).height * 6);
  child(u"STATIC", u"Name:", SS_LEFT, kNameLabel);
  child(u"EDIT", initialName.c_str(), ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP | WS_BORDER, kName);
  child(u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK);
  child(u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
  layout(dlg);
  // The dialog arranges itself again through layout whenever the screen size changes.
  if (auto inf = os::dlg::info(dlg)) inf->relayout = layout;
  // &fd becomes the WM_INITDIALOG parameter; runModal destroys the dialog before returning, so fd
  // outlives the window.
  os::dlg::initDialog(dlg, reinterpret_cast<LPARAM>(&fd), true);
  INT_PTR r = os::dlg::runModal(dlg, scope);
  g_lastError = fd.error;
  // Only accept's success path ends the dialog with 1; Cancel, closing and a too-small buffer give
  // 0.
  return r == 1 ? TRUE : FALSE;
}

}  // namespace

// Both calls share run; the save flag picks the default title and which of the flag checks apply.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return run(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return run(ofn, true); }
DWORD CommDlgExtendedError() { return g_lastError; }
