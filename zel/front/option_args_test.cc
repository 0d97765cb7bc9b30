/*
 * Runs parse_options and zel_usage in process for the three kinds of program and checks the global
 * option variables, the return value and the printed text. parse_args selects the kind, builds an
 * argument vector and parses it. As the options are globals shared by all tests, the fixture
 * restores the defaults and clears the environment variables before and after each one. Cases in
 * which a stand-alone program exits run as death tests, in a child process, so they do not end the
 * test run.
 */
#include <getopt.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cl/globals.h"
#include "tests/support/output.h"
#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zel::testing::stderr_of;
using zel::testing::stdout_of;

// Keeps an argument vector alive for getopt (which wants char *).
class Args {
 public:
  // The pointers are taken in a second loop, once storage_ is complete: growing the vector moves
  // the strings, and a short string keeps its characters inside the object, so earlier pointers
  // would dangle. The closing null matches argv[argc] in main.
  Args(std::initializer_list<const char *> args) {
    for (const char *arg : args) storage_.emplace_back(arg);
    for (std::string &arg : storage_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  // Counts the strings only, without the closing null pointer.
  int argc() const { return static_cast<int>(storage_.size()); }
  char **argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char *> pointers_;
};

// which_app must be set first because parse_options picks its letters by it, and it stays set
// afterwards. The vector is destroyed on return, so the string options checked later must be
// copies, not pointers into argv.
int parse_args(int app, std::initializer_list<const char *> args) {
  which_app = app;
  Args vector(args);
  return parse_options(vector.argc(), vector.argv());
}

class OptionArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables replace built-in defaults, so they must be gone before
    // set_default_option_values runs, or the developer's own environment would change the results.
    for (const char *name : {"CORPUS_REGISTRY", "ZEL_PAGER", "ZEL_LOCAL_CORP_DIR"}) unsetenv(name);
    which_app = ZEL_APP_SERVER;
    set_default_option_values();
  }
  void TearDown() override {
    // Repeated here because a test may leave variables set, as
    // EnvironmentGivesDefaultsThatArgumentsOverride does.
    for (const char *name : {"CORPUS_REGISTRY", "ZEL_PAGER", "ZEL_LOCAL_CORP_DIR"}) unsetenv(name);
    which_app = ZEL_APP_SERVER;
    set_default_option_values();
  }
};

TEST_F(OptionArgsTest, EmbeddedStartGivesTheDefaults) {
  // Start from the opposite of the expected values, so that the checks pass only if the parse
  // really writes the defaults.
  silent = 1;
  autoshow = 0;
  paging = 0;
  auto_save = 1;
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel"}), 1);
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(autoshow, 1);
  EXPECT_EQ(paging, 1);
  EXPECT_EQ(auto_save, 0);
  EXPECT_EQ(server_log, 1);
  EXPECT_EQ(hard_boundary, 100);
  EXPECT_EQ(enable_macros, 1);
  EXPECT_STREQ(pager, "less -FRX -+S");
  EXPECT_STREQ(matching_strategy_name, "standard");
  EXPECT_EQ(matching_strategy, STANDARD_MATCH);
  EXPECT_STREQ(def_unbr_attr, "word");
  EXPECT_STREQ(less_charset_variable, "LESSCHARSET");
  // The option table has NULL as default for both external commands, so these strings have to be
  // filled in outside the table.
  EXPECT_STREQ(ExternalSortingCommand, "sort -k 2 -k 1n ");
  EXPECT_STREQ(ExternalGroupingCommand,
               "sort -n %s +0n +1n -2 | uniq -c | sort -n -r +1n +0rn +2n");
  EXPECT_EQ(registry, nullptr);
  EXPECT_EQ(LOCAL_CORP_PATH, nullptr);
  EXPECT_EQ(CD.left_width, 25);
  EXPECT_EQ(CD.right_width, 25);
  EXPECT_EQ(CD.left_type, CHAR_CONTEXT);
  EXPECT_EQ(CD.print_cpos, 1);
  EXPECT_EQ(handle_sigpipe, 1);
  EXPECT_STREQ(progname, "zel");
}

