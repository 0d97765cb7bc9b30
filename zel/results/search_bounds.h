// The search space of a query around a corpus position: how far a match
// starting there may reach (a within clause), and how far an expand
// clause extends a range.
//
// A SearchContext (zel/eval/tree_types.h) of unit_type 0 spans size tokens
// on each side of the position, clipped to the corpus; of unit_type 1, the
// region of attrib containing the position and size - 1 regions on each
// side, clipped to the regions there are.
//
// Errors: calculate_ranges returns 0 (the boundaries unchanged) for a
// negative token count, a region count below 1, a position outside every
// region, a failing region lookup, and, with a message on stderr, an
// unknown unit type, a context of regions without attribute or an entry
// whose mother corpus size is unknown.

#ifndef ZEL_RESULTS_SEARCH_BOUNDS_H_
#define ZEL_RESULTS_SEARCH_BOUNDS_H_

#include "zel/eval/tree_types.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 and the first and last corpus position of the context around cpos in
// *left and *right, or 0.
int calculate_ranges(CorpusList *cl, int cpos, SearchContext spc, int *left, int *right);

// The left or right boundary of the context around cpos, or -1.
int calculate_leftboundary(CorpusList *cl, int cpos, SearchContext spc);
int calculate_rightboundary(CorpusList *cl, int cpos, SearchContext spc);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_RESULTS_SEARCH_BOUNDS_H_
