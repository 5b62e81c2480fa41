// The run's output status: the first noted failure is reported once, and
// the flag stays set.
#include "output/status.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputStatus, FirstFailureReportedOnceAndKept) {
  ClearOutputFailure();
  EXPECT_FALSE(OutputFailed());
  testing::internal::CaptureStdout();
  NoteOutputFailure("res/a.wd");
  NoteOutputFailure("res/b.wd");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR: could not write file res/a.wd; results are incomplete\n");
  EXPECT_TRUE(OutputFailed());
  ClearOutputFailure();
  EXPECT_FALSE(OutputFailed());
}

}  // namespace
