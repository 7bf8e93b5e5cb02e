// Connects the rooms of the platform before main: each room calls only the
// rooms below it, so what a lower room hands up (a started program's output,
// the standard control classes, Alt keys a dialog or the program binds, a
// resize) goes through a hook it offers, set here. Linked into every binary
// that runs the window system.
#include "gwes/controls/controls.h"
#include "gwes/dialogs/dialog.h"
#include "gwes/menus/accel.h"
#include "gwes/menus/popupmenu.h"

namespace os {
namespace {

bool altKeyBound(int vk, unsigned mods) {
  BYTE accel = FALT;
  if (mods & display::ModShift) accel |= FSHIFT;
  if (mods & display::ModCtrl) accel |= FCONTROL;
  if (anyAcceleratorBinds(static_cast<WPARAM>(vk), accel)) return true;
  HWND focus = GetFocus();
  HWND top = wm::topLevelOf(focus ? focus : GetActiveWindow());
  bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  return top && letter && !(mods & display::ModCtrl) && dlg::hasMnemonic(top, static_cast<char16_t>(vk));
}

struct Rooms {
  Rooms() {
    kernelHooks().showProgramOutput = showProgramOutput;
    wm::UiHooks& ui = wm::uiHooks();
    ui.registerSystemClasses = [] {
      registerEditClass();
      registerButtonClass();
      registerStaticClass();
      registerComboBoxClass();
      registerListBoxClass();
    };
    ui.altKeyBound = altKeyBound;
    ui.closePopups = menus::cancelTracking;
    ui.fitToScreen = dlg::fitDialogsToScreen;
  }
} rooms;

}  // namespace
}  // namespace os
