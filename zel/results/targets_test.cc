/*
 * Checks the target search, the copying of fields and the subset filter on a corpus of 23 tokens,
 * small enough to work out each result by hand. The broadest test compares random searches with a
 * slow second implementation that gathers all candidates and picks the one with the smallest key;
 * the others pin down single positions, messages, progress output and interrupts. Entries are
 * mostly made by one helper under a single name, so a new one replaces the one before. The corpus
 * list, the progress option and the interrupt callback are process-global, and the fixture resets
 * them around each test.
 */
#include "zel/results/targets.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cl/attributes.h"
#include "cl/positional.h"
#include "tests/support/output.h"
#include "zel/eval/constraint_eval.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/search_bounds.h"
#include "zel/results/subcorpus_test_util.h"

// Has to live in the same namespace as Range: the comparison of two vectors finds it only through
// the namespace of its argument type, which the unnamed namespace below is not.
static bool operator==(const Range &a, const Range &b) {
  return a.start == b.start && a.end == b.end;
}

// Called by GoogleTest when a comparison fails, so that a range appears as [5,9] instead of raw
// bytes. It stands outside the unnamed namespace for the same reason as the operator above.
static void PrintTo(const Range &r, std::ostream *os) {
  *os << "[" << r.start << "," << r.end << "]";
}

namespace {

using zel::testing::make_const;
using zel::testing::make_idlist;
using zel::testing::stderr_of;
using zel::testing::Tree;

// MINI (23 tokens):
//   0 The 1 café 2 opens 3 early 4 .  | 5 Zoë 6 drinks 7 a 8 crème 9 brûlée
//   10 & 11 tea 12 .  | 13 The 14 tea 15 is 16 hot 17 .  | 18 Le 19 café
//   20 est 21 fermé 22 .
// with sentences s as marked, paragraphs p 0-12, 13-17, 18-22.
class TargetsTest : public testing::Test {
 protected:
  void SetUp() override {
    zel::testing::list_system_corpora(ZEL_BINARY_DIR "/tests/registry");
    // Several tests compare the whole of stderr, where progress output would get in between.
    progress_bar = 0;
  }
  void TearDown() override {
    // Otherwise a callback set by one test would stop the searches of the next.
    setInterruptCallback(nullptr);
    progress_bar = 0;
    release_system_corpora();
  }

  // Each call replaces the entry "A", so a pointer from an earlier call must not be used
  // afterwards.
  static CorpusList *Sub(const std::vector<Range> &ranges, const std::vector<int> &targets = {}) {
    return zel::testing::make_subcorpus("MINI", "A", ranges, targets);
  }

  static std::vector<Range> RangesOf(const CorpusList *cl) {
    return std::vector<Range>(cl->range, cl->range + cl->size);
  }

  // A missing array becomes an empty vector, which keeps it apart from an array filled with -1.
  static std::vector<int> Values(const int *values, int n) {
    return values != nullptr ? std::vector<int>(values, values + n) : std::vector<int>{};
  }

