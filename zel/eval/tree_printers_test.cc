/*
 * Compares the exact text of the tree printers with expected strings, using hand-built trees and
 * no corpus. The constraint test builds its trees with the make_ helpers and captures stdout
 * through printed(); the other test fills evaluation nodes directly and frees them itself. Since
 * whole outputs are compared, any change of indentation, blanks or line ends in the printers shows
 * up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/output.h"
#include "zel/eval/evaltree.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/options.h"

namespace {

using namespace zel::testing;

// Zeroes all fields but the name, which borrows the caller's string, so the result must never be
// freed as a real attribute.
Attribute named_attribute(const char *name) {
  Attribute a{};
  a.name = const_cast<char *>(name);
  return a;
}

// Starts at depth 1, so the top node of each expected text has two blanks before it.
std::string printed(Constrainttree tree) {
  return stdout_of([&] { print_booltree(tree, 1); });
}

TEST(TreePrintersTest, ConstraintNodesOfEveryKind) {
  // These locals are declared before the trees that point to them, so they are destroyed after
  // those trees.
  Attribute word = named_attribute("word"), s = named_attribute("s");
  LabelEntryBuffer a{};
  a.name = const_cast<char *>("a");
  Constrainttree variable = zel::new_constraint_node(variable_ref);
  variable->variable_ref.varname = cl_strdup("names");
  // An operator of unknown code prints its left operand only.
  Tree tree(
      make_op(op_and,
              make_op(op_or,
                      make_op(cmp_ge, make_func(3, {make_pa_ref(nullptr, &a), make_pa_ref(&word)}),
                              make_real(1.5)),
                      make_op(cmp_ne, make_struc_ref(&s), make_num(4))),
              make_op(op_implies, make_op(cmp_eq, make_pa_ref(&word, &a), make_str("x")),
                      make_op(op_and, make_op(99, make_regex("a.*", 0, false), make_cid(7)),
                              make_op(op_or, make_idlist(&word, {3, 5}, 1, &a),
                                      make_op(op_or, make_idlist(&word, {2}), variable))))));
  const std::string out = printed(tree.get());
  // Two blanks per level: "&" is at depth 1, "|" at 2, ">=" at 3 and the call at 4, with its
  // arguments at 5.
  EXPECT_EQ(out,
            "        distabs(\n"
            "          a.\n"
            "        , \n"
            "          word\n"
            "        )\n"
            "      >=\n"
            "        1.500000\n"
            "    |\n"
            "        s\n"
            "      !=\n"
            "        4\n"
            "  &\n"
            "        a.word\n"
            "      =\n"
            "        NORMAL x\n"
            "    ->\n"
            "        ILLEGAL OP: 99\n"
            "          REGEX a.*\n"
            "      &\n"
            "          non-membership of a.word value in 3 5 \n"
            "        |\n"
            "            membership of word value in 2 \n"
            "          |\n"
            "            Variable reference to names\n");

  Tree constant(make_const(1));
  EXPECT_EQ(printed(constant.get()), "  constant 1\n");
  Constrainttree odd = zel::new_constraint_node(42);
  EXPECT_EQ(printed(odd), "  ILLEGAL EVAL NODE TYPE: 42\n");
  free(odd);  // free_booltree refuses unknown kinds

  // A global switch: it has to be reset below, or the trace lines would enter the output of later
  // tests.
  tree_debug = 1;
  Tree negation(make_op(op_not, make_const(0)));
  // The "not nil" message has no line end, so the next output continues on its line.
  EXPECT_EQ(printed(negation.get()),
            "booltree is not nilcurrent node is operator (type = 0)\n"
            "operator (id = 3) is unary\n"
            "  !\n"
            "booltree is not nil    constant 0\n");
  tree_debug = 0;
}

TEST(TreePrintersTest, RepetitionFactorsAndCooccurrenceTrees) {
  EXPECT_EQ(stdout_of([] {
              print_rep_factor(repeat_none);
              print_rep_factor(repeat_unbounded);
              print_rep_factor(12);
            }),
            "noneinf12");

  Attribute s = named_attribute("s");
  Evaltree meet = zel::new_evaltree_node(meet_union);
  meet->cooc.left_window = -2;
  meet->cooc.right_window = 3;
  Evaltree union_node = zel::new_evaltree_node(meet_union);
  union_node->cooc.op_id = 1;
  union_node->cooc.left = meet;
  // Only region_attr is set on this node; the expected "Meet <0/0, s>" relies on its operator and
  // windows starting as zero.
  union_node->cooc.right = zel::new_evaltree_node(meet_union);
  union_node->cooc.right->cooc.region_attr = &s;
  EXPECT_EQ(stdout_of([&] { print_evaltree(0, union_node, 0); }),
            "Union \n"
            "  Meet <-2/3, words>\n"
            "  Meet <0/0, s>\n");
  // The right operand is reached through union_node, so it has to go first.
  free(union_node->cooc.right);
  free(union_node);
  free(meet);

  Evaltree first = zel::new_evaltree_node(tabular);
  Evaltree second = zel::new_evaltree_node(tabular);
  first->tabular.next = second;
  second->tabular.min_distance = 1;
  second->tabular.max_distance = 4;
  std::string out;
  // The captures are nested because one call writes the table to stdout and the complaints about
  // its patterns to stderr.
  const std::string err = stderr_of([&] { out = stdout_of([&] { print_evaltree(0, first, 0); }); });
  EXPECT_EQ(out, "Tabular\n    {1,4}\n");
  EXPECT_EQ(err, "Illegal index in print_pattern: 0\nIllegal index in print_pattern: 0\n")
      << "environment 0 has no patterns";
  free_evaltree(&first);
}

}  // namespace
