// Targets and keywords of a query result: the set-target family of
// commands and the subset filter, on the ranges of a corpus-list entry.
//
// Besides its (match, matchend) ranges an entry may carry one target and
// one keyword position per range (targets, keywords; -1 for none).
//
//   set_target       copies one field into another, or deletes target or
//                    keyword ("set A keyword target", "set A target NULL")
//   evaluate_target  searches, in a window around a base field of every
//                    range, a position where a constraint holds, and stores
//                    it as target, keyword, match or matchend
//                    ("set A target nearest [pos = "N"] within 5 words")
//   evaluate_subset  keeps the ranges whose field satisfies a constraint
//                    ("subset A where target: [...]")
//
// The window of a search is the search context (zel/results/search_bounds.h)
// of `units` tokens or regions around the base position; for a match base
// it spans from the context of the match start to that of the match end.
// Direction 1 keeps the part left of the base, 2 the part right of it, 0
// both.  Unless the search is inclusive the base itself (the whole match
// for a match base) is never chosen.  The strategy orders the candidates:
// leftmost, rightmost, nearest to the base position (ties go left) or
// farthest from it; the first candidate where the constraint holds wins.
//
// Changing match or matchend sorts the ranges again (RangeSort); every
// change touches the entry.  Constraints are evaluated with eval_bool and
// no label table.  Errors go through zelmessage and give 0, except where
// set_target's comment says otherwise.
//
// Why this is fast: the search tests positions in the strategy's order and
// stops at the first hit; nothing is allocated per range (one result array
// per search).  Long searches poll EvaluationIsRunning and call
// CheckForInterrupts every 1000 failed tests (every 1000 ranges for a
// subset); an interrupted run keeps what it found ("Evaluation interruted:
// results may be incomplete.") and, for a subset, deletes the ranges not
// yet tested.  With "ProgressBar" the share of ranges done is shown.
//
// Not thread-safe: the interpreter's state is process-global.

#ifndef ZEL_RESULTS_TARGETS_H_
#define ZEL_RESULTS_TARGETS_H_

#include "zel/eval/evaltree.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Search strategies of evaluate_target.
enum SearchStrategy {
  SEARCH_LEFTMOST = 0,
  SEARCH_RIGHTMOST = 1,
  SEARCH_NEAREST = 2,
  SEARCH_FARTHEST = 3,
  SEARCH_NONE = 4,  // no or an unknown strategy name
};

// The strategy named by text, in any case: "leftmost", "rightmost",
// "nearest", "farthest".  SEARCH_NONE for NULL, and for any other text
// after the warning "Illegal search strategy ``%s''".
int string_to_strategy(const char *text);

// Copies the field source of every range into the field goal; source
// NoField deletes a target or keyword array.  Ranges whose match or
// matchend changed are sorted again.  Returns 0 for identical fields or an
// entry without ranges; a missing source array ("No collocates / targets
// defined for %s", "No keyword defined for %s") or deleting match or
// matchend is reported but still gives 1.
int set_target(CorpusList *corp, FieldType goal, FieldType source);

// Stores in the field goal of every range the first position, in the order
// of strategy (enum SearchStrategy), of the window of `units` tokens
// ("word", "words") or regions of the structural attribute unit_name around
// the field base, where constraint holds; direction 0 both sides, 1 left,
// 2 right of the base.  Ranges without a base position or without a hit
// get no new value (-1 in a target or keyword array).  Returns 1, or 0
// after an error (no constraint, no ranges, a base field without values, a
// bad base field, fewer than one unit, an unknown unit).
int evaluate_target(CorpusList *corp, FieldType goal, FieldType base, int inclusive, int strategy,
                    Constraint *constraint, int direction, int units, const char *unit_name);

// Deletes the ranges of the SUB or TEMP entry cl whose field has no
// position or fails constraint.  Returns 1, or 0 (an internal error) for a
// missing entry or constraint, another entry type, or a target or keyword
// field without its array.
int evaluate_subset(CorpusList *cl, FieldType field, Constraint *constraint);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_RESULTS_TARGETS_H_
