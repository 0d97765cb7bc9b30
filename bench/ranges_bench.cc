// Range reductions and unions on synthetic range sets (they need no
// corpus): RangeSetop's one-pass reductions against their quadratic
// definitions (zel/results/range_reference.h), and the unions of ranges and
// match lists against a plain std::merge of the same arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/env.h"
#include "bench/rng.h"
#include "cl/memory.h"
#include "zel/results/matchlist.h"
#include "zel/results/range_reference.h"
#include "zel/results/ranges.h"

namespace zel::bench {

namespace {

bool Less(const Range &a, const Range &b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

// Ranges like a query result: a start every 20 positions on average, a
// quarter of the starts with two or three matches, mostly short matches
// and a few long ones that others nest in.
std::vector<Range> QueryLike(int n, uint64_t seed) {
  Rng rng(seed);
  std::vector<Range> ranges;
  ranges.reserve(n);
  int start = 0;
  while (static_cast<int>(ranges.size()) < n) {
    start += 1 + rng.Below(40);
    int matches = rng.Below(4) == 0 ? 2 + rng.Below(2) : 1;
    for (int m = 0; m < matches && static_cast<int>(ranges.size()) < n; ++m) {
      int length = rng.Below(64) == 0 ? rng.Below(200) : rng.Below(8);
      ranges.push_back({start, start + length});
    }
  }
  std::sort(ranges.begin(), ranges.end(), Less);
  return ranges;
}

// n ranges of n + 1 positions, each starting one after the previous: every
// range overlaps every other and none contains another, so each scans all
// later ranges under the definitions.
std::vector<Range> Overlapping(int n) {
  std::vector<Range> ranges(n);
  for (int i = 0; i < n; ++i) ranges[i] = {i, i + n};
  return ranges;
}

const std::vector<Range> &Input(const std::string &shape) {
  static const auto *query = new std::vector<Range>(QueryLike(kRangesQueryLike, 31));
  static const auto *other = new std::vector<Range>(QueryLike(kRangesQueryLike, 32));
  static const auto *overlapping = new std::vector<Range>(Overlapping(kRangesOverlapping));
  static const auto *small = new std::vector<Range>(Overlapping(kRangesOverlappingForDefinition));
  return shape == "query"         ? *query
         : shape == "other"       ? *other
         : shape == "overlapping" ? *overlapping
                                  : *small;
}

// A temporary entry (no touch bookkeeping) holding a fresh copy of ranges.
void Load(CorpusList *cl, const std::vector<Range> &ranges) {
  std::free(cl->range);
  cl->range = static_cast<Range *>(cl_malloc(sizeof(Range) * ranges.size()));
  memcpy(cl->range, ranges.data(), sizeof(Range) * ranges.size());
  cl->size = static_cast<int>(ranges.size());
}

CorpusList *NewEntry() {
  CorpusList *cl = NewCL();
  cl->type = TEMP;
  return cl;
}

void FreeEntry(CorpusList *cl) {
  initialize_cl(cl, 1);
  std::free(cl);
}

void Reduction(benchmark::State &state, std::string shape, int op, bool definition) {
  const std::vector<Range> &input = Input(shape);
  CorpusList *cl = NewEntry();
  for (auto _ : state) {
    state.PauseTiming();
    Load(cl, input);
    state.ResumeTiming();
    if (definition) {
      zel::reference::reduce_literally(cl, op);
    } else {
      RangeSetop(cl, op, nullptr, nullptr);
    }
  }
  state.counters["kept"] = cl->size;
  state.SetItemsProcessed(state.iterations() * input.size());
  FreeEntry(cl);
}

void RangeUnion(benchmark::State &state) {
  const std::vector<Range> &a = Input("query"), &b = Input("other");
  CorpusList *corp = NewEntry(), *other = NewEntry();
  Load(other, b);
  for (auto _ : state) {
    state.PauseTiming();
    Load(corp, a);
    state.ResumeTiming();
    RangeSetop(corp, range_union, other, nullptr);
  }
  state.counters["result"] = corp->size;
  state.SetItemsProcessed(state.iterations() * (a.size() + b.size()));
  FreeEntry(corp);
  FreeEntry(other);
}

// A match list with the starts and ends of ranges.
void Fill(Matchlist *ml, const std::vector<Range> &ranges) {
  free_matchlist(ml);
  int n = static_cast<int>(ranges.size());
  ml->start = static_cast<int *>(cl_malloc(sizeof(int) * n));
  ml->end = static_cast<int *>(cl_malloc(sizeof(int) * n));
  for (int i = 0; i < n; ++i) {
    ml->start[i] = ranges[i].start;
    ml->end[i] = ranges[i].end;
  }
  ml->tabsize = n;
}

void MatchlistOp(benchmark::State &state, int op) {
  const std::vector<Range> &a = Input("query"), &b = Input("other");
  Matchlist list1, list2;
  init_matchlist(&list1);
  init_matchlist(&list2);
  Fill(&list2, b);
  for (auto _ : state) {
    state.PauseTiming();
    Fill(&list1, a);
    state.ResumeTiming();
    Setop(&list1, op, &list2);
  }
  state.counters["result"] = list1.tabsize;
  state.SetItemsProcessed(state.iterations() * (a.size() + b.size()));
  free_matchlist(&list1);
  free_matchlist(&list2);
}

// The memory-speed limit of a union: std::merge of the two range arrays
// into a buffer that exists already.
void MergeBaseline(benchmark::State &state) {
  const std::vector<Range> &a = Input("query"), &b = Input("other");
  std::vector<Range> out(a.size() + b.size());
  for (auto _ : state) {
    std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(), Less);
    Keep(static_cast<uint64_t>(out.back().end));
  }
  state.SetItemsProcessed(state.iterations() * (a.size() + b.size()));
}

}  // namespace

const char *const kRangeReductions[kRangeReductionCount] = {"longest", "shortest", "standard",
                                                            "disjoint", "unique"};

void RegisterRangeBenchmarks() {
  for (int i = 0; i < kRangeReductionCount; ++i) {
    int op = range_longest + i;
    std::string base = std::string("ranges/") + kRangeReductions[i];
    benchmark::RegisterBenchmark((base + "/query").c_str(), Reduction, "query", op, false);
    benchmark::RegisterBenchmark((base + "/query/definition").c_str(), Reduction, "query", op,
                                 true);
    benchmark::RegisterBenchmark((base + "/overlapping").c_str(), Reduction, "overlapping", op,
                                 false);
    benchmark::RegisterBenchmark((base + "/overlapping_small/definition").c_str(), Reduction,
                                 "overlapping_small", op, true);
  }
  benchmark::RegisterBenchmark("ranges/union", RangeUnion);
  benchmark::RegisterBenchmark("matchlist/union", MatchlistOp, ml_union);
  benchmark::RegisterBenchmark("matchlist/intersection", MatchlistOp, ml_intersection);
  benchmark::RegisterBenchmark("baseline/range_merge", MergeBaseline);
}

}  // namespace zel::bench
