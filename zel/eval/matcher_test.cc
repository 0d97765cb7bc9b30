// The matching engine against the reference matcher on random queries,
// and the parts of the engine that whole queries do not show: the
// documented entry points one by one, interrupts, limits.

#include "zel/eval/matcher.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "cl/positional.h"
#include "cl/structural.h"
#include "zel/eval/builtins.h"
#include "zel/eval/constraint_eval.h"
#include "zel/eval/initial_lists.h"
#include "zel/eval/query_generator.h"
#include "zel/eval/query_test_util.h"
#include "zel/eval/selective.h"
#include "zel/eval/simulation.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/command_test_util.h"
#include "zel/front/constraint_builders.h"
#include "zel/front/interrupts.h"
#include "zel/front/query_builders.h"

namespace zel::testing {
namespace {

// The corpus entries the random queries run on: two copies of one corpus
// (plain and compressed only) and a subcorpus of it with gaps and
// overlaps.
struct Target {
  const char *activate;
  const char *label;
};
constexpr Target kTargets[] = {{"RAND;", "rand"},
                               {"RAND_Z;", "rand_z"},
                               {"RAND; R = [pos=\"NOUN\"] expand to 2; R;", "subcorpus"}};

// Errors a random query may rightly get: the engine refuses these queries.
bool RefusedRightly(const std::string &messages) {
  for (const char *m : {"Query matches empty string", "not allowed in query initial position",
                        "Query is vacuous"}) {
    if (messages.find(m) != std::string::npos) return true;
  }
  return false;
}

// ZEL_RANDOM_QUERIES and ZEL_RANDOM_SEED run more (or other) queries.
int FromEnvironment(const char *name, int fallback) {
  const char *value = getenv(name);
  return value != nullptr ? atoi(value) : fallback;
}

// The ways the engine can evaluate a query, which must all give the same
// matches: every initial position or the selective path, on one thread or
// on several.
struct Mode {
  const char *name;
  int selective;
  int threads;
};
constexpr Mode kModes[] = {
    {"full, 1 thread", 0, 1},
    {"selective, 1 thread", 2, 1},
    {"full, 4 threads", 0, 4},
    {"selective, 4 threads", 2, 4},
};

// Sets the mode for what fn runs; the threaded path is taken however few
// the starts.
template <typename Fn>
void InMode(const Mode &mode, Fn fn) {
  const int selective = selective_evaluation, threads = worker_threads;
  const long long min_candidates = threaded_min_candidates;
  selective_evaluation = mode.selective;
  worker_threads = mode.threads;
  threaded_min_candidates = 0;
  fn();
  selective_evaluation = selective;
  worker_threads = threads;
  threaded_min_candidates = min_candidates;
}

TEST(MatcherAgainstReference, RandomQueries) {
  StartQueryInterpreter();
  silent = 1;
  hard_boundary = 8;
  QueryGenerator generator(static_cast<unsigned>(FromEnvironment("ZEL_RANDOM_SEED", 20240611)));
  int compared = 0, nonempty = 0, refused = 0, too_big = 0, failures = 0;
  const long long selective_before = selective_runs, threaded_before = threaded_runs;
  const long long direct_before = direct_runs;
  const int kQueries = FromEnvironment("ZEL_RANDOM_QUERIES", 3000);
  const char *strategies[] = {"traditional", "shortest", "standard", "longest"};
  for (int n = 0; n < kQueries && failures < 5; ++n) {
    const Target &target = kTargets[n % 3];
    stderr_of([&] { ASSERT_EQ(zel_parse_string(target.activate), 1); });
    const char *strategy = strategies[generator.Below(4)];
    set_string_option_value("MatchingStrategy", strategy);
    strict_regions = !generator.Chance(0.2);
    const std::string query = generator.Next();
    int ok = 0;
    const std::string messages = stderr_of([&] { ok = zel_parse_string(query.c_str()); });
    if (!ok) {
      EXPECT_TRUE(RefusedRightly(messages)) << query << "\n" << messages;
      failures += RefusedRightly(messages) ? 0 : 1;
      ++refused;
      continue;
    }
    Matches expected;
    std::string why;
    CorpusList *queried = current_corpus;
    if (!ReferenceResult(query, queried, &expected, &why, 2000000)) {
      ASSERT_EQ(why, "too many paths") << query;
      ++too_big;
      continue;
    }
    ++compared;
    for (const Mode &mode : kModes) {
      InMode(mode, [&] {
        set_current_corpus(queried, 0);
        stderr_of([&] { ok = zel_parse_string(query.c_str()); });
      });
      const Matches got = MatchesOf(findcorpus("Last", SUB, 0));
      if (&mode == &kModes[0]) nonempty += got.empty() ? 0 : 1;
      if (!ok || Show(got) != Show(expected)) {
        ++failures;
        ADD_FAILURE() << target.label << ", " << strategy << (strict_regions ? "" : ", not strict")
                      << ", " << mode.name << ": " << query << "\n engine:   " << Show(got)
                      << "\n reference:" << Show(expected);
        break;
      }
    }
  }
  const long long selective = selective_runs - selective_before;
  const long long threaded = threaded_runs - threaded_before;
  std::cout << "[ random  ] " << compared << " queries compared with the reference (" << nonempty
            << " with matches, " << selective << " selective runs, " << threaded << " threaded), " << refused << " refused, "
            << too_big << " too big for it, " << failures << " differences\n";
  EXPECT_GT(compared, kQueries * 3 / 4);
  // The selective path must be among those compared.
  EXPECT_GT(selective, compared / 20);
  EXPECT_GT(threaded, compared / 4);
  EXPECT_GT(direct_runs - direct_before, compared / 50);
}

// A query of one token pattern and nothing else takes its pattern's
// positions as the result; anything that could make a match differ from
// its one token is evaluated in full.  Both must agree with the plain
// algorithm (the shortcuts off) on every corpus entry and strategy.
TEST(Matcher, SingleTokenQueriesAreTheirPatternsPositions) {
  StartQueryInterpreter();
  silent = 1;
  hard_boundary = 8;
  const struct {
    const char *query;
    bool direct;
  } cases[] = {
      {"[pos=\"NOUN\"];", true},
      {"[pos!=\"NOUN\"];", true},             // a complement within the ranges
      {"[pos=\"NOUN\" & word=\".*e.*\"];", true},
      {"[pos=\"NOUN\"] cut 3;", true},
      {"a:[pos=\"NOUN\"];", true},            // a label set but never read
      {"[pos=\"NOUN\"] within s;", false},     // starts outside a region do not match
      {"@[pos=\"NOUN\"];", false},
      {"a:[pos=\"NOUN\"] :: a.word = \"x\";", false},
      {"[pos=\"NOUN\"] [pos=\"VERB\"]?;", false},
      {"[pos=\"NOUN\"] [pos=\"VERB\"];", false},
      {"<s> [pos=\"NOUN\"];", false},
      {"[pos=\"NOUN\"] </s>;", false},
  };
  const char *strategies[] = {"traditional", "shortest", "standard", "longest"};
  for (const Target &target : kTargets) {
    for (const char *strategy : strategies) {
      for (const auto &c : cases) {
        stderr_of([&] { ASSERT_EQ(zel_parse_string(target.activate), 1); });
        set_string_option_value("MatchingStrategy", strategy);
        CorpusList *queried = current_corpus;
        Matches plain, got;
        InMode(kModes[0], [&] {
          ASSERT_EQ(zel_parse_string(c.query), 1) << c.query;
          plain = MatchesOf(findcorpus("Last", SUB, 0));
        });
        const long long before = direct_runs;
        set_current_corpus(queried, 0);
        ASSERT_EQ(zel_parse_string(c.query), 1) << c.query;
        got = MatchesOf(findcorpus("Last", SUB, 0));
        EXPECT_EQ(direct_runs - before, c.direct ? 1 : 0) << target.label << ", " << c.query;
        EXPECT_EQ(Show(got), Show(plain)) << target.label << ", " << strategy << ", " << c.query;
        if (std::string(c.query).find("cut") != std::string::npos) {
          EXPECT_EQ(got.size(), 3u) << target.label;
        }
      }
    }
  }
}

// The workers take slices of a single initial list themselves, in a
// context of tokens and of regions, with a cut; the result is the serial
// one.
TEST(Matcher, ThreadsTakeSlicesOfTheInitialList) {
  StartQueryInterpreter();
  silent = 1;
  hard_boundary = 8;
  for (const Target &target : kTargets) {
    for (const char *query : {"[pos=\"DET\"] [pos=\"ADJ\"]* [pos=\"NOUN\"];",
                              "[pos=\"DET\"] [pos=\"ADJ\"]* [pos=\"NOUN\"] within s;",
                              "[pos=\"DET\"] []* [pos=\"NOUN\"] within 2 s cut 5;",
                              "[pos!=\"DET\"] [] within s;"}) {
      stderr_of([&] { ASSERT_EQ(zel_parse_string(target.activate), 1); });
      CorpusList *queried = current_corpus;
      Matches serial, threaded;
      InMode(kModes[0], [&] {
        ASSERT_EQ(zel_parse_string(query), 1) << query;
        serial = MatchesOf(findcorpus("Last", SUB, 0));
      });
      const long long before = threaded_runs;
      InMode(kModes[2], [&] {
        set_current_corpus(queried, 0);
        ASSERT_EQ(zel_parse_string(query), 1) << query;
        threaded = MatchesOf(findcorpus("Last", SUB, 0));
      });
      EXPECT_EQ(threaded_runs - before, 1) << query;
      EXPECT_FALSE(serial.empty()) << target.label << ", " << query;
      EXPECT_EQ(Show(threaded), Show(serial)) << target.label << ", " << query;
    }
  }
}

// ---- Initial match lists ---------------------------------------------------------------

// The positions of corpus's ranges where ct holds, one by one.
std::vector<int> Holding(Constrainttree ct, const CorpusList *corpus) {
  std::vector<int> out;
  for (const Range &r : QueryRanges(corpus)) {
    for (int p = r.start; p <= r.end; ++p) {
      if (eval_bool(ct, nullptr, p)) out.push_back(p);
    }
  }
  return out;
}

// The initial list of ct, spelled out inside the ranges.
std::vector<int> Initial(Constrainttree ct, CorpusList *corpus) {
  Matchlist list;
  init_matchlist(&list);
  EXPECT_EQ(calculate_initial_matchlist_1(ct, &list, corpus), 1);
  std::vector<int> listed(list.start, list.start + list.tabsize), out;
  for (const Range &r : QueryRanges(corpus)) {
    for (int p = r.start; p <= r.end; ++p) {
      const bool in = std::binary_search(listed.begin(), listed.end(), p);
      if (in != (list.inverted != 0)) out.push_back(p);
    }
  }
  free_matchlist(&list);
  return out;
}

TEST(InitialLists, EveryWayOfComputingThemGivesThePositionsWhereTheConditionHolds) {
  StartQueryInterpreter();
  stderr_of([] { zel_parse_string("RAND; R = [pos=\"NOUN\"] expand to 2;"); });
  evalenv = nullptr;
  EvaluationIsRunning = 1;  // as during a query: clearing it stops a scan
  for (const char *name : {"RAND", "RAND_Z", "R"}) {
    CorpusList *corpus = findcorpus(name, UNDEF, 0);
    ASSERT_NE(corpus, nullptr) << name;
    Corpus *c = corpus->corpus;
    Attribute *word = cl_new_attribute(c, "word", ATTYPE_POSITIONAL);
    Attribute *pos = cl_new_attribute(c, "pos", ATTYPE_POSITIONAL);
    Attribute *s = cl_new_attribute(c, "s", ATTYPE_STRUCTURAL);
    auto cid = [&](Attribute *a, const char *v) { return make_cid(cl_str2id(a, v)); };
    auto eq = [&](Attribute *a, const char *v) {
      return make_op(cmp_eq, make_pa_ref(a), cid(a, v));
    };
    // f(word) > 2: not answered by the index.
    auto frequent = [&] {
      return make_op(cmp_gt, make_func(find_predefined("f"), {make_pa_ref(word)}), make_num(2));
    };
    auto first_of_s = [&] { return make_op(cmp_eq, make_struc_ref(s), make_num(5)); };
    std::vector<int> nouns = {cl_str2id(pos, "NOUN"), cl_str2id(pos, "ADJ")};
    std::sort(nouns.begin(), nouns.end());
    // The rarest and the most frequent word: lists far apart in size.
    int rarest = 0, commonest = 0;
    for (int id = 1; id < cl_max_id(word); ++id) {
      if (cl_id2freq(word, id) < cl_id2freq(word, rarest)) rarest = id;
      if (cl_id2freq(word, id) > cl_id2freq(word, commonest)) commonest = id;
    }
    auto word_is = [&](int id) { return make_op(cmp_eq, make_pa_ref(word), make_cid(id)); };
    // A regular expression is indexed but not error-free: both lists are
    // read and intersected.
    auto pos_regex = [&](const char *r) { return make_op(cmp_eq, make_pa_ref(pos), make_regex(r)); };
    struct Case {
      const char *what;
      Constrainttree ct;
    } cases[] = {
        {"id", eq(pos, "NOUN")},
        {"not id", make_op(cmp_ne, make_pa_ref(pos), cid(pos, "NOUN"))},
        {"string", make_op(cmp_eq, make_pa_ref(word), make_str("the"))},
        {"regex", make_op(cmp_eq, make_pa_ref(word), make_regex("c.*"))},
        {"not regex", make_op(cmp_ne, make_pa_ref(word), make_regex("c.*|t.*"))},
        {"all", make_op(cmp_eq, make_pa_ref(word), make_regex(".*"))},
        {"none", make_op(cmp_ne, make_pa_ref(word), make_regex(".*"))},
        {"list", make_idlist(pos, nouns)},
        {"not list", make_idlist(pos, nouns, 1)},
        {"and",
         make_op(op_and, eq(pos, "NOUN"), make_op(cmp_ne, make_pa_ref(word), make_regex("c.*")))},
        {"and inverted", make_op(op_and, make_idlist(pos, nouns, 1), eq(word, "the"))},
        {"and both inverted", make_op(op_and, make_idlist(pos, nouns, 1),
                                      make_op(cmp_ne, make_pa_ref(word), cid(word, "the")))},
        {"and filtered", make_op(op_and, frequent(), eq(pos, "DET"))},
        {"and filtered inverted", make_op(op_and, make_idlist(pos, nouns, 1), first_of_s())},
        {"and scanned", make_op(op_and, frequent(), first_of_s())},
        {"and of lists far apart", make_op(op_and, pos_regex("NOUN|VERB|DET|ADJ"), word_is(rarest))},
        {"and of lists far apart, the other way",
         make_op(op_and, word_is(commonest), pos_regex("NOUN|VERB|DET|ADJ"))},
        {"and of like lists", make_op(op_and, pos_regex("NOUN|VERB"), pos_regex("NOUN|ADJ"))},
        {"or of complements far apart",
         make_op(op_or, make_op(op_not, word_is(rarest)),
                 make_op(op_not, pos_regex("NOUN|VERB|DET|ADJ")))},
        {"or",
         make_op(op_or, eq(pos, "VERB"), make_op(cmp_eq, make_pa_ref(word), make_regex("c.*")))},
        {"or inverted", make_op(op_or, make_idlist(pos, nouns, 1), eq(word, "cat"))},
        {"or scanned", make_op(op_or, eq(pos, "VERB"), frequent())},
        {"not", make_op(op_not, make_op(op_and, eq(pos, "NOUN"), eq(word, "cat")))},
        {"boundary", make_op(cmp_ex, make_struc_ref(s))},
        {"true", make_const(1)},
        {"false", make_const(0)},
    };
    const long long galloped = intersection_runs;
    for (Case &c : cases) {
      Tree owned(c.ct);
      EXPECT_EQ(Initial(c.ct, corpus), Holding(c.ct, corpus)) << name << ": " << c.what;
    }
    EXPECT_GT(intersection_runs, galloped) << name;
  }
}

TEST(InitialLists, PatternListsAndTheDocumentedHelpers) {
  StartQueryInterpreter();
  CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
  Attribute *word = cl_new_attribute(mini->corpus, "word", ATTYPE_POSITIONAL);
  evalenv = nullptr;
  Matchlist list;
  init_matchlist(&list);
  EXPECT_EQ(get_corpus_positions(word, "café", &list), 2);
  EXPECT_EQ(std::vector<int>(list.start, list.start + 2), (std::vector<int>{1, 19}));
  free_matchlist(&list);
  EXPECT_EQ(get_corpus_positions(word, "nosuch", &list), 0);
  Range r[] = {{0, 4}, {13, 20}};
  EXPECT_EQ(get_matched_corpus_positions(word, "caf.*|T.*", 0, &list, r, 2), 4);
  EXPECT_EQ(std::vector<int>(list.start, list.start + 4), (std::vector<int>{0, 1, 13, 19}));
  free_matchlist(&list);
  EXPECT_EQ(get_matched_corpus_positions(word, ".*", 0, &list, r, 2), 23);
  EXPECT_EQ(list.whole_corpus, 1);
  free_matchlist(&list);

  // Off-range marking in a corpus of ranges [10,20] and [30,40]-like gaps.
  CorpusList gaps{};
  Range ranges[] = {{2, 4}, {10, 12}};
  gaps.range = ranges;
  gaps.size = 2;
  gaps.mother_size = 23;
  int starts[] = {0, 2, 4, 5, 9, 10, 12, 13, 20};
  int ends[] = {0, 2, 4, 5, 9, 10, 12, 13, 20};
  Matchlist ml;
  init_matchlist(&ml);
  ml.start = starts;
  ml.end = ends;
  ml.tabsize = 9;
  EXPECT_EQ(mark_offrange_cells(&ml, &gaps), 5);
  EXPECT_EQ(std::vector<int>(starts, starts + 9),
            (std::vector<int>{-1, 2, 4, -1, -1, 10, 12, -1, -1}));
  EXPECT_EQ(ends[3], -1);
}

// ---- The engine's other entry points ---------------------------------------------------------

TEST(Matcher, StoringResults) {
  CorpusList corpus{};
  corpus.type = TEMP;
  corpus.size = 3;
  corpus.range = static_cast<Range *>(cl_malloc(3 * sizeof(Range)));
  corpus.range[0] = {0, 4};
  corpus.range[1] = {5, 12};
  corpus.range[2] = {13, 17};
  corpus.keywords = static_cast<int *>(cl_calloc(3, sizeof(int)));
  Matchlist m;
  init_matchlist(&m);
  m.tabsize = 2;
  m.start = static_cast<int *>(cl_malloc(2 * sizeof(int)));
  m.end = static_cast<int *>(cl_malloc(2 * sizeof(int)));
  m.target = static_cast<int *>(cl_malloc(2 * sizeof(int)));
  m.start[0] = 1, m.end[0] = 2, m.target[0] = 2;
  m.start[1] = 14, m.end[1] = 16, m.target[1] = -1;
  // keep_ranges: the corpus's own ranges that hold a match.
  set_corpus_matchlists(&corpus, &m, 1, 1);
  ASSERT_EQ(corpus.size, 2);
  EXPECT_EQ(corpus.range[1].start, 13);
  EXPECT_NE(corpus.keywords, nullptr);
  // Otherwise the matches themselves, the targets moved over.
  set_corpus_matchlists(&corpus, &m, 1, 0);
  ASSERT_EQ(corpus.size, 2);
  EXPECT_EQ(corpus.range[0].start, 1);
  EXPECT_EQ(corpus.range[0].end, 2);
  ASSERT_NE(corpus.targets, nullptr);
  EXPECT_EQ(corpus.targets[0], 2);
  EXPECT_EQ(m.target, nullptr);
  EXPECT_EQ(corpus.keywords, nullptr);
  free_matchlist(&m);
  free(corpus.range);
  free(corpus.targets);
}

// The documented simulate(), as the alignment check will use it: every
// start a list entry, a counter, no initial pattern.
TEST(Matcher, SimulateRunsTheAutomatonFromEveryEntry) {
  StartQueryInterpreter();
  ASSERT_EQ(zel_parse_string("MINI;"), 1);
  // The environment of "[pos="DET"] @[pos="NOUN"]", built step by step.
  set_string_option_value("DefaultNonbrackAttr", "pos");
  prepare_input();
  prepare_Query();
  enter_match_label();
  const int a = do_NamedWfPattern(0, nullptr,
                                  do_WordformPattern(do_StringConstraint(cl_strdup("DET"), 0), 0));
  const int b = do_NamedWfPattern(1, nullptr,
                                  do_WordformPattern(do_StringConstraint(cl_strdup("NOUN"), 0), 0));
  enter_matchend_label();
  Evaltree tree = reg_seq(make_pattern_leaf(a), make_pattern_leaf(b));
  set_default_search_context();
  do_SearchPattern(tree, nullptr);
  set_string_option_value("DefaultNonbrackAttr", "word");
  ASSERT_EQ(generate_code, 1);
  evalenv = CurEnv;
  EvaluationIsRunning = 1;
  Matchlist list;
  init_matchlist(&list);
  int starts[] = {0, 1, 7, 13, 18, 30};
  list.tabsize = 6;
  list.start = static_cast<int *>(cl_malloc(sizeof starts));
  memcpy(list.start, starts, sizeof starts);
  list.end = static_cast<int *>(cl_malloc(sizeof starts));
  list.target = static_cast<int *>(cl_malloc(sizeof starts));
  int counter = 3;
  simulate(&list, &counter, 0, 0, nullptr, nullptr, nullptr, nullptr, -1);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(std::vector<int>(list.start, list.start + 6), (std::vector<int>{0, -1, 7, 13, -1, -1}));
  EXPECT_EQ(std::vector<int>(list.end, list.end + 4), (std::vector<int>{1, -1, 8, 14}));
  EXPECT_EQ(list.target[0], 1);
  free_matchlist(&list);
  prepare_input();
  drop_temp_corpora();
}

// ---- Interrupts and limits ----------------------------------------------------------------------

int interrupt_calls = 0;
int interrupt_at = 1;
int InterruptOnCall() {
  if (++interrupt_calls >= interrupt_at) EvaluationIsRunning = 0;
  return 1;
}

TEST(Matcher, AnInterruptedQueryKeepsTheMatchesOfTheStartsBeforeIt) {
  StartQueryInterpreter();
  silent = 0;
  // 100 transitions from every start: the hook is first called after
  // 20000, two hundred starts in.
  set_string_option_value("MatchingStrategy", "longest");
  ASSERT_EQ(zel_parse_string("RAND; Full = [] []* within 100;"), 1);
  const Matches full = MatchesOf(findcorpus("Full", SUB, 0));
  for (const Mode &mode : {kModes[0], kModes[2]}) {
    SCOPED_TRACE(mode.name);
    // Threads poll the hook before each batch of starts: the first call
    // ends the query before any start; a later one somewhere inside.
    for (int at : mode.threads == 1 ? std::vector<int>{1} : std::vector<int>{1, 2}) {
      interrupt_calls = 0;
      interrupt_at = at;
      setInterruptCallback(InterruptOnCall);
      int ok = 0;
      std::string messages;
      InMode(mode, [&] {
        messages = stderr_of([&] { ok = zel_parse_string("Part = [] []* within 100;"); });
      });
      setInterruptCallback(nullptr);
      EXPECT_EQ(ok, 1);
      const Matches part = MatchesOf(findcorpus("Part", SUB, 0));
      // A prefix: every match of the starts before the interrupt, and
      // nothing else.
      ASSERT_LE(part.size(), full.size());
      EXPECT_EQ(Show(part), Show(Matches(full.begin(), full.begin() + part.size())));
      // A later call may come only after the last start was evaluated:
      // then the result is complete and nothing was interrupted.
      const bool warned =
          messages.find("Evaluation interruted: results will be incomplete.") != std::string::npos;
      if (mode.threads == 1 || at == 1) {
        EXPECT_TRUE(warned);
      }
      if (!warned) {
        EXPECT_EQ(part.size(), full.size());
        continue;
      }
      EXPECT_EQ(interrupt_calls, at);
      ASSERT_LT(part.size(), full.size());
      if (mode.threads == 1) {
        EXPECT_GT(part.size(), 0u);
      }
      if (!part.empty()) {
        EXPECT_NE(part.back().start, full[part.size()].start);
      }
    }
  }
}

TEST(Matcher, TooManyLabelAssignmentsStopTheQuery) {
  StartQueryInterpreter();
  ASSERT_EQ(zel_parse_string("RAND;"), 1);
  int ok = 1;
  std::string messages = stderr_of([&] {
    ok = zel_parse_string(
        "a:[] []* b:[] []* c:[] []* d:[] []* e:[] :: a.word = e.word & b.word = c.word & "
        "c.pos = d.pos within 120;");
  });
  EXPECT_EQ(ok, 0);
  EXPECT_NE(messages.find("more than 65536 different label assignments"), std::string::npos)
      << messages;
}

TEST(Matcher, DebugTracesAndProgress) {
  StartQueryInterpreter();
  ASSERT_EQ(zel_parse_string("MINI;"), 1);
  struct {
    int *option;
    const char *text;
    bool on_stdout;
  } traces[] = {
      {&search_debug, "Search String: ``", true},
      {&debug_simulation, "Transition 0 --0-> 1  (pattern 0 TRUE at cpos=", false},
      {&debug_simulation, "Winning cpos found at 1", false},
      {&initial_matchlist_debug, "After initial matching for transition 0: ", false},
      {&initial_matchlist_debug, "After simulation for transition 0:\n ", false},
      {&initial_matchlist_debug, "Complete Matchlist after simulating transition 0: ", false},
      {&progress_bar, "    preparing", false},
      {&progress_bar, "% complete", false},
      {&progress_bar, "merging reslt", false},
      {&symtab_debug, "Contents of SYMBOL TABLE:", false},
  };
  for (auto t : traces) {
    *t.option = 1;
    ::testing::internal::CaptureStdout();
    std::string err = stderr_of([] { zel_parse_string("[pos=\"DET\"] [pos=\"NOUN\"];"); });
    std::string out = ::testing::internal::GetCapturedStdout();
    *t.option = 0;
    EXPECT_NE((t.on_stdout ? out : err).find(t.text), std::string::npos) << t.text;
  }
}

}  // namespace
}  // namespace zel::testing
