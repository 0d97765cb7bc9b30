#include "zel/front/init.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "zel/front/options.h"

namespace {

// Runs initialize_zel on a copy of args (kept alive for the options that
// may point into it).
int initialize(int kind, std::vector<std::string> args) {
  static std::vector<std::vector<std::string>> kept;
  kept.push_back(std::move(args));
  std::vector<char *> argv;
  for (std::string &arg : kept.back()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  which_app = kind;
  return initialize_zel(static_cast<int>(argv.size()) - 1, argv.data());
}

void (*broken_pipe_action())(int) {
  struct sigaction action;
  sigaction(SIGPIPE, nullptr, &action);
  return action.sa_handler;
}

TEST(InitializeZel, EmbeddedModeTakesArgumentsAndKeepsBrokenPipeIgnored) {
  signal(SIGPIPE, SIG_IGN);  // as a host that ignores it
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-r", "/tmp/zel-registry"}), 1);
  ASSERT_NE(registry, nullptr);
  EXPECT_STREQ(registry, "/tmp/zel-registry");
  EXPECT_EQ(broken_pipe_action(), SIG_IGN);
  // A second start in the same process starts from the defaults again.
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-p"}), 1);
  EXPECT_EQ(paging, 0);
  EXPECT_EQ(broken_pipe_action(), SIG_IGN);
  signal(SIGPIPE, SIG_DFL);
}

void host_handler(int) {}

TEST(InitializeZel, EmbeddedModeLeavesTheHostsBrokenPipeHandlerAlone) {
  signal(SIGPIPE, host_handler);
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), &host_handler);
  signal(SIGPIPE, SIG_DFL);  // a default action would end the process
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), SIG_IGN);
  signal(SIGPIPE, SIG_DFL);
}

TEST(InitializeZel, EmbeddedModeFailsInsteadOfExiting) {
  // -h would print the usage and end a stand-alone program.
  EXPECT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-h"}), 0);
  EXPECT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-d", "NoSuchMode"}), 0);
  signal(SIGPIPE, SIG_DFL);
}

TEST(InitializeZel, StandAloneProgramTogglesAnIgnoredBrokenPipeSignal) {
  signal(SIGPIPE, SIG_DFL);
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), SIG_IGN);
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), SIG_DFL);
}

}  // namespace
