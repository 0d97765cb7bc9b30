// The constraint builders simplify while they build: what a condition
// becomes (constants, id tests, id lists, their complements, match-all
// entries), and the pieces the query cases cannot see.

#include "zel/front/constraint_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "cl/positional.h"
#include "zel/eval/query_test_util.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/command_test_util.h"
#include "zel/front/parser.h"
#include "zel/front/query_builders.h"
#include "zel/front/variables.h"

namespace zel::testing {
namespace {

// Builds in environment 0 of a query on MINI, as the grammar would after
// the first token of a query.
class ConstraintBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartQueryInterpreter();
    set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
    prepare_input();
    prepare_Query();
    ASSERT_EQ(eep, 0);
    ASSERT_NE(query_corpus, nullptr);
    enter_match_label();
    word_ = cl_new_attribute(query_corpus->corpus, "word", ATTYPE_POSITIONAL);
    pos_ = cl_new_attribute(query_corpus->corpus, "pos", ATTYPE_POSITIONAL);
  }
  void TearDown() override {
    prepare_input();
    drop_temp_corpora();
  }

  int Id(Attribute *attr, const char *s) { return cl_str2id(attr, s); }

  // attr op "value" %flags, as the grammar builds it.
  Tree Test(const char *attr, int op, const char *value, int flags = 0) {
    return Tree(do_RelExpr(do_IDReference(cl_strdup(attr), 0), op,
                           do_flagged_string(cl_strdup(value), flags)));
  }
  // label.attr op "value".
  Tree LabelTest(const char *ref, int op, const char *value) {
    return Tree(do_RelExpr(do_LabelReference(cl_strdup(ref), 0), op,
                           do_flagged_string(cl_strdup(value), 0)));
  }

  std::vector<int> Ids(const Constraint *ct) {
    return std::vector<int>(ct->idlist.ids, ct->idlist.ids + ct->idlist.id_count);
  }

  Attribute *word_ = nullptr, *pos_ = nullptr;
};

TEST_F(ConstraintBuildersTest, StringsBecomeIdTestsOrConstants) {
  Tree known = Test("word", cmp_eq, "café");
  ASSERT_EQ(known->type, op_node);
  EXPECT_EQ(known->node.right->leaf.pat_type, CID);
  EXPECT_EQ(known->node.right->leaf.value.number, Id(word_, "café"));

  // A string missing from the lexicon: nothing to scan.
  struct {
    int op;
    int value;
  } constants[] = {{cmp_eq, 0}, {cmp_ne, 1}};
  for (auto c : constants) {
    Tree missing = Test("word", c.op, "nosuch");
    ASSERT_EQ(missing->type, const_node);
    EXPECT_EQ(missing->const_node.value, c.value);
  }
  // A literal string with regular-expression characters is looked up.
  Tree literal = Test("word", cmp_eq, ".", 4);
  ASSERT_EQ(literal->type, op_node);
  EXPECT_EQ(literal->node.right->leaf.value.number, Id(word_, "."));
  EXPECT_TRUE(generate_code);
}

TEST_F(ConstraintBuildersTest, RegularExpressionsBecomeIdListsOfTheSmallerSide) {
  Tree some = Test("word", cmp_eq, "caf.*|tea");
  ASSERT_EQ(some->type, idlist);
  EXPECT_EQ(some->idlist.negated, 0);
  std::vector<int> expected = {Id(word_, "café"), Id(word_, "tea")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Ids(some.get()), expected);

  // Tags not ending in T cover 15 of the 23 tokens: stored as the other
  // two, negated.
  Tree most = Test("pos", cmp_eq, ".*[^T]");
  ASSERT_EQ(most->type, idlist);
  EXPECT_EQ(most->idlist.negated, 1);
  expected = {Id(pos_, "DET"), Id(pos_, "PUNCT")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Ids(most.get()), expected);
  Tree fewest = Test("pos", cmp_ne, ".*[^T]");
  EXPECT_EQ(fewest->idlist.negated, 0);

  // An expression matching every string or none is a constant.
  EXPECT_EQ(Test("word", cmp_eq, ".+")->const_node.value, 1);
  EXPECT_EQ(Test("word", cmp_ne, ".+")->const_node.value, 0);
  EXPECT_EQ(Test("word", cmp_eq, "x.*")->const_node.value, 0);
}

TEST_F(ConstraintBuildersTest, AlternativesOfIdTestsFoldIntoOneList) {
  Tree either(
      bool_or(Test("word", cmp_eq, "tea").release(), Test("word", cmp_eq, "The").release()));
  ASSERT_EQ(either->type, idlist);
  EXPECT_EQ(either->idlist.id_count, 2);
  // Constants fold away.
  Tree kept(
      bool_or(Test("word", cmp_eq, "nosuch").release(), Test("word", cmp_eq, "tea").release()));
  EXPECT_EQ(kept->type, op_node);
  Tree gone(
      bool_and(Test("word", cmp_ne, "nosuch").release(), Test("word", cmp_eq, "tea").release()));
  EXPECT_EQ(gone->type, op_node);
  Tree never(
      bool_and(Test("word", cmp_eq, "nosuch").release(), Test("word", cmp_eq, "tea").release()));
  EXPECT_EQ(never->const_node.value, 0);
  Tree always(bool_implies(Test("word", cmp_eq, "nosuch").release(),
                           Test("word", cmp_eq, "tea").release()));
  EXPECT_EQ(always->const_node.value, 1);
  Tree negated(bool_not(Test("word", cmp_eq, "caf.*").release()));
  ASSERT_EQ(negated->type, idlist);
  EXPECT_EQ(negated->idlist.negated, 1);
  Tree unwrapped(bool_not(bool_not(Test("word", cmp_eq, "tea").release())));
  EXPECT_EQ(unwrapped->type, op_node);
  EXPECT_EQ(unwrapped->node.op_id, cmp_eq);
}

