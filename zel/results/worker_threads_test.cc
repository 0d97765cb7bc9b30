// Sorting and grouping on worker threads give what one thread gives, and
// what the definitions give, on results large enough to be split; the token
// stream reader of the workers reads what cl_cpos2id reads; interrupts are
// seen on the calling thread.

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/token_reader.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/association.h"
#include "zel/results/grouping.h"
#include "zel/results/grouping_reference.h"
#include "zel/results/sorting.h"
#include "zel/results/sorting_reference.h"
#include "zel/results/subcorpus_test_util.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int kTokens = 150000;
constexpr int kTypes = 70000;

// A corpus of kTokens tokens over about kTypes word types, frequent and
// rare, with case and accent variants and shared beginnings; the lemma is
// the type number, the pos one of a few tags.  Encoded plain (BIG) and
// compressed only (BIG_Z) into a scratch registry.
class WorkerThreadsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("zel-worker-threads-" + std::to_string(getpid())));
    fs::create_directories(*dir_ / "registry");
    const fs::path vrt = *dir_ / "big.vrt";
    {
      std::ofstream out(vrt);
      std::mt19937 rng(3);
      const char *const stems[] = {"walk", "Walk", "\xc3\xa4pfel", "\xc3\x84pfel", "talk",
                                   "stra\xc3\x9f" "e", "the", "The", "zoo", "\xc3\xa9t\xc3\xa9"};
      const char *const tags[] = {"DET", "NOUN", "VERB", "ADJ", "ADV"};
      for (int i = 0; i < kTokens; i++) {
        // Half the tokens from a few hundred frequent types, half rare.
        int type = rng() % 2 ? rng() % 300 : rng() % kTypes;
        out << stems[type % 10] << (type / 10 % 3 ? std::to_string(type / 10) : "") << '\t'
            << "l" << type % 5000 << '\t' << tags[type % 5] << '\n';
      }
    }
    const std::string encode = ZEL_BINARY_DIR "/tools/zel-encode";
    for (const char *id : {"big", "big_z"}) {
      std::string command = encode + " --quiet --corpus " + id + " --data " +
                            (*dir_ / id).string() + " --registry " +
                            (*dir_ / "registry").string() +
                            " --attribute lemma --attribute pos " +
                            (std::strcmp(id, "big_z") == 0 ? "--compress --drop-uncompressed " : "") +
                            vrt.string();
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }

  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  void SetUp() override {
    registry_ = (*dir_ / "registry").string();
    zel::testing::list_system_corpora(registry_.c_str());
    UseExternalSorting = 0;
    UseExternalGrouping = 0;
    insecure = 0;
  }

  void TearDown() override {
    worker_threads = 0;
    setInterruptCallback(nullptr);
    release_system_corpora();
  }

  // Random ranges of one to four tokens over the corpus, in corpus order,
  // each with a target just after it (none for a few).
  static CorpusList *Ranges(const char *corpus, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Range> ranges;
    for (int i = 0; i < n; i++) {
      int start = rng() % kTokens;
      ranges.push_back({start, std::min(kTokens - 1, start + static_cast<int>(rng() % 4))});
    }
    std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) {
      return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    std::vector<int> targets;
    for (const Range &r : ranges) targets.push_back(rng() % 500 ? r.end + 3 : -1);
    return zel::testing::make_subcorpus(corpus, "Split", ranges, targets);
  }

  // The sort index after sorting (cutoff 0) or the printed table after
  // counting, on threads threads.
  static std::string SortOrCount(CorpusList *cl, SortClause sc, int cutoff, int threads) {
    worker_threads = threads;
    std::string file;
    if (cutoff > 0) file = (*dir_ / "count.txt").string();
    Redir redir{file.data(), "w", nullptr, 0, 0};
    CaptureStderr();
    int rc = SortSubcorpus(cl, sc, cutoff, cutoff > 0 ? &redir : nullptr);
    GetCapturedStderr();
    EXPECT_EQ(rc, 1) << last_zel_error_message;
    std::ostringstream text;
    if (cutoff > 0) {
      text << std::ifstream(file).rdbuf();
    } else {
      for (int i = 0; cl->sortidx && i < cl->size; i++) text << cl->sortidx[i] << ' ';
    }
    return text.str();
  }

  static std::vector<GroupCell> Cells(CorpusList *cl, FieldType source_field,
                                      const char *source, FieldType target_field, int offset,
                                      const char *target, int threads, Group **kept = nullptr) {
    worker_threads = threads;
    Group *g = compute_grouping(cl, source_field, 0, source, target_field, offset, target, 0);
    EXPECT_NE(g, nullptr) << last_zel_error_message;
    if (g == nullptr) return {};
    std::vector<GroupCell> cells(g->count_cells, g->count_cells + g->cell_count);
    if (kept) {
      *kept = g;
    } else {
      free_group(&g);
    }
    return cells;
  }

  static fs::path *dir_;
  std::string registry_;
};

