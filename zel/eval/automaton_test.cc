/*
 * Checks the automaton builder from two sides: hand-written texts with known tables, messages or
 * printed output, and random trees whose language is worked out without an automaton. For the
 * first kind, merged_table() reduces a built DFA to its used rows so that it compares with a
 * literal. For the second, evaltree2searchstr() turns a tree into text, build_dfa() compiles it,
 * and accepts() on the result must agree with ends() on the tree for every short string.
 * Minimality, numbering and agreement of the two merge methods are then checked on the same text.
 * Messages land in a process-global buffer, so a test reads it right after the build concerned.
 */
#include "zel/eval/automaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/output.h"
#include "zel/eval/evaltree.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

using namespace zel::testing;

// The merged part of an automaton: row i lists the successor per input
// (-1 for the error state).
struct Table {
  std::vector<std::vector<int>> next;
  std::vector<int> final;
  bool operator==(const Table &) const = default;
};

// States reachable from 0, read from the DFA.
Table merged_table(const DFA &dfa) {
  // The bound grows while the rows are scanned. If row 0 leads to states 1 and 2, states becomes 3
  // and rows 1 and 2 are scanned as well. This relies on the dense numbering: a gap would pull in
  // a row that no state reaches.
  int states = 1;
  for (int i = 0; i < states && i < dfa.N_States; ++i) {
    for (int j = 0; j < dfa.N_Inputs; ++j) {
      if (dfa.Next_State[i][j] != dfa.E_State) states = std::max(states, dfa.Next_State[i][j] + 1);
    }
  }
  Table t;
  for (int i = 0; i < states; ++i) {
    std::vector<int> row;
    for (int j = 0; j < dfa.N_Inputs; ++j) {
      const int n = dfa.Next_State[i][j];
      // The number of the error state depends on how many states were formed before merging, so it
      // is replaced by -1 to keep expected tables independent of that count.
      row.push_back(n == dfa.E_State ? -1 : n);
    }
    t.next.push_back(row);
    t.final.push_back(dfa.Final[i]);
  }
  return t;
}

// Gives each test an empty dfa_ and releases its table afterwards. A test may build into dfa_
// repeatedly, because a successful build frees the table it replaces.
class AutomatonTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first build, which looks at the fields to decide whether there is an
    // old table to free.
    init_dfa(&dfa_);
    // This switch is global and one test turns it on, so it is reset here to keep the builds of
    // the other tests from printing.
    show_dfa = 0;
  }
  void TearDown() override { free_dfa(&dfa_); }

  DFA dfa_;
};