  // A test that holds at the tokens whose word is one of words.
  static Constrainttree WordIn(std::initializer_list<const char *> words) {
    Attribute *word =
        cl_new_attribute(findcorpus("MINI", SYSTEM, 0)->corpus, "word", ATTYPE_POSITIONAL);
    std::vector<int> ids;
    for (const char *w : words) ids.push_back(cl_str2id(word, w));
    // The ids follow the lexicon and not the order in which the words are passed, so they are put
    // in ascending order before the list is built.
    std::sort(ids.begin(), ids.end());
    return make_idlist(word, ids);
  }
};

TEST_F(TargetsTest, StrategyNames) {
  struct Case {
    const char *text;
    int strategy;
    bool warns;
  };
  const Case cases[] = {
      {"leftmost", SEARCH_LEFTMOST, false}, {"RIGHTMOST", SEARCH_RIGHTMOST, false},
      {"NEAREST", SEARCH_NEAREST, false},   {"Farthest", SEARCH_FARTHEST, false},
      {nullptr, SEARCH_NONE, false},        {"middle", SEARCH_NONE, true}};
  for (const Case &c : cases) {
    // No strategy has the value -1, so it cannot be mistaken for a result of the call.
    int strategy = -1;
    std::string err = stderr_of([&] { strategy = string_to_strategy(c.text); });
    EXPECT_EQ(strategy, c.strategy) << (c.text ? c.text : "NULL");
    EXPECT_EQ(err, c.warns ? "Warning:\n\tIllegal search strategy ``middle''\n" : "");
  }
}

// ---- The target search against its definition ----------------------------------

// One search: the arguments of evaluate_target but the entry and goal.
struct Search {
  FieldType base;
  int inclusive;
  int strategy;
  int direction;
  int units;
  const char *unit;
};

// The definition of the search: of the positions of the window that the
// direction keeps, outside the base unless inclusive, where the constraint
// holds, the first by the order of the strategy.  -1 for none.
int reference_search(CorpusList *cl, int i, const Search &s, Constrainttree constraint) {
  // Starts as a context of words, with type 0 and no attribute; any other unit turns it into a
  // context of regions of that structural attribute.
  SearchContext context{s.direction, 0, nullptr, s.units};
  if (strcasecmp(s.unit, "words") != 0) {
    context.unit_type = 1;
    context.attrib = cl_new_attribute(cl->corpus, s.unit, ATTYPE_STRUCTURAL);
  }
  int last, end, left, right, unused;
  if (s.base == MatchField) {
    last = cl->range[i].start;
    end = cl->range[i].end;
    // A longer match, unless inclusive, takes the left bound from its start and the right bound
    // from its end. For [5,9] and 3 words that is 2 to 12; an inclusive search measures both
    // bounds from 5 and gets 2 to 8.
    if (last == end || s.inclusive) {
      if (!calculate_ranges(cl, last, context, &left, &right)) return -1;
    } else if (!calculate_ranges(cl, last, context, &left, &unused) ||
               !calculate_ranges(cl, end, context, &unused, &right)) {
      return -1;
    }
  } else {
    last = end = s.base == MatchEndField ? cl->range[i].end
                 : s.base == TargetField ? cl->targets[i]
                                         : cl->keywords[i];
    // A negative position means that the range has no base, so it is ruled out before any window
    // is computed.
    if (last < 0 || !calculate_ranges(cl, last, context, &left, &right)) return -1;
  }
  // Direction cuts at the start of the base even for a longer match. With direction 2 the tokens
  // of the match therefore stay in the window, and only the test against last and end in the loop
  // takes them out.
  if (s.direction == 1) right = last;
  if (s.direction == 2) left = last;
  // Candidates with their ordering key: smaller first.
  std::vector<std::tuple<int, int, int>> candidates;
  for (int p = left; p <= right; ++p) {
    if (!s.inclusive && p >= last && p <= end) continue;
    if (!eval_bool(constraint, nullptr, p)) continue;
    int distance = std::abs(p - last);
    int side = p > last ? 1 : 0;
    // The keys turn each strategy into a search for the minimum. From base 10, nearest gives
    // position 8 the key (2, 0, 8) and position 12 the key (2, 1, 12), so the left one wins the
    // tie; farthest negates only the distance, which keeps that rule.
    switch (s.strategy) {
      case SEARCH_LEFTMOST:
        candidates.emplace_back(p, 0, p);
        break;
      case SEARCH_RIGHTMOST:
        candidates.emplace_back(-p, 0, p);
        break;
      case SEARCH_NEAREST:
        candidates.emplace_back(distance, side, p);
        break;
      default:
        candidates.emplace_back(-distance, side, p);
    }
  }
  if (candidates.empty()) return -1;
  // Tuples compare element by element, and the third element is the position itself.
  return std::get<2>(*std::min_element(candidates.begin(), candidates.end()));
}

// Random results, bases and searches against the definition: every
// strategy, direction, base field, window unit and both inclusions.
TEST_F(TargetsTest, SearchAgreesWithItsDefinition) {
  // A fixed seed makes each run draw the same cases, so a failure can be repeated.
  std::mt19937 random(20240601);
  const char *const units[] = {"words", "s", "p", "text"};
  // The last two hold everywhere and nowhere, which covers a hit on the first candidate as well as
  // a search that goes through the whole window in vain.
  Tree constraints[] = {Tree(WordIn({"The", "tea", "."})), Tree(WordIn({"café"})),
                        Tree(make_const(1)), Tree(make_const(0))};
  int searches = 0, found = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Range> ranges;
    std::vector<int> targets, keywords;
    // Starts rise by 1 to 5 and a range has at most 4 tokens, so neighbours may overlap but stay
    // in order. The first start is at most 3, so there is at least one range.
    for (int start = random() % 4; start < 23; start += 1 + random() % 5) {
      int end = std::min(22, start + static_cast<int>(random() % 4));
      ranges.push_back({start, end});
      // Gives values from -2 to 22; the negative ones stand for ranges without a target.
      targets.push_back(static_cast<int>(random() % 25) - 2);
      keywords.push_back(static_cast<int>(random() % 23));
    }
    CorpusList *cl = Sub(ranges, targets);
    cl->keywords = static_cast<int *>(cl_malloc(sizeof(int) * keywords.size()));
    std::copy(keywords.begin(), keywords.end(), cl->keywords);
    // The values 0 to 3 are the four position fields, and NoField, which is 4, is never drawn. The
    // braces matter too: they fix the order of the draws from left to right, which the arguments
    // of a function call would not.
    Search s{static_cast<FieldType>(random() % 4), static_cast<int>(random() % 2),
             static_cast<int>(random() % 4),       static_cast<int>(random() % 3),
             1 + static_cast<int>(random() % 4),   units[random() % 4]};
    Constrainttree constraint = constraints[random() % 4].get();
    std::vector<int> expected;
    // Must be computed before evaluate_target runs, because that call overwrites the targets,
    // which may be the base of this very search.
    for (int i = 0; i < cl->size; ++i) expected.push_back(reference_search(cl, i, s, constraint));
    // The goal is the target field, so that ranges and keywords stay put.
    ASSERT_EQ(evaluate_target(cl, TargetField, s.base, s.inclusive, s.strategy, constraint,
                              s.direction, s.units, s.unit),
              1);
    SCOPED_TRACE("base " + std::to_string(s.base) + " strategy " + std::to_string(s.strategy) +
                 " direction " + std::to_string(s.direction) + " inclusive " +
                 std::to_string(s.inclusive) + " " + std::to_string(s.units) + " " + s.unit);
    EXPECT_EQ(Values(cl->targets, cl->size), expected);
    EXPECT_EQ(RangesOf(cl), ranges);
    searches += cl->size;
    found += static_cast<int>(
        std::count_if(expected.begin(), expected.end(), [](int p) { return p >= 0; }));
  }
  // The comparison means something only if most searches find a position.
  EXPECT_GT(found, searches / 2);
}

