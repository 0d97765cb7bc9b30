// Evaluation environments, evaluation trees and token constraints.
//
// A query is compiled into an evaluation environment: the pattern list (the
// alphabet of the query: token patterns, structure tags, anchors), the
// evaluation tree (the regular structure over pattern indexes) with its
// automaton, the global constraint on labels, the label table and the
// search context.  All environments live in the global array Environment;
// environment 0 holds the main query, environments 1 .. eep the alignment
// constraints.  CurEnv is the environment being built, evalenv the one
// being evaluated.
//
// Ownership: an environment owns its label table, its pattern entries
// (constraint trees, tag values and their compiled expressions), its global
// constraint, evaluation tree and automaton; it does not own query_corpus,
// the attributes it points to, or aligned.  Tree nodes are owned by their
// parent and come from cl_malloc; strings in them are owned unless noted.
//
// Storage: the 10 environments with 5000 pattern slots each are one
// zero-initialised static array.  next_environment() clears only the
// fields, never the pattern slots, and free_environment() touches only the
// slots in use, so slots that no query reaches are never paged in.
//
// Internal inconsistencies (a node kind no builder makes, a missing operand)
// are reported as "Internal error: <condition>" errors through zelmessage
// and make the operation fail; the engine runs inside the host's process,
// so they never abort.

#ifndef ZEL_EVAL_EVALTREE_H_
#define ZEL_EVAL_EVALTREE_H_

#include "cl/attributes.h"
#include "cl/regex.h"
#include "zel/eval/automaton.h"
#include "zel/eval/tree_types.h"
#include "zel/front/labels.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAXENVIRONMENT 10  // environments of one query
#define MAXPATTERNS 5000   // pattern-list entries of one environment

// ---- Pattern-list entries -----------------------------------------------------

// Kinds of pattern-list entries (field type).
enum {
  avs_token = 0,     // one token satisfying a constraint
  avs_tag = 1,       // zero-width: a region starts here / ended before
  avs_matchall = 2,  // "[]": any token
  avs_anchor = 3,    // zero-width: a stored position of the range evaluated
};

typedef union _avs {
  int type;
  struct {
    int type;
    LabelEntry label;           // receives the token's position, or NULL
    Constrainttree constraint;  // owned
    int target_mark;            // the target token
    int lookahead;              // tests the next token without consuming it
  } token;
  struct {
    int type;
    int closing;                  // end tag
    Attribute *attr;              // structural attribute
    char *constraint;             // required annotation value, owned, or NULL
    int flags;                    // flags of the value test (1 c, 2 d, 4 l); informational
    CL_Regex regex;               // compiled value test, owned, or NULL
    int negated;                  // inverts the value test
    LabelEntry region_end_label;  // RDAT label ("StrictRegions"), or NULL
  } tag;
  struct {
    int type;
    LabelEntry label;
    int target_mark;
    int lookahead;
  } matchall;
  struct {
    int type;
    int closing;
    FieldType field;  // MatchField, MatchEndField, TargetField or KeywordField
  } anchor;
} AVStructure;
typedef AVStructure *AVS;

// ---- Evaluation trees ---------------------------------------------------------------

// Kinds of evaluation-tree nodes (field type).
enum { node = 0, leaf = 1, meet_union = 2, tabular = 3 };

// Operators of node kind node (field op_id).
enum { op_seq = 0, op_seq2 = 1, op_alt = 2, op_repeat = 3 };

// Repetition bounds: min and max of every operator but op_repeat, and an
// unbounded max.
enum { repeat_none = -2, repeat_unbounded = -1 };

union e_tree {
  int type;
  struct {
    int type;
    int op_id;
    Evaltree left, right;  // right is NULL for op_repeat
    int min, max;
  } node;
  struct {
    int type;
    int pattern_no;
  } leaf;
  struct {
    int type;
    int op_id;  // 0 meet, 1 union
    int left_window, right_window;
    Attribute *region_attr;  // structural window, or NULL
    Evaltree left, right;
  } cooc;
  struct {
    int type;
    int pattern_no;
    int min_distance, max_distance;  // to the previous column
    Evaltree next;                   // next column (kind tabular), or NULL
  } tabular;
};

