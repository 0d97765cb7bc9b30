/*
 * Checks the set operations on sorted position lists, along with their debug dumps and their
 * set-up and release. Expected values are written as plain vectors and flags in Contents; List
 * turns them into a Matchlist with allocated arrays, the operation runs on that, and the result is
 * read back and compared by value. Fixed tables cover the special cases, and random lists compare
 * the two merges with the standard set algorithms. Complements get their corpus size either as an
 * argument or through the global evalenv, which one test replaces and restores.
 */
#include "zel/results/matchlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cl/corpus.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/eval/evaltree.h"

namespace {

// A match list's contents by value: empty end / target vectors stand for
// missing arrays.
struct Contents {
  // The vectors are parallel: end and target, when not empty, need as many elements as start,
  // because the list size is taken from start alone.
  std::vector<int> start, end, target;
  // The order of the members matters to the tables below, which fill them by position: {{0, 1},
  // {}, {}, false, true} sets whole_corpus and leaves inverted off.
  bool inverted = false, whole_corpus = false;
  // Compares the flags as well as the three vectors, so a stale mark fails a test even when the
  // positions are right.
  bool operator==(const Contents &) const = default;
};

void PrintTo(const Contents &c, std::ostream *os) {
  auto list = [os](const char *name, const std::vector<int> &v) {
    *os << name << "[";
    for (int x : v) *os << x << " ";
    *os << "] ";
  };
  list("start", c.start);
  list("end", c.end);
  list("target", c.target);
  *os << (c.inverted ? "inverted " : "") << (c.whole_corpus ? "whole" : "");
}

// Allocates with cl_malloc because the list takes ownership and its operations free or shrink the
// arrays. No values give a null pointer, which is how a list without ends or targets is
// represented.
int *to_array(const std::vector<int> &values) {
  if (values.empty()) return nullptr;
  int *a = static_cast<int *>(cl_malloc(sizeof(int) * values.size()));
  std::copy(values.begin(), values.end(), a);
  return a;
}

// A Matchlist that frees itself.
struct List {
  Matchlist ml;
  explicit List(const Contents &c = {}) {
    init_matchlist(&ml);
    ml.start = to_array(c.start);
    ml.end = to_array(c.end);
    ml.target = to_array(c.target);
    ml.tabsize = static_cast<int>(c.start.size());
    ml.inverted = c.inverted;
    ml.whole_corpus = c.whole_corpus;
  }
  // Frees whatever arrays the list holds at that moment, which need not be those of the
  // constructor, since an operation may have replaced them.
  ~List() { free_matchlist(&ml); }
  // A copy would share the arrays, and both destructors would free them.
  List(const List &) = delete;
  List &operator=(const List &) = delete;