// The cases that show the order of the candidates, on a single range.
TEST_F(TargetsTest, SearchOrder) {
  struct Case {
    Range match;
    int target;  // base position for base TargetField
    Search search;
    int found;
  };
  // In the first two cases the window is 8 to 12 with hits at both ends, each at distance 2. For
  // the sentence cases, one region around 6 is 5 to 12, and a second region on the right extends
  // the window to 17.
  const Case cases[] = {
      // Equal distances: the left side wins.
      {{10, 10}, 10, {TargetField, 0, SEARCH_NEAREST, 0, 2, "words"}, 8},
      {{10, 10}, 10, {TargetField, 0, SEARCH_FARTHEST, 0, 2, "words"}, 8},
      // A match base is never chosen unless the search is inclusive.
      {{5, 9}, -1, {MatchField, 0, SEARCH_NEAREST, 2, 3, "words"}, 10},
      {{5, 9}, -1, {MatchField, 1, SEARCH_NEAREST, 2, 3, "words"}, 5},
      {{5, 9}, -1, {MatchField, 0, SEARCH_NEAREST, 1, 3, "words"}, 4},
      {{5, 9}, -1, {MatchField, 0, SEARCH_FARTHEST, 2, 3, "words"}, 12},
      {{5, 9}, -1, {MatchField, 0, SEARCH_FARTHEST, 1, 3, "words"}, 2},
      // Without direction the distance counts from the match start.
      {{5, 9}, -1, {MatchField, 0, SEARCH_NEAREST, 0, 3, "words"}, 4},
      // One region: the sentence holding the base.
      {{6, 6}, -1, {MatchField, 0, SEARCH_LEFTMOST, 0, 1, "s"}, 5},
      {{6, 6}, -1, {MatchField, 0, SEARCH_RIGHTMOST, 0, 1, "s"}, 12},
      {{6, 6}, -1, {MatchField, 0, SEARCH_RIGHTMOST, 0, 2, "s"}, 17},
      // A base beyond the corpus has no window.
      {{0, 0}, 30, {TargetField, 1, SEARCH_NEAREST, 0, 10, "words"}, -1},
      {{6, 6}, -1, {MatchEndField, 0, SEARCH_LEFTMOST, 0, 1, "S"}, -1},
  };
  Tree any(make_const(1));
  // Holds at 8 and at 12 but at no other position of the window around 10, so the tie alone
  // decides.
  Tree points(WordIn({"crème", "."}));
  for (const Case &c : cases) {
    CorpusList *cl = Sub({c.match}, {c.target});
    Constrainttree constraint = c.search.base == TargetField ? points.get() : any.get();
    std::string err = stderr_of([&] {
      // The result goes to the keywords so that neither the match nor the target, which serve as
      // bases, is changed by the search.
      evaluate_target(cl, KeywordField, c.search.base, c.search.inclusive, c.search.strategy,
                      constraint, c.search.direction, c.search.units, c.search.unit);
    });
    // Attribute names keep their case, unlike the word units, so "S" is not the attribute "s". The
    // call stops before it stores anything, and there is no keyword array to look at.
    if (std::string(c.search.unit) == "S") {
      EXPECT_EQ(err, "ZEL Error:\n\tCan't find attribute MINI.S\n");
      continue;
    }
    ASSERT_NE(cl->keywords, nullptr);
    EXPECT_EQ(cl->keywords[0], c.found) << c.match.start << ".." << c.match.end << " strategy "
                                        << c.search.strategy << " direction " << c.search.direction;
  }
}

