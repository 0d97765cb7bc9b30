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

bool range_less(const Range &a, const Range &b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

// Ranges like a query result: a start every 20 positions on average, a
// quarter of the starts with two or three matches, mostly short matches
// and a few long ones that others nest in.
std::vector<Range> query_like(int n, uint64_t seed) {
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
  std::sort(ranges.begin(), ranges.end(), range_less);
  return ranges;
}

// n ranges of n + 1 positions, each starting one after the previous: every
// range overlaps every other and none contains another, so each scans all
// later ranges under the definitions.
std::vector<Range> overlapping_ranges(int n) {
  std::vector<Range> ranges(n);
  for (int i = 0; i < n; ++i) ranges[i] = {i, i + n};
  return ranges;
}

const std::vector<Range> &input_ranges(const std::string &shape) {
  static const auto *query = new std::vector<Range>(query_like(kRangesQueryLike, 31));
  static const auto *other = new std::vector<Range>(query_like(kRangesQueryLike, 32));
  static const auto *overlapping = new std::vector<Range>(overlapping_ranges(kRangesOverlapping));
  static const auto *small = new std::vector<Range>(overlapping_ranges(kRangesOverlappingForDefinition));
  return shape == "query"         ? *query
         : shape == "other"       ? *other
         : shape == "overlapping" ? *overlapping
                                  : *small;
}

// A temporary entry (no touch bookkeeping) holding a fresh copy of ranges.
void load_ranges(CorpusList *cl, const std::vector<Range> &ranges) {
  std::free(cl->range);
  cl->range = static_cast<Range *>(cl_malloc(sizeof(Range) * ranges.size()));
  memcpy(cl->range, ranges.data(), sizeof(Range) * ranges.size());
  cl->size = static_cast<int>(ranges.size());
}

CorpusList *new_entry() {
  CorpusList *cl = NewCL();
  cl->type = TEMP;
  return cl;
}

void free_entry(CorpusList *cl) {
  initialize_cl(cl, 1);
  std::free(cl);
}

void reduction(benchmark::State &state, std::string shape, int op, bool definition) {
  const std::vector<Range> &input = input_ranges(shape);
  CorpusList *cl = new_entry();
  for (auto _ : state) {
    state.PauseTiming();
    load_ranges(cl, input);
    state.ResumeTiming();
    if (definition) {
      zel::reference::reduce_literally(cl, op);
    } else {
      RangeSetop(cl, op, nullptr, nullptr);
    }
  }
  state.counters["kept"] = cl->size;
  state.SetItemsProcessed(state.iterations() * input.size());
  free_entry(cl);
}

void range_union_bench(benchmark::State &state) {
  const std::vector<Range> &a = input_ranges("query"), &b = input_ranges("other");
  CorpusList *corp = new_entry(), *other = new_entry();
  load_ranges(other, b);
  for (auto _ : state) {
    state.PauseTiming();
    load_ranges(corp, a);
    state.ResumeTiming();
    RangeSetop(corp, range_union, other, nullptr);
  }
  state.counters["result"] = corp->size;
  state.SetItemsProcessed(state.iterations() * (a.size() + b.size()));
  free_entry(corp);
  free_entry(other);
}

// A match list with the starts and ends of ranges.
void fill_list(Matchlist *ml, const std::vector<Range> &ranges) {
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

void matchlist_op(benchmark::State &state, int op) {
  const std::vector<Range> &a = input_ranges("query"), &b = input_ranges("other");
  Matchlist list1, list2;
  init_matchlist(&list1);
  init_matchlist(&list2);
  fill_list(&list2, b);
  for (auto _ : state) {
    state.PauseTiming();
    fill_list(&list1, a);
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
void merge_baseline(benchmark::State &state) {
  const std::vector<Range> &a = input_ranges("query"), &b = input_ranges("other");
  std::vector<Range> out(a.size() + b.size());
  for (auto _ : state) {
    std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(), range_less);
    keep(static_cast<uint64_t>(out.back().end));
  }
  state.SetItemsProcessed(state.iterations() * (a.size() + b.size()));
}

}  // namespace

const char *const kRangeReductions[kRangeReductionCount] = {"longest", "shortest", "standard",
                                                            "disjoint", "unique"};

void register_range_benchmarks() {
  for (int i = 0; i < kRangeReductionCount; ++i) {
    int op = range_longest + i;
    std::string base = std::string("ranges/") + kRangeReductions[i];
    benchmark::RegisterBenchmark((base + "/query").c_str(), reduction, "query", op, false);
    benchmark::RegisterBenchmark((base + "/query/definition").c_str(), reduction, "query", op,
                                 true);
    benchmark::RegisterBenchmark((base + "/overlapping").c_str(), reduction, "overlapping", op,
                                 false);
    benchmark::RegisterBenchmark((base + "/overlapping_small/definition").c_str(), reduction,
                                 "overlapping_small", op, true);
  }
  benchmark::RegisterBenchmark("ranges/union", range_union_bench);
  benchmark::RegisterBenchmark("matchlist/union", matchlist_op, ml_union);
  benchmark::RegisterBenchmark("matchlist/intersection", matchlist_op, ml_intersection);
  benchmark::RegisterBenchmark("baseline/range_merge", merge_baseline);
}

}  // namespace zel::bench
