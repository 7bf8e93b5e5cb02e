// The dialog manager's internal entry points, used by the message box and
// the file dialogs, which build their dialogs in code, and the room's services
// for the start code (modal loops, a program's output, rescued files).
#pragma once

#include <functional>
#include <memory>

#include "gwes/wm/wm.h"

namespace os {

// Runs a nested modal loop until done() is true. The modal window is
// reported to the test hook while the loop is idle. Returns false when the
// loop ended because WM_QUIT arrived (it is reposted for the outer loop).
bool runModalLoop(HWND modal, const std::function<bool()>& done);
// Shows what a started program wrote, in a window of the device's screen.
void showProgramOutput(const std::u16string& title, const std::u16string& text);
// Names the files a previous emergency exit kept, once, in a message box.
void announceRescuedFiles();

}  // namespace os

namespace os::dlg {

struct DialogInfo {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND owner = nullptr;
  HFONT font = nullptr;
  bool ownFont = false;
  int defId = 0;  // 0: none set with DM_SETDEFID
  // Message boxes: the first letter of each button's caption presses it.
  bool firstLetterKeys = false;
  int baseX = 8, baseY = 16;  // dialog base units in pixels
  // The size the dialog wants (window size) and whether it sits centred; a
  // smaller screen shrinks it, a larger one gives that size back.
  SIZE wanted{0, 0};
  bool centred = false;
  // Dialogs built in code lay themselves out again for a new screen size.
  std::function<void(HWND)> relayout;
};

std::shared_ptr<DialogInfo> info(HWND dialog);

// Whether a letter is the mnemonic of a control of the dialog (Alt and that
// letter act on it).
bool hasMnemonic(HWND dialog, char16_t ch);

// The area dialogs are centred in: the visible desktop.
RECT workArea();

// A dialog window of class "#32770" at a screen rectangle (window size),
// not yet shown; controls are added by the caller.
HWND createDialogWindow(HINSTANCE instance, DWORD style, DWORD exStyle, const RECT& rect, LPCWSTR title,
                        HWND owner, DLGPROC proc, HFONT font, bool ownFont, bool modal);
// A text with its line ends as an edit control keeps them: every lone LF
// becomes CR LF.
std::u16string crlfLines(const std::u16string& text);

// After a change of the screen size: every dialog moves fully onto the
// screen, at most its wanted size, centred again when it no longer fits.
void fitDialogsToScreen();

// Sends WM_INITDIALOG, sets the focus and shows the dialog when asked.
void initDialog(HWND dialog, LPARAM param, bool show);

// Disables the owner (or, without one, every other top-level window) for a
// modal dialog; restore() (or the destructor) enables them again.
class ModalOwner {
 public:
  explicit ModalOwner(HWND owner);
  ~ModalOwner() { restore(); }
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  HWND owner() const { return owner_; }
  void restore();

 private:
  HWND owner_;
  std::vector<HWND> disabled_;
};

// Runs a modal dialog until EndDialog; enables and activates the owner
// again, destroys the dialog and returns the EndDialog value.
INT_PTR runModal(HWND dialog, ModalOwner& scope);

}  // namespace os::dlg
