#include "zel/results/sorting.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "cl/random.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/ranges.h"
#include "zel/results/sorting_reference.h"
#include "zel/results/subcorpus_test_util.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The test corpora and SORTABLE.
const char *const kTestRegistry =
    ZEL_BINARY_DIR "/tests/registry:" ZEL_BINARY_DIR "/tests/registry-sorting";

// A clause as the grammar builds it (by word, match .. matchend,
// ascending unless changed).
struct Clause {
  const char *attribute = nullptr;
  int flags = 0;
  FieldType anchor1 = MatchField;
  int offset1 = 0;
  FieldType anchor2 = MatchEndField;
  int offset2 = 0;
  int ascending = 1;
  int reverse = 0;

  SortClause Make() const {
    return make_sort_clause(attribute ? cl_strdup(attribute) : nullptr, flags, anchor1, offset1,
                            anchor2, offset2, ascending, reverse);
  }
};

class SortingTest : public testing::Test {
 protected:
  void SetUp() override {
    zel::testing::list_system_corpora(kTestRegistry);
    UseExternalSorting = 0;
    insecure = 0;
  }
  void TearDown() override {
    setInterruptCallback(nullptr);
    release_system_corpora();
    if (!output_.empty()) fs::remove(output_);
  }

  static CorpusList *Sub(const char *corpus, const char *name, const std::vector<Range> &ranges,
                         const std::vector<int> &targets = {}) {
    return zel::testing::make_subcorpus(corpus, name, ranges, targets);
  }

  static std::vector<Range> Tokens(std::initializer_list<int> positions) {
    std::vector<Range> ranges;
    for (int p : positions) ranges.push_back({p, p});
    return ranges;
  }

  static int Sort(CorpusList *cl, const Clause &c, int cutoff = 0, Redir *redir = nullptr) {
    SortClause sc = c.Make();
    CaptureStderr();
    int rc = SortSubcorpus(cl, sc, cutoff, redir);
    GetCapturedStderr();
    FreeSortClause(sc);
    return rc;
  }

  static std::vector<int> Index(const CorpusList *cl) {
    if (cl->sortidx == nullptr) return {};
    return std::vector<int>(cl->sortidx, cl->sortidx + cl->size);
  }

