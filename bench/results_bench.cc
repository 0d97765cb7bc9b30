// Sorting and grouping query results on the benchmark corpus: SortSubcorpus
// (sort and count), random order, RangeSort and compute_grouping on a few
// million matches, and the same operations on a smaller sample against
// their definitions (quicksort with i2compare; the cell table kept sorted
// with binary insertion), which are too slow for the full size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "bench/env.h"
#include "cl/memory.h"
#include "zel/front/options.h"
#include "zel/results/grouping_reference.h"
#include "zel/results/sorting_reference.h"

namespace zel::bench {

namespace {

// An upper limit: query_matches makes fewer matches when the corpus is too small for this many.
constexpr int kMatches = 3000000;
constexpr int kSample = 200000;

// A subcorpus of bench with n matches of span tokens each, spread evenly
// over the corpus, each with a target two tokens after its start.  Made
// once per shape; never freed.
CorpusList *query_matches(int n, int span) {
  // The key is the shape as requested, before n is reduced below, so a repeated request finds its
  // entry. Benchmarks of the same shape share one CorpusList, and whatever one of them changes in
  // it the next one sees.
  static std::map<std::pair<int, int>, CorpusList *> made;
  CorpusList *&cl = made[{n, span}];
  if (cl != nullptr) return cl;
  const int size = bench_env().corpus_size;
  n = std::min(n, size / std::max(span, 1));
  cl = NewCL();
  cl->name = cl_strdup("Bench");
  cl->mother_name = cl_strdup("BENCH");
  cl->type = SUB;
  cl->loaded = 1;
  cl->corpus = bench_env().compressed;
  cl->mother_size = size;
  cl->size = n;
  cl->range = static_cast<Range *>(cl_malloc(sizeof(Range) * n));
  cl->targets = static_cast<int *>(cl_malloc(sizeof(int) * n));
  // Subtracting span keeps the last match inside the corpus: with size 1000, span 3 and n 100 the
  // step is 9.97, so the last match starts at 987 and ends at 989.
  const double step = static_cast<double>(size - span) / n;
  for (int i = 0; i < n; i++) {
    int start = static_cast<int>(i * step);
    cl->range[i] = {start, start + span - 1};
    // The clamp matters for matches near the end: with size 10, span 1 and n 10 the last start is
    // 8, and its target would be 10, one past the last token.
    cl->targets[i] = std::min(start + 2, size - 1);
  }
  return cl;
}

// The sort key runs from the match to its end, both at offset 0. The caller releases the clause
// with FreeSortClause.
SortClause by_word(int flags) {
  return make_sort_clause(nullptr, flags, MatchField, 0, MatchEndField, 0, 1, 0);
}

// The clause is made once, outside the timed loop. After SkipWithError a range-based benchmark
// loop has to be left at once, hence the return.
void sort_bench(benchmark::State &state, int n, int span, int flags) {
  CorpusList *cl = query_matches(n, span);
  SortClause sc = by_word(flags);
  for (auto _ : state) {
    if (!SortSubcorpus(cl, sc, 0, nullptr)) return state.SkipWithError("SortSubcorpus failed");
  }
  FreeSortClause(sc);
  state.SetItemsProcessed(state.iterations() * cl->size);
}

// Sorts once with SortSubcorpus, untimed, then times the reference on the same clause and compares
// the two. The time includes preparing and releasing the sort state, which each iteration does
// afresh.
void sort_by_definition(benchmark::State &state, int n, int span, int flags) {
  CorpusList *cl = query_matches(n, span);
  SortClause sc = by_word(flags);
  SortSubcorpus(cl, sc, 0, nullptr);
  // A copy of the index, so the later comparison does not depend on cl->sortidx staying as it is
  // while the reference runs.
  std::vector<int> fast(cl->sortidx, cl->sortidx + cl->size), reference;
  for (auto _ : state) {
    if (!prepare_sort_state(cl, sc, true)) return state.SkipWithError("no sort state");
    reference = reference_sort_index();
    release_sort_state();
  }
  FreeSortClause(sc);
  // The whole index has to be equal, so both sorts must also put matches with equal keys in the
  // same order.
  if (reference != fast) state.SkipWithError("SortSubcorpus disagrees with i2compare");
  state.SetItemsProcessed(state.iterations() * cl->size);
}

void count_bench(benchmark::State &state, int n, int span) {
  CorpusList *cl = query_matches(n, span);
  SortClause sc = by_word(0);
  char devnull[] = "/dev/null";
  for (auto _ : state) {
    // A fresh Redir for each run, so that none starts with the stream state of the one before. The
    // listing goes to /dev/null, which keeps disk speed out of the figure.
    Redir out{devnull, "w", nullptr, 0, 0};
    if (!SortSubcorpus(cl, sc, 1, &out)) return state.SkipWithError("count failed");
  }
  FreeSortClause(sc);
  state.SetItemsProcessed(state.iterations() * cl->size);
}

void randomize_bench(benchmark::State &state) {
  CorpusList *cl = query_matches(kMatches, 1);
  for (auto _ : state) {
    if (!SortSubcorpusRandomize(cl, 42)) return state.SkipWithError("randomize failed");
  }
  state.SetItemsProcessed(state.iterations() * cl->size);
}

// Span 2 is used by no other benchmark here, so this subcorpus is not shared and overwriting its
// ranges disturbs nobody.
void sort_ranges(benchmark::State &state) {
  CorpusList *cl = query_matches(kMatches, 2);
  std::vector<Range> sorted(cl->range, cl->range + cl->size), shuffled = sorted;
  std::reverse(shuffled.begin(), shuffled.end());
  // Swapping the ends of each reversed triple gives an input that is neither sorted nor simply
  // reversed: 9 8 7 6 5 4 becomes 7 8 9 4 5 6.
  for (size_t i = 0; i + 2 < shuffled.size(); i += 3) std::swap(shuffled[i], shuffled[i + 2]);
  for (auto _ : state) {
    // RangeSort works in place, so each iteration needs the unsorted ranges back; otherwise all
    // but the first would time sorted input. The copy is kept out of the time.
    state.PauseTiming();
    std::copy(shuffled.begin(), shuffled.end(), cl->range);
    state.ResumeTiming();
    RangeSort(cl, 0);
  }
  if (!std::equal(sorted.begin(), sorted.end(), cl->range,
                  [](Range a, Range b) { return a.start == b.start && a.end == b.end; }))
    state.SkipWithError("RangeSort left the ranges out of order");
  state.SetItemsProcessed(state.iterations() * cl->size);
}

// Source: none, or pos at the match; target: word at the match (or the
// target with targets).
Group *grouped(CorpusList *cl, bool with_source, bool at_target) {
  // Without a source, both the field and the attribute name are left out. The caller frees the
  // result with free_group.
  return compute_grouping(cl, with_source ? MatchField : NoField, 0, with_source ? "pos" : nullptr,
                          at_target ? TargetField : MatchField, 0, "word", 0);
}

void group_by(benchmark::State &state, int n, bool with_source, bool at_target) {
  CorpusList *cl = query_matches(n, 1);
  int cells = 0;
  for (auto _ : state) {
    Group *g = grouped(cl, with_source, at_target);
    if (g == nullptr) return state.SkipWithError("compute_grouping failed");
    cells = g->cell_count;
    // Freed inside the loop, so the figure covers building a grouping and releasing it.
    free_group(&g);
  }
  state.counters["cells"] = cells;
  state.SetItemsProcessed(state.iterations() * cl->size);
}

// Every token of the corpus (the query []) grouped by lemma.
void group_every_token(benchmark::State &state, bool compressed) {
  // One slot for the plain and one for the compressed corpus, filled on first use and kept for
  // later runs.
  static CorpusList *every[2];
  CorpusList *&cl = every[compressed];
  if (cl == nullptr) {
    const int size = bench_env().corpus_size;
    cl = NewCL();
    cl->name = cl_strdup("Every");
    cl->mother_name = cl_strdup("BENCH");
    cl->type = SUB;
    cl->loaded = 1;
    cl->corpus = compressed ? bench_env().compressed : bench_env().plain;
    cl->mother_size = size;
    cl->size = size;
    cl->range = static_cast<Range *>(cl_malloc(sizeof(Range) * size));
    // One single-token range per corpus position. No targets are set; the grouping below uses only
    // the match.
    for (int i = 0; i < size; i++) cl->range[i] = {i, i};
  }
  int cells = 0;
  for (auto _ : state) {
    Group *g = compute_grouping(cl, NoField, 0, nullptr, MatchField, 0, "lemma", 0);
    if (g == nullptr) return state.SkipWithError("compute_grouping failed");
    cells = g->cell_count;
    free_group(&g);
  }
  state.counters["cells"] = cells;
  state.SetItemsProcessed(state.iterations() * cl->size);
}

void group_by_definition(benchmark::State &state, int n) {
  CorpusList *cl = query_matches(n, 1);
  Group *g = grouped(cl, false, false);
  if (g == nullptr) return state.SkipWithError("compute_grouping failed");
  std::vector<GroupCell> reference;
  for (auto _ : state) reference = reference_group_cells(g);
  // The sizes are compared first because std::equal reads as many cells from count_cells as the
  // reference holds. Cells must agree byte for byte and in order.
  bool same = static_cast<int>(reference.size()) == g->cell_count &&
              std::equal(reference.begin(), reference.end(), g->count_cells,
                         [](const GroupCell &a, const GroupCell &b) {
                           return std::memcmp(&a, &b, sizeof a) == 0;
                         });
  // Only now, since the comparison above reads cells that belong to g.
  free_group(&g);
  if (!same) state.SkipWithError("compute_grouping disagrees with sorted insertion");
  state.SetItemsProcessed(state.iterations() * cl->size);
}

}  // namespace

void register_results_benchmarks() {
  using benchmark::RegisterBenchmark;
  // The interpreter takes the option "Threads" from ZEL_THREADS; so do the
  // sort and group benchmarks.
  if (const char *threads = std::getenv("ZEL_THREADS")) worker_threads = std::atoi(threads);
  RegisterBenchmark("sort/word/1", sort_bench, kMatches, 1, 0)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("sort/word/3/%c", sort_bench, kMatches, 3, 1)->Unit(benchmark::kMillisecond);
  // The sample runs use the same subcorpora as the baselines below, so their figures can be set
  // against each other.
  RegisterBenchmark("sort/sample/word/1", sort_bench, kSample, 1, 0)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("sort/sample/word/3/%c", sort_bench, kSample, 3, 1)->Unit(benchmark::kMillisecond);
  // One iteration, as the reference is slow even on the sample.
  RegisterBenchmark("baseline/i2compare/word/1", sort_by_definition, kSample, 1, 0)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  RegisterBenchmark("baseline/i2compare/word/3/%c", sort_by_definition, kSample, 3, 1)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  RegisterBenchmark("count/word/1", count_bench, kMatches, 1)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("sort/random", randomize_bench)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("RangeSort", sort_ranges)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("group/word", group_by, kMatches, false, false)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("group/pos/target_word", group_by, kMatches, true, true)
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("group/every_token/lemma", group_every_token, true)
      ->Unit(benchmark::kMillisecond);
  // Same grouping as the one above, but on the plain corpus, so the difference shows the cost of
  // reading compressed data.
  RegisterBenchmark("group/every_token/lemma/plain", group_every_token, false)
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("group/sample/word", group_by, kSample, false, false)
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("baseline/binsert/word", group_by_definition, kSample)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace zel::bench
