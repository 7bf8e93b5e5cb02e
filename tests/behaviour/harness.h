// Behaviour-test harness: the real program in a fresh child process, on the
// headless display, with a fresh device folder and a scripted user.
//
//   TEST(Documents, SaveAsksForAName) {
//     scenario::Run run({.shell = u"HPC"});
//     run.step([] { SendMessageW(MainWindow, WM_COMMAND, 40024, 0); });
//     run.onModal([](HWND dlg) { ... devtest::pressButton(dlg, IDOK); });
//     run.step([] { SendMessageW(MainWindow, WM_CLOSE, 0, 0); });
//     EXPECT_EQ(run.start(), 0);
//   }
//
// Steps run one at a time whenever the program's loop is idle; modal
// handlers run, in order, one for each modal window that waits for the user
// (message box, dialog box, popup menu, file dialog). A dialog that nobody
// expected, or a program still running after the last step, fails the test.
//
// Each start() runs the program in its own child process, so every start
// begins with fresh program state: steps and handlers run in that child and
// check the program from inside; after start() returns, the test checks
// what the program left on disk and in the registry.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "gwes/wm/wm.h"
#include "devtest.h"
#include "winapi.h"

namespace scenario {

struct Options {
  std::u16string shell = u"PocketPC";
  int major = 5;
  int minor = 2;
  int width = 240;
  int height = 320;
  unsigned codePage = 65001;
  std::u16string commandLine;
  bool withResourceModule = false;  // put quilx.dll into the device's \Windows folder
};

class Run {
 public:
  explicit Run(Options opts = Options());
  ~Run();

  // Host path of a device path ("\Temp\x") or of a name in the device root.
  std::string host(std::u16string_view devicePath) const;
  void writeFile(std::u16string_view devicePath, std::string_view bytes) const;
  std::string readFile(std::u16string_view devicePath) const;
  bool exists(std::u16string_view devicePath) const;
  const std::string& deviceRoot() const { return root_; }

  Run& step(std::function<void()> fn);
  Run& onModal(std::function<void(HWND)> fn);
  // Runs WinMain to its end and returns its exit code. Fails the test when
  // steps or modal handlers were left over.
  int start();
  // Starts the program again in the same device folder (a later session).
  int restart(Options opts);

 private:
  Options opts_;
  std::string root_;
};

// The texts of a modal window: caption, message and buttons, one per line.
std::u16string texts(HWND modal);
std::string utf8(std::u16string_view s);

}  // namespace scenario

