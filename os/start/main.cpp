// Start-up code: options, device profile, display, then WinMain.
#include "core.h"

int main(int argc, char** argv) {
  return 0;
}
