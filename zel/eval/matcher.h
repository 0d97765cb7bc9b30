// The matching engine: runs a standard query (environment 0) over the
// ranges of its query corpus and stores the match ranges in that corpus.
//
// Every pattern on which the automaton can leave its start state may begin
// a match; its initial list (initial_lists.h) gives the positions where it
// holds.  The engine walks the starts of all these lists together in
// ascending corpus order and, for each start and each pattern that can
// begin there, finds the match (simulation.h) within the right boundary of
// the search context, cut at the end of the start's range.  The matches
// of one start are taken once each, ordered by end; the result is sorted
// by start, then end, and every match is the one the query defines.  The
// query command then reduces it by the matching strategy and keeps its
// first cut matches.
//
// A cut lets the engine stop early, but only when that cannot change the
// result: the strategy reductions compare only overlapping matches, so
// once the matches of every start up to a position are known, the groups
// of overlapping matches ending before it are final; the engine reduces
// and counts those groups (after the alignment constraints) and stops as
// soon as they hold cut matches.  The first cut matches of the reduced
// result are then exactly those of the complete evaluation.  "HardCut"
// lowers a larger cut to its value (it never limits a query without cut).
//
// An interrupt (EvaluationIsRunning cleared by the hook or a signal) ends
// the run after the start at hand: the result holds every match that
// starts before it, with the warning "Evaluation interruted: results will
// be incomplete.".  An error of the query (a match of the empty string, an
// initial list that cannot be computed, an evaluation error, too many
// label assignments) fails the run: the functions return 0 and the query
// corpus keeps no partial result.
//
// Why this is fast: candidates come from the index restricted to the
// ranges (inverted lists are walked, never spelled out); each start costs
// one simulation per initial pattern with the reused scratch of one
// Simulator per environment; results are appended in order, so no merge
// or sort of the matches is needed.  Initial lists of many patterns are
// held at once only while their sizes stay below about twice the ranges
// plus a million positions; beyond that the patterns are run in groups,
// whose results are merged (and then no early stop is made).
//
// Three shortcuts give the same result.  A query of one token pattern and
// nothing else (no label read, target, global or alignment constraint,
// search context of regions) has the pattern's positions as its result,
// written directly as the ranges of the query corpus.  A query that needs a rare token at
// a fixed distance from its start is run from that token's positions only
// (selective.h).  A run with many starts whose patterns are all compiled
// token tests is spread over the threads "Threads" allows
// (zel/results/workers.h): the workers take contiguous slices of a single
// listed initial list themselves (otherwise this thread collects batches
// of starts with their ranges and boundaries), simulate them with
// simulators of their own, this thread polls the interrupt hook (the workers read a stop
// flag) and takes the matches in start order, up to the first start not
// evaluated.
//
// Not thread-safe: the functions are called from one thread at a time.

#ifndef ZEL_EVAL_MATCHER_H_
#define ZEL_EVAL_MATCHER_H_

#include "zel/eval/evaltree.h"
#include "zel/results/matchlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Runs the query of environment 0 (if eep >= 0) with the cut (0: none)
// and, for a subcorpus, keep_ranges.  Returns 1, or 0 when the run failed.
int zel_run_query(int cut, int keep_ranges);
// Evaluates environment envidx and stores the result in its query corpus.
// Returns 1, or 0 after an error (REQUIRES: envidx <= eep, else an
// internal error).
int simulate_dfa(int envidx, int cut, int keep_ranges);
// Stores the match list (starts, ends, targets; no deleted entries) in
// corpus: its ranges become the matches and its targets the list's (moved
// out of the list).  With keep_ranges the corpus keeps instead those of its
// own ranges that wholly contain a match.  nr_lists must be <= 1.
void set_corpus_matchlists(CorpusList *corpus, Matchlist *matchlist, int nr_lists, int keep_ranges);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// The cut of a query as "HardCut" limits it.
int effective_cut(int cut);

// Runs with fewer candidate starts stay on the calling thread (tests lower
// it to exercise the threaded path on small corpora).
extern long long threaded_min_candidates;
// Runs whose simulations were spread over threads (a statistic for tests).
extern long long threaded_runs;
// Whether the result of the last run is already as the matching strategy
// and the cut reduce it (a single token query, written directly), so that
// the query command need not reduce it.
extern bool result_reduced;

}  // namespace zel
#endif

#endif  // ZEL_EVAL_MATCHER_H_
