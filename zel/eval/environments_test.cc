/*
 * Exercises the life of evaluation environments: taking slots up to the limit, filling one with
 * owned data, freeing it and dumping it. The cases share the global environment array, its top
 * index eep and the show options, so the fixture demands an empty start and resets them
 * afterwards. FillEnvironment builds one populated environment by hand, from which both the
 * freeing and the printing case start.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/output.h"
#include "zel/eval/evaltree.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

using namespace zel::testing;

class EnvironmentsTest : public testing::Test {
 protected:
  // A failed ASSERT here skips the test body, which counts on slot 0 being the next one handed
  // out.
  void SetUp() override { ASSERT_EQ(eep, -1); }
  void TearDown() override {
    free_environments();
    show_compdfa = show_evaltree = show_gconstraints = show_patlist = 0;
  }
};

TEST_F(EnvironmentsTest, TenEnvironmentsAtMost) {
  for (int i = 0; i < MAXENVIRONMENT; ++i) {
    ASSERT_EQ(next_environment(), 1);
    EXPECT_EQ(eep, i);
    EXPECT_EQ(CurEnv, &Environment[i]);
  }
  EXPECT_EQ(next_environment(), 0);
  EXPECT_STREQ(last_zel_error_message, "No more environments for evaluation (max 10 exceeded)");
  EXPECT_EQ(eep, 9);
  EXPECT_EQ(CurEnv, &Environment[9]);

  // Index 10 lies above eep (9) and -1 below 0, so both are refused.
  EXPECT_EQ(free_environment(10), 0);
  EXPECT_STREQ(last_zel_error_message, "Environment 10 not occupied");
  EXPECT_EQ(free_environment(-1), 0);
  EXPECT_EQ(free_environment(3), 1);
  EXPECT_EQ(eep, 9) << "freeing one environment does not give it back";
  // Environment 3 is released a second time here, so freeing must leave a slot in a state that can
  // be freed again.
  EXPECT_EQ(free_environments(), 1);
  EXPECT_EQ(eep, -1);
  EXPECT_EQ(CurEnv, nullptr);
}

// Fills environment 0 with one entry of every kind, a tree, a global
// constraint and an automaton.
Attribute s_attribute = [] {
  Attribute a{};
  a.type = ATTYPE_STRUCTURAL;
  a.name = const_cast<char *>("s");
  return a;
}();

// ASSERT needs a void function, and a failure leaves only this helper, not the test that called
// it.
void FillEnvironment() {
  ASSERT_EQ(next_environment(), 1);
  EvalEnvironment *env = CurEnv;
  LabelEntry a = labellookup(env->labels, "a", LAB_DEFINED, 1);
  env->match_label = labellookup(env->labels, "match", LAB_DEFINED, 1);
  AVS p = env->pattern_list;
  // With a null attribute the reference reads the label's position, so this tests whether a stands
  // at position 3.
  p[0].token = {avs_token, a, make_op(cmp_eq, make_pa_ref(nullptr, a), make_num(3)), 1, 0};
  p[1].tag = {avs_tag, 0,      &s_attribute, cl_strdup("s1"), 3, cl_new_regex("s1", 0, utf8),
              1,       nullptr};
  p[2].matchall = {avs_matchall, nullptr, 0, 0};
  p[3].anchor = {avs_anchor, 1, MatchEndField};
  // This is an index, not a count: 3 means four entries, printed as "Size: 4".
  env->last_pattern = 3;
  env->has_target = 1;
  // The tree reads ( 0 | 1 ) [ 2 ]. No leaf uses entry 3, so column 3 of the printed automaton
  // leads to E in every state.
  env->evaltree = make_node(op_seq, make_node(op_alt, make_leaf(0), make_leaf(1)),
                            make_repeat(make_leaf(2), 0, 1));
  env->global_constraint = make_op(op_not, make_op(cmp_ex, make_pa_ref(nullptr, a)));
  int size;
  char *text = evaltree2searchstr(env->evaltree, &size);
  ASSERT_EQ(regex2dfa(text, &env->dfa), 1);
  free(text);
}

TEST_F(EnvironmentsTest, FreeingReleasesEverythingAndTheNextEnvironmentIsClean) {
  FillEnvironment();
  EvalEnvironment *env = &Environment[0];
  env->search_context.size = 7;
  // Any non-null pointer will do, because the environment does not own aligned and must not follow
  // it when freed.
  env->aligned = reinterpret_cast<Attribute *>(env);
  env->negated = 1;
  ASSERT_EQ(free_environment(0), 1);
  EXPECT_EQ(env->labels, nullptr);
  EXPECT_EQ(env->match_label, nullptr);
  EXPECT_EQ(env->last_pattern, -1);
  EXPECT_EQ(env->evaltree, nullptr);
  EXPECT_EQ(env->global_constraint, nullptr);
  EXPECT_EQ(env->dfa.Next_State, nullptr);
  EXPECT_EQ(env->has_target, 0);
  EXPECT_EQ(env->search_context.size, 0);
  EXPECT_EQ(env->pattern_list[0].token.constraint, nullptr);
  EXPECT_EQ(env->pattern_list[1].tag.constraint, nullptr);
  EXPECT_EQ(env->pattern_list[1].tag.regex, nullptr);
  EXPECT_EQ(env->pattern_list[3].anchor.field, NoField);
  // free_environment left eep at 0. It has to drop to -1 first, or the next request would take
  // slot 1 and env would point at the wrong one.
  free_environments();

  ASSERT_EQ(next_environment(), 1);
  EXPECT_NE(env->labels, nullptr);
  EXPECT_EQ(env->labels->next_index, 0);
  EXPECT_EQ(env->aligned, nullptr);
  EXPECT_EQ(env->negated, 0);
  EXPECT_EQ(env->dfa.N_States, 0);
  EXPECT_EQ(env->query_corpus, nullptr);
}

TEST_F(EnvironmentsTest, ShowEnvironmentPrintsWhatTheOptionsAsk) {
  FillEnvironment();
  EXPECT_EQ(stdout_of([] { show_environment(0); }), "") << "no option: nothing";

  show_compdfa = show_evaltree = show_gconstraints = show_patlist = 1;
  std::string out;
  // Nesting the two captures gets both streams from one run. Environment 1 is not in use and adds
  // only to stderr.
  const std::string err = stderr_of([&] {
    out = stdout_of([] {
      show_environment(0);
      show_environment(1);
    });
  });
  // In the automaton, s1 follows entry 0 or 1 and is already final because entry 2 is optional; s2
  // follows entry 2.
  EXPECT_EQ(out,
            "\n ================= ENVIRONMENT #0 ===============\n\n"
            "Has target indicator.\n"
            "\n==================== DFA:\n"
            "s0\t\t0 -> s1,\t1 -> s1,\t2 -> E\t\t3 -> E\t\n"
            "s1(final)\t0 -> E\t\t1 -> E\t\t2 -> s2,\t3 -> E\t\n"
            "s2(final)\t0 -> E\t\t1 -> E\t\t2 -> E\t\t3 -> E\t\n"
            "\n==================== Evaluation Tree:\n"
            "      a.\n"
            "    =\n"
            "      3\n"
            "  |\n"
            "    <s s1 %cd>\n"
            ".\n"
            "    []\n"
            "  { 0 , 1 }\n"
            "\n==================== Global Constraints:\n"
            "!\n"
            "  ?\n"
            "    a.\n"
            "\n==================== Pattern List:\n"
            "Size: 4\n"
            "Pattern #0:\n"
            "    a.\n"
            "  =\n"
            "    3\n"
            "Pattern #1:\n"
            "  <s s1 %cd>\n"
            "Pattern #2:\n"
            "  []\n"
            "Pattern #3:\n"
            "\n==================== End of Pattern List\n"
            " ================= END ENVIRONMENT #0 =============\n");
  // Kind 3 is the anchor entry. Its message goes to stderr, so nothing follows the "Pattern #3:"
  // heading above.
  EXPECT_EQ(err,
            "Unknown pattern type in print_pattern: 3\n"
            "Environment 1 not used\n");
}

}  // namespace
