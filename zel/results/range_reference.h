// Test and benchmark helper, not part of the library: the range reductions
// of RangeSetop written as they are defined, each range i scanning every
// later range l with start(l) <= end(i).  Quadratic on nested ranges; the
// library's single-pass versions (ranges.cc) must give the same ranges.
//
// Deletions are marked as in the library, by a start of -1; a marked range
// keeps its end, and later scans still step over it.  The marks are then
// removed with RangeSetop (corp, range_reduce, ...).

#ifndef ZEL_RESULTS_RANGE_REFERENCE_H_
#define ZEL_RESULTS_RANGE_REFERENCE_H_

#include "zel/results/corpuslist.h"
#include "zel/results/ranges.h"

namespace zel::reference {

inline void mark_longest(Range *r, int n) {
  for (int i = 0; i < n; ++i) {
    if (r[i].start == -1) continue;
    for (int l = i + 1; l < n && r[l].start <= r[i].end; ++l) {
      if (r[l].end <= r[i].end) {
        r[l].start = -1;
      } else if (r[l].start == r[i].start) {
        r[i].start = -1;
      }
    }
  }
}

inline void mark_shortest(Range *r, int n) {
  for (int i = 0; i < n; ++i) {
    if (r[i].start == -1) continue;
    for (int l = i + 1; l < n && r[l].start <= r[i].end; ++l) {
      if (r[l].end <= r[i].end) {
        r[i].start = -1;
        break;
      }
      if (r[l].start == r[i].start) r[l].start = -1;
    }
  }
}

// The deleted ranges of the first step are removed before the second, as
// the definition says; the caller's corp is compacted then.
inline void mark_standard(CorpusList *corp) {
  Range *r = corp->range;
  for (int i = 1, first = 0; i < corp->size; ++i) {
    if (r[i].start == r[first].start) {
      r[i].start = -1;
    } else {
      first = i;
    }
  }
  RangeSetop(corp, range_reduce, nullptr, nullptr);
  r = corp->range;
  for (int i = 0; i < corp->size; ++i) {
    if (r[i].start == -1) continue;
    for (int l = i + 1; l < corp->size && r[l].start <= r[i].end; ++l) {
      if (r[l].end == r[i].end) r[l].start = -1;
    }
  }
}

inline void mark_disjoint(Range *r, int n) {
  for (int i = 0; i < n; ++i) {
    if (r[i].start == -1) continue;
    for (int l = i + 1; l < n && r[l].start <= r[i].end; ++l) r[l].start = -1;
  }
}

inline void mark_unique(Range *r, int n) {
  for (int i = 0; i < n; ++i) {
    if (r[i].start == -1) continue;
    for (int l = i + 1; l < n && r[l].start <= r[i].end; ++l) {
      if (r[l].start == r[i].start && r[l].end == r[i].end) r[l].start = -1;
    }
  }
}

// RangeSetop (corp, op, NULL, NULL) for the reductions range_longest ..
// range_unique, the slow way.  Returns false for any other op.
inline bool reduce_literally(CorpusList *corp, int op) {
  switch (op) {
    case range_longest:
      mark_longest(corp->range, corp->size);
      break;
    case range_shortest:
      mark_shortest(corp->range, corp->size);
      break;
    case range_standard:
      mark_standard(corp);
      break;
    case range_disjoint:
      mark_disjoint(corp->range, corp->size);
      break;
    case range_unique:
      mark_unique(corp->range, corp->size);
      break;
    default:
      return false;
  }
  RangeSetop(corp, range_reduce, nullptr, nullptr);
  return true;
}

}  // namespace zel::reference

#endif  // ZEL_RESULTS_RANGE_REFERENCE_H_