  // What counting cl by c prints.
  std::string Count(CorpusList *cl, const Clause &c, int cutoff) {
    output_ = fs::temp_directory_path() / ("zel-count-" + std::to_string(getpid()));
    std::string name = output_.string();
    Redir redir{name.data(), "w", nullptr, 0, 0};
    EXPECT_EQ(Sort(cl, c, cutoff, &redir), 1) << last_zel_error_message;
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path output_;
};

// Expected orders worked out by hand on SORTABLE (0 the, 1 Cat, 2 sat,
// 3 The, 4 cat, 5 ran, 6 the, 7 hat, 8 sat, ... 12 walking, 13 talking,
// 14 talks, 15 walk).  In the C locale collation is byte order, so
// upper-case letters come first.
TEST_F(SortingTest, OrdersByHand) {
  const std::vector<Range> the_sat = Tokens({0, 2, 3, 6});
  const std::vector<Range> endings = Tokens({4, 8, 12, 13, 14, 15});
  const std::vector<Range> phrases = {{0, 2}, {3, 5}, {6, 7}, {6, 8}};
  Clause folded;
  folded.flags = 1;
  Clause descending;
  descending.ascending = 0;
  Clause reverse;
  reverse.reverse = 1;
  Clause backwards;  // from matchend to match
  backwards.anchor1 = MatchEndField;
  backwards.anchor2 = MatchField;
  Clause before;  // the token before the match, clamped at the corpus start
  before.offset1 = -1;
  before.anchor2 = MatchField;
  before.offset2 = -1;
  Clause by_pos;
  by_pos.attribute = "pos";
  const struct {
    const char *what;
    std::vector<Range> ranges;
    Clause clause;
    std::vector<int> order;
  } kCases[] = {
      {"one token, exact", the_sat, Clause{}, {2, 1, 0, 3}},
      // "the" and "The" tie under folding; the exact strings decide, then
      // the range number.
      {"one token, folded", the_sat, folded, {1, 2, 0, 3}},
      // Descending reverses the tie-break too.
      {"descending", the_sat, descending, {3, 0, 1, 2}},
      // From the last character: talking, walking, walk, talks, cat, sat.
      {"reverse", endings, reverse, {3, 2, 5, 4, 0, 1}},
      // Token 3 decides the first pair; the shorter span comes first.
      {"phrases", phrases, folded, {1, 0, 2, 3}},
      // sat Cat the / ran cat The / hat the / sat hat the
      {"backwards", phrases, backwards, {2, 1, 0, 3}},
      // the (clamped to position 0), the, sat, cat
      {"offset before", Tokens({0, 1, 3, 5}), before, {3, 2, 0, 1}},
      {"by pos", Tokens({0, 1, 2, 16}), by_pos, {0, 1, 3, 2}},
  };
  for (const auto &c : kCases) {
    CorpusList *cl = Sub("SORTABLE", "Hand", c.ranges);
    ASSERT_EQ(Sort(cl, c.clause), 1) << c.what << ": " << last_zel_error_message;
    EXPECT_EQ(Index(cl), c.order) << c.what;
  }
}

TEST_F(SortingTest, CountPrintsGroupsLargestFirst) {
  CorpusList *cl = Sub("SORTABLE", "Count", Tokens({0, 2, 3, 6, 8}));
  Clause folded;
  folded.flags = 1;
  // Display order: sat(2) sat(8) The(3) the(0) the(6); the group of "the"
  // prints its first member folded.
  EXPECT_EQ(Count(cl, folded, 1), "3\t2\tthe\n2\t0\tsat\n");
  EXPECT_EQ(Index(cl), (std::vector<int>{1, 4, 2, 0, 3}));
  EXPECT_EQ(Count(cl, folded, 3), "3\t2\tthe\n");
  pretty_print = 1;
  EXPECT_EQ(Count(cl, folded, 1), "3\tthe  [#2-#4]\n2\tsat  [#0-#1]\n");
  // Equal sizes keep the display order; descending reverses it.
  CorpusList *pairs = Sub("SORTABLE", "Pairs", {{0, 1}, {2, 2}, {6, 7}, {8, 8}});
  Clause descending;
  descending.ascending = 0;
  descending.reverse = 1;
  // Reversed spans: "taC eht", "tas", "tah eht", "tas".
  EXPECT_EQ(Count(pairs, descending, 1), "2\ttas  [#0-#1]\n1\ttah eht  [#2]\n1\ttaC eht  [#3]\n");
}

TEST_F(SortingTest, RefusalsLeaveTheEntryAlone) {
  CorpusList *cl = Sub("SORTABLE", "Refused", Tokens({0, 2}));
  CorpusList *empty = Sub("SORTABLE", "Empty", {});
  Clause unknown;
  unknown.attribute = "nosuch";
  Clause target;
  target.anchor2 = TargetField;
  Clause keyword;
  keyword.anchor1 = KeywordField;
  Clause nofield;
  nofield.anchor1 = NoField;
  const struct {
    CorpusList *cl;
    Clause clause;
    int cutoff;
    const char *message;
  } kCases[] = {
      {nullptr, Clause{}, 0, "No query result specified for sorting."},
      {empty, Clause{}, 0, "Nothing to sort (ignored),"},
      {cl, unknown, 0, "Can't find nosuch attribute for sorting (aborted)."},
      {cl, target, 0, "No target anchors defined (aborted)."},
      {cl, keyword, 2, "No keyword anchors defined (aborted)."},
      {cl, nofield, 0, "srt_anchor1 != NoField"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(Sort(c.cl, c.clause, c.cutoff), 0) << c.message;
    EXPECT_STREQ(last_zel_error_message, c.message);
    EXPECT_EQ(cl->sortidx, nullptr);
  }
  // No clause: counting needs one; sorting restores corpus order.
  CaptureStderr();
  EXPECT_EQ(SortSubcorpus(cl, nullptr, 1, nullptr), 0);
  GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message, "Count what? (e.g. 'by word')");
  ASSERT_EQ(Sort(cl, Clause{}), 1);
  EXPECT_NE(cl->sortidx, nullptr);
  EXPECT_EQ(SortSubcorpus(cl, nullptr, 0, nullptr), 1);
  EXPECT_EQ(cl->sortidx, nullptr);
}

// The sort and the count against i2compare and group2compare with the C
// library's quicksort, on random spans of corpora in both character sets,
// plain and compressed, with every flag, direction and span shape.
TEST_F(SortingTest, AgreesWithTheComparators) {
  std::mt19937 rng(7);
  const char *old_locale = setlocale(LC_COLLATE, nullptr);
  std::string saved = old_locale ? old_locale : "C";
  for (const char *locale : {"C", "C.UTF-8"}) {
    if (!setlocale(LC_COLLATE, locale)) continue;
    for (const char *corpus : {"SORTABLE", "MINI", "MINI_Z", "LATIN"}) {
      int size = findcorpus(corpus, SYSTEM, 0)->mother_size;
      std::vector<Range> ranges;
      for (int i = 0; i < 300; i++) {
        int start = rng() % size;
        ranges.push_back({start, std::min(size - 1, start + static_cast<int>(rng() % 4))});
      }
      std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
      });
      std::vector<int> targets;
      for (size_t i = 0; i < ranges.size(); i++)
        targets.push_back(rng() % 3 ? ranges[i].end + 2 : -1);
      CorpusList *cl = Sub(corpus, "Random", ranges, targets);
      for (int shape = 0; shape < 16; shape++) {
        Clause c;
        c.flags = shape & 3;
        c.reverse = shape >> 2 & 1;
        c.ascending = shape >> 3 & 1;
        if (shape % 5 == 1) {
          c.anchor1 = MatchEndField;
          c.anchor2 = MatchField;
        } else if (shape % 5 == 3) {
          c.anchor1 = TargetField;
          c.offset1 = -3;
        }
        std::string what = std::string(locale) + " " + corpus + " shape " + std::to_string(shape);
        std::string printed = Count(cl, c, 1);
        std::vector<int> fast = Index(cl);
        SortClause sc = c.Make();
        ASSERT_TRUE(zel::prepare_sort_state(cl, sc, true));
        FreeSortClause(sc);
        EXPECT_EQ(fast, zel::reference_sort_index()) << what;
        std::string expected;
        for (auto [first, count] : zel::reference_count_groups(fast))
          expected += std::to_string(count) + "\t" + std::to_string(first) + "\t";
        std::string heads;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
          size_t second_tab = line.find('\t', line.find('\t') + 1);
          heads += line.substr(0, second_tab + 1);
        }
        EXPECT_EQ(heads, expected) << what;
        zel::release_sort_state();
      }
    }
  }
  setlocale(LC_COLLATE, saved.c_str());
}

