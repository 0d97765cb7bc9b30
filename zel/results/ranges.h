// Set operations and reductions on the ranges of a corpus-list entry.
//
// The ranges of an entry (range, size, and the optional parallel targets
// and keywords) are sorted by start, then end.  RangeSetop combines them
// with another entry's ranges, or reduces them to a matching strategy's
// result:
//
//   range_union         adds other's ranges (those selected by the bit
//                       field, else all); a range in both is taken once,
//                       from corp.  Targets and keywords are kept if either
//                       side has them, -1 for the side without.
//   range_intersection  keeps the ranges other holds too (equal start, end)
//   range_difference    deletes the ranges other holds
//   range_longest       keeps the ranges no other range contains
//   range_shortest      keeps the ranges that contain no other range
//   range_standard      of each run with one start keeps the first (the
//                       shortest), then of ranges with one end the first:
//                       no two results share a start or an end
//   range_disjoint      keeps, left to right, each range that starts after
//                       the end of the last one kept
//   range_unique        keeps the first of equal ranges
//   range_reduce        removes every range with a negative start or end
//
// Of equal ranges, range_longest keeps the first and range_shortest the
// last (targets and keywords follow).  A missing or empty other leaves the
// entry alone for the binary operations.  Every other operation marks what
// it deletes by a start of -1, removes the marks once (range_reduce) and
// touches the entry; whenever the number of ranges changes, the sort index
// is dropped.
//
// Why this is fast: each reduction is one pass over the ranges and
// allocates nothing per range; range_standard also sorts by end, within
// each cluster of overlapping ranges, those that end inside an earlier one
// (few in a query result).  Their definitions scan, for every
// range, each later range starting before it ends, which is quadratic on
// nested ranges; zel/results/range_reference.h keeps those scans for the
// tests and the benchmark.
//
// Returns 1, or 0 for a NULL entry or (after a message on stderr, as an
// internal error) an unknown operator.
//
// REQUIRES: every range has 0 <= start <= end; the ranges of corp and other
// are sorted by start, then end; a bit field has at least other->size bits.

#ifndef ZEL_RESULTS_RANGES_H_
#define ZEL_RESULTS_RANGES_H_

#include "cl/bitfields.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Operators of RangeSetop.
enum RangeSetOp {
  range_union = 0,
  range_intersection = 1,
  range_difference = 2,
  range_longest = 3,
  range_shortest = 4,
  range_standard = 5,
  range_disjoint = 6,
  range_unique = 7,
  range_reduce = 8,
};

// corp := corp op other (other, and the bit field selecting other's ranges
// for range_union, may be NULL; the reductions ignore both).
int RangeSetop(CorpusList *corp, int op, CorpusList *other, Bitfield restrictor);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_RESULTS_RANGES_H_
