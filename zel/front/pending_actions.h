// Actions of the grammar whose modules are not built yet.
//
// Every rule of the grammar calls its action by the documented name; the
// modules that own the ones below (meet/union, tabular and alignment
// queries; the source command) are still to come, so for now the functions
// are stubs defined in pending_actions.cc.  Each one will move to its
// module when the module lands, and its declaration with it.
//
// Conventions of the stubs: an action that would carry out a command
// reports once per command that the command is not available in this
// build, through zelmessage at error level, and clears generate_code; under
// "ParseOnly", or once generate_code is 0, it does nothing.  It never
// succeeds silently.  The tree of a meet/union or tabular query goes to
// environment 0, as a standard query's does.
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
#include "zel/output/context_descriptor.h"
#include "zel/output/streams.h"
#include "zel/output/tabulation.h"
#include "zel/results/corpuslist.h"
#include "zel/results/matchlist.h"
#include "zel/results/ranges.h"
#include "zel/results/sorting.h"

#ifdef __cplusplus
extern "C" {
#endif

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

void do_exec(char *fname);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_PENDING_ACTIONS_H_
