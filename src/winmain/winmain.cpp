// Start-up, shell detection, single instance on the palm-size shell and the
// message loop.
#include "winmain/winmain.h"

#include "editor/editor.h"
#include "search/search.h"
#include "settings/settings.h"
#include "winproc/winproc.h"

namespace {
// Reports name this file without the build folder.
const char SourcePath[] = "src\\winmain\\winmain.cpp";
}  // namespace

HINSTANCE ProgramModule;
HINSTANCE ResourceModule;
WCHAR AppCaption[20];
WCHAR SaveAsDialogTitle[20];
WCHAR OpenDialogTitle[20];
WCHAR UntitledName[16];
int CompactShell;
LPCWSTR CommandLine;
HWND MainWindow;
int TopButtonRole = 2;
int WordWrapOn;
HMENU ContextMenu;
HANDLE InstanceClaim;
int StartExitCode;

const WCHAR MainWindowClass[] = u"Quillery";

int IsSmallScreen() {
  return GetSystemMetrics(SM_CXSCREEN) < 320 ? 1 : 0;
}

int DecideCompactShell(LPCWSTR platformType) {
  if (platformType) {
    if (lstrcmpW(platformType, u"HPC") == 0) return 0;
    if (lstrcmpW(platformType, u"Jupiter") == 0) return 0;
    if (lstrcmpW(platformType, u"Palm PC") == 0) return 1;
    if (lstrcmpW(platformType, u"Palm PC2") == 0) return 1;
    if (lstrcmpW(platformType, u"PocketPC") == 0) return 1;
  }
  return IsSmallScreen();
}