// A found position moves the match or matchend; the other end follows
// where the range would turn round, and the ranges are sorted again.
TEST_F(TargetsTest, SearchMovesMatchAndMatchend) {
  // Holds at 4, 12, 17 and 22, which are the only positions the two searches below can find.
  Tree punctuation(WordIn({"."}));
  CorpusList *cl = Sub({{0, 1}, {6, 7}, {13, 14}});
  ASSERT_EQ(evaluate_target(cl, MatchEndField, MatchField, 0, SEARCH_NEAREST, punctuation.get(), 2,
                            10, "words"),
            1);
  EXPECT_EQ(RangesOf(cl), (std::vector<Range>{{0, 4}, {6, 12}, {13, 17}}));
  // Leftwards from the match start: an end before the start is raised.
  ASSERT_EQ(evaluate_target(cl, MatchEndField, MatchField, 0, SEARCH_NEAREST, punctuation.get(), 1,
                            10, "words"),
            1);
  // The start at 0 has nothing to its left, so that range keeps its end. The others find 4 and 12,
  // both before their starts, and their ends stop at 6 and 13.
  EXPECT_EQ(RangesOf(cl), (std::vector<Range>{{0, 4}, {6, 6}, {13, 13}}));
  // Every successful search marks the entry as changed.
  EXPECT_EQ(cl->needs_update, 1);

  // Both starts move to crème (8), but not beyond their ends: [8, 10]
  // comes after [3, 3] now, and the targets go along.
  Tree creme(WordIn({"crème"}));
  cl = Sub({{0, 10}, {2, 3}}, {7, 9});
  // Both searches find 8. The first start becomes min(8, 10) = 8 and the second min(8, 3) = 3,
  // which reverses the order of the two ranges until they are sorted.
  ASSERT_EQ(
      evaluate_target(cl, MatchField, MatchField, 1, SEARCH_NEAREST, creme.get(), 2, 20, "words"),
      1);
  EXPECT_EQ(RangesOf(cl), (std::vector<Range>{{3, 3}, {8, 10}}));
  EXPECT_EQ(Values(cl->targets, cl->size), (std::vector<int>{9, 7}));
}