fs::path *WorkerThreadsTest::dir_ = nullptr;

// Cells as comparable triples.
std::vector<std::tuple<int, int, int>> triples(const std::vector<GroupCell> &cells) {
  std::vector<std::tuple<int, int, int>> triples;
  for (const GroupCell &c : cells) triples.emplace_back(c.source_id, c.target_id, c.frequency);
  return triples;
}

TEST_F(WorkerThreadsTest, CursorsReadWhatCpos2idReads) {
  for (const char *corpus : {"BIG", "BIG_Z"}) {
    CorpusList *cl = findcorpus(corpus, SYSTEM, 0);
    ASSERT_NE(cl, nullptr);
    Attribute *word = cl_new_attribute(cl->corpus, "word", ATTYPE_POSITIONAL);
    std::vector<int> ids(kTokens);
    for (int p = 0; p < kTokens; p++) ids[p] = cl_cpos2id(word, p);
    cl::TokenStream stream;
    ASSERT_TRUE(stream.Open(word));
    EXPECT_EQ(stream.compressed(), std::strcmp(corpus, "BIG_Z") == 0);
    ASSERT_EQ(stream.size(), kTokens);
    // Four threads at once: a forward scan, a strided scan, random reads
    // and reads outside the corpus.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
      threads.emplace_back([&, t] {
        cl::TokenCursor cursor(stream);
        std::mt19937 rng(t);
        for (int k = 0; k < kTokens; k++) {
          int p = t == 0 ? k : t == 1 ? k * 37 % kTokens : static_cast<int>(rng() % kTokens);
          wrong[t] += cursor.Id(p) != ids[p];
        }
        wrong[t] += cursor.Id(-1) != CDA_POSITION_OUT_OF_RANGE;
        wrong[t] += cursor.Id(kTokens) != CDA_POSITION_OUT_OF_RANGE;
      });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0)) << corpus;
  }
}

// Keyword counts of overlapping ranges spread over several pieces: one
// thread and four count what one cl_cpos2id per covered position counts,
// plain and compressed.
TEST_F(WorkerThreadsTest, KeywordsCountAsCpos2idDoes) {
  for (const char *corpus : {"BIG", "BIG_Z"}) {
    CorpusList *sub = Ranges(corpus, 30000, 9);
    CorpusList *whole = findcorpus(corpus, SYSTEM, 0);
    ASSERT_NE(whole, nullptr);
    Attribute *word = cl_new_attribute(whole->corpus, "word", ATTYPE_POSITIONAL);
    std::vector<int> expected(cl_max_id(word), 0);
    std::vector<bool> covered(kTokens, false);
    int64_t size = 0;
    for (int i = 0; i < sub->size; i++) {
      for (int p = sub->range[i].start; p <= sub->range[i].end; p++) {
        if (covered[p]) continue;
        covered[p] = true;
        size++;
        expected[cl_cpos2id(word, p)]++;
      }
    }
    // Pieces of 1000 positions and 4 threads with a worker for every 5000
    // positions, one thread with the pieces, and the usual split.
    for (int threads : {4, 1, 0}) {
      worker_threads = threads;
      zel::keyword_split = threads == 0 ? zel::KeywordSplit() : zel::KeywordSplit{1000, 5000};
      zel::KeywordTable table;
      std::string error;
      ASSERT_EQ(zel::compute_keywords(sub, whole, "word", 1, 1.0, &table, &error),
                zel::AssociationStatus::kOk)
          << error;
      EXPECT_EQ(table.size, size) << corpus << " threads " << threads;
      std::vector<int> counts(expected.size(), 0);
      for (size_t r = 0; r < table.ids.size(); r++) counts[table.ids[r]] = table.frequency[r];
      EXPECT_EQ(counts, expected) << corpus << " threads " << threads;
    }
    zel::keyword_split = zel::KeywordSplit();
  }
}

