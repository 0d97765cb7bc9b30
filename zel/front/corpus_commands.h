// Corpus commands: "[NAME =] SOURCE [expand ...];" where the source is a
// query, a set expression or a corpus name.
//
// The grammar evaluates the source (query_builders.h for a query, do_setop
// and after_CorpusSetExpr for a set operation, ActivateCorpus for a name),
// then calls in_UnnamedCorpusCommand (the result becomes "Last"),
// in_CorpusCommand when a name is given (a copy under that name) and
// after_CorpusCommand (report the size or show the matches, make a
// corpus current).  Temporary corpora ("RHS") live only during one
// command: every path through these actions drops them.
//
// A corpus command that could not be carried out (a semantic error
// cleared generate_code) is recorded as failed, so that zel_parse_string
// reports it: a failed query leaves neither "Last" nor its name changed,
// and the caller learns that it failed.
//
// Not thread-safe: process-global interpreter state.

#ifndef ZEL_FRONT_CORPUS_COMMANDS_H_
#define ZEL_FRONT_CORPUS_COMMANDS_H_

#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// last_cyc of the last finished corpus command.
extern int LastExpression;

// "NAME = ...": a copy of cl under the name id (borrowed); returns the
// current corpus, or NULL (with a warning for a qualified name or a system
// corpus as source).
CorpusList *in_CorpusCommand(char *id, CorpusList *cl);
// The result of the source, expanded by the expand clause and assigned to
// "Last"; NULL when there is none.  Frees the evaluation environments.
CorpusList *in_UnnamedCorpusCommand(CorpusList *cl);
// The end of a corpus command: an activated corpus becomes current; a
// query or set expression reports its size ("%d matches.") or is shown
// ("AutoShow"); "AutoSave" saves the result.
void after_CorpusCommand(CorpusList *cl);
// A corpus name as source: cl becomes the query corpus of the next
// environment.  Under -F (inhibit_activation) it is an error of the
// command.
CorpusList *ActivateCorpus(CorpusList *cl);
// Widens every range of cl by the expand clause of the command
// (expansion), then removes duplicate ranges.
void expand_dataspace(CorpusList *cl);
// A temporary copy of c1 combined with c2: op 0 union, 1 intersection,
// 2 difference.  NULL when either is missing or they belong to different
// corpora.
CorpusList *do_setop(int op, CorpusList *c1, CorpusList *c2);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// True once (then false again) when the last corpus command failed.
bool take_corpus_command_failure();

}  // namespace zel
#endif

#endif  // ZEL_FRONT_CORPUS_COMMANDS_H_
