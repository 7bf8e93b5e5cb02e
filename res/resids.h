// Names of the resource numbers, read by the program and by the resource
// compiler alike (tools/rescomp.py takes only #define lines of plain numbers
// and comments from this file). The prefix names the table a number belongs
// to; two names of one table never share a number, which the compiler checks:
//   IDS_ strings, IDM_ commands, IDR_ menus, menu bars and accelerators,
//   IDD_ dialog templates, IDI_ icons, IDC_ controls of the dialogs.
#pragma once

// ---- menus, menu bars and accelerators ----
// A menu and the menu bar built on it share their number.
#define IDR_MENU_FOUR_POPUPS 103
#define IDR_CONTEXT_MENU 105
#define IDR_MENU_TWO_POPUPS 106
#define IDR_ACCELERATORS 107

// ---- dialog templates ----
#define IDD_ABOUT 105
#define IDD_FIND 123
#define IDD_FONT 128

// ---- icons ----
#define IDI_ABOUT 101
#define IDI_PROGRAM 123

// ---- commands ----
#define IDM_HELP_TOPICS 1007
#define IDM_TIMEDATE 1012
#define IDM_EXIT 40001
#define IDM_ABOUT 40002
#define IDM_OPEN 40011
#define IDM_CUT 40013
#define IDM_COPY 40014
#define IDM_PASTE 40015
#define IDM_SELECTALL 40019
#define IDM_SAVE 40024
#define IDM_SAVEAS 40025
#define IDM_UNDO 40026
#define IDM_DELETE 40028
#define IDM_NEW 40038
#define IDM_WORDWRAP 40039
#define IDM_FIND 40040
#define IDM_FINDNEXT 40041
#define IDM_FONT 40047
#define IDM_CLOSE 40052
// The menu-bar buttons; each opens its popup.
#define IDM_BAR_FILE 40092
#define IDM_BAR_EDIT 40093
#define IDM_BAR_FORMAT 40094
#define IDM_BAR_HELP 40095

// Caption numbers of the menu-bar buttons that have no string of their own:
// the shell shows the name of the popup they open.
#define BAR_CAPTION_FILE 5
#define BAR_CAPTION_EDIT 2
#define BAR_CAPTION_MENU 9

// ---- controls of the dialogs ----
#define IDC_STATIC (-1)
// About
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_MEMORY 1028
#define IDC_ROLE_LIST 1032
#define IDC_ROLE_LABEL 1033
// Find
#define IDC_FIND_WHAT 1023
#define IDC_FIND_MATCHCASE 1025
#define IDC_FIND_DIRECTION 1026
#define IDC_FIND_NEXT 40041
// Font
#define IDC_FONT_BOLD 1013
#define IDC_FONT_SIZE_LABEL 1034
#define IDC_DEFAULT_FONT 40043
// Handled as the check box; no template holds it.
#define IDC_DEFAULT_FONT_ALT 40044
#define IDC_FONT_NAME 40045
#define IDC_FONT_SIZE 40046
#define IDC_FONT_NAME_LABEL 40048

// ---- strings ----
// Loaded at start.
#define IDS_OPEN_TITLE 40039
#define IDS_SAVEAS_TITLE 40040
#define IDS_APP_CAPTION 40070
#define IDS_UNTITLED 40071
// Documents and files.
#define IDS_FILE_FILTER 40052
#define IDS_CHANGED_BEFORE 40082
#define IDS_CHANGED_AFTER 40038
#define IDS_NOT_FOUND_BEFORE 40072
#define IDS_NOT_FOUND_AFTER 40073
#define IDS_WRITE_FAILED 40075
#define IDS_CANNOT_OPEN 40102
#define IDS_HAS_NUL_BYTES 40104
#define IDS_FILE_BEFORE 40120
#define IDS_CHANGED_ELSEWHERE 40121
#define IDS_FILE_GONE 40122
#define IDS_CODE_PAGE_LOSS 40123
#define IDS_DISK_FULL 40124
#define IDS_SAVED_TOO_LARGE 40190
// Failures.
#define IDS_INTERNAL_ERROR 40061
#define IDS_ERROR_UNICODE 40066
#define IDS_ERROR_FILE_IO 40067
#define IDS_ERROR_INIT 40069
#define IDS_OUT_OF_MEMORY 40080
// The other editor.
#define IDS_LAUNCH_FAILED 40076
#define IDS_TOO_LARGE 40078
#define IDS_DEFAULT_EDITOR 40084
// Work file and drafts.
#define IDS_RESTORE_FAILED 40081
#define IDS_TEXT_KEPT_IN 40105
#define IDS_WORK_FILE_LOSS 40125
#define IDS_DRAFT_RESTORE 40140
#define IDS_DRAFT_KEPT 40141
#define IDS_DRAFT_UNREADABLE 40142
// Find.
#define IDS_NO_MATCH_BEFORE 40074
#define IDS_NO_MATCH_AFTER 40083
#define IDS_DIRECTION_UP 40100
#define IDS_DIRECTION_DOWN 40101
// Menu-bar captions.
#define IDS_BAR_FORMAT 40090
#define IDS_BAR_HELP 40091
// Roles of the title-bar button.
#define IDS_ROLE_NOT_AVAILABLE 40111
#define IDS_ROLE_SMART_MINIMIZE 40112
#define IDS_ROLE_OK 40113
#define IDS_ROLE_CLOSE 40114
// A second start.
#define IDS_HANDED_OVER 40160
#define IDS_BROUGHT_TO_FRONT 40161
#define IDS_HANDOFF_FAILED 40162
#define IDS_START_PENDING_FILE 40163
#define IDS_START_PENDING 40164