  Contents contents() const {
    auto vec = [this](const int *a) {
      return a ? std::vector<int>(a, a + ml.tabsize) : std::vector<int>{};
    };
    // Reading back also checks an invariant: the start array is null exactly when the list has no
    // entries. An array left allocated with size 0 would otherwise look like a missing one.
    EXPECT_EQ(ml.start == nullptr, ml.tabsize == 0);
    return {vec(ml.start), vec(ml.end), vec(ml.target), ml.inverted != 0, ml.whole_corpus != 0};
  }
};

Contents starts_of(std::vector<int> start) { return {std::move(start), {}, {}}; }
// The positions given are the excluded ones: with 6 positions inverted_of({0, 1, 2}) stands for 3,
// 4, 5, and inverted_of({}) for the whole corpus.
Contents inverted_of(std::vector<int> start) { return {std::move(start), {}, {}, true}; }

struct BinaryCase {
  const char *what;
  int op;
  // b is both the second operand and the value it must still have after the call.
  Contents a, b, expected;
};

// Corpus of 6 positions wherever a complement is needed.
constexpr int kCorpusSize = 6;

TEST(MatchlistSetop, UnionAndIntersection) {
  const BinaryCase cases[] = {
      {"union of starts", ml_union, starts_of({1, 3, 5}), starts_of({3, 4}), starts_of({1, 3, 4, 5})},
      {"deleted entries skipped", ml_union, starts_of({1, -1, 5}), starts_of({-1, 4}), starts_of({1, 4, 5})},
      {"equal start and end once, list1's target",
       ml_union,
       {{3, 5}, {4, 6}, {7, 8}},
       {{3, 3}, {4, 5}, {9, 10}},
       {{3, 3, 5}, {4, 5, 6}, {7, 10, 8}}},
      {"ends only if both have them",
       ml_union,
       {{3, 5}, {4, 6}, {}},
       starts_of({3, 4}),
       starts_of({3, 4, 5})},
      {"targets only if both have them", ml_union, {{1}, {}, {7}}, starts_of({2}), starts_of({1, 2})},
      {"empty list1 takes list2", ml_union, {}, {{2}, {3}, {}}, {{2}, {3}, {}}},
      {"empty inverted list1 stays everything", ml_union, inverted_of({}), starts_of({2}), inverted_of({})},
      {"empty list2 changes nothing", ml_union, starts_of({1}), {}, starts_of({1})},
      {"empty inverted list2 gives everything", ml_union, starts_of({1}), inverted_of({}), inverted_of({})},
      {"two inverted: complement of the intersection", ml_union, inverted_of({1, 2, 3}),
       inverted_of({2, 3, 4}), inverted_of({2, 3})},
      {"one inverted is spelled out", ml_union, starts_of({1}), inverted_of({0, 1, 2}),
       starts_of({1, 3, 4, 5})},
      {"inverted list1 is spelled out", ml_union, inverted_of({0, 1, 2, 3}), starts_of({1}),
       starts_of({1, 4, 5})},

      {"intersection of starts", ml_intersection, starts_of({1, 3, 5}), starts_of({3, 4, 5}),
       starts_of({3, 5})},
      {"ends must match, list1's target",
       ml_intersection,
       {{3, 3, 6}, {4, 5, 6}, {1, 2, 3}},
       {{3, 6}, {5, 6}, {8, 9}},
       {{3, 6}, {5, 6}, {2, 3}}},
      {"starts only when one has no ends",
       ml_intersection,
       {{3, 6}, {4, 6}, {}},
       starts_of({3, 5}),
       starts_of({3})},
      {"deleted entries never match", ml_intersection, starts_of({-1, 2}), starts_of({-1, 2}),
       starts_of({2})},
      {"empty inverted list1 takes list2",
       ml_intersection,
       inverted_of({}),
       {{2}, {4}, {}},
       {{2}, {4}, {}}},
      {"empty inverted list2 changes nothing", ml_intersection, starts_of({1}), inverted_of({}),
       starts_of({1})},
      {"empty list2 empties list1", ml_intersection, inverted_of({1}), {}, {}},
      {"two inverted: complement of the union", ml_intersection, inverted_of({1, 3}), inverted_of({2, 3}),
       inverted_of({1, 2, 3})},
      {"inverted list2 removes its starts",
       ml_intersection,
       {{1, 2, 3}, {1, 2, 5}, {}},
       inverted_of({2, 4}),
       {{1, 3}, {1, 5}, {}}},
      {"inverted list1 keeps list2's other starts", ml_intersection, inverted_of({2}),
       starts_of({1, 2, 3}), starts_of({1, 3})},
  };
  for (const BinaryCase &c : cases) {
    SCOPED_TRACE(c.what);
    List a(c.a), b(c.b);
    // Passing the size lets the cases with one inverted list spell out their complement without a
    // query corpus. For {1} united with the inverted {0, 1, 2}, the second list becomes {3, 4, 5}
    // and the result {1, 3, 4, 5}.
    ASSERT_EQ(zel::setop_in_corpus(&a.ml, c.op, &b.ml, kCorpusSize), 1);
    EXPECT_EQ(a.contents(), c.expected);
    EXPECT_EQ(b.contents(), c.b);  // list2 is never changed
  }
}

TEST(MatchlistSetop, OperandMayBeTheListItself) {
  // The merges read both operands while filling new arrays and replace those of list1 at the end,
  // so aliasing does no harm; a copy onto itself returns at once. Equal entries advance both
  // sides, so nothing is doubled.
  for (int op : {ml_union, ml_intersection, ml_copy}) {
    SCOPED_TRACE(op);
    List a({{1, 1, 4}, {2, 3, 4}, {5, 6, 7}});
    ASSERT_EQ(Setop(&a.ml, op, &a.ml), 1);
    EXPECT_EQ(a.contents(), (Contents{{1, 1, 4}, {2, 3, 4}, {5, 6, 7}}));
  }
}

// Both merges against the standard library's set algorithms on (start, end)
// pairs, which also take equal elements once per pair from the first range.
TEST(MatchlistSetop, MergesAgreeWithSetAlgorithmsOnRandomLists) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  using Entry = std::tuple<int, int, int>;  // start, end, target
  auto random_list = [&rng](int tag) {
    // Up to 11 entries with starts 0 to 7 and lengths of 0 to 2 extra positions make collisions
    // between the lists, and duplicates inside one, frequent. The tag is stored as target and
    // tells which list an entry came from.
    std::vector<Entry> v(rng() % 12);
    for (Entry &e : v) {
      int start = rng() % 8;
      e = {start, start + static_cast<int>(rng() % 3), tag};
    }
    // The merges require ascending starts with equal starts ordered by end; the tuple order gives
    // that.
    std::sort(v.begin(), v.end());
    return v;
  };
  // Leaves the target out, so entries of the two lists with the same start and end count as equal.
  // The standard algorithms then take the one of the first range, just as the merges keep list1's
  // target.
  auto key_less = [](const Entry &x, const Entry &y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  };
  auto to_contents = [](const std::vector<Entry> &v, bool with_deleted) {
    Contents c;
    for (const auto &[s, e, t] : v) {
      // Starts 0, 3 and 6 get a deleted entry in front of them. Its end and target of 99 occur
      // nowhere else, so one that slipped into the result would be easy to spot.
      if (with_deleted && s % 3 == 0) {  // a deleted entry the merge must skip
        c.start.push_back(-1), c.end.push_back(99), c.target.push_back(99);
      }
      c.start.push_back(s), c.end.push_back(e), c.target.push_back(t);
    }
    return c;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<Entry> x = random_list(1), y = random_list(2), expected;
    for (int op : {ml_union, ml_intersection}) {
      expected.clear();
      if (op == ml_union) {
        std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(expected),
                       key_less);
      } else {
        std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(expected),
                              key_less);
      }
      // The operation overwrites list1, so both lists are rebuilt for each operator. Rounds with
      // an empty operand are skipped because a union with an empty list2 returns early and leaves
      // the -1 marks in list1, which the expected value lacks.
      List a(to_contents(x, true)), b(to_contents(y, true));
      // An empty operand is a special case of its own (tested above).
      if (x.empty() || y.empty()) continue;
      ASSERT_EQ(Setop(&a.ml, op, &b.ml), 1);
      ASSERT_EQ(a.contents(), to_contents(expected, false)) << "round " << round << " op " << op;
    }
  }
}

