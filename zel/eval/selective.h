// Selective evaluation: matching from the positions of the rarest token a
// query requires instead of from every position of its initial patterns.
//
// Many queries require one token pattern at a fixed distance from the start
// of every match: in [word="the"] [word="zymurgy"] every match has
// "zymurgy" one token after its start.  Then a match can start only at the
// positions of that pattern moved back by the distance, and these are far
// fewer than the positions of "the".  The matcher then walks these
// candidates, tests at each the initial patterns (what their initial lists
// would have said) and simulates exactly as it would have from their
// lists: the result, targets and order included, is the same, only the
// starts that cannot match are never visited.
//
// The distance is found on the automaton: the numbers of tokens consumed
// on every way from the start state to each state (up to 63), kept only
// on states from which a final state can still be reached.  A pattern is
// required at distance k when every token consumed there is tested by it
// (or by one of several such patterns, whose positions are merged) and no
// accepting path ends with k tokens or fewer.
//
// It is used only where nothing else can tell the starts apart: the query
// reads no label and has no global constraint, every condition is one that
// cannot fail with an error (id sets, id comparisons, boolean operators),
// every initial pattern is a token pattern or "[]" and no debug output is
// on; and only when the required pattern's positions (estimated from the
// lexicon frequencies) are clearly fewer than those of the initial
// patterns.  Everything else runs the full evaluation from every initial
// position.  selective_evaluation (environment variable ZEL_SELECTIVE at
// start-up: 0 off, and with it the single-token result of matcher.h and
// the galloping intersection of initial lists; 2
// regardless of the estimates) switches the selective
// path off or forces it.

#ifndef ZEL_EVAL_SELECTIVE_H_
#define ZEL_EVAL_SELECTIVE_H_

#include <vector>

#include "zel/eval/evaltree.h"

namespace zel {

// 0: every query is evaluated from all its initial positions, by the
// plain algorithm (no selective path, no single-token result); 1: the
// selective path where it is estimated cheaper; 2: wherever it applies.
extern int selective_evaluation;
// Queries that took the selective path (a statistic for tests).
extern long long selective_runs;
// Queries whose result was their single token pattern's positions,
// written directly (matcher.h), and intersections of position lists that
// galloped over the larger list (initial_lists.cc); selective_evaluation 0
// switches these off as well (lists are then intersected by a plain
// merge).
extern long long direct_runs;
extern long long intersection_runs;
// Every run of a shortcut the switch turns off, so far.
inline long long shortcut_runs() { return selective_runs + direct_runs + intersection_runs; }

// The token pattern(s) every match requires at a fixed token offset from
// its start.
struct Driver {
  int offset = -1;
  std::vector<int> patterns;
};

// Whether ct is built of id tests, id comparisons, constants and boolean
// operators only, whose evaluation reads ids and reports no error.
bool error_free_condition(Constrainttree ct);

// An upper estimate of the positions where ct holds in a corpus of
// corpus_size positions.
long long estimated_positions(Constrainttree ct, long long corpus_size);

// Whether env's query (initial patterns initial, reads_labels as its
// simulator says) has a driver worth using; it goes to *out.
bool choose_driver(EvalEnvironment *env, const std::vector<int> &initial, bool reads_labels,
                   long long range_positions, Driver *out);

}  // namespace zel

#endif  // ZEL_EVAL_SELECTIVE_H_
