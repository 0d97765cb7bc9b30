// Actions of the grammar whose modules are not built yet.
//
// Every rule of the grammar calls its action by the documented name; the
// modules that own them (query construction, command actions, evaluation
// environments, range operations, sorting, printing, targets, variables,
// the server's user lists) are still to come, so for now the functions are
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
#include "zel/front/constraint_builders.h"
#include "zel/front/corpus_commands.h"
#include "zel/front/query_builders.h"
#include "zel/front/variable_commands.h"
#include "zel/front/variables.h"
#include "zel/output/display_settings.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"
#include "zel/results/matchlist.h"
#include "zel/results/ranges.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Records of later modules ---------------------------------------------

// A sort or count clause (sorting) and an item of the tabulate command
// (printing); only their builders and the commands look inside.
typedef struct _sort_clause *SortClause;
typedef struct _tabulation_item *TabulationItem;

// ---- Query construction: meet/union and tabular queries --------------------

// The meet/union and tabular query commands: report that these queries are
// not available.
CorpusList *do_MUQuery(Evaltree evalt, int keep_flag, int cut_value);
CorpusList *do_TABQuery(Evaltree patterns);

// ---- Evaluation: alignment constraints ---------------------------------------

// STUB, the one place that stands for the alignment constraints of a query
// (environments 1 .. eep): called by the matching engine on the matches of
// environment 0 when eep > 0, it reports that alignment constraints are not
// available in this build and stops the query with an error, so that no
// result is taken for one that honours them.
void check_alignment_constraints(Matchlist *matchlist);

// ---- Command actions --------------------------------------------------------

void prepare_do_subset(CorpusList *cl, FieldType field);
CorpusList *do_subset(FieldType field, Constraint *boolt);
void do_cat(CorpusList *cl, Redir *dst, int first, int last);
void do_save(CorpusList *cl, Redir *dst);
void do_attribute_show(char *name, int status);
void do_set_target(CorpusList *cl, FieldType goal, FieldType source);
// The mid-rule of "set A target nearest ...": when generate_code is set,
// remembers query_corpus as old_query_corpus, makes cl the query corpus,
// takes the next environment and starts the timer.
void begin_target_search(CorpusList *cl);
void do_set_complex_target(CorpusList *cl, FieldType goal, int strategy, Constraint *boolt,
                           int direction, int number, char *id, FieldType field, int inclusive);
void do_info(CorpusList *cl);
void do_group(CorpusList *cl, FieldType target, int target_offset, char *t_att, FieldType source,
              int source_offset, char *s_att, int cut, int expand, Redir *redir);
void do_group2(CorpusList *cl, FieldType target, int target_offset, char *t_att, int cut,
               int expand, Redir *redir);
void do_reduce(CorpusList *cl, int number, int percent);
void do_cut(CorpusList *cl, int first, int last);
// mode 2 "with", 3 "without".
void do_delete_lines(CorpusList *cl, FieldType f, int mode);
void do_delete_lines_num(CorpusList *cl, int start, int end);
void do_sleep(int duration);
void do_exec(char *fname);
void do_size(CorpusList *cl, FieldType field);
void do_dump(CorpusList *cl, int first, int last, Redir *rd);
int do_undump(char *corpname, int extension_fields, int sort_ranges, InputRedir *rd);
void do_start_timer(void);
void do_timing(const char *msg);

// ---- Range operations, sorting, printing ------------------------------------

// cutoff 0 sorts, cutoff > 0 counts (output to redir).
int SortSubcorpus(CorpusList *cl, SortClause sc, int cutoff, Redir *redir);
int SortSubcorpusRandomize(CorpusList *cl, int seed);
void FreeSortClause(SortClause sc);
// Inline code of the sort clause rule: a new clause (owns attribute_name).
SortClause make_sort_clause(char *attribute_name, int flags, FieldType anchor1, int offset1,
                            FieldType anchor2, int offset2, int ascending, int reverse);
void PrintContextDescriptor(ContextDescriptor *cdp);
void catalog_corpus(CorpusList *cl, Redir *rd, int first, int last, int mode);
TabulationItem new_tabulation_item(void);
void append_tabulation_item(TabulationItem item);
void free_tabulation_list(void);
int print_tabulation(CorpusList *cl, int first, int last, Redir *rd);
// Inline code of the tabulation item rule: a new item (owns attribute_name)
// and the release of one that was never appended.
TabulationItem make_tabulation_item(char *attribute_name, int flags, FieldType anchor1, int offset1,
                                    FieldType anchor2, int offset2);
void free_tabulation_item(TabulationItem item);

// ---- Users and hosts of the socket server -----------------------------------

void add_user_to_list(char *user, char *passwd);
void add_grant_to_last_user(char *corpus);
// NULL: every host.
void add_host_to_list(char *host);
void add_hosts_in_subnet_to_list(char *subnet);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_PENDING_ACTIONS_H_
