// The harness itself: steps run in order and the run reports WinMain's result.
#include "behaviour/harness.h"

TEST(Harness, StepsRunInOrderAndTheRunReportsTheExitCode) {
  scenario::Run run({.shell = u"HPC"});
  static int order;
  run.step([] { order = 1; });
  run.step([] {
    EXPECT_EQ(order, 1);
    HWND main = FindWindowW(u"Quillery", nullptr);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.start(), 0);
  EXPECT_TRUE(run.exists(u"\\Temp"));
}