// A sort of most of a lexicon ranks all of it and later sorts reuse the
// ranks: of a few spans, of other spans, after the flags or the collation
// changed; each must order as the comparators do.
TEST_F(SortingTest, LaterSortsAgreeAfterRankingTheWholeLexicon) {
  std::mt19937 rng(11);
  const char *old_locale = setlocale(LC_COLLATE, nullptr);
  std::string saved = old_locale ? old_locale : "C";
  for (const char *corpus : {"LATIN", "MINI_Z"}) {
    const int size = findcorpus(corpus, SYSTEM, 0)->mother_size;
    std::vector<Range> every, few;
    for (int p = 0; p < size; p++) every.push_back({p, std::min(size - 1, p + p % 3)});
    for (int p = size - 1; p >= 0; p -= 1 + static_cast<int>(rng() % 5)) few.push_back({p, p});
    std::reverse(few.begin(), few.end());
    const struct {
      const char *locale;
      const std::vector<Range> *ranges;
      int flags;
    } kSteps[] = {{"C", &every, 0},     {"C", &few, 0},       {"C", &every, 0},
                  {"C", &few, 1},       {"C.UTF-8", &few, 1}, {"C.UTF-8", &every, 3},
                  {"C.UTF-8", &few, 3}, {"C", &few, 3}};
    for (const auto &step : kSteps) {
      if (!setlocale(LC_COLLATE, step.locale)) continue;
      CorpusList *cl = Sub(corpus, "Again", *step.ranges);
      Clause c;
      c.flags = step.flags;
      ASSERT_EQ(Sort(cl, c), 1) << last_zel_error_message;
      std::vector<int> fast = Index(cl);
      SortClause sc = c.Make();
      ASSERT_TRUE(zel::prepare_sort_state(cl, sc, true));
      FreeSortClause(sc);
      EXPECT_EQ(fast, zel::reference_sort_index())
          << corpus << " " << step.locale << " " << step.ranges->size() << " " << step.flags;
      zel::release_sort_state();
    }
  }
  setlocale(LC_COLLATE, saved.c_str());
}

