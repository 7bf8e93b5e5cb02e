// Handing the command line of a second start to the running instance.
#include "settings/settings.h"

const WCHAR HandoffFilePath[] = u"\\Temp\\quilx.tmp";

// TODO: not built yet. Nothing is handed over.
void WriteHandoffFile(HWND) {}

// TODO: not built yet. A hand-off message changes nothing.
void ReceiveHandoff() {}