// In the fifth case the remainder after 0 is "2" ( "2" )* and after 1 it is ( "2" )+. They are
// formed as separate states, which makes four, but both mean one or more 2s, so the merged table
// has three rows and both inputs lead from state 0 to state 1.
TEST_F(AutomatonTest, SmallTextsGiveTheirMinimalAutomatonInBreadthFirstOrder) {
  struct Case {
    const char *text;
    int inputs;
    int formed;  // states before merging (N_States, E_State)
    Table merged;
  };
  const Case cases[] = {
      // One pattern: start state and one final state.
      {" \"0\" ", 1, 2, {{{1}, {-1}}, {0, 1}}},
      // A starred group makes the start state final.
      {"( \"0\" )*", 1, 1, {{{0}}, {1}}},
      {"( \"0\" )+", 1, 2, {{{1}, {1}}, {0, 1}}},
      {"[ \"0\" ] \"1\"", 2, 3, {{{1, 2}, {-1, 2}, {-1, -1}}, {0, 0, 1}}},
      // Different remainders of one language are merged into one state.
      {"( \"0\" \"2\" ( \"2\" )* | \"1\" ( \"2\" )+ )",
       3,
       4,
       {{{1, 1, -1}, {-1, -1, 2}, {-1, -1, 2}}, {0, 0, 1}}},
      // {2,4} of pattern 1 after pattern 0.
      {" \"0\"   \"1\"   \"1\"  [ \"1\"  [ \"1\"  ]]",
       2,
       6,
       {{{1, -1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, 5}, {-1, -1}}, {0, 0, 0, 1, 1, 1}}},
      // Definitions stand for their expression.
      {"A = \"0\" \"1\", A A",
       2,
       5,
       {{{1, -1}, {-1, 2}, {3, -1}, {-1, 4}, {-1, -1}}, {0, 0, 0, 0, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(zel::build_dfa(c.text, c.inputs, &dfa_), 1);
    EXPECT_EQ(dfa_.N_Inputs, c.inputs);
    EXPECT_EQ(dfa_.N_States, c.formed);
    EXPECT_EQ(dfa_.E_State, dfa_.N_States);
    // Final has one entry more than there are rows, so the error state is a valid index here
    // although it has no row in Next_State.
    EXPECT_EQ(dfa_.Final[dfa_.E_State], 0);
    EXPECT_EQ(merged_table(dfa_), c.merged);
    // Rows of states beyond the merged ones lead to the error state only.
    for (int i = static_cast<int>(c.merged.next.size()); i < dfa_.N_States; ++i) {
      EXPECT_EQ(dfa_.Final[i], 0);
      for (int j = 0; j < dfa_.N_Inputs; ++j) EXPECT_EQ(dfa_.Next_State[i][j], dfa_.E_State);
    }
  }
}

TEST_F(AutomatonTest, PrintersShowTheTableAndTheMergedStates) {
  // Makes the build itself print the merged states. The first three expected lines come from that,
  // the last three from show_complete_dfa(). The first form leaves out transitions to the error
  // state, the second shows them as E.
  show_dfa = 1;
  int ok = 0;
  const std::string out = stdout_of([&] {
    ok = zel::build_dfa("( \"0\" | \"1\" \"0\" )+", 2, &dfa_);
    show_complete_dfa(&dfa_);
  });
  // Asserted outside the lambda because a failing ASSERT_ returns only from the function it stands
  // in, and its report could end up in the captured output.
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(out,
            "s0 = 0 s1 | 1 s2\n"
            "s1 = fin | 0 s1 | 1 s2\n"
            "s2 = 0 s1\n"
            "s0\t\t0 -> s1,\t1 -> s2,\n"
            "s1(final)\t0 -> s1,\t1 -> s2,\n"
            "s2\t\t0 -> s1,\t1 -> E\t\n");
}

TEST_F(AutomatonTest, ParseStackHoldsAPlainSequenceOf300Patterns) {
  auto sequence = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += " \"0\" ";
    return text;
  };
  // A sequence of n patterns needs n + 1 states, one for each number of patterns read so far,
  // hence 301 for the longest text that fits.
  ASSERT_EQ(zel::build_dfa(sequence(300).c_str(), 1, &dfa_), 1);
  EXPECT_EQ(merged_table(dfa_).next.size(), 301u);
  const int states = dfa_.N_States;
  EXPECT_EQ(zel::build_dfa(sequence(301).c_str(), 1, &dfa_), 0);
  EXPECT_STREQ(last_zel_error_message, "[1] Expression too complex ... aborting.");
  EXPECT_EQ(dfa_.N_States, states) << "a failed build leaves the automaton alone";
}

TEST_F(AutomatonTest, RepairableErrorsAreReportedAndTheRestIsCompiled) {
  struct Case {
    const char *text;
    const char *error;  // first message
    Table merged;
  };
  // Both tables have a column for pattern 1 and are shared by several cases, since a repaired text
  // must give the same automaton as its well-formed counterpart. With mismatched brackets the
  // opening one decides: "[ ... )" is still optional, "( ... ]" is not.
  const Table zero_one = {{{1, -1}, {-1, 2}, {-1, -1}}, {0, 0, 1}};
  const Table optional_zero_one = {{{1, 2}, {-1, 2}, {-1, -1}}, {0, 0, 1}};
  const Case cases[] = {
      {" \"0\" ) \"1\" ", "[1] Unmatched ).", zero_one},
      {" \"0\" ] \"1\" ", "[1] Unmatched ].", zero_one},
      {"( \"0\" \"1\" ", "[1] Unmatched (.", zero_one},
      {"[ \"0\" ] \"1\" ", nullptr, optional_zero_one},
      {"[ \"0\" ) \"1\" ", "[1] [ ... ).", optional_zero_one},
      {"( \"0\" ] \"1\" ", "[1] ( ... ].", zero_one},
      {"[ \"0\" ", "[1] Unmatched [.", {{{1, -1}, {-1, -1}}, {1, 1}}},
      // An extra character ends the text.
      {" \"0\" 5 \"1\" ", "[1] extra character 5", {{{1, -1}, {-1, -1}}, {0, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Overwrites the message of the previous case, which would otherwise satisfy the check for "1
    // error(s)" even if this build reported nothing.
    strcpy(last_zel_error_message, "none");
    int ok = 0;
    const std::string err = stderr_of([&] { ok = zel::build_dfa(c.text, 2, &dfa_); });
    ASSERT_EQ(ok, 1);
    if (c.error != nullptr) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_STREQ(last_zel_error_message, "1 error(s)");
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(merged_table(dfa_), c.merged);
  }
}

TEST_F(AutomatonTest, FatalErrorsFailTheBuildWithTheirMessage) {
  struct Case {
    std::string text;
    const char *message;
  };
  std::string many_closing;
  // Each round adds one unmatched bracket. A single one is repairable, but 30 of them pass the
  // limit of 25 errors and turn the build into a failure.
  for (int i = 0; i < 30; ++i) many_closing += " \"0\" )";
  const Case cases[] = {
      {" \"0\" , \"1\" ", "[1] Extra ','"},
      {" \"0\" \"0\" = \"0\" ", "[1] Left-hand side of '=' must be symbol."},
      {"A = \"0\"", "[1] Missing evaluation."},
      {"A = \"0\",", "[1] Corrupt expression."},
      {" \"0", "[1] Missing closing \"."},
      {" | \"0\" ", "[1] Corrupt expression."},
      {" \"" + std::string(16384, '7') + "\" ", "[1] Out of character space."},
      {many_closing, "regex2dfa: Reached the 25 error limit."},
      {" \"0\" \"1\" ", "[1] Illegal pattern index 1."},
  };
  // Every case is built for one input symbol, which is what makes index 1 illegal in the last
  // text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Starts at 1 so that the expected 0 can only come from the build.
    int ok = 1;
    stderr_of([&] { ok = zel::build_dfa(c.text.c_str(), 1, &dfa_); });
    EXPECT_EQ(ok, 0);
    EXPECT_STREQ(last_zel_error_message, c.message);
    // No case succeeds, so the null pointer set by init_dfa() must survive the whole loop.
    EXPECT_EQ(dfa_.Next_State, nullptr);
  }
}

// Builds text with both merge methods; they must give identical tables.
void expect_same_with_both_merge_methods(const char *text, int inputs) {
  DFA fast, reference;
  // Both automata are local and not covered by the fixture, so they need their own init_dfa() and
  // free_dfa().
  init_dfa(&fast);
  init_dfa(&reference);
  ASSERT_EQ(zel::build_dfa(text, inputs, &fast, zel::MergeMethod::kRefinement), 1);
  ASSERT_EQ(zel::build_dfa(text, inputs, &reference, zel::MergeMethod::kPairs), 1);
  EXPECT_EQ(fast.N_States, reference.N_States);
  // Runs up to and including N_States to cover the flag of the error state.
  for (int i = 0; i <= fast.N_States; ++i) EXPECT_EQ(fast.Final[i], reference.Final[i]);
  for (int i = 0; i < fast.N_States; ++i) {
    for (int j = 0; j < inputs; ++j) EXPECT_EQ(fast.Next_State[i][j], reference.Next_State[i][j]);
  }
  free_dfa(&fast);
  free_dfa(&reference);
}

TEST_F(AutomatonTest, RefinementMergesLikeThePairwiseReference) {
  // Texts with the empty set (dead states) and with definitions; the random
  // trees below cover the rest.
  const char *const texts[] = {
      " \"0\" 0 | \"1\" ",
      "( \"0\" 0 | \"1\" 0 ) \"2\" | \"2\" ",
      "A = \"0\" | 0, ( A \"1\" )* A",
      "[ \"0\" 1 ] ( \"1\" | 0 )+ \"2\"*",
      "( \"0\" \"1\" | \"0\" ( \"1\" )+ | \"1\" \"1\"* ) \"2\"",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    expect_same_with_both_merge_methods(text, 3);
  }
}

TEST_F(AutomatonTest, LargeAutomataAreMergedQuickly) {
  // (0|1)* 0 (0|1)^10 must remember the last 11 inputs: 2^11 states.
  std::string text = "( \"0\" | \"1\" )* \"0\" ";
  for (int i = 0; i < 10; ++i) text += "( \"0\" | \"1\" ) ";
  // Uses the default method, refinement. A merge that is cubic in the states would need some 8.6
  // billion steps for 2048 states.
  ASSERT_EQ(zel::build_dfa(text.c_str(), 2, &dfa_), 1);
  EXPECT_EQ(merged_table(dfa_).next.size(), 2048u);
}

TEST_F(AutomatonTest, AnAutomatonTooLargeForMemoryIsRefused) {
  // (0|1)* 0 (0|1)^14 needs 2^15 states.
  std::string text = "( \"0\" | \"1\" )* \"0\" ";
  for (int i = 0; i < 14; ++i) text += "( \"0\" | \"1\" ) ";
  EXPECT_EQ(zel::build_dfa(text.c_str(), 2, &dfa_), 0);
  // The message is the same as for an overflowing parse stack, so a caller cannot tell the two
  // limits apart by it.
  EXPECT_STREQ(last_zel_error_message, "[1] Expression too complex ... aborting.");
}

TEST_F(AutomatonTest, Regex2dfaUsesThePatternCountOfTheCurrentEnvironment) {
  // The next call must open slot 0, which the rest of the test addresses directly.
  ASSERT_EQ(eep, -1);
  ASSERT_EQ(next_environment(), 1);
  Environment[0].last_pattern = 2;
  ASSERT_EQ(regex2dfa(" \"2\" ", &Environment[0].dfa), 1);
  EXPECT_EQ(Environment[0].dfa.N_Inputs, 3);
  // Only input 2 occurs in the text, but last_pattern = 2 still gives three columns, 0 to 2.
  EXPECT_EQ(Environment[0].dfa.Next_State[0][2], 1);
  // The count was set by hand without any patterns behind it, so it is put back before the
  // environments are released.
  Environment[0].last_pattern = -1;
  free_environments();
}

// ---- The automaton against the tree it was built from ----------------------------------

constexpr int kPatterns = 3;
// Three patterns and lengths 0 to 6 give 1 + 3 + 9 + ... + 729 = 1093 strings, each tried on every
// automaton built from a random tree. One more symbol would triple the work.
constexpr int kMaxLength = 6;

// Depth 0 forces a leaf, which ends the recursion. Above that, three picks in ten give a leaf,
// three a sequence, two an alternative and two a repetition.
Evaltree random_tree(std::mt19937 &rng, int depth) {
  std::uniform_int_distribution<int> pick(0, 9);
  const int choice = depth == 0 ? 0 : pick(rng);
  if (choice < 3) return make_leaf(static_cast<int>(rng() % kPatterns));
  if (choice < 6)
    return make_node(choice == 5 ? op_seq2 : op_seq, random_tree(rng, depth - 1),
                     random_tree(rng, depth - 1));
  if (choice < 8)
    return make_node(op_alt, random_tree(rng, depth - 1), random_tree(rng, depth - 1));
  static const int kBounds[][2] = {{0, repeat_unbounded},
                                   {1, repeat_unbounded},
                                   {0, 1},
                                   {2, repeat_unbounded},
                                   {1, 1},
                                   {1, 3},
                                   {0, 2},
                                   {2, 3}};
  const auto &b = kBounds[rng() % (sizeof kBounds / sizeof kBounds[0])];
  return make_node(op_repeat, random_tree(rng, depth - 1), nullptr, b[0], b[1]);
}

// The positions j such that s[i, j) is in the language of et.
std::set<int> ends(Evaltree et, const std::vector<int> &s, int i) {
  std::set<int> out;
  if (et->type == leaf) {
    if (i < static_cast<int>(s.size()) && s[i] == et->leaf.pattern_no) out.insert(i + 1);
    return out;
  }
  switch (et->node.op_id) {
    case op_seq:
    case op_seq2:
      // The right part may start wherever the left part can end, so all split points are tried.
      for (int j : ends(et->node.left, s, i)) {
        for (int k : ends(et->node.right, s, j)) out.insert(k);
      }
      return out;
    case op_alt:
      out = ends(et->node.left, s, i);
      for (int k : ends(et->node.right, s, i)) out.insert(k);
      return out;
    default: {
      const int min = et->node.min;
      // Past the minimum, only a repetition that consumes a symbol can reach a new position, so
      // the length of s bounds the useful rounds and a finite maximum can stand in for the
      // unbounded one. For min 2 and six symbols it is 9.
      const int max =
          et->node.max == repeat_unbounded ? min + static_cast<int>(s.size()) + 1 : et->node.max;
      std::set<int> reached = {i};
      if (min == 0) out.insert(i);
      // After round k, reached holds the positions after exactly k repetitions. For {2,3} of
      // pattern 0 on 0 0 0 0 it is {1}, {2}, {3}; round 1 is below the minimum, so the result is
      // {2, 3}.
      for (int k = 1; k <= max && !reached.empty(); ++k) {
        std::set<int> next;
        for (int j : reached) {
          for (int e : ends(et->node.left, s, j)) next.insert(e);
        }
        reached = next;
        if (k >= min) out.insert(reached.begin(), reached.end());
      }
      return out;
    }
  }
}

bool accepts(const DFA &dfa, const std::vector<int> &s) {
  int state = 0;
  for (int symbol : s) {
    state = dfa.Next_State[state][symbol];
    // Leaving here is required, not just faster: Next_State has no row for the error state.
    if (state == dfa.E_State) return false;
  }
  return dfa.Final[state] != 0;
}

// Every string over the patterns up to kMaxLength.
std::vector<std::vector<int>> all_strings() {
  std::vector<std::vector<int>> all = {{}};
  // The vector serves as its own queue. Strings are addressed by index because push_back may move
  // the elements, and those of full length are not extended, which ends the loop.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].size() == kMaxLength) continue;
    for (int p = 0; p < kPatterns; ++p) {
      all.push_back(all[i]);
      all.back().push_back(p);
    }
  }
  return all;
}

// States appear in breadth-first order over the inputs, and no two of them
// accept the same language (Moore's partition refinement finds none).
void expect_minimal_and_numbered_breadth_first(const DFA &dfa) {
  const Table t = merged_table(dfa);
  const int n = static_cast<int>(t.next.size());
  std::vector<int> order = {0};
  std::vector<bool> seen(n, false);
  seen[0] = true;
  for (size_t k = 0; k < order.size(); ++k) {
    for (int j = 0; j < dfa.N_Inputs; ++j) {
      const int s = t.next[order[k]][j];
      if (s >= 0 && !seen[s]) {
        seen[s] = true;
        order.push_back(s);
      }
    }
  }
  // A state must be discovered at the position given by its own number, for example state 2 as the
  // third one.
  for (int k = 0; k < n; ++k) ASSERT_EQ(order[k], k);

  // Blocks: states 0 .. n-1 and the error state n.
  std::vector<int> block(n + 1);
  for (int i = 0; i < n; ++i) block[i] = t.final[i];
  block[n] = 0;
  // A round that changes anything adds at least one block, and n + 1 states can form at most n + 1
  // blocks, so this many rounds reach the stable partition.
  for (int round = 0; round <= n; ++round) {
    std::map<std::vector<int>, int> signature;
    std::vector<int> refined(n + 1);
    for (int i = 0; i <= n; ++i) {
      // Starting with the old block means a round can split blocks but never join them.
      std::vector<int> sig = {block[i]};
      for (int j = 0; j < dfa.N_Inputs; ++j)
        sig.push_back(i == n ? block[n] : block[t.next[i][j] < 0 ? n : t.next[i][j]]);
      refined[i] = signature.emplace(sig, static_cast<int>(signature.size())).first->second;
    }
    block = refined;
  }
  std::set<int> blocks(block.begin(), block.end());
  // The error state counts too, so a dead state left unmerged also fails. A text with an empty
  // language would not pass, as its start state behaves like the error state; random_tree() cannot
  // produce one.
  EXPECT_EQ(static_cast<int>(blocks.size()), n + 1);
}

TEST_F(AutomatonTest, AcceptsExactlyTheLanguageOfRandomTrees) {
  // The fixed seed repeats the same random sequence on each run.
  std::mt19937 rng(20240611);
  const std::vector<std::vector<int>> strings = all_strings();
  int built = 0, merged = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Evaltree tree = random_tree(rng, 4);
    int size = 0;
    char *text = evaltree2searchstr(tree, &size);
    ASSERT_NE(text, nullptr);
    SCOPED_TRACE(text);
    const int ok = zel::build_dfa(text, kPatterns, &dfa_);
    const bool too_deep =
        std::string(last_zel_error_message).find("too complex") != std::string::npos;
    // The message buffer may still hold an older text after a successful build, so it only counts
    // together with a failed one.
    if (!ok && too_deep) {  // a few nest beyond the parse stack
      free(text);
      free_evaltree(&tree);
      continue;
    }
    ASSERT_EQ(ok, 1);
    ++built;
    if (static_cast<int>(merged_table(dfa_).next.size()) < dfa_.N_States) ++merged;
    for (const std::vector<int> &s : strings) {
      const bool expected = ends(tree, s, 0).count(static_cast<int>(s.size())) > 0;
      ASSERT_EQ(accepts(dfa_, s), expected) << "string of length " << s.size();
    }
    expect_minimal_and_numbered_breadth_first(dfa_);
    expect_same_with_both_merge_methods(text, kPatterns);
    free(text);
    free_evaltree(&tree);
  }
  // Up to 49 of the 400 trees may be skipped as too complex before the test no longer counts as
  // meaningful.
  EXPECT_GT(built, 350);
  EXPECT_GT(merged, 50) << "too few trees exercise the merging";
}

}  // namespace
