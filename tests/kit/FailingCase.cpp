// A test program with one case that fails on purpose, for the kit's runner to report: never part
// of the kit, only put beside its programs by the test that shows what a failure looks like.
#include <gtest/gtest.h>

TEST(KitRunnerFailure, ThisCasePasses) { EXPECT_EQ(1 + 1, 2); }

TEST(KitRunnerFailure, ThisCaseFailsOnPurpose) {
  EXPECT_EQ(2 + 2, 5) << "the failure the kit's report must show";
}