// Keys by their definition: the generator state set from the seed and the
// range, two numbers discarded, the third taken.
std::vector<int> seeded_order(const std::vector<Range> &ranges, unsigned seed) {
  std::vector<std::pair<unsigned, int>> keyed;
  for (size_t i = 0; i < ranges.size(); i++) {
    unsigned start = ranges[i].start, end = ranges[i].end;
    cl_set_rng_state(seed + start, ((end - start) * seed) ^ end);
    cl_random();
    cl_random();
    keyed.emplace_back(cl_random(), static_cast<int>(i));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](auto a, auto b) { return a.first < b.first; });
  std::vector<int> order;
  for (auto [key, i] : keyed) order.push_back(i);
  return order;
}

TEST_F(SortingTest, RandomOrderIsReproducibleWithASeed) {
  std::vector<Range> ranges;
  for (int p = 0; p < 17; p++) ranges.push_back({p, std::min(16, p + p % 3)});
  CorpusList *cl = Sub("SORTABLE", "Shuffled", ranges);
  cl_set_rng_state(11, 12);
  ASSERT_EQ(SortSubcorpusRandomize(cl, 42), 1);
  std::vector<int> first = Index(cl);
  unsigned i1, i2;
  cl_get_rng_state(&i1, &i2);
  EXPECT_EQ(i1, 11u);  // a seeded order leaves the generator alone
  EXPECT_EQ(i2, 12u);
  ASSERT_EQ(SortSubcorpusRandomize(cl, 42), 1);
  EXPECT_EQ(Index(cl), first);
  EXPECT_EQ(first, seeded_order(ranges, 42));
  ASSERT_EQ(SortSubcorpusRandomize(cl, 0), 1);
  std::vector<int> unseeded = Index(cl);
  ASSERT_EQ(SortSubcorpusRandomize(cl, 0), 1);
  EXPECT_NE(Index(cl), unseeded);
  // Seed 0 consumes the generator's sequence: the keys are its next numbers.
  cl_set_rng_state(5, 6);
  ASSERT_EQ(SortSubcorpusRandomize(cl, 0), 1);
  cl_set_rng_state(5, 6);
  random_sort_keys = static_cast<unsigned *>(cl_malloc(sizeof(unsigned) * ranges.size()));
  for (size_t i = 0; i < ranges.size(); i++) random_sort_keys[i] = cl_random();
  std::vector<int> reference(ranges.size());
  for (size_t i = 0; i < ranges.size(); i++) reference[i] = static_cast<int>(i);
  srt_cl = cl;
  qsort(reference.data(), reference.size(), sizeof(int), random_compare);
  zel::release_sort_state();
  EXPECT_EQ(Index(cl), reference);

  CaptureStderr();
  EXPECT_EQ(SortSubcorpusRandomize(nullptr, 1), 0);
  GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message, "No query result specified for sorting.");
}

int clear_flag() {
  EvaluationIsRunning = 0;
  return 0;
}

