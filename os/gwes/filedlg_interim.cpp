// Interim: the file dialogs are not built yet; both report a cancel.
#include "winapi.h"
BOOL GetOpenFileNameW(LPOPENFILENAMEW) { return FALSE; }
BOOL GetSaveFileNameW(LPOPENFILENAMEW) { return FALSE; }
