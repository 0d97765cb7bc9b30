/*
 * Checks the tree functions on small hand-built trees: the automaton text, the freeing of nodes
 * and the rewriting of operators. The functions under test free or take over their input, so the
 * case tables hold functions that build a fresh tree on demand. Results of try_optimization go
 * into a Tree, which frees them at the end of its scope, and a node that should come back
 * unchanged is recognised by its address.
 */
#include "zel/eval/evaltree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zel/eval/tree_test_util.h"
#include "zel/output/messages.h"

namespace {

using namespace zel::testing;

// Frees the tree it is given. Only the local pointer is cleared, so a caller must not use its own
// copy afterwards.
std::string search_string(Evaltree tree, int *size = nullptr) {
  int n = -1;
  char *text = evaltree2searchstr(tree, &n);
  if (size != nullptr) *size = n;
  // The marker separates a null result from an empty text, which is a valid rendering. It cannot
  // clash with one, since rendered texts hold only quoted numbers, blanks and operators.
  std::string s = text != nullptr ? text : "<null>";
  if (text != nullptr) {
    EXPECT_GE(n, static_cast<int>(strlen(text)) + 1);
  }
  free(text);
  free_evaltree(&tree);
  return s;
}

TEST(EvaltreeTest, AutomatonTextOfEveryOperator) {
  struct Case {
    std::function<Evaltree()> tree;
    const char *text;
  };
  // A leaf brings a blank on either side and a sequence adds one more between its operands, which
  // makes three blanks between "0" and "1".
  const Case cases[] = {
      {[] { return make_leaf(3); }, " \"3\" "},
      {[] { return make_node(op_seq, make_leaf(0), make_leaf(1)); }, " \"0\"   \"1\" "},
      {[] { return make_node(op_seq2, make_leaf(0), make_leaf(1)); }, " \"0\"   \"1\" "},
      {[] { return make_node(op_alt, make_leaf(0), make_leaf(1)); }, "(  \"0\"  |  \"1\"  )"},
      {[] { return make_repeat(make_leaf(3), 0, repeat_unbounded); }, "(  \"3\"  )*"},
      {[] { return make_repeat(make_leaf(3), 1, repeat_unbounded); }, "(  \"3\"  )+"},
      {[] { return make_repeat(make_leaf(3), 0, 1); }, "[  \"3\"  ]"},
      {[] { return make_repeat(make_leaf(3), 2, repeat_unbounded); },
       " \"3\"   \"3\"  (  \"3\"  )*"},
      // {2,4}: two copies, then two nested optional copies.
      {[] { return make_repeat(make_leaf(3), 2, 4); }, " \"3\"   \"3\"  [ \"3\"  [ \"3\"  ]]"},
      {[] { return make_repeat(make_leaf(3), 3, 3); }, " \"3\"   \"3\"   \"3\"  "},
      {[] { return make_repeat(make_leaf(3), 0, 2); }, "[ \"3\"  [ \"3\"  ]]"},
      {[] { return make_repeat(make_leaf(3), 0, 0); }, ""},
      {[] {
         // The optional brackets enclose the alternative's own parentheses, and the sequence adds
         // its blank after them.
         return make_node(op_seq, make_repeat(make_node(op_alt, make_leaf(0), make_leaf(1)), 0, 1),
                          make_leaf(2));
       },
       "[ (  \"0\"  |  \"1\"  ) ]  \"2\" "},
  };
  for (const Case &c : cases) {
    int size = 0;
    const std::string text = search_string(c.tree(), &size);
    EXPECT_EQ(text, c.text);
    // The size includes the terminating zero, so the empty text of {0,0} must report 1.
    EXPECT_EQ(size, static_cast<int>(text.size()) + 1);
  }
}

TEST(EvaltreeTest, TreesWithoutAutomatonTextGiveNull) {
  // Starting at -1 shows that the 0 expected below was written by the call.
  int size = -1;
  EXPECT_EQ(evaltree2searchstr(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);

  Evaltree meet = zel::new_evaltree_node(meet_union);
  meet->cooc.left = make_leaf(0);
  meet->cooc.right = make_leaf(1);
  EXPECT_EQ(search_string(meet, &size), "<null>");
  EXPECT_EQ(size, 0);
  // One operand without a text makes the whole sequence fail, although leaf 0 could be rendered.
  EXPECT_EQ(search_string(make_node(op_seq, make_leaf(0), zel::new_evaltree_node(tabular))),
            "<null>");

  // Bounds of 1 and 1 on a sequence are refused, since only a repetition may carry bounds.
  EXPECT_EQ(search_string(make_node(op_seq, make_leaf(0), make_leaf(1), 1, 1)), "<null>");
  EXPECT_STREQ(last_zel_error_message, "Internal error: etptr->node.min == repeat_none");

  // A repetition too long for any automaton stops instead of filling memory.
  EXPECT_EQ(search_string(make_repeat(make_leaf(0), INT_MAX - 1, INT_MAX - 1)), "<null>");
  // Each copy of the leaf takes 6 characters, so the limit of 16777216 is passed after 2796203
  // copies, long before the requested count.
  EXPECT_STREQ(last_zel_error_message, "Expression too complex ... aborting.");
}

TEST(EvaltreeTest, FreeEvaltreeReleasesEveryKindAndClearsThePointer) {
  // The tree mixes a meet, an alternative, a repetition and leaves, so the walk has to queue
  // children from both kinds of inner node.
  Evaltree meet = zel::new_evaltree_node(meet_union);
  meet->cooc.left = make_node(op_alt, make_leaf(0), make_repeat(make_leaf(1), 0, 3));
  meet->cooc.right = make_leaf(2);
  free_evaltree(&meet);
  EXPECT_EQ(meet, nullptr);

  // Three columns make sure that freeing follows next beyond the second one.
  Evaltree columns = zel::new_evaltree_node(tabular);
  columns->tabular.next = zel::new_evaltree_node(tabular);
  columns->tabular.next->tabular.next = zel::new_evaltree_node(tabular);
  free_evaltree(&columns);
  EXPECT_EQ(columns, nullptr);
}

TEST(EvaltreeTest, FreeBooltreeReleasesEveryKind) {
  // The label lives on the stack and is only referred to, so freeing the tree must leave it alone.
  // It is declared before the tree in order to outlive it.
  LabelEntryBuffer label{};
  Constrainttree variable = zel::new_constraint_node(variable_ref);
  // The name has to be a heap copy, because free_booltree releases it with the node.
  variable->variable_ref.varname = cl_strdup("names");
  Tree tree(
      make_op(op_or,
              make_op(op_and,
                      make_op(cmp_eq, make_func(0, {make_pa_ref(nullptr, &label), make_str("x")}),
                              make_regex("a.*")),
                      make_op(op_not, make_idlist(nullptr, {1, 2}))),
              make_op(op_implies, make_op(cmp_ne, make_struc_ref(nullptr), make_cid(4)),
                      make_op(op_or, variable, make_op(cmp_lt, make_num(1), make_real(2.0))))));
  // The tree is freed by Tree; AddressSanitizer reports anything left over.
}

// ---- Rewriting ------------------------------------------------------------------------

class TryOptimizationTest : public testing::Test {
 protected:
  // try_optimization compares attributes and labels by address only, so empty objects are enough
  // to tell them apart.
  Attribute word_{}, lemma_{};
  LabelEntryBuffer a_{}, b_{};

  // Builds the equality that folding recognises: the reference on the left and the id on the
  // right.
  Constrainttree Eq(Attribute *attr, int id, LabelEntry label = nullptr) {
    return make_op(cmp_eq, make_pa_ref(attr, label), make_cid(id));
  }
  static std::vector<int> Ids(Constrainttree ct) {
    return std::vector<int>(ct->idlist.ids, ct->idlist.ids + ct->idlist.id_count);
  }
};

TEST_F(TryOptimizationTest, ComparisonsWithUnknownStringsBecomeConstants) {
  struct Case {
    int op;
    int value;
  };
  // The id -1 stands for a string missing from the lexicon. The cmp_lt case shows that operators
  // other than != give 0.
  for (const Case &c : {Case{cmp_eq, 0}, Case{cmp_ne, 1}, Case{cmp_lt, 0}}) {
    Tree t(try_optimization(make_op(c.op, make_pa_ref(&word_), make_cid(-1))));
    ASSERT_EQ(t->type, const_node) << c.op;
    EXPECT_EQ(t->const_node.value, c.value) << c.op;
  }
  // Known ids and regular expressions stay.
  Constrainttree known = make_op(cmp_eq, make_pa_ref(&word_), make_cid(3));
  Tree kept(try_optimization(known));
  EXPECT_EQ(kept.get(), known);
  Constrainttree regex = make_op(cmp_ne, make_pa_ref(&word_), make_regex("a+", 0, false));
  Tree kept_regex(try_optimization(regex));
  EXPECT_EQ(kept_regex.get(), regex);
}

TEST_F(TryOptimizationTest, AlternativesOfIdTestsOnOneAttributeFoldIntoOneIdList) {
  struct Case {
    const char *what;
    std::function<Constrainttree()> tree;
    std::vector<int> ids;  // empty: the node stays as it is
    LabelEntry label;
  };
  const std::vector<Case> cases = {
      {"two equalities",
       [&] { return make_op(op_or, Eq(&word_, 7), Eq(&word_, 2)); },
       {2, 7},
       nullptr},
      {"id list and equality",
       [&] {
         // Id 4 occurs in both operands and must appear once in the result.
         return make_op(op_or, make_idlist(&word_, {1, 4, 9}), Eq(&word_, 4));
       },
       {1, 4, 9},
       nullptr},
      {"two id lists",
       [&] {
         // The lists interleave and share 5, so simply joining them would give neither the order
         // nor the count expected.
         return make_op(op_or, make_idlist(&word_, {1, 5}), make_idlist(&word_, {2, 5, 8}));
       },
       {1, 2, 5, 8},
       nullptr},
      {"same label",
       [&] { return make_op(op_or, Eq(&word_, 1, &a_), make_idlist(&word_, {3}, 0, &a_)); },
       {1, 3},
       &a_},
      {"other attribute",
       [&] { return make_op(op_or, Eq(&word_, 1), Eq(&lemma_, 2)); },
       {},
       nullptr},
      {"other label",
       [&] { return make_op(op_or, Eq(&word_, 1, &a_), Eq(&word_, 2, &b_)); },
       {},
       nullptr},
      {"negated id list",
       [&] { return make_op(op_or, make_idlist(&word_, {1}, 1), Eq(&word_, 2)); },
       {},
       nullptr},
      {"label position",
       [&] { return make_op(op_or, Eq(nullptr, 1, &a_), Eq(nullptr, 2, &a_)); },
       {},
       nullptr},
      {"inequality",
       [&] {
         // "Not 1, or 2" holds for every id but 1, which a plain id list cannot express.
         return make_op(op_or, make_op(cmp_ne, make_pa_ref(&word_), make_cid(1)), Eq(&word_, 2));
       },
       {},
       nullptr},
      {"conjunction", [&] { return make_op(op_and, Eq(&word_, 1), Eq(&word_, 2)); }, {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Kept only for the address comparison. After a successful fold the node has been freed and
    // must not be read through this pointer.
    Constrainttree input = c.tree();
    Tree result(try_optimization(input));
    // An empty list can mark the unchanged cases because every folding case here expects at least
    // one id.
    if (c.ids.empty()) {
      EXPECT_EQ(result.get(), input);
      continue;
    }
    ASSERT_EQ(result->type, idlist);
    EXPECT_EQ(result->idlist.attr, &word_);
    EXPECT_EQ(result->idlist.label, c.label);
    EXPECT_EQ(result->idlist.negated, 0);
    EXPECT_EQ(result->idlist.del, 0);
    EXPECT_EQ(Ids(result.get()), c.ids);
  }
}

TEST_F(TryOptimizationTest, OtherNodesComeBackUnchanged) {
  EXPECT_EQ(try_optimization(nullptr), nullptr);
  // The Tree already owns the node, so the returned pointer is only compared; wrapping it in a
  // second Tree would free it twice.
  Tree constant(make_const(1));
  EXPECT_EQ(try_optimization(constant.get()), constant.get());
  Tree list(make_idlist(&word_, {1}));
  EXPECT_EQ(try_optimization(list.get()), list.get());
}

}  // namespace