TEST_F(SortingTest, InterruptDropsTheIndex) {
  CorpusList *cl = Sub("SORTABLE", "Interrupted", Tokens({0, 1, 2, 3}));
  setInterruptCallback(clear_flag);
  EXPECT_EQ(Sort(cl, Clause{}), 0);
  EXPECT_STREQ(last_zel_error_message,
               "Sort/count operation aborted by user (reset to default ordering).");
  EXPECT_EQ(cl->sortidx, nullptr);
  EXPECT_EQ(EvaluationIsRunning, 0);
}

TEST_F(SortingTest, RangeSortPutsRangesIntoCorpusOrder) {
  CorpusList *cl = Sub("SORTABLE", "Moved", {{5, 9}, {5, 12}, {3, 4}}, {7, 12, 3});
  cl->sortidx = static_cast<int *>(cl_malloc(3 * sizeof(int)));
  CaptureStderr();
  ASSERT_EQ(RangeSort(cl, 1), 1);
  GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message,
               "Sort ordering of named query Moved is out of date and has been deleted.\n\t"
               "Matching ranges are now sorted in ascending corpus order.");
  std::vector<std::pair<int, int>> ranges;
  for (int i = 0; i < cl->size; i++) ranges.emplace_back(cl->range[i].start, cl->range[i].end);
  // Of equal starts the shorter range comes first: the (start, end) order
  // of match lists, so set operations and reductions work on the result.
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{3, 4}, {5, 9}, {5, 12}}));
  EXPECT_EQ(std::vector<int>(cl->targets, cl->targets + 3), (std::vector<int>{3, 7, 12}));
  // The old order stays the display order.
  EXPECT_EQ(Index(cl), (std::vector<int>{1, 2, 0}));
  ASSERT_EQ(RangeSetop(cl, range_longest, nullptr, nullptr), 1);
  EXPECT_EQ(cl->size, 2);
  EXPECT_EQ(cl->range[1].end, 12);

  CaptureStderr();
  EXPECT_EQ(RangeSort(findcorpus("SORTABLE", SYSTEM, 0), 0), 0);
  GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message,
               "Argument to internal function RangeSort() is not a named query result.");

  std::mt19937 rng(3);
  std::vector<Range> shuffled;
  for (int i = 0; i < 500; i++)
    shuffled.push_back({static_cast<int>(rng() % 9), 9 + static_cast<int>(rng() % 7)});
  CorpusList *random = Sub("SORTABLE", "Shuffled", shuffled);
  std::vector<int> order = zel::reference_range_order(random);
  std::vector<Range> expected = shuffled;
  std::stable_sort(expected.begin(), expected.end(), [](const Range &a, const Range &b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  ASSERT_EQ(RangeSort(random, 0), 1);
  for (int j = 0; j < random->size; j++) {
    EXPECT_EQ(random->range[j].start, shuffled[order[j]].start);
    EXPECT_EQ(random->range[j].end, shuffled[order[j]].end);
    EXPECT_EQ(random->range[j].end, expected[j].end);
  }
  EXPECT_EQ(random->sortidx, nullptr);
}

// ---- External sort ----------------------------------------------------------

class ExternalSortTest : public SortingTest {
 protected:
  void SetUp() override {
    set_default_option_values();  // the default command
    SortingTest::SetUp();
    // The pipeline ends in gawk; where only another awk is installed a
    // stand-in on the PATH takes its place.
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    if (std::system("command -v gawk >/dev/null 2>&1") != 0) {
      bin_ = fs::temp_directory_path() / ("zel-gawk-" + std::to_string(getpid()));
      fs::create_directories(bin_);
      std::ofstream(bin_ / "gawk") << "#!/bin/sh\nexec awk \"$@\"\n";
      fs::permissions(bin_ / "gawk", fs::perms::owner_all);
      setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    }
    setenv("LC_ALL", "C", 1);
    UseExternalSorting = 1;
  }
  void TearDown() override {
    UseExternalSorting = 0;
    set_default_option_values();
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("LC_ALL");
    if (!bin_.empty()) fs::remove_all(bin_);
    SortingTest::TearDown();
  }

  static void SetCommand(const std::string &command) {
    ASSERT_EQ(set_string_option_value("ExternalSortCommand", command.c_str()), nullptr);
  }

  // Names of this process's temporary files.
  static std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> names;
    std::string prefix = "zelt." + std::to_string(getpid()) + ".";
    for (const auto &e : fs::directory_iterator("/tmp"))
      if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path());
    return names;
  }

  std::string old_path_;
  fs::path bin_;
};