TEST_F(TargetsTest, SearchErrors) {
  Tree any(make_const(1));
  CorpusList *cl = Sub({{0, 1}});
  struct Case {
    FieldType base;
    Constrainttree constraint;
    int units;
    const char *unit;
    const char *message;
  };
  // Each case violates one condition and passes those checked before it. A unit other than "word"
  // or "words" is looked up as a structural attribute only, so "lemma" is refused just like
  // "nosuch".
  const Case cases[] = {
      {MatchField, nullptr, 1, "words", "Constraing pattern missing in 'set target' command."},
      {TargetField, any.get(), 1, "words", "Can't start from base TARGET, none defined"},
      {KeywordField, any.get(), 1, "words", "Can't start from base KEYWORD, none defined"},
      {NoField, any.get(), 1, "words", "Illegal base field (#4) in 'set target' command."},
      {MatchField, any.get(), 0, "words",
       "Invalid search space (0 units) in 'set target' command."},
      {MatchField, any.get(), 1, "nosuch", "Can't find attribute MINI.nosuch"},
      {MatchField, any.get(), 1, "lemma", "Can't find attribute MINI.lemma"},
  };
  for (const Case &c : cases) {
    int result = -1;
    stderr_of([&] {
      result = evaluate_target(cl, TargetField, c.base, 0, SEARCH_LEFTMOST, c.constraint, 0,
                               c.units, c.unit);
    });
    EXPECT_EQ(result, 0) << c.message;
    EXPECT_STREQ(last_zel_error_message, c.message);
    // A refused call stores nothing. The case with base TargetField depends on this as well, since
    // it needs an entry without targets.
    EXPECT_EQ(cl->targets, nullptr);
  }
  // A range count without its array, and an entry without ranges.
  Range *ranges = cl->range;
  cl->range = nullptr;
  stderr_of([&] {
    EXPECT_EQ(evaluate_target(cl, TargetField, MatchEndField, 0, 0, any.get(), 0, 1, "words"), 0);
  });
  // Gives the array back to the entry, which has to own it again before the next Sub replaces that
  // entry.
  cl->range = ranges;
  EXPECT_STREQ(last_zel_error_message, "No ranges for start of search");
  // The helper allocates room for one range even for an empty list, so it is the size of 0 and not
  // a null array that is reported.
  CorpusList *empty = Sub({});
  stderr_of([&] {
    EXPECT_EQ(evaluate_target(empty, TargetField, MatchField, 0, 0, any.get(), 0, 1, "words"), 0);
  });
  EXPECT_STREQ(last_zel_error_message, "Corpus is empty.");
}

// The interrupt hook stops the search: results found so far are kept.
int stop_evaluation() {
  // The search and subset loops test this flag before each further step, so clearing it ends them
  // without any other signal.
  EvaluationIsRunning = 0;
  return 1;
}