// Every flag, direction, span shape and anchor: four threads sort and count
// as one does; a few shapes also against i2compare.
TEST_F(WorkerThreadsTest, SortsAndCountsAsOneThreadDoes) {
  const char *old_locale = setlocale(LC_COLLATE, nullptr);
  std::string saved = old_locale ? old_locale : "C";
  setlocale(LC_COLLATE, "C.UTF-8");
  for (const char *corpus : {"BIG", "BIG_Z"}) {
    CorpusList *cl = Ranges(corpus, 100000, 5);
    for (int shape = 0; shape < 16; shape++) {
      const int flags = shape & 3, reverse = shape >> 2 & 1, ascending = shape >> 3 & 1;
      FieldType anchor1 = MatchField, anchor2 = MatchEndField;
      int offset1 = 0, offset2 = 0;
      if (shape % 5 == 1) std::swap(anchor1, anchor2);
      if (shape % 5 == 3) {
        anchor1 = TargetField;
        offset1 = -3;
      }
      if (shape % 7 == 2) offset2 = 3;  // longer spans
      SortClause sc = make_sort_clause(cl_strdup(shape % 6 == 5 ? "lemma" : "word"), flags,
                                       anchor1, offset1, anchor2, offset2, ascending, reverse);
      const std::string what = std::string(corpus) + " shape " + std::to_string(shape);
      const std::string one = SortOrCount(cl, sc, 0, 1);
      EXPECT_EQ(SortOrCount(cl, sc, 0, 4), one) << what;
      if (shape == 5 || shape == 6 || shape == 13) {
        std::ostringstream expected;
        ASSERT_TRUE(zel::prepare_sort_state(cl, sc, true));
        for (int i : zel::reference_sort_index()) expected << i << ' ';
        zel::release_sort_state();
        EXPECT_EQ(one, expected.str()) << what;
      }
      if (shape % 3 == 0) {
        EXPECT_EQ(SortOrCount(cl, sc, 2, 4), SortOrCount(cl, sc, 2, 1)) << what;
      }
      FreeSortClause(sc);
    }
  }
  setlocale(LC_COLLATE, saved.c_str());
}

// Counts by one attribute (an array per worker) and by pairs (hash tables
// per worker), at fields and offsets reaching past the corpus: four threads
// give the cells of one and of sorted insertion.
TEST_F(WorkerThreadsTest, GroupsAsOneThreadDoes) {
  struct Case {
    FieldType source_field;
    const char *source;
    FieldType target_field;
    int offset;
    const char *target;
  };
  const Case cases[] = {
      {NoField, nullptr, MatchField, 0, "lemma"},
      {NoField, nullptr, MatchEndField, 2, "word"},
      {MatchField, "pos", TargetField, 0, "word"},
      {MatchEndField, "word", MatchField, -1, "lemma"},
  };
  for (const char *corpus : {"BIG", "BIG_Z"}) {
    CorpusList *cl = Ranges(corpus, 120000, 9);
    for (const Case &c : cases) {
      const std::string what = std::string(corpus) + " " + (c.source ? c.source : "-") + " x " +
                               c.target + std::to_string(c.offset);
      Group *group = nullptr;
      auto one = triples(
          Cells(cl, c.source_field, c.source, c.target_field, c.offset, c.target, 1, &group));
      EXPECT_EQ(triples(Cells(cl, c.source_field, c.source, c.target_field, c.offset, c.target, 4)),
                one)
          << what;
      ASSERT_NE(group, nullptr);
      // Sorted insertion is quadratic in the cells: only for the few lemmas.
      if (c.source == nullptr && std::strcmp(c.target, "lemma") == 0) {
        EXPECT_EQ(triples(zel::reference_group_cells(group)), one) << what;
      }
      free_group(&group);
    }
  }
}

std::thread::id calling_thread;
bool hook_elsewhere = false;
int hook_calls = 0;
int clear_flag() {
  hook_elsewhere = hook_elsewhere || std::this_thread::get_id() != calling_thread;
  hook_calls++;
  EvaluationIsRunning = 0;
  return 0;
}

// An interrupt stops the workers: no group, no sort index; the hook only
// ever runs on the calling thread.
TEST_F(WorkerThreadsTest, InterruptsAreSeenOnTheCallingThread) {
  CorpusList *cl = Ranges("BIG_Z", 120000, 11);
  setInterruptCallback(clear_flag);
  worker_threads = 4;
  for (int run = 0; run < 2; run++) {
    hook_calls = 0;
    hook_elsewhere = false;
    calling_thread = std::this_thread::get_id();
    CaptureStderr();
    if (run == 0) {
      EXPECT_EQ(compute_grouping(cl, MatchField, 0, "pos", MatchField, 0, "word", 0), nullptr);
    } else {
      SortClause sc = make_sort_clause(nullptr, 3, MatchField, 0, MatchEndField, 0, 1, 0);
      EXPECT_EQ(SortSubcorpus(cl, sc, 0, nullptr), 0);
      FreeSortClause(sc);
      EXPECT_EQ(cl->sortidx, nullptr);
    }
    GetCapturedStderr();
    EXPECT_GE(hook_calls, 1) << run;
    EXPECT_FALSE(hook_elsewhere) << run;
  }
}

}  // namespace
