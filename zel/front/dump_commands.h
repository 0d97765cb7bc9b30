// The dump and undump commands: query results as text.
//
// The dump format has one line per match: match, matchend, target and
// keyword position as decimal integers, separated by one tab and ended by a
// newline; -1 where there is no target or keyword.
//
//   0\t3\t2\t-1\n
//
// undump reads a named query result back from a file, a pipe ("cmd |") or
// standard input.  An optional first line holds the number of rows; when
// the first line is a row already (two or more integers, as dump writes
// them), every line of the file is a row, which needs a regular file (it
// is read twice).  Each row holds, separated by white space, match and
// matchend, then the target ("with target") and the keyword ("with target
// keyword"): exactly as many integers as the command names.  Rows are
// checked against the corpus (0 .. size-1; -1 allowed for target and
// keyword) and, for "asc", against the previous row (sorted, no overlap);
// without "asc" the ranges are sorted afterwards, a sort index keeping the
// order of the file as display order.  The first faulty row (or a line
// longer than 8191 bytes) ends the command with an error and nothing
// changes.
//
// Why this is fast: rows are parsed in place from one line buffer and
// appended to arrays that grow geometrically (never sized from the
// untrusted row count), so a file of n rows costs O(n) plus the sort.
//
// Errors go through zelmessage and clear generate_code.  Strings are
// borrowed.

#ifndef ZEL_FRONT_DUMP_COMMANDS_H_
#define ZEL_FRONT_DUMP_COMMANDS_H_

#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the matches first .. last (clipped to the result) of cl, in its
// display order, to rd.
void do_dump(CorpusList *cl, int first, int last, Redir *rd);

// Reads the named query result corpname ("MOTHER:name", or a name in the
// mother corpus of the current corpus) from rd, with extension_fields 0
// (match, matchend), 1 (and target) or 2 (and keyword); sort_ranges set:
// the rows may come in any order.  An existing result of that name is
// replaced.  Returns 1, or 0 after an error.
int do_undump(char *corpname, int extension_fields, int sort_ranges, InputRedir *rd);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_DUMP_COMMANDS_H_