TEST_F(TargetsTest, InterruptedSearchKeepsWhatItFound) {
  // Each range fails 20 tests (positions 1 .. 20) before it finds 21, so
  // the hook runs at the 1000th failure, in range 49.
  CorpusList *cl = Sub(std::vector<Range>(200, Range{0, 0}));
  Tree ferme(WordIn({"fermé"}));
  setInterruptCallback(stop_evaluation);
  std::string err = stderr_of([&] {
    EXPECT_EQ(evaluate_target(cl, TargetField, MatchField, 0, SEARCH_LEFTMOST, ferme.get(), 0, 30,
                              "words"),
              1);
  });
  EXPECT_EQ(err, "Warning:\n\tEvaluation interruted: results may be incomplete.\n");
  std::vector<int> targets = Values(cl->targets, cl->size);
  // Ranges 0 to 48 use up 49 * 20 = 980 failures. Range 49 reaches the 1000th at position 20 and
  // stops one short of the hit at 21, so it counts among the 200 - 49 = 151 without a target.
  EXPECT_EQ(std::count(targets.begin(), targets.end(), 21), 49);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), -1), 151);
  EXPECT_EQ(EvaluationIsRunning, 0);
}

TEST_F(TargetsTest, ProgressLine) {
  progress_bar = 1;
  CorpusList *cl = Sub({{0, 0}, {5, 5}});
  Tree any(make_const(1));
  std::string err = stderr_of([&] {
    evaluate_target(cl, TargetField, MatchField, 0, SEARCH_LEFTMOST, any.get(), 0, 1, "words");
  });
  // The share is shown before a range is searched, so two ranges give (0 + 1) / 2 = 0 and (100 +
  // 1) / 2 = 50 percent, and 100 does not appear.
  for (const char *part : {"[pass 1 of 1:     preparing]", "[pass 1 of 1:   0% complete]",
                           "[pass 1 of 1:  50% complete]", "[pass 1 of 1:   cleaning up]"}) {
    EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
  }
}

// ---- set_target ------------------------------------------------------------------

TEST_F(TargetsTest, SetTargetResults) {
  CorpusList *cl = Sub({{0, 1}, {5, 8}});
  struct Case {
    FieldType goal, source;
    int result;
    const char *message;  // the last message, or NULL for none
  };
  // The cases run in this order on one entry and build on each other. The two copies from missing
  // arrays must come first; then the targets are filled from the match ends, copied to the
  // keywords and deleted. A reported problem can still give 1.
  const Case cases[] = {
      {TargetField, TargetField, 0, "Fields are identical."},
      {KeywordField, TargetField, 1, "No collocates / targets defined for A\n"},
      {MatchField, KeywordField, 1, "No keyword defined for A\n"},
      {MatchEndField, NoField, 1, "Can't delete match or matchend field from A\n"},
      {TargetField, MatchEndField, 1, nullptr},
      {KeywordField, TargetField, 1, nullptr},
      {TargetField, NoField, 1, nullptr},
  };
  for (const Case &c : cases) {
    // A marker that survives only if the call reports nothing, which is how the last three cases
    // are checked.
    strcpy(last_zel_error_message, "none");
    int result = -1;
    stderr_of([&] { result = set_target(cl, c.goal, c.source); });
    EXPECT_EQ(result, c.result) << c.goal << " from " << c.source;
    EXPECT_STREQ(last_zel_error_message, c.message != nullptr ? c.message : "none");
  }
  EXPECT_EQ(cl->targets, nullptr);
  // The keywords still hold the match ends 1 and 8 although the targets they were copied from are
  // gone, so the two arrays are separate.
  EXPECT_EQ(Values(cl->keywords, cl->size), (std::vector<int>{1, 8}));
  stderr_of([&] { EXPECT_EQ(set_target(Sub({}), TargetField, MatchField), 0); });
  EXPECT_STREQ(last_zel_error_message, "Corpus is empty, nothing to be done.");
}