TEST_F(ConstraintBuildersTest, LabelTestsNeverFoldToTrue) {
  // While a label is unset its tests are false; a test that would hold for
  // every token is the empty id list, negated, not the constant true.
  ASSERT_EQ(do_NamedWfPattern(0, cl_strdup("a"), do_WordformPattern(make_matchall_constraint(), 0)),
            0);
  Tree missing = LabelTest("a.word", cmp_ne, "nosuch");
  ASSERT_EQ(missing->type, idlist);
  EXPECT_EQ(missing->idlist.id_count, 0);
  EXPECT_EQ(missing->idlist.negated, 1);
  EXPECT_EQ(LabelTest("a.word", cmp_eq, "nosuch")->const_node.value, 0);
  Tree every = LabelTest("a.word", cmp_eq, ".+");
  EXPECT_EQ(every->type, idlist);
  // Negating a label's list is an explicit "not".
  Tree negated(bool_not(LabelTest("a.word", cmp_eq, "caf.*").release()));
  ASSERT_EQ(negated->type, op_node);
  EXPECT_EQ(negated->node.op_id, op_not);
}

TEST_F(ConstraintBuildersTest, AlwaysTruePatternsAreMatchAllEntries) {
  const int all = do_WordformPattern(Test("word", cmp_ne, "nosuch").release(), 0);
  EXPECT_EQ(CurEnv->pattern_list[all].type, avs_matchall);
  const int ahead = do_WordformPattern(make_matchall_constraint(), 1);
  EXPECT_EQ(CurEnv->pattern_list[ahead].type, avs_matchall);
  EXPECT_EQ(CurEnv->pattern_list[ahead].matchall.lookahead, 1);
  const int token = do_WordformPattern(Test("word", cmp_eq, "tea").release(), 0);
  EXPECT_EQ(CurEnv->pattern_list[token].type, avs_token);
  EXPECT_EQ(token, ahead + 1);
}

TEST_F(ConstraintBuildersTest, VariablesBecomeIdLists) {
  SetVariableValue("w", '=', "tea nosuch café");
  Tree list(do_SimpleVariableReference(cl_strdup("w")));
  ASSERT_EQ(list->type, idlist);
  EXPECT_EQ(list->idlist.id_count, 2);
  Tree others(
      do_RelExpr(do_IDReference(cl_strdup("word"), 0), cmp_ne, make_variable_ref(cl_strdup("w"))));
  EXPECT_EQ(others->idlist.negated, 1);
  SetVariableValue("none", '=', "nosuch");
  EXPECT_EQ(Tree(do_SimpleVariableReference(cl_strdup("none")))->const_node.value, 0);
  // RE($w) joins the strings into one expression.
  Tree joined(do_flagged_re_variable(cl_strdup("w"), 0));
  ASSERT_EQ(joined->type, str_leaf);
  EXPECT_EQ(joined->leaf.pat_type, REGEX);
  std::string text = joined->leaf.value.text;
  EXPECT_NE(text.find('|'), std::string::npos);
  EXPECT_NE(text.find("café"), std::string::npos);
}

TEST_F(ConstraintBuildersTest, MultiValuePatternsStayInsideOneValue) {
  struct {
    const char *value;
    int op;
    const char *pattern;
  } cases[] = {
      {"a.b", 2, ".*\\|(a[^|]b)\\|.*"},
      {"a\\.b", 3, ".*\\|(a\\.b)\\|.*"},
      {"a.b", 4, "\\|(a[^|]b\\|)+"},
      {"x|y", 5, "\\|((x|y)\\|)+"},
  };
  for (auto c : cases) {
    Tree leaf(do_mval_string(cl_strdup(c.value), c.op, 0));
    ASSERT_NE(leaf, nullptr) << c.value;
    EXPECT_EQ(leaf->leaf.pat_type, REGEX);
    EXPECT_STREQ(leaf->leaf.value.text, c.pattern) << c.value << " op " << c.op;
  }
  std::string messages;
  char *converted = nullptr;
  messages = stderr_of([&] { converted = mval_string_conversion("ab\\"); });
  EXPECT_EQ(converted, nullptr);
  EXPECT_NE(messages.find("mval_string_conversion(): RegExp 'ab\\' ends with escape"),
            std::string::npos);
}

TEST_F(ConstraintBuildersTest, BuildersOwnTheirArgumentsAlsoWhenTheCommandFailed) {
  // Under the sanitizer build a leak or double free here fails the test.
  generate_code = 0;
  EXPECT_EQ(do_StringConstraint(cl_strdup("x"), 0), nullptr);
  EXPECT_EQ(do_RelExpr(make_num_leaf(1), cmp_eq, make_num_leaf(2)), nullptr);
  EXPECT_EQ(bool_and(make_matchall_constraint(), nullptr), nullptr);
  EXPECT_EQ(FunctionCall(cl_strdup("f"), nullptr), nullptr);
  EXPECT_EQ(do_WordformPattern(nullptr, 0), -1);
  EXPECT_EQ(do_XMLTag(cl_strdup("s"), 0, 0, cl_strdup("x"), 0), -1);
  EXPECT_EQ(reg_seq(nullptr, nullptr), nullptr);
  generate_code = 1;
  Constraint *arg = make_num_leaf(1);
  EXPECT_EQ(Tree(FunctionCall(cl_strdup("f"), make_argument(arg)))->func.nr_args, 1);
}

}  // namespace
}  // namespace zel::testing
