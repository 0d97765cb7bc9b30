// Query construction and corpus commands through whole commands, for what
// the query cases (zel/eval/testdata/queries) cannot show: limits, the
// messages that must not appear, what a result records, activation under
// -F, the contexts of meet and tabular queries.

#include "zel/front/query_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cl/memory.h"
#include "zel/eval/query_test_util.h"
#include "zel/front/command_test_util.h"
#include "zel/front/corpus_commands.h"
#include "zel/front/parser.h"

namespace zel::testing {
namespace {

class QueryBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartQueryInterpreter();
    // Each test starts with MINI as the current corpus. A fatal failure here keeps the test body
    // from running, so no test queries a corpus that was not activated.
    ASSERT_TRUE(Succeeds("MINI;"));
  }

  // stderr of the command; *ok its result.
  std::string Run(const std::string &command, int *ok = nullptr) {
    int result = 0;
    std::string messages = stderr_of([&] { result = zel_parse_string(command.c_str()); });
    if (ok != nullptr) *ok = result;
    return messages;
  }
  bool Succeeds(const std::string &command) {
    int ok = 0;
    Run(command, &ok);
    return ok == 1;
  }
};

TEST_F(QueryBuildersTest, PatternListLimit) {
  std::string query;
  // The loop leaves one pattern short of the limit. With MAXPATTERNS at 5000 it appends 4999, the
  // final "[]" makes 5000, and that query must not draw the message; only the message is checked
  // there, not the result. The "[][];" appended next makes 5001, the first count that is refused.
  for (int i = 1; i < MAXPATTERNS; ++i) query += "[]|";
  int ok = 0;
  EXPECT_EQ(Run(query + "[];", &ok).find("Too many patterns"), std::string::npos);
  query += "[][];";
  std::string messages = Run(query, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(messages.find("Too many patterns (max is 5000)"), std::string::npos) << messages;
}

TEST_F(QueryBuildersTest, TreesTooDeepToWalkAreRefused) {
  // A sequence nests one level per pattern, a condition one per operand:
  // no recursion over them may run out of stack.
  std::string sequence, condition = "[word = \"a\"", labels = "a:[] :: a.word = \"a\"";
  // All three queries lie well beyond the 1000 levels: 3000 patterns in sequence, and 100001
  // operands in each of the two conditions, one inside a pattern and one after "::".
  for (int i = 0; i < 3000; ++i) sequence += "\"a\" ";
  for (int i = 0; i < 100000; ++i) condition += " & word = \"a\"";
  for (int i = 0; i < 100000; ++i) labels += " & a.word != \"b\"";
  for (const std::string &query : {sequence + ";", condition + "];", labels + ";"}) {
    int ok = 1;
    std::string messages = Run(query, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(messages.find("Query is nested too deeply (more than 1000 levels), not evaluated."),
              std::string::npos)
        << messages.substr(0, 300);
  }
}

TEST_F(QueryBuildersTest, AnAutomatonThatCannotBeBuiltIsNotAlsoVacuous) {
  // One query asks for a fixed count and the other for a huge range. Both must end in the
  // complexity error alone, because an automaton that was never built says nothing about whether
  // the query is vacuous.
  for (const char *query : {"\"a\"{400};", "[]{1,100000000};"}) {
    int ok = 1;
    std::string messages = Run(query, &ok);
    EXPECT_EQ(ok, 0) << query;
    EXPECT_NE(messages.find("Expression too complex ... aborting."), std::string::npos) << messages;
    EXPECT_EQ(messages.find("vacuous"), std::string::npos) << messages;
  }
}

TEST_F(QueryBuildersTest, ResultsRecordTheCorpusQueriedAndTheQueryText) {
  ASSERT_TRUE(Succeeds("A = \"tea\";"));
  CorpusList *a = findcorpus("A", SUB, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->query_corpus_name, "MINI");
  ASSERT_NE(a->query_text, nullptr);
  EXPECT_NE(std::string(a->query_text).find("A = \"tea\""), std::string::npos);
  // Activating the result A makes it the corpus of the next query, so B must record "A" and not
  // MINI, from which A was itself taken.
  ASSERT_TRUE(Succeeds("A;"));
  ASSERT_TRUE(Succeeds("B = [];"));
  EXPECT_STREQ(findcorpus("B", SUB, 0)->query_corpus_name, "A");
  // No temporary corpus outlives its command.
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    EXPECT_NE(cl->type, TEMP) << cl->name;
  }
}

TEST_F(QueryBuildersTest, ActivationUnderInhibitionIsAnErrorOfTheCommand) {
  inhibit_activation = 1;
  int ok = 1;
  std::string messages = Run("MINI_C;", &ok);
  // The flag is global, so it is cleared straight after the run, before the checks and before any
  // later test activates a corpus.
  inhibit_activation = 0;
  EXPECT_EQ(ok, 0);
  EXPECT_NE(messages.find("Activation prohibited"), std::string::npos) << messages;
  // The refused activation must leave the earlier corpus current.
  EXPECT_STREQ(current_corpus->name, "MINI");
}

TEST_F(QueryBuildersTest, UnnamedQueriesReportTheirSize) {
  silent = 0;
  autoshow = 0;
  ::testing::internal::CaptureStdout();
  Run("\"tea\";");
  Run("\"nosuch\";");
  // A named query prints no size: three commands run here, but the expected output has only the
  // lines of the two unnamed ones.
  Run("N = \"tea\";");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "2 matches. Use 'cat' to show.\n0 matches.\n");
  // With silent set, even an unnamed query prints nothing.
  silent = 1;
  ::testing::internal::CaptureStdout();
  Run("\"tea\";");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(QueryBuildersTest, ParseOnlyBuildsNothing) {
  parseonly = 1;
  int ok = 0;
  // Neither the missing attribute nor the missing corpus is looked up.
  EXPECT_EQ(Run("[nosuch = \"x\"] :NOSUCH \"y\";", &ok), "");
  EXPECT_EQ(ok, 1);
  parseonly = 0;
}

TEST_F(QueryBuildersTest, MeetAndTabularContexts) {
  // The actions are called directly and not through the grammar, so the test makes the preparing
  // calls itself.
  prepare_input();
  prepare_Query();
  MeetContext context;
  std::string messages = stderr_of([&] {
    do_OptDistance(&context, -2, 5);
    EXPECT_EQ(context.left, 0);
    do_OptDistance(&context, 0, -3);
    EXPECT_EQ(context.right, 0);
    do_OptDistance(&context, 4, 2);
    EXPECT_EQ(context.right, 4);
    // A right distance of -1 is kept as it is: it is neither reset to 0, as -3 was, nor raised to
    // the left distance, as 2 was raised to 4. The messages of all four calls collect in one
    // string that is searched afterwards.
    do_OptDistance(&context, 2, -1);
    EXPECT_EQ(context.right, -1);
  });
  EXPECT_NE(messages.find("Left/Min. distance must be >= 0 (reset to 0)"), std::string::npos);
  EXPECT_NE(messages.find("Right/Max. distance must be >= 0 (reset to 0)"), std::string::npos);
  EXPECT_NE(messages.find("Right/Max. distance must be >= Left/Max. distance"), std::string::npos);
  do_StructuralContext(&context, cl_strdup("s"));
  EXPECT_EQ(context.type, 1);
  EXPECT_NE(context.attrib, nullptr);
  messages = stderr_of([&] { do_StructuralContext(&context, cl_strdup("nosuch")); });
  EXPECT_NE(messages.find("Structure ``nosuch'' is not defined for corpus ``mini''"),
            std::string::npos)
      << messages;
  // The unknown structure has made the command invalid.
  EXPECT_EQ(generate_code, 0);
  prepare_input();
  drop_temp_corpora();
}

TEST_F(QueryBuildersTest, TheQueryTextMustFitTheCorpusCharacterSet) {
  ASSERT_TRUE(Succeeds("LATIN;"));
  int ok = 0;
  // Every byte is a Latin-1 character.
  EXPECT_EQ(Run("\"K\xf6ln\";", &ok).find("invalid"), std::string::npos);
  EXPECT_EQ(ok, 1);
  // The unnamed query leaves its result in "Last", where the one match is counted.
  EXPECT_EQ(MatchesOf(findcorpus("Last", SUB, 0)).size(), 1u);
}

}  // namespace
}  // namespace zel::testing
