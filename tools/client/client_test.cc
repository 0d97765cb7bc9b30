// zel-client against a zel-server of the test's own.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "Ruz/server_test_util.h"

namespace {

using zel::ruz::testing::kClientProgram;
using zel::ruz::testing::ServerProcess;

// What one client run left behind; status is its exit code, or -1 if the shell did not exit
// normally.
struct ClientRun {
  int status;
  std::string out;
  std::string err;
};

// Runs zel-client with arguments (a shell command line) and input on
// stdin; environment is put before the command ("NAME=value ").
ClientRun run_client(const std::string &arguments, const std::string &input,
                     const std::string &environment = "") {
  zel::testing::ScratchDir dir("client");
  std::string in = dir.write("in", input);
  std::string command = environment + kClientProgram + " " + arguments + " <" + in + " >" +
                        dir.file("out") + " 2>" + dir.file("err");
  // The shell does the redirecting, so both output files are complete when this returns. They are
  // read in the return expression, before dir removes them.
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, zel::testing::read_file(dir.file("out")),
          zel::testing::read_file(dir.file("err"))};
}

TEST(ZelClient, SendsACommandFromItsArgumentsOrLinesFromStdin) {
  // Hashing with -C needs no connection, so it can run before there is a server. The client strips
  // the newline, so the password hashed is "hashed pw".
  ClientRun hash = run_client("-C", "hashed pw\n");
  ASSERT_EQ(hash.status, 0) << hash.err;
  ASSERT_EQ(hash.out.rfind("$y$", 0), 0u) << hash.out;
  // Drops the newline printed after the hash, which would otherwise become part of carol's entry.
  std::string stored = hash.out.substr(0, hash.out.size() - 1);
  // alice is given in plain text and carol by the hash just made, so carol's login below also
  // checks that the server accepts what -C prints.
  ServerProcess server({"-L", "alice:secret", "carol:" + stored});
  ASSERT_TRUE(server.Running()) << server.Log();
  std::string at = "-P " + std::to_string(server.port()) + " ";

  // The range 0..2 becomes 0, 1, 2 and -1 joins the same list, giving four output lines, the last
  // one empty for -1. Option parsing stops at the first word that is no option, so -1 is taken as
  // an argument.
  ClientRun words = run_client(at + "-u alice -p secret cpos2str MINI.word 0..2 -1", "");
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out, "The\ncaf\xC3\xA9\nopens\n\n");

  // The last text argument is the rest of the line: "(a b" is one
  // (invalid) expression.
  ClientRun lines = run_client(at + "-u carol",
                               "charset MINI\n"
                               "RUZ_CL_STRUC2CPOS MINI.s 1\n"
                               "subcorpus_size MINI:Nope\n"
                               "\n"
                               "has_field MINI matchend\n"
                               "regex2id MINI.word (a b\n"
                               "last_general_error\n"
                               "ping\n",
                               "ZEL_PASSWORD='hashed pw' ");
  EXPECT_EQ(lines.status, 1) << "an error response was among the answers";
  // The blank line is skipped, and the failed subcorpus_size and the unknown has_field add nothing
  // to stdout. Neither ends the session, so the final ping is still answered.
  EXPECT_EQ(lines.out, "utf8\n5 12\nmissing closing parenthesis\nRUZ_STATUS_PING_OK\n")
      << lines.err;
  EXPECT_NE(lines.err.find("error: RUZ_ZEL_NO_SUCH_CORPUS (0x0502)"), std::string::npos);
  EXPECT_NE(lines.err.find("unknown command 'has_field'"), std::string::npos);

  ClientRun refused = run_client(at + "-u alice -p wrong ping", "");
  // The status is 2, not 1, because the client gives up at the login and never sends the ping.
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("login refused: RUZ_ERROR_CONNECT_REFUSED"), std::string::npos);
}

}  // namespace