// ---- evaluate_subset -------------------------------------------------------------

TEST_F(TargetsTest, SubsetKeepsTheRangesWhoseFieldHolds) {
  Tree noun_words(WordIn({"café", "crème", "tea"}));
  struct Case {
    FieldType field;
    std::vector<Range> kept;
  };
  // The words occur at 1, 8, 11, 14 and 19. Of the starts 0, 1, 5, 10 and 14, only 1 and 14 are
  // among them; of the ends 1, 2, 9, 11 and 16, only 1 and 11; of the targets, only 8. NoField
  // yields no position, so nothing is kept.
  const Case cases[] = {
      {MatchField, {{1, 2}, {14, 16}}},
      {MatchEndField, {{0, 1}, {10, 11}}},
      {TargetField, {{10, 11}}},  // a target of -1 never holds
      {NoField, {}},
  };
  for (const Case &c : cases) {
    // The filter deletes ranges from the entry itself, so each case needs a fresh one.
    CorpusList *cl = Sub({{0, 1}, {1, 2}, {5, 9}, {10, 11}, {14, 16}}, {-1, -1, 6, 8, 3});
    ASSERT_EQ(evaluate_subset(cl, c.field, noun_words.get()), 1);
    EXPECT_EQ(RangesOf(cl), c.kept) << "field " << c.field;
  }
  // A temporary corpus is filtered the same way.
  CorpusList *tmp = make_temp_corpus(Sub({{0, 1}, {1, 2}}), "RHS");
  ASSERT_EQ(evaluate_subset(tmp, MatchField, noun_words.get()), 1);
  EXPECT_EQ(RangesOf(tmp), (std::vector<Range>{{1, 2}}));
}

TEST_F(TargetsTest, SubsetInternalErrors) {
  Tree any(make_const(1));
  CorpusList *cl = Sub({{0, 1}});
  struct Case {
    CorpusList *cl;
    FieldType field;
    Constrainttree constraint;
    const char *message;
  };
  // The messages quote the condition that was not met. A system corpus is refused because the
  // filter works in place and accepts only SUB and TEMP entries.
  const Case cases[] = {
      {nullptr, MatchField, any.get(), "Internal error: cl && constr"},
      {cl, MatchField, nullptr, "Internal error: cl && constr"},
      {findcorpus("MINI", SYSTEM, 0), MatchField, any.get(),
       "Internal error: cl->type == SUB || cl->type == TEMP"},
      {cl, TargetField, any.get(), "Internal error: cl->targets"},
      {cl, KeywordField, any.get(), "Internal error: cl->keywords"},
  };
  for (const Case &c : cases) {
    stderr_of([&] { EXPECT_EQ(evaluate_subset(c.cl, c.field, c.constraint), 0); });
    EXPECT_STREQ(last_zel_error_message, c.message);
  }
  // The refused calls have left the range where it was.
  EXPECT_EQ(cl->size, 1);
}

TEST_F(TargetsTest, InterruptedSubsetDeletesWhatIsLeft) {
  // The constraint holds for all 2500 ranges, so only the interrupt can remove any. A subset polls
  // after every 1000 ranges, whether they pass or not: the callback runs once range 999 is tested,
  // and ranges 1000 to 2499 are deleted untested.
  CorpusList *cl = Sub(std::vector<Range>(2500, Range{3, 3}));
  Tree any(make_const(1));
  setInterruptCallback(stop_evaluation);
  std::string err = stderr_of([&] { EXPECT_EQ(evaluate_subset(cl, MatchField, any.get()), 1); });
  EXPECT_EQ(err, "Warning:\n\tEvaluation interruted: results may be incomplete.\n");
  EXPECT_EQ(cl->size, 1000);
  EXPECT_EQ(EvaluationIsRunning, 0);
}

}  // namespace