// Several starts at once each find no window yet: the claim decides which one
// runs. The start that gets it is the only instance, whatever entries others
// left behind. A start without it waits until the owner's window shows, or
// takes the claim when the owner ends before that.
int FindRunningInstance(HWND* running) {
  *running = nullptr;
  InstanceClaim = CreateMutexW(nullptr, TRUE, MainWindowClass);
  if (!InstanceClaim) {
    // No claim to be had (no runtime folder): the window alone decides.
    *running = FindWindowW(MainWindowClass, nullptr);
    return 1;
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  // Up to half a minute for the owner to show its window: a start on a
  // busy machine may take that long.
  const DWORD started = GetTickCount();
  for (;;) {
    *running = FindWindowW(MainWindowClass, nullptr);
    if (*running) return 1;
    if (WaitForSingleObject(InstanceClaim, 0) == WAIT_OBJECT_0) return 1;
    if (GetTickCount() - started >= 30000) return 0;
    Sleep(50);
  }
}

namespace {

// Tells the user of a start that ends here what became of it: one line for
// whoever started it (string id, the command line or none, the process of
// the running instance).
void ReportStart(UINT id, DWORD process) {
  WCHAR format[256] = {};
  if (LoadStringW(ResourceModule, id, format, 256) <= 0) return;
  LPCWSTR file = CommandLine ? CommandLine : u"";
  auto text = static_cast<LPWSTR>(
      LocalAlloc(LMEM_FIXED, (lstrlenW(format) + lstrlenW(file) + 16) * sizeof(WCHAR)));
  if (!text) return;
  // Each message has the file first when it names one, then the process.
  if (CommandLine) {
    wsprintfW(text, format, file, process);
  } else {
    wsprintfW(text, format, process);
  }
  OutputDebugStringW(text);
  LocalFree(text);
}

// A start that found the running instance: brings it forward and hands it
// the command line; says what became of it. 0 when it went as asked.
int HandToRunningInstance(HWND running) {
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  SetForegroundWindow(running);
  if (!CommandLine) {
    ReportStart(IDS_BROUGHT_TO_FRONT, process);
    return 0;
  }
  if (WriteHandoffFile(running)) {
    ReportStart(IDS_HANDED_OVER, process);
    return 0;
  }
  ReportStart(IDS_HANDOFF_FAILED, process);
  return 1;
}

}  // namespace

DWORD MainWindowStyle(int role) {
  if (role == 4) return WS_VISIBLE | WS_SYSMENU;
  return WS_VISIBLE;
}

DWORD MainWindowExStyle(int role) {
  return role == 1 ? WS_EX_CAPTIONOKBTN : 0;
}

int InitApplication(HINSTANCE instance) {
  SHInitExtraControls();
  ProgramModule = instance;
  ResourceModule = LoadLibraryW(u"quilx.dll");
  if (!ResourceModule) ResourceModule = ProgramModule;

  LoadStringW(ResourceModule, IDS_APP_CAPTION, AppCaption, 20);
  LoadStringW(ResourceModule, IDS_SAVEAS_TITLE, SaveAsDialogTitle, 20);
  LoadStringW(ResourceModule, IDS_OPEN_TITLE, OpenDialogTitle, 20);
  LoadStringW(ResourceModule, IDS_UNTITLED, UntitledName, 16);

  WCHAR platformType[33] = {};
  if (SystemParametersInfoW(SPI_GETPLATFORMTYPE, 32, platformType, 0)) {
    CompactShell = DecideCompactShell(platformType);
  } else {
    CompactShell = DecideCompactShell(nullptr);
  }

  if (CompactShell == 1) {
    HWND running = nullptr;
    // An owner that never shows a window gets no hand-off: this start ends,
    // and says so.
    if (!FindRunningInstance(&running)) {
      ReportStart(CommandLine ? IDS_START_PENDING_FILE : IDS_START_PENDING, 0);
      StartExitCode = 1;
      return 0;
    }
    if (running) {
      StartExitCode = HandToRunningInstance(running);
      return 0;
    }
  }

  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = ProgramModule;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(
      static_cast<ULONG_PTR>(SYS_COLOR_INDEX_FLAG | (COLOR_BTNFACE + 1)));
  wc.lpszClassName = MainWindowClass;
  return RegisterClassW(&wc) ? 1 : 0;
}

int InitInstance(HINSTANCE instance, int showCommand) {
  ReadStartupSettings();

  MainWindow = CreateWindowExW(MainWindowExStyle(TopButtonRole), MainWindowClass, u"Quillery",
                               MainWindowStyle(TopButtonRole), CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!MainWindow) return 0;

  SHDoneButton(MainWindow, static_cast<DWORD>(TopButtonRole));
  ShowWindow(MainWindow, showCommand);
  UpdateWindow(MainWindow);

  if (!EditorControl) {
    DestroyWindow(MainWindow);
    // The window is gone: later reports have no owner.
    MainWindow = nullptr;
    return 0;
  }

  int raisePanel = 1;
  if (CompactShell == 1 && RestoreLatestState()) raisePanel = 0;
  const int opened = OpenFromCommandLine(CommandLine);
  if (opened) {
    raisePanel = 0;
    ApplyLogStamp(EditorControl);
  }
  // Unsaved text of a start that ended without a word comes back here.
  if (CompactShell != 1 && OfferDrafts(opened)) raisePanel = 0;
  if (raisePanel) RaiseInputPanel();

  ContextMenu = LoadMenuW(ResourceModule, MAKEINTRESOURCEW(IDR_CONTEXT_MENU));
  UpdateTitle(MainWindow);
  return 1;
}

void ExitInstance() {
  if (ContextMenu) {
    DestroyMenu(ContextMenu);
    ContextMenu = nullptr;
  }
  if (ResourceModule != ProgramModule) FreeLibrary(ResourceModule);
  if (InstanceClaim) {
    CloseHandle(InstanceClaim);
    InstanceClaim = nullptr;
  }
}

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLineText, int showCommand) {
  if (commandLineText && commandLineText[0] != 0) CommandLine = commandLineText;

  if (!InitApplication(instance)) return StartExitCode;

  if (!InitInstance(instance, showCommand)) {
    // The destroyed window has posted its quit message, which would end the
    // message box at once: take it out so the user sees the report.
    MSG pending;
    PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    // Another start may run while this one reports: it is no instance.
    if (InstanceClaim) {
      CloseHandle(InstanceClaim);
      InstanceClaim = nullptr;
    }
    ReportInternalError(IDS_ERROR_INIT, SourcePath, __LINE__);
    return 0;
  }

  if (CompactShell == 1) RegisterAppKey();

  HACCEL accelerators = LoadAcceleratorsW(ProgramModule, MAKEINTRESOURCEW(IDR_ACCELERATORS));

  MSG message = {};
  while (GetMessageW(&message, nullptr, 0, 0)) {
    if (FindDialog && IsDialogMessageW(FindDialog, &message)) continue;
    if (accelerators && TranslateAcceleratorW(MainWindow, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  ExitInstance();
  return static_cast<int>(message.wParam);
}