TEST(MatchlistSetop, Complement) {
  const struct {
    const char *what;
    Contents list, expected;
  } cases[] = {
      {"empty list: the whole corpus", {}, {{0, 1, 2, 3, 4, 5}, {}, {}, false, true}},
      {"full list: empty", {{0, 1, 2, 3, 4, 5}, {}, {}, false, true}, {}},
      {"gaps", starts_of({0, 3, 5}), starts_of({1, 2, 4})},
      {"targets are dropped", {{1}, {}, {4}}, starts_of({0, 2, 3, 4, 5})},
      {"inverted: only the mark goes", inverted_of({2}), starts_of({2})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    List a(c.list);
    // For {0, 3, 5} the gaps are 1 and 2 before the 3, and 4 before the 5: 6 - 3 = 3 positions.
    // The result has no targets, since the new positions had no entry to take them from.
    ASSERT_EQ(zel::complement_matchlist(&a.ml, kCorpusSize), 1);
    EXPECT_EQ(a.contents(), c.expected);
  }
  // Ten tokens, as a query corpus would have them.
  List empty;
  ASSERT_TRUE(zel::complement_matchlist(&empty.ml, 10));
  EXPECT_EQ(empty.contents(), (Contents{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}, false, true}));
}

TEST(MatchlistSetop, ComplementFailuresLeaveTheListAlone) {
  const struct {
    const char *what;
    Contents list;
    int corpus_size;
    const char *message;
  } cases[] = {
      {"ends",
       {{1}, {2}, {}},
       kCorpusSize,
       "Can't calculate complement for non-initial matchlist.\n"},
      {"unsorted", starts_of({3, 2}), kCorpusSize, "Error in Complement calculation routine\n"},
      {"duplicate", starts_of({2, 2}), kCorpusSize, "Error in Complement calculation routine\n"},
      {"deleted entry", starts_of({-1, 2}), kCorpusSize, "Error in Complement calculation routine\n"},
      {"beyond the corpus", starts_of({1, 6}), kCorpusSize,
       "Error in Complement calculation routine\n"},
      {"more entries than positions", starts_of({0, 1, 2}), 2,
       "Error in Complement calculation routine\n"},
      {"size unknown", starts_of({1}), -1, "Complement: can't get attribute size\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    List a(c.list);
    testing::internal::CaptureStderr();
    // Validation is finished before the arrays are replaced, which is why the list survives. In
    // the duplicate case the next allowed position after 2 is 3, so the second 2 fails; a -1 mark
    // fails because it lies below 0.
    EXPECT_EQ(zel::complement_matchlist(&a.ml, c.corpus_size), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(a.contents(), c.list);
  }
}

// Without an environment being evaluated there is no corpus size: every
// complement that needs one fails, and nothing else asks for it.
TEST(MatchlistSetop, ComplementWithoutQueryCorpus) {
  // Relies on evalenv being null here, so a test that sets it has to put the old value back.
  List a(starts_of({1, 2})), inverted(inverted_of({0, 1}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Setop(&a.ml, ml_complement, nullptr), 0);
  // The union must spell out the inverted operand and so needs the size. It works on a copy of
  // that operand, and the failure leaves both lists as they were.
  EXPECT_EQ(Setop(&a.ml, ml_union, &inverted.ml), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't calculate complement with NULL eval env\n"
            "Can't calculate complement with NULL eval env\n");
  EXPECT_EQ(a.contents(), starts_of({1, 2}));
  // Taking the complement of an inverted list just drops the mark and succeeds without a corpus
  // size.
  EXPECT_EQ(Setop(&inverted.ml, ml_complement, nullptr), 1);
  EXPECT_EQ(inverted.contents(), starts_of({0, 1}));
}

// The corpus size of a complement is that of the query corpus being
// evaluated (mini: 23 tokens).
TEST(MatchlistSetop, ComplementInTheQueryCorpus) {
  Corpus *mini = cl_new_corpus(ZEL_BINARY_DIR "/tests/registry", "mini");
  ASSERT_NE(mini, nullptr);
  zel::testing::stderr_of([&] {  // maps the token stream now, with its trace on stderr
    EXPECT_EQ(cl_max_cpos(cl_new_attribute(mini, "word", ATTYPE_POSITIONAL)), 23);
  });
  zel::testing::ScratchDir dir;
  // The registry entry declares a structural attribute and no positional one, so the lookup of
  // "word" in this corpus fails.
  dir.write("noword", "NAME \"no word\"\nID noword\nHOME " + dir.path() + "\nSTRUCTURE s\n");
  Corpus *noword = cl_new_corpus(dir.path().c_str(), "noword");
  ASSERT_NE(noword, nullptr);
  CorpusList query{};
  // The entry must pass access_corpus before its word attribute is looked up, so it is marked as
  // loaded already.
  query.loaded = 1;
  EvalEnvironment *saved = evalenv;
  // Static storage starts zeroed, so the fields the test does not set hold no stray values.
  static EvalEnvironment env;
  evalenv = &env;

  struct Case {
    CorpusList *corpus;
    Corpus *data;
    int ok;
    const char *message;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, "Can't calculate complement with NULL query_corpus.\n"},
      {&query, noword, 0, "Complement: can't find word attribute of current corpus\n"},
      {&query, mini, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The entry and its data are set separately, so each round can break a different step of the
    // size lookup. In the first round the null entry is reported before the data would be read.
    env.query_corpus = c.corpus;
    query.corpus = c.data;
    // The first, an inner and the last of the 23 positions, so the complement has to handle a gap
    // at neither edge; 20 positions remain.
    List a(starts_of({0, 5, 22}));
    // stderr_of returns the captured text, so the result of Setop leaves the lambda through this
    // variable. The start value -1 matches neither success nor failure.
    int ok = -1;
    EXPECT_EQ(zel::testing::stderr_of([&] { ok = Setop(&a.ml, ml_complement, nullptr); }),
              c.message);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      std::vector<int> rest;
      for (int i = 0; i < 23; ++i) {
        if (i != 0 && i != 5 && i != 22) rest.push_back(i);
      }
      EXPECT_EQ(a.contents(), starts_of(rest));
    }
  }
  // env still points to the local query, so it must be out of use before this function returns.
  evalenv = saved;
  cl_delete_corpus(noword);
  cl_delete_corpus(mini);
}

TEST(MatchlistSetop, UnaryOperations) {
  const struct {
    const char *what;
    int op;
    Contents list, expected;
  } cases[] = {
      {"unique by start and end",
       ml_unique,
       {{1, 1, 1, 2}, {2, 2, 3, 2}, {7, 8, 9, 6}},
       {{1, 1, 2}, {2, 3, 2}, {7, 9, 6}}},
      {"unique by start", ml_unique, {{1, 1, 2}, {}, {4, 5, 6}}, {{1, 2}, {}, {4, 6}}},
      {"unique without duplicates keeps the flags",
       ml_unique,
       {{0, 1}, {}, {}, false, true},
       {{0, 1}, {}, {}, false, true}},
      {"unique clears whole_corpus", ml_unique, {{0, 0}, {}, {}, false, true}, starts_of({0})},
      {"reduce", ml_reduce, {{-1, 3, -1, 5}, {1, 4, 2, 6}, {0, 8, 0, 9}}, {{3, 5}, {4, 6}, {8, 9}}},
      {"reduce to nothing", ml_reduce, {{-1, -1}, {}, {}, false, true}, {}},
      {"inverted lists keep their meaning", ml_reduce, {{-1, 2}, {}, {}, true}, inverted_of({2})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    List a(c.list);
    // Unary operators accept a null second list. Of the entries (1,2) with targets 7 and 8,
    // ml_unique keeps the first, so 7 stays. whole_corpus is cleared when entries were removed and
    // otherwise kept.
    ASSERT_EQ(Setop(&a.ml, c.op, nullptr), 1);
    EXPECT_EQ(a.contents(), c.expected);
  }

  List copy({{4}, {}, {}}), source({{1, 2}, {3, 4}, {5, 6}, true, false});
  ASSERT_EQ(Setop(&copy.ml, ml_copy, &source.ml), 1);
  EXPECT_EQ(copy.contents(), source.contents());
  // Separate arrays are required, as both lists free their own at the end of the test.
  EXPECT_NE(copy.ml.start, source.ml.start);
}

TEST(MatchlistSetop, BadCallsFailWithoutHarm) {
  List a(starts_of({1}));
  testing::internal::CaptureStderr();
  // The null operand is not what fails here: an operand is required for the binary operators, so 9
  // gets as far as the operator check.
  EXPECT_EQ(Setop(&a.ml, 9, nullptr), 0);
  EXPECT_EQ(Setop(&a.ml, ml_union, nullptr), 0);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("illegal operator 9"), std::string::npos);
  EXPECT_NE(messages.find("missing operand"), std::string::npos);
  EXPECT_EQ(a.contents(), starts_of({1}));
}

TEST(MatchlistDump, Formats) {
  // One list lacks targets and the other has starts alone; the dump prints -1 for a missing value.
  List a({{1, 4}, {2, 6}, {}}), b(inverted_of({3}));
  testing::internal::CaptureStderr();
  show_matchlist(a.ml);
  show_matchlist(b.ml);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Matchlist (size: 2, not inverted):\nml[0] = [1, 2]@-1\nml[1] = [4, 6]@-1\n"
            "Matchlist (size: 1, inverted):\nml[0] = [3, -1]@-1\n");

  // More entries than the limit of 1000, so the cut-off shows.
  std::vector<int> many(1500);
  for (int i = 0; i < 1500; ++i) many[i] = i;
  List big(starts_of(many));
  testing::internal::CaptureStderr();
  show_matchlist_firstelements(big.ml);
  std::string dump = testing::internal::GetCapturedStderr();
  // rfind with position 0 gives 0 just when the dump begins with this text, which makes it a
  // prefix test.
  EXPECT_EQ(dump.rfind("the first (max 1000) elements of the matchlist (size: 1500) are:\n"
                       "ml[0] = [0,...]\n",
                       0),
            0u);
  // One header line and 1000 entries; the last one printed has index 999.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1001);
  EXPECT_NE(dump.find("ml[999] = [999,...]\n"), std::string::npos);
}

TEST(MatchlistLifecycle, InitAndFree) {
  Matchlist ml;
  // Fills the struct with garbage first, so the checks show that init_matchlist sets the fields
  // itself.
  memset(&ml, 0x5a, sizeof ml);
  init_matchlist(&ml);
  EXPECT_EQ(ml.start, nullptr);
  EXPECT_EQ(ml.tabsize, 0);
  // The array comes from cl_malloc by way of to_array, so free_matchlist can release it.
  ml.start = to_array({1, 2});
  ml.tabsize = 2;
  ml.inverted = 1;
  free_matchlist(&ml);
  EXPECT_EQ(ml.start, nullptr);
  EXPECT_EQ(ml.tabsize, 0);
  EXPECT_EQ(ml.inverted, 0);
}

}  // namespace
