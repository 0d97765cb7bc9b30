// The internal count of zel/results/grouping.h by its definition: a cell
// table kept sorted by compare_st_cells, each new pair inserted by binary
// search (binsert_g), then sum_freqs.  For the tests and the benchmark;
// ComputeGroupInternally gives the same cells faster.

#ifndef ZEL_RESULTS_GROUPING_REFERENCE_H_
#define ZEL_RESULTS_GROUPING_REFERENCE_H_

#include <stdlib.h>

#include <vector>

#include "cl/bitfields.h"
#include "zel/results/grouping.h"

namespace zel {

// The cells of group's count (group's own cells are not used).
inline std::vector<GroupCell> reference_group_cells(Group *group) {
  GroupCell *cells = nullptr;
  size_t count = 0;
  for (int i = 0; i < group->result_corpus->size; i++) {
    GroupCell key = {get_group_id(group, i, 0), get_group_id(group, i, 1), 0};
    auto *cell = static_cast<GroupCell *>(binsert_g(&key, reinterpret_cast<void **>(&cells), &count,
                                                    sizeof(GroupCell), compare_st_cells));
    cell->frequency++;
  }
  int kept = sum_freqs(cells, static_cast<int>(count), group->cutoff);
  std::vector<GroupCell> result(cells, cells + kept);
  free(cells);
  return result;
}

}  // namespace zel

#endif  // ZEL_RESULTS_GROUPING_REFERENCE_H_
