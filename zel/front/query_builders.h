// Query construction: the builders the grammar calls while it reads a
// query, from the framing of the query (its corpus, its environment, the
// automaton, running it) to its patterns, sequence structure and contexts.
// Token conditions are built by constraint_builders.h.
//
// A query fills evaluation environment 0 (zel/eval/evaltree.h): its
// pattern list, its evaluation tree and automaton, its labels and search
// context; each alignment constraint fills the next environment.
// prepare_Query makes the temporary corpus "RHS" from the current corpus;
// it is query_corpus while the query is built and receives the result.
//
// Every builder tests generate_code first and, when it is 0, builds
// nothing and returns NULL (or -1 for a pattern index).  A builder that
// finds a semantic error reports it through zelmessage at error level,
// clears generate_code and returns NULL or -1; the parse goes on to the
// end of the command.  Under "ParseOnly" a query is only parsed, as every
// other command is: nothing is built and nothing looked up.
//
// Ownership: the builders own the strings and trees passed to them; what
// they do not keep in a structure they free, also when generate_code is 0.
//
// Not thread-safe: all of it is process-global interpreter state.

#ifndef ZEL_FRONT_QUERY_BUILDERS_H_
#define ZEL_FRONT_QUERY_BUILDERS_H_

#include "zel/eval/evaltree.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// The window of a meet statement or of a column distance in a tabular query:
// type 0 counts tokens from left to right (right -1: unbounded), type 1
// means the regions of the structural attribute attrib.
typedef struct MeetContext {
  int type;
  Attribute *attrib;
  int left;
  int right;
} MeetContext;

// ---- State ------------------------------------------------------------------

// The corpus being queried: the "RHS" copy of the current corpus, the
// aligned corpus while an alignment constraint is built, or the corpus of
// a "set target" search; and the one saved while such a search has taken
// its place (prepare_parse restores it).
extern CorpusList *query_corpus;
extern CorpusList *old_query_corpus;
// The automaton text of the query while it is compiled, or NULL.
extern char *searchstr;
// Kind of the corpus command being executed: 0 none, 1 query, 2 corpus
// activation, 3 set expression, 4 assignment to a name.
extern int last_cyc;

// ---- Framing -------------------------------------------------------------------

// Start of every corpus command: frees the evaluation environments, sets
// generate_code, forgets searchstr, last_cyc 0.
void prepare_input(void);
// Just before the first token of a query: checks the current corpus and
// the text read so far against its character set, takes environment 0 and
// makes the "RHS" copy of the current corpus (overlapping ranges removed).
void prepare_Query(void);
// After a query: last_cyc 1; the result (NULL when the command is no
// longer valid) with the name of the corpus queried and the query text.
CorpusList *after_Query(CorpusList *cl);
// After a set expression: last_cyc 3; cl becomes the query corpus of the
// next environment.
CorpusList *after_CorpusSetExpr(CorpusList *cl);
// The search pattern of the current environment: its tree and global
// constraint are stored, the labels checked and the automaton built.
void do_SearchPattern(Evaltree expr, Constraint *constraint);
// Runs the query of environment 0 (unless "ParseOnly"), reduces the result
// by the matching strategy and keeps its first cut_value matches (also
// limited by "HardCut").  The result is environment 0's query corpus, or
// NULL when nothing was run or the run failed (generate_code cleared).
CorpusList *do_StandardQuery(int cut_value, int keep_flag);
// Runs the meet/union query of tree evalt (kept by environment 0) on
// environment 0's query corpus: its first cut_value positions (0: all),
// with keep_flag only on a subcorpus.  The result is
// the query corpus, or NULL when nothing was run or the run failed
// (generate_code cleared).
CorpusList *do_MUQuery(Evaltree evalt, int keep_flag, int cut_value);
// Runs the tabular query of the column chain patterns (kept by
// environment 0); result as for do_MUQuery.  No cut, no keep.
CorpusList *do_TABQuery(Evaltree patterns);
// An alignment constraint ":CORPUS": takes the next environment for the
// aligned corpus id (owned).
void prepare_AlignmentConstraints(char *id);
// The "!" of the alignment constraint just built.
void set_alignment_negation(int negated);

// ---- Patterns (index of the new pattern-list entry, or -1) ------------------

// A token pattern: "[]" and any condition that folded to true give a
// match-all entry.  lookahead: "[: ... :]".
int do_WordformPattern(Constraint *boolt, int lookahead);
// Gives the pattern at pat_idx its label (owned, or NULL) and target mark.
// Returns pat_idx (0 when generate_code is 0).
int do_NamedWfPattern(int is_target, char *label, int pat_idx);
// A structure tag <s_name ...> or </s_name> (s_name owned) with an
// optional value test: op 0 "=", 1 "!=", 2/3 [not] contains, 4/5 [not]
// matches; regex (owned) is the value, flags its %cdl flags.
int do_XMLTag(char *s_name, int is_closing, int op, char *regex, int flags);
// An anchor <match>, </match> ... of a subquery.
int do_AnchorPoint(FieldType field, int is_closing);

// ---- Sequence structure ------------------------------------------------------------

Evaltree reg_seq(Evaltree left, Evaltree right);
Evaltree reg_disj(Evaltree left, Evaltree right);
// A leaf for pattern pattern_no.
Evaltree make_pattern_leaf(int pattern_no);
// An op_repeat node over operand (NULL: set later with set_repeat_operand)
// from min to max times (max -1: unbounded).  Bounds with a negative
// minimum or a maximum below the minimum are an error.
Evaltree make_repeat_node(Evaltree operand, int min, int max);
Evaltree set_repeat_operand(Evaltree repeat, Evaltree operand);

// Meet/union and tabular queries.
Evaltree do_MeetStatement(Evaltree left, Evaltree right, MeetContext *context);
Evaltree do_UnionStatement(Evaltree left, Evaltree right);
Evaltree make_first_tabular_pattern(int pattern_index, Evaltree next);
Evaltree add_tabular_pattern(Evaltree patterns, MeetContext *context, int pattern_index);

// ---- Contexts ------------------------------------------------------------------------

// A token window of a tabular column ("{min,max}", max -1 unbounded).
void do_OptDistance(MeetContext *context, int l_bound, int u_bound);
// The region window of a meet statement (name owned).
void do_StructuralContext(MeetContext *context, char *name);
// "nr name" of a within or expand clause (name owned, or NULL for tokens).
void do_Description(SearchContext *context, int nr, char *name);
// The current environment's search context: the within clause's direction
// and space, or without one "HardBoundary" tokens.
void set_search_context(int direction, const SearchContext *space);
void set_default_search_context(void);

// The special labels "match" and "matchend" of the current environment.
void enter_match_label(void);
void enter_matchend_label(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_QUERY_BUILDERS_H_
