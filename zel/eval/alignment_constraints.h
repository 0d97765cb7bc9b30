// Alignment constraints of a standard query on a parallel corpus.
//
// "Q :DE C" keeps the matches of Q (environment 0) whose aligned region in
// the corpus DE holds a match of the query C; "Q :DE ! C" keeps those
// whose aligned region holds none.  Each constraint is a complete query in
// its own environment (1 .. eep), whose aligned attribute leads from the
// searched corpus to DE and whose query corpus is DE.
//
// The aligned region of a match runs from the target start of the bead
// holding the match's start to the target end of the bead holding its end
// (cl/alignment.h).  A match without a bead at either end, or whose
// region would be empty, is deleted whether or not the constraint is
// negated.  A match of C must start inside the region; like any match it
// may extend to the right boundary of C's own search context (its within
// clause, "HardBoundary" tokens by default).
//
// Why this is fast: a bead is found by binary search (cl_cpos2alg), and
// C's starts come from the initial lists of its patterns over DE, computed
// once per query and searched by binary search, so a region costs the
// candidates inside it; the search of a region stops at its first match,
// and consecutive matches with the same region reuse its outcome.
//
// Interrupts: clearing EvaluationIsRunning stops the search; the matches
// not yet checked count as having no aligned match, and the information
// "Evaluation interruted: results may be incomplete." is issued.  An
// error of a constraint query (an initial list that cannot be computed, a
// query that matches the empty string, an evaluation error) stops the
// query (abort_evaluation).  Not thread-safe.

#ifndef ZEL_EVAL_ALIGNMENT_CONSTRAINTS_H_
#define ZEL_EVAL_ALIGNMENT_CONSTRAINTS_H_

#include "zel/results/matchlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Deletes (start and end -1) the entries of matchlist (starts and ends,
// ascending) that violate an alignment constraint of environments
// 1 .. eep, checked in that order.  Nothing when eep is 0.  evalenv is
// restored afterwards.
void check_alignment_constraints(Matchlist *matchlist);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_EVAL_ALIGNMENT_CONSTRAINTS_H_