// ---- Constraint trees ------------------------------------------------------------------

// Kinds of constraint nodes (field type).
enum {
  op_node = 0,       // boolean or comparison operator
  const_node = 1,    // boolean constant
  func = 2,          // built-in function or dynamic attribute call
  sbound = 3,        // structure boundary (no longer built)
  pa_ref = 4,        // p-attribute value, or a label's position
  struc_ref = 5,     // annotation at a label, or region-boundary flags
  str_leaf = 6,      // string constant
  num_leaf = 7,      // integer constant
  real_leaf = 8,     // floating-point constant
  idlist = 9,        // lexicon id in a sorted set
  variable_ref = 10  // word-list variable, resolved by the builders
};

// Operators of op_node (field op_id); op_not and cmp_ex are unary.
enum {
  op_and = 0,
  op_or = 1,
  op_implies = 2,
  op_not = 3,
  cmp_gt = 4,
  cmp_lt = 5,
  cmp_ge = 6,
  cmp_le = 7,
  cmp_eq = 8,
  cmp_ne = 9,
  cmp_ex = 10
};

// Kinds of string constants (field pat_type of str_leaf).
enum { NORMAL = 0, REGEX = 1, CID = 2 };

// One argument cell of a function call.
struct _ActualParamList {
  Constrainttree param;  // owned
  struct _ActualParamList *next;
};

union c_tree {
  int type;
  struct {
    int type;
    int op_id;
    Constrainttree left, right;  // right is NULL for unary operators
  } node;
  struct {
    int type;
    int value;
  } const_node;
  struct {
    int type;
    int builtin;            // index into builtin_function, or -1
    Attribute *dynattr;     // dynamic attribute when builtin < 0
    ActualParamList *args;  // owned
    int nr_args;
  } func;
  struct {
    int type;
    Attribute *strucattr;
  } sbound;
  struct {
    int type;
    LabelEntry label;  // position of this label instead of the current one
    Attribute *attr;   // positional attribute; NULL: the label's position
    int del;           // reset the label after reading it
  } pa_ref;
  struct {
    int type;
    LabelEntry label;  // annotation at this label; NULL: boundary flags here
    Attribute *attr;   // structural attribute
    int del;
  } struc_ref;
  // The constants str_leaf, num_leaf and real_leaf share this member.
  struct {
    int type;
    int flags;       // str_leaf: canonicalisation flags (1 c, 2 d; 4 literal)
    int pat_type;    // str_leaf: NORMAL, REGEX or CID
    CL_Regex regex;  // REGEX: the compiled expression, owned
    union {
      char *text;   // NORMAL, REGEX: the string, owned
      int number;   // CID: the lexicon id; num_leaf: the integer
      double real;  // real_leaf
    } value;
  } leaf;
  struct {
    int type;
    Attribute *attr;   // positional attribute
    LabelEntry label;  // test the token at this label, or NULL
    int negated;
    int id_count;
    int *ids;  // id_count ascending lexicon ids, owned
    int del;
  } idlist;
  struct {
    int type;
    char *varname;  // owned
  } variable_ref;
};

// ---- Environments ------------------------------------------------------------------------

typedef struct _EvalEnvironment {
  CorpusList *query_corpus;  // searched; its ranges bound the match starts
  int rp;                    // range of query_corpus holding the start under evaluation
  SymbolTable labels;
  int last_pattern;  // last used entry of pattern_list, -1 when empty
  AVStructure pattern_list[MAXPATTERNS];
  Constrainttree global_constraint;  // tested on every complete match, or NULL
  Evaltree evaltree;
  DFA dfa;
  int has_target;
  LabelEntry target_label;    // "target", or NULL
  LabelEntry match_label;     // "match", or NULL
  LabelEntry matchend_label;  // "matchend", or NULL
  SearchContext search_context;
  Attribute *aligned;  // alignment attribute of an alignment constraint, or NULL
  int negated;         // the alignment constraint is negated
} EvalEnvironment;

