// Actions of the grammar whose modules are not built yet.
//
// Every rule of the grammar calls its action by the documented name; the
// modules that own them (query construction, command actions, evaluation
// environments, range operations, sorting, printing, targets, variables)
// are still to come, so for now the functions are
// stubs defined in pending_actions.cc.  Each one will move to its module
// when the module lands, and its declaration with it.
//
// Conventions of the stubs:
//   - An action that would carry out a command (print, change a result,
//     evaluate a query) reports once per command that the command is not
//     available in this build, through zelmessage at error level, and
//     clears generate_code; under "ParseOnly", or once generate_code is 0,
//     it does nothing.  It never succeeds silently.
//   - A builder (a query part, a context, a record) returns NULL, -1 or a
//     zeroed value without a message; the query command that uses it then
//     reports that queries are not available.
//   - Strings passed to the query builders are owned by them (they free
//     what they do not keep); every other action only borrows its strings
//     and the grammar frees them after the call.
//
// Not thread-safe, like the rest of the interpreter.

#ifndef ZEL_FRONT_PENDING_ACTIONS_H_
#define ZEL_FRONT_PENDING_ACTIONS_H_

#include "cl/bitfields.h"
#include "zel/eval/evaltree.h"
#include "zel/front/variable_commands.h"
#include "zel/front/variables.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/streams.h"
#include "zel/output/tabulation.h"
#include "zel/results/corpuslist.h"
#include "zel/results/ranges.h"
#include "zel/results/sorting.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Records of later modules ---------------------------------------------

// The window of a meet statement or of a column distance in a tabular query:
// type 0 counts tokens from left to right (right -1: unbounded), type 1
// means the regions of the structural attribute attrib.
typedef struct MeetContext {
  int type;
  Attribute *attrib;
  int left;
  int right;
} MeetContext;


// ---- Query construction state ----------------------------------------------

// The corpus being queried, and the one saved while a "set target" search
// has taken its place (prepare_parse restores it).
extern CorpusList *query_corpus;
extern CorpusList *old_query_corpus;

// ---- Query construction: framing -------------------------------------------

// Start of every corpus command: sets generate_code.
void prepare_input(void);
// Just before the first token of a query is consumed.
void prepare_Query(void);
CorpusList *after_Query(CorpusList *cl);
CorpusList *after_CorpusSetExpr(CorpusList *cl);
void do_SearchPattern(Evaltree expr, Constraint *constraint);
// The three query commands: report that queries are not available.
CorpusList *do_StandardQuery(int cut_value, int keep_flag);
CorpusList *do_MUQuery(Evaltree evalt, int keep_flag, int cut_value);
CorpusList *do_TABQuery(Evaltree patterns);
void prepare_AlignmentConstraints(char *id);

// ---- Query construction: patterns (index of the new pattern, or -1) --------

int do_WordformPattern(Constraint *boolt, int lookahead);
int do_NamedWfPattern(int is_target, char *label, int pat_idx);
int do_XMLTag(char *s_name, int is_closing, int op, char *regex, int flags);
int do_AnchorPoint(FieldType field, int is_closing);

// ---- Query construction: sequence structure and contexts -------------------

Evaltree reg_seq(Evaltree left, Evaltree right);
Evaltree reg_disj(Evaltree left, Evaltree right);
Evaltree do_MeetStatement(Evaltree left, Evaltree right, MeetContext *context);
Evaltree do_UnionStatement(Evaltree left, Evaltree right);
Evaltree make_first_tabular_pattern(int pattern_index, Evaltree next);
Evaltree add_tabular_pattern(Evaltree patterns, MeetContext *context, int pattern_index);
void do_OptDistance(MeetContext *context, int l_bound, int u_bound);
void do_StructuralContext(MeetContext *context, char *name);
void do_Description(SearchContext *context, int nr, char *name);

// Inline code of rules, one builder each:
// the current environment's special label "match" / "matchend" (entered
// with labellookup when generate_code is set);
void enter_match_label(void);
void enter_matchend_label(void);
// a leaf node for pattern pattern_no;
Evaltree make_pattern_leaf(int pattern_no);
// an op_repeat node over operand (NULL: operand set later) repeated min to
// max times (max -1: unbounded), and the later setting of its operand;
Evaltree make_repeat_node(Evaltree operand, int min, int max);
Evaltree set_repeat_operand(Evaltree repeat, Evaltree operand);
// the current environment's search context: direction and the space of a
// within clause, or the default space of "HardBoundary" tokens;
void set_search_context(int direction, const SearchContext *space);
void set_default_search_context(void);
// the current (alignment) environment's "!";
void set_alignment_negation(int negated);

// ---- Query construction: constraints ---------------------------------------

Constraint *do_StringConstraint(char *s, int flags);
Constraint *do_SimpleVariableReference(char *varName);
Constraint *do_RelExpr(Constraint *left, int op, Constraint *right);
Constraint *do_RelExExpr(Constraint *left);
Constraint *do_mval_string(char *s, int op, int flags);
Constraint *do_flagged_string(char *s, int flags);
Constraint *do_flagged_re_variable(char *varname, int flags);
Constraint *do_IDReference(char *id_name, int auto_delete);
Constraint *do_LabelReference(char *label_name, int auto_delete);
Constraint *FunctionCall(char *f_name, ActualParamList *apl);
Constraint *bool_and(Constraint *left, Constraint *right);
Constraint *bool_or(Constraint *left, Constraint *right);
Constraint *bool_implies(Constraint *left, Constraint *right);
Constraint *bool_not(Constraint *left);

// Inline code of rules, one builder each: the constant true of "[]" and
// "[::]"; a variable_ref node (the variable exists); integer and
// floating-point constants; an argument cell holding param, and the
// appending of cell at the end of list (REQUIRES: list != NULL).
Constraint *make_matchall_constraint(void);
Constraint *make_variable_ref(char *varname);
Constraint *make_num_leaf(int value);
Constraint *make_real_leaf(double value);
ActualParamList *make_argument(Constraint *param);
ActualParamList *append_argument(ActualParamList *list, ActualParamList *cell);

// ---- Evaluation trees and environments -------------------------------------

void free_argument_list(ActualParamList *list);

// ---- Command actions --------------------------------------------------------

CorpusList *in_CorpusCommand(char *id, CorpusList *cl);
CorpusList *in_UnnamedCorpusCommand(CorpusList *cl);
void after_CorpusCommand(CorpusList *cl);
CorpusList *ActivateCorpus(CorpusList *cl);
// op: 0 union, 1 intersection, 2 difference.
CorpusList *do_setop(int op, CorpusList *c1, CorpusList *c2);
void do_exec(char *fname);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_PENDING_ACTIONS_H_
