/*
 * Checks the exact text written in both modes by capturing the standard streams around a run of
 * calls. The mode is a global that outlives a test, so each test sets it first.
 */
#include "cl/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(ProgressTest, OverwritesOneLineOnStderr) {
  progress_bar_child_mode(0);
  CaptureStderr();
  progress_bar_message(2, 5, "sorting");
  progress_bar_message(9, 0, "again");  // total 0: pass 2 of 5 is shown again
  progress_bar_percentage(3, 5, 7);
  progress_bar_clear_line();
  EXPECT_EQ(GetCapturedStderr(),
            "[pass 2 of 5: sorting]     \r"
            "[pass 2 of 5: again]     \r"
            "[pass 3 of 5:   7% complete]     \r" +
                std::string(60, ' ') + "\r");
}

TEST(ProgressTest, ChildModeWritesMachineReadableLines) {
  progress_bar_child_mode(1);
  CaptureStdout();
  // Stderr is captured too, to show that clearing the line writes nothing in this mode.
  CaptureStderr();
  progress_bar_message(1, 3, "indexing");
  progress_bar_percentage(1, 3, 100);
  progress_bar_clear_line();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(),
            "-::-PROGRESS-::-\t1\t3\tindexing\n-::-PROGRESS-::-\t1\t3\t100% complete\n");
  // Restores the default mode for whatever runs next.
  progress_bar_child_mode(0);
}

}  // namespace
