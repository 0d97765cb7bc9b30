// The commands that reach the interpreter (queries, any command) and the
// users, hosts and grants of an init file, over real TCP on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Ruz/client.h"
#include "Ruz/protocol.h"
#include "Ruz/server_test_util.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_errors.h"
#include "jni/query_commands.h"
#include "zel/front/access_lists.h"
#include "zel/front/input.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::ruz::Client;
using zel::ruz::testing::ServerProcess;

// Takes the vector by value, so the caller's list keeps its order and a temporary such as a
// reply's value can be passed straight in. Used where a test should not depend on the order of a
// listing.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ServerInitFile, UsersHostsAndGrants) {
  // The subcorpora are saved to disk from this process and must be there before the server starts,
  // because the server is a separate process that gets at them only through the directory given
  // with -l.
  zel::testing::ScratchDir local("subcorpora");
  zel::ruz::testing::start_reference_engine(local.path());
  // Two ranges here and one for LATIN:Sub. The sizes expected below are 2 and 1, so SubcorpusSize
  // counts ranges and not tokens: {0, 3} spans four positions but counts once.
  zel::ruz::testing::save_subcorpus_of("MINI", "Two", {{1, 1}, {19, 20}});
  zel::ruz::testing::save_subcorpus_of("LATIN", "Sub", {{0, 3}});
  free_corpuslist();
  std::string hash = zel::hash_password("bob's pw");
  zel::testing::ScratchDir dir("init");
  // The first host entry does not match the loopback client, so logins depend on the wildcard
  // entry after it. alice has a plain password and no grant list, while bob has a hashed password
  // and a list of two corpora.
  std::string init = dir.write("server.zelrc",
                               "host 10.9.8.7;\n"
                               "host 127.0.0.*;\n"
                               "user alice \"a\";\n"
                               "user bob \"" +
                                   hash + "\" (MINI PAR_EN);\n");
  ServerProcess server({"-I", init, "-l", local.path()});
  ASSERT_TRUE(server.Running()) << server.Log();

  std::unique_ptr<Client> bob = server.Login("bob", "bob's pw");
  EXPECT_EQ(sorted(bob->ListCorpora().value), (std::vector<std::string>{"MINI", "PAR_EN"}));
  // LATIN exists, as alice's calls below show, but a corpus outside bob's grants gets the same
  // code as one that does not exist.
  EXPECT_EQ(bob->Cpos2Str("LATIN.word", {0}).code, RUZ_ZEL_NO_SUCH_CORPUS);
  EXPECT_EQ(bob->CorpusFullName("UD").code, RUZ_ZEL_NO_SUCH_CORPUS);
  EXPECT_EQ(bob->SubcorpusSize("LATIN:Sub").code, RUZ_ZEL_NO_SUCH_CORPUS)
      << "a subcorpus goes with its corpus";
  EXPECT_EQ(bob->SubcorpusSize("MINI:Two").value, 2);
  EXPECT_EQ(bob->Cpos2Alg("PAR_EN.par_de", {3}).value, std::vector<int>{1});

  std::unique_ptr<Client> alice = server.Login("alice", "a");
  // Counted from the registry directory instead of written as a number, so adding a corpus does
  // not break the test. This relies on every regular file there being one corpus entry; each bool
  // adds 0 or 1.
  size_t corpora = 0;
  for (const auto &entry : std::filesystem::directory_iterator(zel::ruz::testing::kTestRegistry)) {
    corpora += entry.is_regular_file();
  }
  EXPECT_EQ(alice->ListCorpora().value.size(), corpora) << "no grants: every corpus";
  EXPECT_EQ(alice->SubcorpusSize("LATIN:Sub").value, 1);
  EXPECT_EQ(server.Open()->Connect("bob", hash), RUZ_ERROR_CONNECT_REFUSED)
      << "the hash is not the password";
}