extern EvalEnvironment Environment[MAXENVIRONMENT];
// Highest environment in use, -1 when none is.
extern int eep;
// The environment being built, and the one being evaluated.
extern EvalEnvironment *CurEnv;
extern EvalEnvironment *evalenv;

// Takes environment eep + 1, cleared (with a new label table and an empty
// automaton), and points CurEnv at it.  0 when all 10 are in use
// ("No more environments for evaluation (max 10 exceeded)").
int next_environment(void);
// Releases what environment index owns (see above); eep stays.  0 for an
// index outside 0 .. eep ("Environment %d not occupied").
int free_environment(int index);
// Frees environments 0 .. eep, stopping at the first failure; eep becomes
// -1.  Returns 1, or 0 when one could not be freed.
int free_environments(void);
// Debug dump of environment index to stdout under the options
// "ShowCompDFA", "ShowEvaltree", "ShowGconstraints", "ShowPatlist".
void show_environment(int index);

// ---- Trees --------------------------------------------------------------------------------

void init_booltree(Constrainttree *ctptr);
// Frees a constraint tree and everything it owns.  NULL: nothing.
void free_booltree(Constrainttree ctptr);
// Frees an evaluation tree and sets *etptr to NULL.
void free_evaltree(Evaltree *etptr);
// Frees a chain of argument cells with their argument trees.  NULL: nothing.
void free_argument_list(ActualParamList *list);

// The node to use instead of a new operator node: a comparison of a
// p-attribute with a string missing from its lexicon becomes a constant,
// and an alternative of two id tests on one attribute and label becomes one
// id-list test.  Nodes replaced are freed.  Other nodes come back as they
// are.
Constrainttree try_optimization(Constrainttree tree);

// The automaton text of an evaluation tree (see automaton.h), newly
// allocated; *size receives the size of the allocation.  NULL (size 0) for
// a NULL tree or one that has no text (meet/union, tabular, a broken node).
char *evaltree2searchstr(Evaltree etptr, int *size);

// ---- Debug printers (stdout) ----------------------------------------------------------------

void print_evaltree(int envidx, Evaltree etptr, int indent);
void print_booltree(Constrainttree ctptr, int indent);
void print_pattern(int envidx, int index, int indent);
void show_patternlist(int envidx);
void print_rep_factor(int factor);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// Reports a broken internal invariant (the failed condition as text) as an
// error, stops the running query and returns 0.
int eval_internal_error(const char *condition);
// The failure helper of evaluation: reports the error of the query
// (printf-formatted), stops the running query (abort_evaluation) and
// returns 0.
int evaluation_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Set when the running query was stopped by an error of its own (an
// illegal comparison, a failing function, a broken invariant) rather than
// by an interrupt, so that the matcher can tell a failed query from an
// interrupted one.  The matcher clears it when a query starts.
extern bool evaluation_failed;
// Stops the running query because of such an error: clears
// EvaluationIsRunning and sets evaluation_failed.  The caller has reported
// the error.
void abort_evaluation();

// Bumped each time next_environment takes an environment, so that state
// derived from an environment (the matcher's scratch) can tell a new query
// in the same slot from the one it was made for.
extern unsigned environment_generation[MAXENVIRONMENT];

// Calls f for each operand of ct (both sides of an operator, every
// argument of a call); none for a leaf.
template <typename F>
void for_each_operand(Constrainttree ct, F f) {
  if (ct->type == op_node) {
    if (ct->node.left != nullptr) f(ct->node.left);
    if (ct->node.right != nullptr) f(ct->node.right);
  } else if (ct->type == func) {
    for (ActualParamList *arg = ct->func.args; arg != nullptr; arg = arg->next) {
      if (arg->param != nullptr) f(arg->param);
    }
  }
}

// Trees deeper than this are refused by the builders: everything that
// walks a tree (evaluation, the automaton text, the printers) recurses.
constexpr int kMaxTreeDepth = 1000;
// The number of levels of a tree (0 for NULL), found without recursion.
int constraint_depth(Constrainttree ct);
int evaltree_depth(Evaltree et);

// A new node of the given kind, all other fields zero.
Constrainttree new_constraint_node(int type);
Evaltree new_evaltree_node(int type);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_EVALTREE_H_
