// Start-up, shell detection and the message loop.
#pragma once

#include "winapi.h"

extern HINSTANCE ProgramModule;
extern HINSTANCE ResourceModule;
extern WCHAR AppCaption[20];
extern WCHAR SaveAsDialogTitle[20];
extern WCHAR OpenDialogTitle[20];
extern WCHAR UntitledName[16];
extern int CompactShell;
extern LPCWSTR CommandLine;
extern HWND MainWindow;
extern int TopButtonRole;
extern int WordWrapOn;
extern HMENU ContextMenu;
// The claim of the single instance on the palm-size shell, held until exit.
extern HANDLE InstanceClaim;
// The exit code of a start that ends in InitApplication: nonzero when its
// command line did not reach the running instance.
extern int StartExitCode;

// Class name of the main window; a second instance finds the first by it.
extern const WCHAR MainWindowClass[];

int InitApplication(HINSTANCE instance);
int InitInstance(HINSTANCE instance, int showCommand);
void ExitInstance();
int IsSmallScreen();
// On the palm-size shell: sets running to the window of the instance that
// runs, or to none when this start is the one to run; returns 0 when neither
// could be decided (an instance holds the claim but shows no window).
int FindRunningInstance(HWND* running);
// Shell decision for one platform type text (none when the query failed).
int DecideCompactShell(LPCWSTR platformType);
// Main window styles chosen by the title-bar button role.
DWORD MainWindowStyle(int role);
DWORD MainWindowExStyle(int role);