TEST_F(ExternalSortTest, SortsThroughTheCommand) {
  CorpusList *cl = Sub("SORTABLE", "External", Tokens({0, 2, 3, 6}));
  ASSERT_EQ(Sort(cl, Clause{}), 1) << last_zel_error_message;
  EXPECT_EQ(Index(cl), (std::vector<int>{2, 1, 0, 3}));
  // "-r" reverses the key of the strings; the numeric key keeps its own
  // order.
  Clause descending;
  descending.ascending = 0;
  ASSERT_EQ(Sort(cl, descending), 1) << last_zel_error_message;
  EXPECT_EQ(Index(cl), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ExternalSortTest, KeyFileFormat) {
  CorpusList *cl = Sub("SORTABLE", "Keys", {{0, 1}, {3, 3}});
  fs::path copy = fs::temp_directory_path() / ("zel-keys-" + std::to_string(getpid()));
  // tee copies the key file, which the shell feeds it, to copy.
  SetCommand("tee " + copy.string() + " <");
  Clause c;
  c.flags = 1;
  c.reverse = 1;
  ASSERT_EQ(Sort(cl, c), 1) << last_zel_error_message;
  std::ifstream in(copy);
  std::stringstream keys;
  keys << in.rdbuf();
  // Reversed spans read from their end: "Cat the", "The".
  EXPECT_EQ(keys.str(), "0 tac eht \ttaC eht \n1 eht \tehT \n");
  EXPECT_EQ(Index(cl), (std::vector<int>{0, 1}));
  fs::remove(copy);
}

TEST_F(ExternalSortTest, BadOutputResetsTheOrder) {
  CorpusList *cl = Sub("SORTABLE", "Bad", Tokens({0, 2, 3}));
  const struct {
    const char *command;
    const char *stderr_text;
  } kCases[] = {
      {"head -n 2", ""},  // one line too few
      {"sed s/^1/7/", "Error in externally sorted file - line number #7 out of range\n"},
      {"sed s/^2/1/", ""},  // a range twice, another never
      {"exit 0;", ""},
  };
  for (const auto &c : kCases) {
    SetCommand(c.command);
    cl->sortidx = static_cast<int *>(cl_calloc(3, sizeof(int)));
    SortClause sc = Clause{}.Make();
    CaptureStderr();
    EXPECT_EQ(SortSubcorpus(cl, sc, 0, nullptr), 0) << c.command;
    std::string err = GetCapturedStderr();
    FreeSortClause(sc);
    EXPECT_STREQ(last_zel_error_message, "External sort failed (reset to default ordering).")
        << c.command;
    EXPECT_NE(err.find(c.stderr_text), std::string::npos) << err;
    EXPECT_EQ(cl->sortidx, nullptr) << c.command;
  }
  // Lines beyond the number of ranges are ignored.
  SetCommand("awk '{print} END {print 0}'");
  SortClause sc = Clause{}.Make();
  CaptureStderr();
  EXPECT_EQ(SortSubcorpus(cl, sc, 0, nullptr), 1);
  EXPECT_NE(
      GetCapturedStderr().find("Warning: too many lines from external sort command (ignored).\n"),
      std::string::npos);
  FreeSortClause(sc);
  EXPECT_EQ(Index(cl), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ExternalSortTest, NotInInsecureModeNorForCounting) {
  CorpusList *cl = Sub("SORTABLE", "Internal", Tokens({0, 2, 3, 6}));
  SetCommand("exit 0;");  // would fail
  insecure = 1;
  ASSERT_EQ(Sort(cl, Clause{}), 1);
  EXPECT_EQ(Index(cl), (std::vector<int>{2, 1, 0, 3}));
  insecure = 0;
  EXPECT_EQ(Count(cl, Clause{}, 1), "2\t2\tthe\n1\t0\tThe\n1\t1\tsat\n");
}

}  // namespace