TEST_F(OptionArgsTest, EnvironmentGivesDefaultsThatArgumentsOverride) {
  setenv("CORPUS_REGISTRY", "/env/registry", 1);
  setenv("ZEL_PAGER", "most", 1);
  // This reaches LOCAL_CORP_PATH through the DataDirectory row; the LocalCorpusDirectory row,
  // bound to the same variable, names no environment variable.
  setenv("ZEL_LOCAL_CORP_DIR", "/env/data", 1);
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel"}), 1);
  EXPECT_STREQ(registry, "/env/registry");
  EXPECT_STREQ(pager, "most");
  EXPECT_STREQ(LOCAL_CORP_PATH, "/env/data");

  // The environment is still set here, but arguments are applied after the defaults and so win.
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-r", "/arg/registry", "-l", "/arg/data"}), 1);
  EXPECT_STREQ(registry, "/arg/registry");
  EXPECT_STREQ(LOCAL_CORP_PATH, "/arg/data");
}

// A second start in the same process must parse its arguments again (getopt
// keeps state between calls) and start from the defaults, not from the
// values the first start left.
TEST_F(OptionArgsTest, SecondParseStartsAfresh) {
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-m", "-x", "-r", "/first", "-b", "7"}), 1);
  EXPECT_EQ(enable_macros, 0);
  EXPECT_EQ(insecure, 1);
  EXPECT_STREQ(registry, "/first");

  // Only -r is given again, so the other options must fall back: hard_boundary from 7 to 100,
  // macros from 0 to 1, and the -x count from 1 to 0.
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"host", "-r", "/second"}), 1);
  EXPECT_STREQ(registry, "/second");
  EXPECT_EQ(enable_macros, 1);
  EXPECT_EQ(insecure, 0);
  EXPECT_EQ(hard_boundary, 100);
  EXPECT_STREQ(progname, "host");
}

TEST_F(OptionArgsTest, ServerLetters) {
  ASSERT_EQ(parse_args(ZEL_APP_SERVER,
                       {"zel", "-1",      "-L", "-L", "-P", "5000",   "-q", "-x", "-x", "-S",
                        "-D",  "DICKENS", "-I", "rc", "-M", "macros", "-F", "-p", "-b", "12"}),
            1);
  EXPECT_EQ(private_server, 1);
  // -L and -x are given twice and count up to 2, while the single -S flips handle_sigpipe from its
  // default 1 to 0.
  EXPECT_EQ(localhost, 2);
  EXPECT_EQ(server_port, 5000);
  EXPECT_EQ(server_quit, 1);
  EXPECT_EQ(insecure, 2);
  EXPECT_EQ(handle_sigpipe, 0);
  EXPECT_STREQ(default_corpus, "DICKENS");
  EXPECT_STREQ(zel_init_file, "rc");
  EXPECT_STREQ(zel_macro_init_file, "macros");
  EXPECT_EQ(inhibit_activation, 1);
  EXPECT_EQ(paging, 0);
  EXPECT_EQ(hard_boundary, 12);
  EXPECT_STREQ(pager, "less -FRX -+S");  // -P is the port here
  EXPECT_EQ(CD.left_width, 25);          // -L is localhost here
}

// The name, "-r" and "/reg" fill indexes 0 to 2, so optind ends at 3, on "user:pw". The "-x"
// behind it is left unread, which insecure == 0 shows.
TEST_F(OptionArgsTest, ParsingStopsAtTheFirstNonOption) {
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-r", "/reg", "user:pw", "-x"}), 1);
  EXPECT_EQ(insecure, 0);
  EXPECT_EQ(optind, 3);
}

