// The orders of zel/results/sorting.h by their definitions: the C
// library's quicksort with the documented comparators.  For the tests and
// the benchmark; SortSubcorpus and RangeSort compute the same orders
// faster.
//
// REQUIRES: the sort state is set for the entry (zel::prepare_sort_state
// with the id cache) where stated.

#ifndef ZEL_RESULTS_SORTING_REFERENCE_H_
#define ZEL_RESULTS_SORTING_REFERENCE_H_

#include <stdlib.h>

#include <numeric>
#include <utility>
#include <vector>

#include "zel/front/interrupts.h"
#include "zel/results/sorting.h"

namespace zel {

// The sort index of srt_cl: its range numbers sorted with i2compare.
inline std::vector<int> reference_sort_index() {
  std::vector<int> index(srt_cl->size);
  std::iota(index.begin(), index.end(), 0);
  EvaluationIsRunning = 1;
  qsort(index.data(), index.size(), sizeof(int), i2compare);
  EvaluationIsRunning = 0;
  return index;
}

// The count groups of sortidx, (first display position, size) each, in
// the order of group2compare: runs of entries that i2compare without tie
// breaking finds equal to the run's first.
inline std::vector<std::pair<int, int>> reference_count_groups(std::vector<int> sortidx) {
  EvaluationIsRunning = 1;
  break_ties = 0;
  std::vector<int> firsts, sizes;
  for (int p = 0; p < static_cast<int>(sortidx.size()); p++) {
    if (p == 0 || i2compare(&sortidx[firsts.back()], &sortidx[p]) != 0) {
      firsts.push_back(p);
      sizes.push_back(0);
    }
    sizes.back()++;
  }
  group_first = firsts.data();
  group_size = sizes.data();
  current_sortidx = sortidx.data();
  std::vector<int> order(firsts.size());
  std::iota(order.begin(), order.end(), 0);
  qsort(order.data(), order.size(), sizeof(int), group2compare);
  std::vector<std::pair<int, int>> groups;
  for (int g : order) groups.emplace_back(firsts[g], sizes[g]);
  group_first = group_size = current_sortidx = nullptr;
  break_ties = 1;
  EvaluationIsRunning = 0;
  return groups;
}

// The permutation that puts the ranges of cl into corpus order:
// _RS_compare_ranges over its range numbers.
inline std::vector<int> reference_range_order(CorpusList *cl) {
  srt_cl = cl;
  std::vector<int> order(cl->size);
  std::iota(order.begin(), order.end(), 0);
  qsort(order.data(), order.size(), sizeof(int), _RS_compare_ranges);
  return order;
}

}  // namespace zel

#endif  // ZEL_RESULTS_SORTING_REFERENCE_H_
