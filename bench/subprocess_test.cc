/*
 * Checks that run_process reports the output, exit status and memory of a real child, and that
 * shell_quote survives a round trip through /bin/sh.
 */
#include "bench/subprocess.h"

#include <gtest/gtest.h>

namespace zel::bench {
namespace {

TEST(RunProcessTest, CapturesOutputExitStatusAndMemory) {
  ProcessResult r = run_process({"/bin/sh", "-c", "echo hello; exit 3"}, true);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.out, "hello\n");
  EXPECT_GT(r.peak_rss_bytes, 0);
  EXPECT_GE(r.seconds, 0);
  EXPECT_FALSE(run_process({"/nonexistent/program"}, false).started);
}

TEST(ShellQuoteTest, ReachesTheShellUnchanged) {
  // printf %s prints no newline of its own, so the output must equal s byte for byte.
  for (std::string s : {"plain", "two words", "it's", "$HOME `id` \"q\" \\ ;|&", ""}) {
    ProcessResult r = run_process({"/bin/sh", "-c", "printf %s " + shell_quote(s)}, true);
    EXPECT_EQ(r.out, s);
  }
}

}  // namespace
}  // namespace zel::bench