// In the server kind an unknown letter or a missing argument is reported and parsing still returns
// 1, while a bad debug mode, -h and -v return 0. No case may exit, as that would end the test
// program.
TEST_F(OptionArgsTest, EmbeddedModeReportsUsageErrorsInsteadOfExiting) {
  std::string err = stderr_of([] {
    EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-Z", "-r", "/reg"}), 1);
  });
  EXPECT_THAT(err, HasSubstr("Invalid option: Z. Type 'zel -h' for more information.\n"));
  EXPECT_STREQ(registry, "/reg");  // the unknown letter is skipped

  EXPECT_THAT(
      stderr_of([] {
        EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "NoSuchMode"}), 0);
      }),
      HasSubstr("Invalid debug mode: -d NoSuchMode\nType 'zel -h' for more information.\n"));

  EXPECT_THAT(stderr_of([] {
                EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-h"}), 0);
              }),
              HasSubstr("Usage: zel [options] [<user>:<password> ...]\n"));

  // The version goes to stdout, unlike the usage text and the errors, which go to stderr.
  EXPECT_THAT(stdout_of([] {
                EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-v"}), 0);
              }),
              HasSubstr("zel"));

  EXPECT_THAT(stderr_of([] {
                EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-r"}), 1);
              }),
              HasSubstr("Option -r needs an argument"));
}

using OptionArgsDeathTest = OptionArgsTest;

// EXPECT_EXIT runs each parse in a child process and matches its stderr against a regular
// expression, hence the escaped brackets. Option changes made in the child do not reach this
// process. The suite name ends in DeathTest so that googletest runs it ahead of the ordinary
// suites.
TEST_F(OptionArgsDeathTest, StandAloneProgramsEndOnUsageErrors) {
  EXPECT_EXIT(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-Z"}), testing::ExitedWithCode(1),
              "Invalid option: Z");
  // -1 is a letter of the server kind only, so the query tool rejects it.
  EXPECT_EXIT(parse_args(ZEL_APP_QUERY_TOOL, {"zel", "-1"}), testing::ExitedWithCode(1),
              "Invalid option: 1");
  EXPECT_EXIT(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-d", "bogus"}), testing::ExitedWithCode(1),
              "Invalid debug mode: -d bogus");
  EXPECT_EXIT(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-h"}), testing::ExitedWithCode(1),
              "Usage: zel \\[options\\]\nOptions:\n    -h           help\n");
  EXPECT_EXIT(parse_args(ZEL_APP_QUERY_TOOL, {"zel", "-h"}), testing::ExitedWithCode(1),
              "Usage: zel \\[options\\] '<query>'");
  // Asking for the version ends with status 0, whereas -h above ends with 1.
  EXPECT_EXIT(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-v"}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-f", "/nonexistent/batch"}),
              testing::ExitedWithCode(1), "/nonexistent/batch");
  // Makes sure getenv finds nothing, whatever environment the tests run in.
  unsetenv("ZEL_NO_SUCH_QUERY");
  EXPECT_EXIT(parse_args(ZEL_APP_QUERY_TOOL, {"zel", "-E", "ZEL_NO_SUCH_QUERY"}),
              testing::ExitedWithCode(1),
              "Environment variable ZEL_NO_SUCH_QUERY has no value, exiting");
}

TEST_F(OptionArgsTest, InteractiveAndQueryToolLetters) {
  ASSERT_EQ(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-C", "-C", "-e", "-s", "-W", "40", "-L", "10",
                                             "-P", "most", "-f", "-"}),
            1);
  EXPECT_EQ(use_colour, 2);
  EXPECT_EQ(use_readline, 1);
  EXPECT_EQ(subquery, 1);
  // -W 40 sets both sides, then the later -L 10 changes the left one alone.
  EXPECT_EQ(CD.left_width, 10);
  EXPECT_EQ(CD.right_width, 40);
  EXPECT_STREQ(pager, "most");
  EXPECT_EQ(batchmode, 1);
  EXPECT_EQ(batchfd, stdin);
  EXPECT_EQ(silent, 1);

  // This second parse starts from the defaults again, so silent is 1 because of -c and not left
  // over from -f above.
  ASSERT_EQ(parse_args(ZEL_APP_QUERY_TOOL, {"zel", "-c", "-R", "5"}), 1);
  EXPECT_EQ(child_process, 1);
  EXPECT_EQ(silent, 1);
  EXPECT_EQ(highlighting, 0);
  EXPECT_EQ(paging, 0);
  EXPECT_EQ(autoshow, 0);
  EXPECT_EQ(CD.right_width, 5);

  setenv("ZEL_TEST_QUERY", "[word=\"the\"];", 1);
  ASSERT_EQ(parse_args(ZEL_APP_QUERY_TOOL, {"zel", "-i", "-E", "ZEL_TEST_QUERY"}), 1);
  // Removed before query_string is checked, so the option must hold its own copy of the value.
  unsetenv("ZEL_TEST_QUERY");
  EXPECT_EQ(rangeoutput, 1);
  EXPECT_STREQ(query_string, "[word=\"the\"];");
}