// Commands from a client may not name files or programs of the server;
// the init file may.
TEST(ServerInterpreter, CommandsFromClientsAreRestricted) {
  zel::testing::ScratchDir dir("remote");
  std::string words = dir.write("words.txt", "alpha\nbeta\n");
  std::string macros = dir.write("m.zm", "MACRO x(0)\n[word=\"a\"]\n;\n");
  // The word list is read here by the same "define < file" form that a client is refused below,
  // with the same path, so the two results differ only in where the command comes from.
  std::string init = dir.write("server.zelrc",
                               "host 127.0.0.1;\n"
                               "user alice \"a\";\n"
                               "define $w < \"" +
                                   words + "\";\n");
  ServerProcess server({"-I", init});
  ASSERT_TRUE(server.Running()) << server.Log();
  std::unique_ptr<Client> client = server.Login("alice", "a");
  // Both fields are needed because a refusal does not always show in the code: the define and
  // tabulate rows that name files answer RUZ_STATUS_OK, and only the interpreter message tells
  // that nothing was done.
  struct Case {
    std::string command;
    int code;                 // of QueryEval
    std::string zel_message;  // in the last interpreter message afterwards
  };
  const std::vector<Case> cases = {
      {"set Context 3 words;", RUZ_STATUS_OK, ""},
      {"show $w;", RUZ_STATUS_OK, ""},
      {"define $v < \"" + words + "\";", RUZ_STATUS_OK, "Error in variable value definition."},
      {"define macro < \"" + macros + "\";", RUZ_STATUS_OK,
       "Can't open macro definition file '" + macros + "'"},
      {"set Registry \"" + dir.path() + "\";", RUZ_CL_INTERNAL_ERROR,
       "Option can't be set by a remote client"},
      {"set DataDirectory \"" + dir.path() + "\";", RUZ_CL_INTERNAL_ERROR,
       "Option can't be set by a remote client"},
      {"set Pager \"sh\";", RUZ_CL_INTERNAL_ERROR, "Option can't be set by a remote client"},
      {"tabulate MINI match word > \"" + dir.file("written") + "\";", RUZ_STATUS_OK,
       "Can't redirect output to file or pipe"},
      {"tabulate MINI match word > \"| touch " + dir.file("piped") + "\";", RUZ_STATUS_OK,
       "Can't redirect output to file or pipe"},
      {"tabulate MINI match word;", RUZ_STATUS_OK, ""},
      {"this is no command", RUZ_CL_INTERNAL_ERROR, "ZEL Syntax Error"},
      {"set Context 3 words; set Context 4 words;", RUZ_CL_INTERNAL_ERROR,
       "Multiple commands on a single line not allowed in ZELserver mode."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(client->QueryEval(c.command), c.code) << c.command;
    // Fetched right after the command, before the next case can replace the message. A row with an
    // empty zel_message checks the code alone.
    std::string message = client->LastZelError().value;
    if (!c.zel_message.empty()) {
      EXPECT_NE(message.find(c.zel_message), std::string::npos) << c.command << ": " << message;
    }
  }
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK);
  // Looks for the side effects themselves, since the codes of both tabulate commands were
  // RUZ_STATUS_OK. The second file would come from the touch command in the pipe.
  EXPECT_FALSE(std::filesystem::exists(dir.file("written")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("piped")));
  EXPECT_TRUE(server.WaitForLog("alpha", 5)) << "the init file read the word list";
}

// Whether the interpreter in this process evaluates queries yet.
bool queries_are_evaluated() {
  zel::ruz::testing::start_reference_engine();
  set_current_corpus_name("MINI", 0);
  zel::testing::stderr_of([] { zel_parse_string("Probe = [word = \"The\"];"); });
  bool evaluated = findcorpus("MINI:Probe", SUB, 0) != nullptr;
  free_corpuslist();
  return evaluated;
}

TEST(ServerInterpreter, QueriesMakeNamedSubcorpora) {
  if (!queries_are_evaluated()) {
    GTEST_SKIP() << "queries are not evaluated in this build yet (do_StandardQuery is pending)";
  }
  ServerProcess server({"-L", "alice:a"});
  ASSERT_TRUE(server.Running()) << server.Log();
  std::unique_ptr<Client> client = server.Login("alice", "a");
  EXPECT_EQ(client->Query("MINI", "The", "[word = \"The\"]"), RUZ_STATUS_OK);
  EXPECT_EQ(client->SubcorpusSize("MINI:The").value, 2);
  // The last two arguments are the first and last match index, both included, so 0 and 1 fetch
  // both matches, which start at positions 0 and 13.
  EXPECT_EQ(client->DumpSubcorpus("MINI:The", RUZ_FIELD_MATCH, 0, 1).value,
            (std::vector<int>{0, 13}));
  EXPECT_EQ(client->Query("MINI", "Cafe", "[word = \"café\"];"), RUZ_STATUS_OK)
      << "a query ending in ';' gets no second one";
  // A named query leaves its result in "Last" too.
  EXPECT_EQ(client->ListSubcorpora("MINI").value,
            (std::vector<std::string>{"Cafe", "The", "Last"}));
  // A lowercase subcorpus or corpus name is refused as malformed, while NOPE is well formed and
  // fails only at the lookup, hence the different code.
  EXPECT_EQ(client->Query("MINI", "lower", "[word = \"The\"]"), RUZ_SYNTAX_ERROR);
  EXPECT_EQ(client->Query("mini", "The", "[word = \"The\"]"), RUZ_SYNTAX_ERROR);
  EXPECT_EQ(client->Query("NOPE", "The", "[word = \"The\"]"), RUZ_ZEL_NO_SUCH_CORPUS);
  EXPECT_TRUE(zel::ruz::is_error_response(client->Query("MINI", "Bad", "[word = ")));
  EXPECT_EQ(client->QueryEval("set Context 3 words;"), RUZ_STATUS_OK)
      << "a failed query leaves no query lock";
  // The logged command ends in one ';' although the client sent none, and it carries the
  // assignment to the subcorpus name.
  EXPECT_TRUE(
      server.WaitForLog("'alice' ran the following query on MINI\n"
                        "\tThe = [word = \"The\"];\n"
                        "and got 2 matches.\n",
                        5))
      << server.Log();
}

