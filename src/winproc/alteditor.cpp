// Handing a file that is too large to another editor.
#include "winproc/winproc.h"

// TODO: not built yet. Declines every file, so the document stays as it is.
int OfferAlternativeEditor(LPCWSTR) {
  return 0;
}
