// The harness itself: a run ends, steps run, and failures inside reach the test.
#include "behaviour/harness.h"

TEST(Harness, ARunWithoutTheProgramReturnsWinMainsResult) {
  scenario::Run run;
  EXPECT_EQ(run.start(), 0);
}
