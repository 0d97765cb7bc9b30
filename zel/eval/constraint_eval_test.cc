/*
 * Checks constraint evaluation against a small corpus whose tokens and regions are known, so that
 * expected truth values can be read off from the positions. The fixture looks up the attributes
 * and fills an input label table; the tests build constraint trees or pattern entries by hand and
 * pass them to eval_bool(), get_leaf_value() or eval_constraint(). Errors are observed through two
 * globals, last_zel_error_message and EvaluationIsRunning. Since an error clears the flag, a loop
 * that checks it after several cases must set it to 1 again before each one. Tests that need a
 * special region layout write their own corpus files to a scratch directory.
 */
#include "zel/eval/constraint_eval.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "tests/support/output.h"
#include "zel/eval/builtins.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

using namespace zel::testing;

// mini: 0 The 1 café 2 opens 3 early 4 . | 5 Zoë 6 drinks 7 a 8 crème
// 9 brûlée 10 & 11 tea 12 . | 13 The 14 tea 15 is 16 hot 17 . | 18 Le 19 café
// 20 est 21 fermé 22 .  (s regions 0-4, 5-12, 13-17, 18-22 with s_id s1 .. s4;
// p 0-12, 13-17, 18-22 without annotations)
class ConstraintEvalTest : public testing::Test {
 protected:
  // The labels are entered before the tables are made from the symbol table, so that in_ and out_
  // have a slot for a, b, unset and _. Afterwards in_ holds a = 1 and b = 13, while unset keeps
  // its reset value. out_ is given no values here, so a test that inspects it after a failing call
  // must fill it first.
  void SetUp() override {
    ASSERT_NE(mini_corpus(), nullptr);
    word_ = mini_attribute("word", ATTYPE_POSITIONAL);
    lemma_ = mini_attribute("lemma", ATTYPE_POSITIONAL);
    pos_ = mini_attribute("pos", ATTYPE_POSITIONAL);
    s_ = mini_attribute("s", ATTYPE_STRUCTURAL);
    s_id_ = mini_attribute("s_id", ATTYPE_STRUCTURAL);
    p_ = mini_attribute("p", ATTYPE_STRUCTURAL);
    labels_ = new_symbol_table();
    a_ = labellookup(labels_, "a", LAB_DEFINED, 1);
    b_ = labellookup(labels_, "b", LAB_DEFINED, 1);
    unset_ = labellookup(labels_, "unset", LAB_DEFINED, 1);
    here_ = labellookup(labels_, "_", LAB_USED, 0);
    in_ = new_reftab(labels_);
    out_ = new_reftab(labels_);
    reset_reftab(in_);
    set_reftab(in_, a_->ref, 1);   // café
    set_reftab(in_, b_->ref, 13);  // The
    // These are globals, and an earlier test may have ended with an evaluation error or with other
    // options.
    EvaluationIsRunning = 1;
    eval_debug = 0;
    strict_regions = 0;
  }
  void TearDown() override {
    delete_reftab(in_);
    delete_reftab(out_);
    delete_symbol_table(labels_);
    strict_regions = 0;
  }

  int Id(Attribute *attr, const char *s) { return cl_str2id(attr, s); }

  // Returns a copy, so that a table's state before a call can be compared with its state
  // afterwards.
  std::vector<int> Slots(RefTab rt) { return std::vector<int>(rt->data, rt->data + rt->size); }

  // TearDown() leaves the attributes alone; it deletes only the two tables and the symbol table
  // that SetUp() makes.
  Attribute *word_, *lemma_, *pos_, *s_, *s_id_, *p_;
  SymbolTable labels_;
  // Entries of labels_, unusable once that table is deleted. Their ref is the index of the label's
  // slot in a RefTab.
  LabelEntry a_, b_, unset_, here_;
  RefTab in_, out_;
};

