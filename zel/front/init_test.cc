/*
 * Checks initialize_zel by starting the interpreter repeatedly in one process and reading back the
 * globals, macros, messages and broken-pipe action each start leaves. A start goes through a
 * helper that sets which_app first, because the accepted arguments, the default init files and the
 * signal handling depend on it. Signal action, HOME and interpreter state are process-wide, so
 * tests set the ones they rely on before starting. The fixture supplies a home directory whose two
 * init files have visible effects.
 */
#include "zel/front/init.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"

namespace {

// Runs initialize_zel on a copy of args (kept alive for the options that
// may point into it).
int initialize(int kind, std::vector<std::string> args) {
  // Static, so the strings outlive the call, as initialize_zel requires of argv. When the outer
  // vector grows it moves the inner vectors, which leaves their string objects, and so the
  // pointers into them, where they were.
  static std::vector<std::vector<std::string>> kept;
  kept.push_back(std::move(args));
  std::vector<char *> argv;
  for (std::string &arg : kept.back()) argv.push_back(arg.data());
  // The closing null pointer is not counted in argc: {"zel", "-p"} gives three entries and an argc
  // of 2.
  argv.push_back(nullptr);
  which_app = kind;
  return initialize_zel(static_cast<int>(argv.size()) - 1, argv.data());
}

// Passing a null new action makes sigaction report the current one without changing it.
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
  // Kind 3 replaces only SIG_DFL, so a handler of the host's own must survive the start.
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

// The first start finds SIG_DFL and ignores the signal; the second finds it ignored, by the first,
// and restores the default.
TEST(InitializeZel, StandAloneProgramTogglesAnIgnoredBrokenPipeSignal) {
  cl::testing::ScratchDir home;  // without init files
  // Kind 1 reads the default init files, so an empty home keeps the user's own files out of the
  // test.
  setenv("HOME", home.path().c_str(), 1);
  signal(SIGPIPE, SIG_DFL);
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), SIG_IGN);
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel"}), 1);
  EXPECT_EQ(broken_pipe_action(), SIG_DFL);
}

// A home directory with both default init files; each leaves a trace.
class InitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write(".zelrc", "set hb 11;\n");
    dir_.write(".zelmacros", "define macro from_home(0) 'x';\n");
    setenv("HOME", dir_.path().c_str(), 1);
  }
  // A successful start may leave the signal ignored, which would change what a later test begins
  // with.
  void TearDown() override { signal(SIGPIPE, SIG_DFL); }

  static bool Defined(const char *macro) { return MacroHashLookup(macro, 0) != nullptr; }

  cl::testing::ScratchDir dir_;
};

TEST_F(InitFiles, InteractiveProgramReadsTheDefaultFiles) {
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel"}), 1);
  EXPECT_EQ(hard_boundary, 11);
  EXPECT_TRUE(Defined("from_home"));
  // A child process reads none.
  ASSERT_EQ(initialize(ZEL_APP_INTERACTIVE, {"zel", "-c"}), 1);
  // Back at 100, not the 11 of the first start: options do not carry over between starts.
  EXPECT_EQ(hard_boundary, 100);
  EXPECT_FALSE(Defined("from_home"));
}

TEST_F(InitFiles, EmbeddedModeReadsOnlyNamedFiles) {
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel"}), 1);
  EXPECT_EQ(hard_boundary, 100);
  EXPECT_FALSE(Defined("from_home"));
  std::string init = dir_.write("init", "set hb 12;\n");
  std::string macros = dir_.write("macros", "define macro named(0) 'y';\n");
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-I", init, "-M", macros}), 1);
  EXPECT_EQ(hard_boundary, 12);
  EXPECT_TRUE(Defined("named"));
  EXPECT_FALSE(Defined("from_home"));
}

TEST_F(InitFiles, EmbeddedStartFailsOnBadInitFiles) {
  // The middle command is the one that does not parse; init files stop at the first such error and
  // fail the start.
  std::string broken = dir_.write("broken", "set hb 13;\nshow x y;\nset hb 14;\n");
  std::string missing = dir_.file("missing");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"zel", "-I", broken}, "Parse errors while reading " + broken + ", exiting.\n"},
      {{"zel", "-I", missing}, "Can't read initialization file " + missing + "\n"},
      {{"zel", "-M", missing}, "Can't read macro initialization file " + missing + "\n"},
      {{"zel", "-I", std::string(300, 'x')}, "Can't read initialization file xxx"},
  };
  // The 300-character path exceeds the 256-byte limit, so it is refused before any attempt to open
  // it.
  for (const Case &c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(initialize(ZEL_APP_SERVER, c.args), 0) << c.message;
    std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
}

TEST_F(InitFiles, MacroFileIsIgnoredWithoutMacros) {
  std::string macros = dir_.write("macros", "define macro named(0) 'y';\n");
  ::testing::internal::CaptureStderr();
  // A named macro file with macros off only warns, so the start still returns 1.
  ASSERT_EQ(initialize(ZEL_APP_SERVER, {"zel", "-m", "-M", macros}), 1);
  std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Macros not enabled. Ignoring macro init file " + macros + "."),
            std::string::npos);
  EXPECT_FALSE(Defined("named"));
}

}  // namespace
