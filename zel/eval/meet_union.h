// Meet/union queries: single-token patterns combined by co-occurrence.
//
// "MU (meet A B l r)" keeps the positions of A that have a partner of B in
// the token window A + l .. A + r; "MU (meet A B s)" the positions of A
// that have a partner of B in the same region of the structural attribute
// s; "MU (union A B)" is the sorted union of both.  Operands nest.  Each
// result is a list of single positions (match = matchend, no target),
// stored in environment 0's query corpus as a standard query's matches.
//
// A partner serves one position: the left positions are taken in order,
// and each takes the first right position of its window that an earlier
// one has not taken (a right position before the window is passed over
// for good; it lies before every later window too).
//
// Why this is fast: the operands are the patterns' initial lists (from
// the index, restricted to the ranges), and a meet is one merge of two
// sorted lists with cursors that never move back, so work is linear in
// the two lists plus the result; a structural window costs one region
// lookup per left position.
//
// Errors: a pattern whose positions cannot be computed (reported by the
// initial lists) or an interrupt (EvaluationIsRunning cleared) fails the
// evaluation; zel_run_mu_query then reports "Evaluation of MU query has
// failed (or been interrupted by user)" and stores an empty result.
// Broken trees are internal errors of the evaluation.  Not thread-safe.

#ifndef ZEL_EVAL_MEET_UNION_H_
#define ZEL_EVAL_MEET_UNION_H_

#include "cl/attributes.h"
#include "zel/eval/evaltree.h"
#include "zel/results/matchlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Evaluates the meet/union tree of environment 0 over its query corpus
// and stores the result there (the first cut positions when cut > 0; with
// keep_ranges the corpus keeps its ranges that hold a position).  Returns
// 1, or 0 after an error (an empty result is stored).
int zel_run_mu_query(int keep_ranges, int cut);

// The positions of tree et (a meet_union or leaf node over the patterns of
// environment 0) in *out (starts only, ascending, inside the ranges; the
// list's old arrays are freed).  Returns 1, or 0 after an error or an
// interrupt (out empty).
int eval_mu_tree(Evaltree et, Matchlist *out);

// Keeps the positions of left that have a partner in right (see above):
// in the window c + left_window .. c + right_window, or, with a structural
// attribute, in the region containing c (a c outside every region is
// dropped).  Both lists ascending, starts only.  left's end and target
// arrays are freed.  Returns 1.
int meet_mu(Matchlist *left, Matchlist *right, int left_window, int right_window,
            Attribute *region_attr);

#ifdef __cplusplus
}  // extern "C"

#include <vector>

namespace zel {

// meet_mu over position vectors: left is filtered in place.
void meet_positions(std::vector<int> *left, const std::vector<int> &right, int left_window,
                    int right_window, Attribute *region_attr);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_MEET_UNION_H_
