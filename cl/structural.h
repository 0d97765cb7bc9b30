// Structural attributes: regions of a corpus and their annotations.
//
// STRUC (name.rng) holds one big-endian pair (start, end) per region,
// inclusive corpus positions, ordered by start and not overlapping.  STRAVX
// (name.avx) holds one pair (region number, byte offset into STRAVS) per
// annotated region, ordered by region number; STRAVS (name.avs) holds the
// NUL-terminated annotation strings.
//
// Every accessor sets cl_errno.  A NULL attribute gives CDA_NULL_ATTRIBUTE,
// one that is not structural CDA_WRONG_ATTRIBUTE_TYPE, a component that
// cannot be loaded CDA_NO_DATA.  Functions answering with a flag return 1 or
// 0, and -1 / -2 for the NULL and wrong-type checks.  Strings point into the
// mapped STRAVS and must not be freed.  Lookups are binary searches on the
// mapped files; nothing is copied, and nothing but the has-values flag is
// ever stored.  Data from damaged files never leads outside a mapping: an
// annotation offset outside STRAVS, or a string there without its NUL, is
// reported as CDA_INCONSISTENT_DATA.

#ifndef CL_STRUCTURAL_H_
#define CL_STRUCTURAL_H_

#include "cl/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The number of regions, or an error code.
int cl_max_struc(Attribute *attribute);
// 1 and *nr_strucs = number of regions; 0 with CDA_NO_DATA.
int cl_max_struc_oldstyle(Attribute *attribute, int *nr_strucs);

// The number of the region containing cpos; CDA_NO_STRUCTURE if none.
int cl_cpos2struc(Attribute *attribute, int cpos);
// 1 and *struc_num = the region; 0 with CDA_NO_STRUCTURE.
int cl_cpos2struc_oldstyle(Attribute *attribute, int cpos, int *struc_num);
// 1 and the start and end of the region containing cpos (both set to 0
// first); 0 with CDA_NO_STRUCTURE.
int cl_cpos2struc2cpos(Attribute *attribute, int cpos, int *struc_start, int *struc_end);
// 1 and the start and end of region struc; 0 with CDA_INDEX_OUT_OF_RANGE
// when struc is not a region number.
int cl_struc2cpos(Attribute *attribute, int struc, int *struc_start, int *struc_end);
// Boundary flags of cpos, added up: 1 inside a region, 2 its first
// position, 4 its last (a one-token region gives 7); 0 with
// CDA_NO_STRUCTURE outside every region.
int cl_cpos2boundary(Attribute *attribute, int cpos);

// Has-values flag: 1 if STRAVS and STRAVX are both loaded or on disk, else
// 0.  Computed on the first call and stored in the attribute.
int cl_struc_values(Attribute *attribute);
// The annotation of region struc.  NULL with CDA_OK when the attribute has
// no annotations at all; NULL with CDA_INDEX_OUT_OF_RANGE when the region
// has none; NULL with CDA_INCONSISTENT_DATA for a damaged index.
char *cl_struc2str(Attribute *attribute, int struc);
// The annotation of the region containing cpos; NULL with CDA_NO_STRUCTURE
// if there is none, otherwise as cl_struc2str().
char *cl_cpos2struc2str(Attribute *attribute, int cpos);

// The region of item_count / 2 big-endian (start, end) pairs at ranges that
// contains cpos, or -1.  REQUIRES: ranges holds item_count 32-bit items.
int get_previous_mark(const int *ranges, int item_count, int cpos);

// bsearch() comparison of two STRAVX pairs by region number (big-endian):
// negative, 0 or positive as key's region is below, equal to or above item's.
int s_v_comp(const void *key, const void *item);

#ifdef __cplusplus
}  // extern "C"

#include "cl/access.h"
#include "cl/globals.h"
#include "cl/storage.h"

namespace cl {

// Among |records| records of |stride| big-endian 32-bit items at |data|,
// sorted by their first item, the index of the last one whose first item is
// <= key; 0 when there is none (then data's first item is > key), -1 when
// records <= 0.  On unsorted (damaged) data the result is still an index
// below |records|.
//
// Fast path of every region and bead lookup; its cost is memory latency.
// Regions are spread fairly evenly over a corpus, so each of two rounds
// probes the record that linear interpolation between the bracket's ends
// predicts and gallops from there (1, 2, 4, ... records, all prefetched at
// once so that the misses overlap) until the key is bracketed again.  A
// branch-free binary search with prefetched successors finishes.  On a
// million regions this touches a handful of cache lines near the answer
// instead of twenty spread over the file; on skewed data it is still
// O(log n).
inline int64_t last_record_at_most(const unsigned char *data, int64_t records, int stride,
                                   int32_t key) {
  if (records <= 0) return -1;
  const int64_t step = 4 * static_cast<int64_t>(stride);
  auto start = [&](int64_t i) { return read_be32(data + i * step); };
  int64_t lo = 0, hi = records - 1;
  if (key < start(lo)) return 0;
  if (start(hi) <= key) return hi;
  // Invariant from here on: start(lo) <= key < start(hi).
  for (int round = 0; round < 2 && hi - lo > 16; ++round) {
    const int32_t s_lo = start(lo), s_hi = start(hi);
    if (s_hi <= s_lo) break;  // damaged data: leave it to the binary search
    int64_t g = lo + static_cast<int64_t>(static_cast<double>(int64_t{key} - s_lo) /
                                          static_cast<double>(int64_t{s_hi} - s_lo) *
                                          static_cast<double>(hi - lo));
    g = g <= lo ? lo + 1 : (g >= hi ? hi - 1 : g);
    if (start(g) <= key) {
      for (int64_t j = 1; g + j < hi; j *= 2) __builtin_prefetch(data + (g + j) * step);
      lo = g;
      for (int64_t j = 1; g + j < hi; j *= 2) {
        if (start(g + j) > key) {
          hi = g + j;
          break;
        }
        lo = g + j;
      }
    } else {
      for (int64_t j = 1; g - j > lo; j *= 2) __builtin_prefetch(data + (g - j) * step);
      hi = g;
      for (int64_t j = 1; g - j > lo; j *= 2) {
        if (start(g - j) <= key) {
          lo = g - j;
          break;
        }
        hi = g - j;
      }
    }
  }
  int64_t base = lo, len = hi - lo;
  while (len > 1) {
    int64_t half = len / 2;
    int64_t next = (len - half) / 2;
    __builtin_prefetch(data + (base + next) * step);
    __builtin_prefetch(data + (base + half + next) * step);
    base = start(base + half) <= key ? base + half : base;
    len -= half;
  }
  return base;
}

}  // namespace cl
#endif

#endif  // CL_STRUCTURAL_H_