TEST_F(ConstraintEvalTest, ComparisonsAndTheirErrors) {
  // The tree is given as a function so that it is built only when its case runs. The functions
  // capture by reference and must not outlive the test body.
  struct Case {
    const char *what;
    std::function<Constrainttree()> tree;
    int cpos;
    int expected;
    const char *error;  // the query is stopped with this message; NULL: it runs on
  };
  const int cafe = Id(word_, "café");
  // Worked examples with a = 1 and b = 13: a.word = word holds at 19 because 1 and 19 are both
  // café; a < b compares the positions 1 and 13; s_id at b is s3 because 13 starts the third
  // region. Boundary values add up 4 inside a region, 1 on its first token and 2 on its last, so
  // region 5-12 gives 5 at 5, 4 at 7 and 6 at 12.
  const std::vector<Case> cases = {
      {"word = id", [&] { return make_op(cmp_eq, make_pa_ref(word_), make_cid(cafe)); }, 1, 1,
       nullptr},
      {"word = id elsewhere", [&] { return make_op(cmp_eq, make_pa_ref(word_), make_cid(cafe)); },
       2, 0, nullptr},
      {"word != id", [&] { return make_op(cmp_ne, make_pa_ref(word_), make_cid(cafe)); }, 2, 1,
       nullptr},
      {"word = regex", [&] { return make_op(cmp_eq, make_pa_ref(word_), make_regex("T.e")); }, 13,
       1, nullptr},
      {"word != regex", [&] { return make_op(cmp_ne, make_pa_ref(word_), make_regex("T.e")); }, 13,
       0, nullptr},
      {"word = regex, case folded",
       [&] { return make_op(cmp_eq, make_pa_ref(word_), make_regex("the", 1)); }, 0, 1, nullptr},
      // ".*" is decided without the expression (none is compiled here).
      {"= .*", [&] { return make_op(cmp_eq, make_pa_ref(word_), make_regex(".*", 0, false)); }, 5,
       1, nullptr},
      {"!= .*", [&] { return make_op(cmp_ne, make_pa_ref(word_), make_regex(".*", 0, false)); }, 5,
       0, nullptr},
      {"pos = string", [&] { return make_op(cmp_eq, make_pa_ref(pos_), make_str("NOUN")); }, 1, 1,
       nullptr},
      {"< on strings means !=",
       [&] { return make_op(cmp_lt, make_pa_ref(pos_), make_str("NOUN")); }, 2, 1, nullptr},
      // Two attributes: compared by their strings.
      {"word = lemma", [&] { return make_op(cmp_eq, make_pa_ref(word_), make_pa_ref(lemma_)); }, 1,
       1, nullptr},
      {"word = lemma differs",
       [&] { return make_op(cmp_eq, make_pa_ref(word_), make_pa_ref(lemma_)); }, 0, 0, nullptr},
      // One attribute at two positions: compared by id.
      {"a.word = word", [&] { return make_op(cmp_eq, make_pa_ref(word_, a_), make_pa_ref(word_)); },
       19, 1, nullptr},
      {"a.word != word",
       [&] { return make_op(cmp_ne, make_pa_ref(word_, a_), make_pa_ref(word_)); }, 18, 1, nullptr},
      {"unset label: no value",
       [&] { return make_op(cmp_ne, make_pa_ref(word_, unset_), make_pa_ref(word_)); }, 1, 0,
       nullptr},
      {"labels as positions",
       [&] { return make_op(cmp_lt, make_pa_ref(nullptr, a_), make_pa_ref(nullptr, b_)); }, 0, 1,
       nullptr},
      {"_ is the position",
       [&] { return make_op(cmp_eq, make_pa_ref(nullptr, here_), make_num(7)); }, 7, 1, nullptr},
      {"region boundaries", [&] { return make_op(cmp_eq, make_struc_ref(s_), make_num(5)); }, 5, 1,
       nullptr},
      {"inside a region", [&] { return make_op(cmp_eq, make_struc_ref(s_), make_num(4)); }, 7, 1,
       nullptr},
      {"last of a region", [&] { return make_op(cmp_eq, make_struc_ref(s_), make_num(6)); }, 12, 1,
       nullptr},
      {"annotation at a label",
       [&] { return make_op(cmp_eq, make_struc_ref(s_id_, b_), make_str("s3")); }, 0, 1, nullptr},
      {"function value",
       [&] { return make_op(cmp_eq, make_func(0, {make_pa_ref(word_)}), make_num(2)); }, 19, 1,
       nullptr},
      {"constant on the left (float)",
       [&] { return make_op(cmp_gt, make_real(2.5), make_real(1.5)); }, 0, 0,
       "Illegal type (8) of LHS argument in pattern."},
      {"existence of a token", [&] { return make_op(cmp_ex, make_pa_ref(word_)); }, 3, 1, nullptr},
      {"existence at an unset label", [&] { return make_op(cmp_ex, make_pa_ref(word_, unset_)); },
       3, 0, nullptr},
      {"existence of an annotation", [&] { return make_op(cmp_ex, make_struc_ref(s_id_, a_)); }, 3,
       1, nullptr},
      {"no annotations at all", [&] { return make_op(cmp_ex, make_struc_ref(p_, a_)); }, 3, 0,
       nullptr},
      {"a function without arguments",
       [&] { return make_op(cmp_eq, make_func(0, {}), make_num(0)); }, 3, 0, nullptr},
      {"< on an id", [&] { return make_op(cmp_lt, make_pa_ref(word_), make_cid(cafe)); }, 1, 0,
       "Comparison operators >, >=, <, <= not allowed for p-attribute."},
      {"< between attributes",
       [&] { return make_op(cmp_ge, make_pa_ref(word_), make_pa_ref(lemma_)); }, 1, 0,
       "Comparison operators >, >=, <, <= not allowed between p-attributes."},
      {"int against float",
       [&] { return make_op(cmp_gt, make_func(0, {make_pa_ref(word_)}), make_real(1.5)); }, 1, 0,
       "LHS type (3) doesn't match RHS type (5), can't compare."},
      {"string against int",
       [&] { return make_op(cmp_eq, make_struc_ref(s_id_, a_), make_num(1)); }, 1, 0,
       "LHS type (2) doesn't match RHS type (3), can't compare."},
      {"constant on the left", [&] { return make_op(cmp_eq, make_num(1), make_pa_ref(word_)); }, 1,
       0, "Illegal type (7) of LHS argument in pattern."},
      {"id list on the right",
       [&] { return make_op(cmp_eq, make_pa_ref(word_), make_idlist(word_, {1})); }, 1, 0,
       "Illegal type (9) of RHS argument in pattern."},
      {"unknown operator", [&] { return make_op(11, make_pa_ref(word_), make_num(1)); }, 1, 0,
       "Illegal boolean operand (11) in pattern."},
      // Trees no builder makes are refused, not followed.
      {"and without right operand", [&] { return make_op(op_and, make_const(1)); }, 1, 0,
       "Internal error: (ctptr->node.left != NULL) && (ctptr->node.right != NULL)"},
      {"a reference is no condition", [&] { return make_pa_ref(word_); }, 1, 0,
       "Internal error in eval_bool()<eval.c>: Illegal node type 4."},
      {"failing built-in",
       [&] {
         // The word reference arrives as a string where the function expects a position, so the
         // call fails before there is a value to compare with 1.
         return make_op(cmp_eq, make_func(1, {make_pa_ref(word_), make_pa_ref(nullptr, a_)}),
                        make_num(1));
       },
       1, 0,
       "Builtin function distance(): argument type mismatch at arg #0\n\tExpected ATTAT_POS, got "
       "ATTAT_STRING."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A preceding error case has left the flag at 0.
    EvaluationIsRunning = 1;
    // A marker text, so that a message left by an earlier case is not taken for one from this
    // case.
    strcpy(last_zel_error_message, "none");
    Tree tree(c.tree());
    // Neither truth value, so a call that never stored its result cannot pass for false.
    int result = -1;
    stderr_of([&] { result = eval_bool(tree.get(), in_, c.cpos); });
    EXPECT_EQ(result, c.expected);
    // The result alone cannot tell an error from a missing value: the unset label and < on an id
    // both give 0. Only the message and the flag separate them.
    if (c.error != nullptr) {
      EXPECT_STREQ(last_zel_error_message, c.error);
      EXPECT_EQ(EvaluationIsRunning, 0);
    } else {
      EXPECT_STREQ(last_zel_error_message, "none");
      EXPECT_EQ(EvaluationIsRunning, 1);
    }
  }
}

// Uses the running flag as a probe: the right operand raises an error when evaluated, so the flag
// is still 1 afterwards if the left operand decided the result.
TEST_F(ConstraintEvalTest, BooleanOperatorsShortCircuitFromLeftToRight) {
  // The right operand would stop the query if it were evaluated.
  auto failing = [&] { return make_op(cmp_lt, make_pa_ref(word_), make_pa_ref(lemma_)); };
  struct Case {
    const char *what;
    Constrainttree tree;
    int expected;
    // Strictly, whether the failing operand is reached. It is false for true -> false as well,
    // where the right side must be looked at but raises no error.
    bool evaluates_right;
  };
  // The trees are all built here, before the loop starts, and failing() makes a new operand for
  // each use so that no two trees share a node. In the nested case 0 | 7 is true, since a nonzero
  // constant counts as true, and the double negation of 1 is true, which gives 1.
  const Case cases[] = {
      {"false & x", make_op(op_and, make_const(0), failing()), 0, false},
      {"true | x", make_op(op_or, make_const(1), failing()), 1, false},
      {"false -> x", make_op(op_implies, make_const(0), failing()), 1, false},
      {"true -> false", make_op(op_implies, make_const(1), make_const(0)), 0, false},
      {"true & x", make_op(op_and, make_const(1), failing()), 0, true},
      {"! false", make_op(op_not, make_const(0)), 1, false},
      {"! without operand", make_op(op_not, nullptr), 1, false},
      {"nested",
       make_op(op_and, make_op(op_or, make_const(0), make_const(7)),
               make_op(op_not, make_op(op_not, make_const(1)))),
       1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(c.tree);
    EvaluationIsRunning = 1;
    EXPECT_EQ(eval_bool(tree.get(), nullptr, 0), c.expected);
    EXPECT_EQ(EvaluationIsRunning, c.evaluates_right ? 0 : 1);
  }
  // The label table is NULL as well, which is allowed as no label is read.
  EXPECT_EQ(eval_bool(nullptr, nullptr, 0), 1) << "no constraint: true";
}

TEST_F(ConstraintEvalTest, IdListsTestTheTokenOrTheLabelByBinarySearch) {
  std::vector<int> ids = {Id(word_, "tea"), Id(word_, "The"), Id(word_, "café")};
  // The binary search needs ascending ids, and the order in which the words are listed says
  // nothing about the order of their ids.
  std::sort(ids.begin(), ids.end());
  Tree list(make_idlist(word_, ids));
  // Same ids with the negation flag set, so this list must give the opposite answer at every
  // token.
  Tree others(make_idlist(word_, ids, 1));
  Tree at_label(make_idlist(word_, ids, 0, b_));
  Tree empty(make_idlist(word_, {}, 1));
  for (int cpos = 0; cpos < 23; ++cpos) {
    // Membership is worked out from the token's string, independently of the ids under test. At 11
    // the word is tea, so the plain list gives 1 and the negated one 0.
    const std::string w = cl_cpos2str(word_, cpos);
    const bool member = w == "tea" || w == "The" || w == "café";
    EXPECT_EQ(eval_bool(list.get(), in_, cpos), member) << cpos;
    EXPECT_EQ(eval_bool(others.get(), in_, cpos), !member) << cpos;
    EXPECT_EQ(eval_bool(at_label.get(), in_, cpos), 1) << "b is at 13, The";
    EXPECT_EQ(eval_bool(empty.get(), in_, cpos), 1) << "no ids: negated";
  }
  // An unset label names no token: false, also for a negated list, which
  // may be the stored complement of the same test.
  Tree unset(make_idlist(word_, ids, 0, unset_));
  // Were negation applied after the failed lookup, this would give 1; the missing token has to
  // decide first.
  Tree unset_negated(make_idlist(word_, ids, 1, unset_));
  EXPECT_EQ(eval_bool(unset.get(), in_, 1), 0);
  EXPECT_EQ(eval_bool(unset_negated.get(), in_, 1), 0);
}

TEST_F(ConstraintEvalTest, LeafValuesDeliverStringsOrIds) {
  TypedValue v;
  Tree word(make_pa_ref(word_));
  ASSERT_EQ(get_leaf_value(word.get(), in_, 8, &v, 1), 1);
  EXPECT_EQ(v.type, ATTAT_STRING);
  EXPECT_STREQ(v.value.text, "crème");
  // Same node and position as before: only the last argument changes the form of the value, from
  // string to attribute and lexicon id.
  ASSERT_EQ(get_leaf_value(word.get(), in_, 8, &v, 0), 1);
  EXPECT_EQ(v.type, ATTAT_PAREF);
  EXPECT_EQ(v.value.parefres.attr, word_);
  EXPECT_EQ(v.value.parefres.lexicon_id, Id(word_, "crème"));
  EXPECT_EQ(get_leaf_value(word.get(), in_, 23, &v, 0), 0) << "beyond the corpus";

  Tree real(make_real(0.25));
  ASSERT_EQ(get_leaf_value(real.get(), in_, 0, &v, 0), 1);
  EXPECT_EQ(v.type, ATTAT_FLOAT);
  // Exact comparison is fine because 0.25 has an exact binary representation.
  EXPECT_EQ(v.value.real, 0.25);
  Tree cid(make_cid(42));
  ASSERT_EQ(get_leaf_value(cid.get(), in_, 0, &v, 0), 1);
  // An id constant comes back as a plain integer without its attribute, unlike the ATTAT_PAREF of
  // a token reference.
  EXPECT_EQ(v.type, ATTAT_INT);
  EXPECT_EQ(v.value.number, 42);

  // An id list is a condition, not a leaf, so asking for its value is an error that stops the
  // query and not just a missing value.
  Tree bad(make_idlist(word_, {1}));
  EXPECT_EQ(get_leaf_value(bad.get(), in_, 0, &v, 0), 0);
  EXPECT_STREQ(last_zel_error_message, "get_leaf_value(): Illegal node type 9");
  EXPECT_EQ(EvaluationIsRunning, 0);
}

// A region of one token gives all three boundary flags.
TEST_F(ConstraintEvalTest, BoundaryFlagsOfAOneTokenRegion) {
  cl::testing::ScratchDir dir;
  // HOME has to name the scratch directory, since that is where the region file is written.
  dir.write("onetok", "NAME \"one\"\nID onetok\nHOME " + dir.path() + "\nSTRUCTURE q\n");
  // Pairs of first and last position: one region covers only token 2, the other tokens 4 to 6.
  dir.write_ints("q.rng", {2, 2, 4, 6});
  Corpus *corpus = cl_new_corpus(dir.path().c_str(), "onetok");
  ASSERT_NE(corpus, nullptr);
  Attribute *q = cl_new_attribute(corpus, "q", ATTYPE_STRUCTURAL);
  Tree ref(make_struc_ref(q));
  // Token 2 is inside, first and last at once: 4 + 1 + 2 = 7. Region 4-6 gives 5, 4 and 6 in turn.
  // A 0 here stands for no value, not for a value of zero.
  const int expected[] = {0, 0, 7, 0, 5, 4, 6};
  for (int cpos = 0; cpos < 7; ++cpos) {
    TypedValue v;
    const int ok = get_leaf_value(ref.get(), nullptr, cpos, &v, 0);
    EXPECT_EQ(ok, expected[cpos] != 0) << cpos << ": outside every region there is no value";
    if (ok) {
      EXPECT_EQ(v.value.number, expected[cpos]) << cpos;
    }
  }
  cl_delete_corpus(corpus);
}

TEST_F(ConstraintEvalTest, DynamicAttributesAreCalledWithStringArguments) {
  // The argument list has a single element, a string, and the null pointer ends it.
  DynArg arg{ATTAT_STRING, nullptr};
  std::string call = "printf '%s!' $1";
  // Built on the stack with fields that point to locals and to a literal, so it must never be
  // handed to a function that frees attributes.
  Attribute upper{};
  upper.type = ATTYPE_DYNAMIC;
  upper.name = const_cast<char *>("bang");
  upper.dyn.call = call.data();
  upper.dyn.res_type = ATTAT_STRING;
  upper.dyn.arglist = &arg;
  // The index -1 selects no built-in function; the attribute given last is called instead. At 11
  // the word tea yields tea!, which matches, while the full stop at 12 does not.
  Tree test(make_op(cmp_eq, make_func(-1, {make_pa_ref(word_)}, &upper), make_str("tea!")));
  EXPECT_EQ(eval_bool(test.get(), in_, 11), 1);
  EXPECT_EQ(eval_bool(test.get(), in_, 12), 0);

  // A result longer than a value's buffer stays valid for the comparison.
  std::string long_call = "printf '%s' $1; printf 'x%.0s' $(seq 3000)";
  // The second printf repeats its format for each of the 3000 numbers and prints x with none of
  // the number's digits, so the result has 3 + 3000 = 3003 characters.
  upper.dyn.call = long_call.data();
  TypedValue v;
  Tree value(make_func(-1, {make_pa_ref(word_)}, &upper));
  ASSERT_EQ(get_leaf_value(value.get(), in_, 11, &v, 0), 1);
  ASSERT_EQ(v.type, ATTAT_STRING);
  EXPECT_EQ(strlen(v.value.text), 3003u);
  // Checks the start of the text too, as the length alone would not show that the argument's
  // output comes first.
  EXPECT_EQ(std::string(v.value.text, 4), "teax");
}

// ---- Pattern entries --------------------------------------------------------------

TEST_F(ConstraintEvalTest, TokenEntriesSetTheirLabelAndAutoDeleteInTheSuccessorOnly) {
  AVStructure token{};
  token.token.type = avs_token;
  token.token.label = b_;
  // a.word = "café" with auto-delete: a holds 1 (café).
  token.token.constraint = make_op(cmp_eq, make_pa_ref(word_, a_, 1), make_cid(Id(word_, "café")));
  const std::vector<int> before = Slots(in_);
  // Gives out_ known contents, so that the values found after the call must come from the call.
  reset_reftab(out_);
  ASSERT_EQ(eval_constraint(&token, 5, in_, out_), 1);
  EXPECT_EQ(Slots(in_), before) << "the state's own table is unchanged";
  EXPECT_EQ(out_->data[a_->ref], -1) << "auto-deleted";
  EXPECT_EQ(out_->data[b_->ref], 5) << "the entry's label";
  EXPECT_EQ(out_->data[unset_->ref], -1);

  // Failure leaves both tables alone.
  set_reftab(in_, a_->ref, 2);
  // Label a now points at 2, opens, so the comparison with café fails. out_ still has a = -1 and b
  // = 5 from the first call and must keep them.
  std::vector<int> out_before = Slots(out_);
  EXPECT_EQ(eval_constraint(&token, 6, in_, out_), 0);
  EXPECT_EQ(Slots(out_), out_before);
  // The reference was read with auto-delete set, yet the state's own slot keeps its 2.
  EXPECT_EQ(in_->data[a_->ref], 2);
  // The entry is a local structure that does not release its tree, so this is done by hand.
  free_booltree(token.token.constraint);

  AVStructure any{};
  any.matchall.type = avs_matchall;
  any.matchall.label = a_;
  ASSERT_EQ(eval_constraint(&any, 9, in_, out_), 1);
  EXPECT_EQ(out_->data[a_->ref], 9);
  // The 13 comes from in_ and replaces the 5 left by the first call: the target table is
  // overwritten as a whole, not merged.
  EXPECT_EQ(out_->data[b_->ref], 13);
}

TEST_F(ConstraintEvalTest, TagEntriesTestRegionStartsEndsAndValues) {
  // A structure with an annotated and an unannotated region: r 0-4 ("x"),
  // 5-12 (none), 13-22 ("y").
  cl::testing::ScratchDir dir;
  dir.write("tags", "NAME \"tags\"\nID tags\nHOME " + dir.path() + "\nSTRUCTURE r\n");
  dir.write_ints("r.rng", {0, 4, 5, 12, 13, 22});
  // Pairs of region number and offset into r.avs: region 0 has the text at offset 0, region 2 the
  // text at offset 2. Region 1 is not listed and so has no annotation.
  dir.write_ints("r.avx", {0, 0, 2, 2});
  // The explicit length keeps the embedded zero bytes; without it the string would end after the
  // x.
  dir.write("r.avs", std::string("x\0y\0", 4));
  Corpus *corpus = cl_new_corpus(dir.path().c_str(), "tags");
  ASSERT_NE(corpus, nullptr);
  Attribute *r = cl_new_attribute(corpus, "r", ATTYPE_STRUCTURAL);

  struct Case {
    int closing;
    const char *value;
    bool regex;
    int negated;
    int cpos;
    int expected;
  };
  // Opening tags match only at 0, 5 and 13, closing tags only at 4, 12 and 22. This boundary test
  // comes in addition to any value test, so at 0 the value x passes and y fails unless negated.
  const Case cases[] = {
      {0, nullptr, false, 0, 0, 1},
      {0, nullptr, false, 0, 1, 0},
      {0, nullptr, false, 0, 5, 1},
      {1, nullptr, false, 0, 4, 1},
      {1, nullptr, false, 0, 5, 0},
      {1, nullptr, false, 0, 22, 1},
      {0, "x", false, 0, 0, 1},
      {0, "y", false, 0, 0, 0},
      {0, "y", false, 1, 0, 1},
      {0, "[xy]", true, 0, 13, 1},
      {0, "[xy]", true, 0, 5, 0},
      {0, "x", false, 0, 5, 0},
      // A region without annotation passes a negated value test.
      {0, "x", false, 1, 5, 1},
      {0, "[xy]", true, 1, 5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "closing " << c.closing << " value " << (c.value ? c.value : "-") << " negated "
                 << c.negated << " at " << c.cpos);
    AVStructure tag{};
    tag.tag.type = avs_tag;
    tag.tag.closing = c.closing;
    tag.tag.attr = r;
    // The entry holds its own copy of the text, released with free() below; a regex entry carries
    // the text and the compiled expression together.
    tag.tag.constraint = c.value != nullptr ? cl_strdup(c.value) : nullptr;
    tag.tag.regex = c.regex ? cl_new_regex(c.value, 0, utf8) : nullptr;
    tag.tag.negated = c.negated;
    EXPECT_EQ(eval_constraint(&tag, c.cpos, in_, out_), c.expected);
    if (c.expected) {
      // These entries have no region-end label and thus no label effects, so a match must yield an
      // exact copy of the input table.
      EXPECT_EQ(Slots(out_), Slots(in_));
    }
    free(tag.tag.constraint);
    cl_delete_regex(tag.tag.regex);
  }
  cl_delete_corpus(corpus);
}

TEST_F(ConstraintEvalTest, StrictRegionsCarryTheRegionEndInALabel) {
  LabelEntry end = labellookup(labels_, "s", LAB_DEFINED | LAB_RDAT, 1);
  // New tables are needed because in_ and out_ were made before the label s was added.
  RefTab in = new_reftab(labels_), mid = new_reftab(labels_), out = new_reftab(labels_);
  reset_reftab(in);
  AVStructure open{}, close{};
  open.tag.type = close.tag.type = avs_tag;
  open.tag.attr = close.tag.attr = s_;
  close.tag.closing = 1;
  // Both tags share one label: the opening tag writes the region's end into it and the closing tag
  // compares with it.
  open.tag.region_end_label = close.tag.region_end_label = end;

  strict_regions = 1;
  ASSERT_EQ(eval_constraint(&open, 5, in, mid), 1);
  EXPECT_EQ(mid->data[end->ref], 12);
  // Position 4 does end a region, 0-4, but the label holds 12 from the region opened at 5.
  EXPECT_EQ(eval_constraint(&close, 4, mid, out), 0) << "end of another region";
  ASSERT_EQ(eval_constraint(&close, 12, mid, out), 1);
  EXPECT_EQ(out->data[end->ref], -1);
  // Position 12 ends a region, but in has never passed the opening tag, so there is no stored end
  // to compare with.
  EXPECT_EQ(eval_constraint(&close, 12, in, out), 0) << "label unset";

  strict_regions = 0;
  EXPECT_EQ(eval_constraint(&close, 12, in, out), 1) << "without the option the label is ignored";
  delete_reftab(in);
  delete_reftab(mid);
  delete_reftab(out);
}

TEST_F(ConstraintEvalTest, AnchorsCompareWithTheStoredPositionsOfTheRange) {
  // Range 1 has no target, which is stored as -1. The keywords are 4 and 8.
  Range ranges[] = {{2, 5}, {8, 9}};
  int targets[] = {3, -1};
  int keywords[] = {4, 8};
  CorpusList corpus{};
  corpus.range = ranges;
  corpus.size = 2;
  corpus.targets = targets;
  corpus.keywords = keywords;
  // evalenv is a global that will point to data on this stack frame through query_corpus, so the
  // old value must be put back before the test ends.
  EvalEnvironment *saved = evalenv;
  // Static storage keeps the structure, with its array of pattern slots, off the stack and starts
  // it zeroed.
  static EvalEnvironment env;
  env.query_corpus = &corpus;
  evalenv = &env;

  struct Case {
    FieldType field;
    int rp, cpos, expected;
  };
  // The target case at -1 shows that a stored -1 means no target and must not match an equal
  // position. The last case uses range 2, one past the two that exist, and must be false.
  const Case cases[] = {
      {MatchField, 0, 2, 1},    {MatchField, 0, 3, 0},   {MatchEndField, 0, 5, 1},
      {MatchEndField, 1, 5, 0}, {TargetField, 0, 3, 1},  {TargetField, 1, -1, 0},
      {KeywordField, 1, 8, 1},  {KeywordField, 0, 8, 0}, {MatchField, 2, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "field " << c.field << " range " << c.rp << " at " << c.cpos);
    AVStructure anchor{};
    anchor.anchor.type = avs_anchor;
    anchor.anchor.field = c.field;
    env.rp = c.rp;
    EXPECT_EQ(eval_constraint(&anchor, c.cpos, in_, out_), c.expected);
  }
  evalenv = saved;
}

}  // namespace
