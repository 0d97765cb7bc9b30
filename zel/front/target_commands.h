// Command actions of the set-target family and of the subset operator:
// "set A target keyword", "set A target NULL", "set A target nearest
// [constraint] within 5 words from match", "subset A where target: [...]".
//
// The work is done by zel/results/targets.h; these actions check the
// command (generate_code, "ParseOnly", the entry), make the corpus being
// searched the query corpus while the constraint is parsed (the query
// builders resolve its attribute names there), take the evaluation
// environment the constraint is built in, and free the constraint.
//
// Errors go through zelmessage and clear generate_code.  Ownership: the
// constraint passed to do_set_complex_target and do_subset is consumed;
// strings are borrowed.

#ifndef ZEL_FRONT_TARGET_COMMANDS_H_
#define ZEL_FRONT_TARGET_COMMANDS_H_

#include "zel/eval/evaltree.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// "set cl goal source" and "set cl goal NULL" (source NoField).
void do_set_target(CorpusList *cl, FieldType goal, FieldType source);

// The mid-rule of "set cl goal STRATEGY ...", before the constraint: the
// query corpus is saved in old_query_corpus and cl takes its place, the
// environments are freed and the next one taken, and the timer started.
void begin_target_search(CorpusList *cl);

// The search itself (evaluate_target of field goal from the base field),
// then the saved query corpus back.  Consumes boolt.
void do_set_complex_target(CorpusList *cl, FieldType goal, int strategy, Constraint *boolt,
                           int direction, int number, char *id, FieldType field, int inclusive);

// "subset cl where field: constraint", before the constraint: cl must be a
// non-empty subcorpus with that field; a copy of it ("RHS") becomes the
// query corpus.  An empty subcorpus ends the command with a warning.
void prepare_do_subset(CorpusList *cl, FieldType field);

// The ranges of the copy whose field satisfies boolt (consumed), or NULL
// when the command is not valid.
CorpusList *do_subset(FieldType field, Constraint *boolt);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_TARGET_COMMANDS_H_
