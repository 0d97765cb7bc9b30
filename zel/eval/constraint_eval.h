// Evaluation of token constraints and pattern-list entries at one corpus
// position.
//
// The matching engine calls these for every candidate position and
// transition.  A RefTab is the label-value table of one running state of
// the automaton (zel/front/labels.h); it may be NULL when no labels are in
// play.  Reading a label reference with auto-delete set resets the label.
//
// Errors found while evaluating (an illegal comparison, a type mismatch, a
// failing built-in function) are reported once through zelmessage, clear
// EvaluationIsRunning so that the whole query stops at its next check, and
// make the condition false.  A leaf that merely has no value (an unset
// label, a failed lookup) makes its comparison false without a message.
//
// Nothing here allocates per call: function arguments live in buffers kept
// per nesting depth and reused, label tables are copied with memcpy.  Not
// thread-safe.

#ifndef ZEL_EVAL_CONSTRAINT_EVAL_H_
#define ZEL_EVAL_CONSTRAINT_EVAL_H_

#include "cl/dynamic.h"
#include "zel/eval/evaltree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Truth of the constraint at corppos; a NULL constraint is true.
int eval_bool(Constrainttree ctptr, RefTab rt, int corppos);

// The value of a leaf or function node at corppos in *tv.  With
// deliver_strings a p-attribute reference gives the token's string
// (ATTAT_STRING), otherwise its lexicon id (ATTAT_PAREF).  Returns 1, or 0
// when there is no value.  String values point into the corpus's mapped
// files, into tv->string_buffer, or into storage kept until the next
// outermost eval_bool(); they are never freed by the caller.
int get_leaf_value(Constrainttree ctptr, RefTab rt, int corppos, TypedValue *tv,
                   int deliver_strings);

// Whether pattern-list entry avs matches at corppos.  On success
// target_reftab holds a copy of reftab with the entry's label effects
// (label set to corppos, auto-deleted labels reset, region-end labels);
// reftab itself is never changed, and on failure neither table is.
// Anchors read the range evalenv->rp of evalenv->query_corpus.
int eval_constraint(AVS avs, int corppos, RefTab reftab, RefTab target_reftab);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_EVAL_CONSTRAINT_EVAL_H_