// What the host's zelQuery gives for a query, through the binding's
// command layer in this process: the code and, on success, the matches.
struct HostQuery {
  int code = RUZ_OK;
  std::vector<int> starts;
  std::vector<int> ends;
};

HostQuery run_host_query(const char *spec, const char *name, const char *query) {
  HostQuery answer;
  // ruz_errno is shared by the whole process and read at the end, so it is reset first to keep an
  // earlier case's failure out of this answer.
  zel::host::reset_error_state();
  std::string result_name;
  CorpusList *result = nullptr;
  zel::testing::stderr_of([&] {
    // Each step runs only if the one before succeeded. An early return leaves result null, so the
    // copy loop below is skipped and a result left by an earlier query of that name is not
    // reported.
    if (!zel::host::prepare_query(spec, name, &result_name)) return;
    if (!zel::host::run_query(zel::host::assignment_command(name, query))) return;
    result = zel::host::query_result(result_name.c_str());
  });
  answer.code = ruz_errno;
  for (int i = 0; result != nullptr && i < result->size; ++i) {
    answer.starts.push_back(result->range[i].start);
    answer.ends.push_back(result->range[i].end);
  }
  return answer;
}

// Each query over the wire and through the host binding's steps: the same
// matches, the same codes, except that a refused query has no code of its
// own on the wire (send_cl_error answers it). Cases run in order on both
// sides, so a failed query meets the result an earlier one left under its
// name.
TEST(ServerInterpreter, QueriesAnswerAsTheHostCalls) {
  if (!queries_are_evaluated()) {
    GTEST_SKIP() << "queries are not evaluated in this build yet (do_StandardQuery is pending)";
  }
  // The probe above cleared the corpus list, so the engine is started again for the host side,
  // which runs in this process beside the separate server.
  zel::ruz::testing::start_reference_engine();
  ServerProcess server({"-L", "alice:a"});
  ASSERT_TRUE(server.Running()) << server.Log();
  std::unique_ptr<Client> client = server.Login("alice", "a");
  struct Case {
    const char *spec;
    const char *name;
    const char *query;
    int code;  // over the wire
  };
  // The first three rows differ in their endings: no semicolon, one with spaces and a newline, one
  // with CR LF. Later rows reuse Det, Tea and Pair for queries that fail; the last Pair row has a
  // second command after its semicolon.
  const std::vector<Case> cases = {
      {"MINI", "Det", "[pos = \"DET\"]", RUZ_STATUS_OK},
      {"MINI", "Tea", "[word = \"tea\"] ; \n", RUZ_STATUS_OK},
      {"MINI", "Pair", "[pos = \"DET\"] [pos = \"NOUN\"];\r\n", RUZ_STATUS_OK},
      {"MINI", "Det", "[nope = \"x\"]", RUZ_CL_INTERNAL_ERROR},
      {"MINI", "Det", "[word = $undefined]", RUZ_CL_INTERNAL_ERROR},
      {"MINI", "Tea", "[word = ", RUZ_CL_INTERNAL_ERROR},
      {"MINI", "Pair", "[pos = \"DET\"]; [pos = \"NOUN\"]", RUZ_CL_INTERNAL_ERROR},
      {"MINI", "none", "[pos = \"DET\"]", RUZ_SYNTAX_ERROR},
      {"NOPE", "Det", "[pos = \"DET\"]", RUZ_ZEL_NO_SUCH_CORPUS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.query);
    HostQuery host = run_host_query(c.spec, c.name, c.query);
    EXPECT_EQ(client->Query(c.spec, c.name, c.query), c.code);
    // Only a refused query is translated: RUZ_CL_INTERNAL_ERROR on the wire stands against
    // RUZ_ZEL_QUERY_FAILED here. Success, a bad name and an unknown corpus must give equal codes
    // on both sides.
    EXPECT_EQ(host.code, c.code == RUZ_CL_INTERNAL_ERROR ? RUZ_ZEL_QUERY_FAILED : c.code);
    if (c.code != RUZ_STATUS_OK) continue;
    std::string spec = std::string(c.spec) + ":" + c.name;
    int size = static_cast<int>(host.starts.size());
    // Stops the test on an empty result, which would otherwise make size - 1 a last index of -1 in
    // the dumps below.
    ASSERT_GT(size, 0);
    EXPECT_EQ(client->SubcorpusSize(spec).value, size);
    EXPECT_EQ(client->DumpSubcorpus(spec, RUZ_FIELD_MATCH, 0, size - 1).value, host.starts);
    EXPECT_EQ(client->DumpSubcorpus(spec, RUZ_FIELD_MATCHEND, 0, size - 1).value, host.ends);
  }
  EXPECT_EQ(client->QueryEval("set Context 3 words;\n"), RUZ_STATUS_OK)
      << "the end of a command is trimmed";
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK);
  // Drops the subcorpora that the host side built in this process, so they do not carry over into
  // a later test.
  free_corpuslist();
}

}  // namespace