TEST_F(OptionArgsTest, DebugModes) {
  // Mode names match without regard to case: "cldebug" finds CLDebug.
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "ShowDFA", "-d", "cldebug"}), 1);
  EXPECT_EQ(show_dfa, 1);
  EXPECT_EQ(activate_cl_debug, 1);
  EXPECT_EQ(cl_debug, 1);  // the option's side effect ran
  EXPECT_EQ(eval_debug, 0);

  // Booleans are set to the negation of their default.
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "ServerLog", "-d", "p"}), 1);
  // Both options default to 1, so naming them switches them off; "p" is the short name of Paging.
  EXPECT_EQ(server_log, 0);
  EXPECT_EQ(paging, 0);

  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "ALL"}), 1);
  for (int value : {show_symtab, show_gconstraints, show_evaltree, show_patlist, show_dfa,
                    show_compdfa, symtab_debug, parser_debug, tree_debug, eval_debug,
                    initial_matchlist_debug, debug_simulation, search_debug, server_log,
                    server_debug, snoop, macro_debug, activate_cl_debug, verbose_parser})
    EXPECT_EQ(value, 1);
  // ParseOnly is left out of ALL on purpose of the switch list, so it keeps its default 0.
  EXPECT_EQ(parseonly, 0);
  EXPECT_EQ(cl_debug, 1);

  // Modes apply in order, so OFF undoes the ALL before it, including the level in the cl library.
  ASSERT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "ALL", "-d", "OFF"}), 1);
  EXPECT_EQ(show_dfa, 0);
  EXPECT_EQ(verbose_parser, 0);
  EXPECT_EQ(cl_debug, 0);

  // -d is ignored once Silent is on; -d on a non-boolean option is invalid.
  ASSERT_EQ(parse_args(ZEL_APP_INTERACTIVE, {"zel", "-c", "-d", "ALL"}), 1);
  EXPECT_EQ(show_dfa, 0);
  // HardBoundary is an INTEGER row, so it is found but refused, and the parse returns 0. stderr_of
  // keeps the expected message out of the test output.
  stderr_of([] { EXPECT_EQ(parse_args(ZEL_APP_SERVER, {"zel", "-d", "HardBoundary"}), 0); });
}

TEST_F(OptionArgsTest, UsageOfTheServerKind) {
  // Sets the name directly, as no parse runs here; the old string is freed first because progname
  // owns heap memory.
  free(progname);
  progname = strdup("zel-server");
  std::string err = stderr_of(zel_usage);  // kind 3 returns
  EXPECT_THAT(err, HasSubstr("Usage: zel-server [options] [<user>:<password> ...]\nOptions:\n"));
  // The option column is 13 characters wide: "-P  port" has 8, so 5 spaces follow.
  EXPECT_THAT(err, HasSubstr("    -P  port     listen on port #<port> [default=RUZ_PORT]\n"));
  EXPECT_THAT(err, HasSubstr("    -r dir       use <dir> as default registry\n"));
  EXPECT_THAT(err, HasSubstr("ServerLog"));
  EXPECT_THAT(err, HasSubstr("ALL"));
  // The context widths and the pager belong to the stand-alone kinds, so the server's text must
  // not offer them.
  EXPECT_THAT(err, Not(HasSubstr("-W num")));
  EXPECT_THAT(err, Not(HasSubstr("-P pager")));
}

}  // namespace
