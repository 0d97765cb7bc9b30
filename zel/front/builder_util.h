// Helpers shared by the query builders (query_builders.cc,
// constraint_builders.cc): the failure helper of the layer and the lookups
// in the corpus being queried.  C++ only.

#ifndef ZEL_FRONT_BUILDER_UTIL_H_
#define ZEL_FRONT_BUILDER_UTIL_H_

#include "zel/eval/evaltree.h"
#include "zel/results/corpuslist.h"

namespace zel {

// Whether the builders build: the command is valid and not "ParseOnly"
// (which only parses, as for every other command).
bool building();

// Semantic errors are reported with zel::command_error (bookkeeping.h).
//
// A broken invariant of the builders' own bookkeeping: "Internal error:
// <condition>", generate_code cleared.
void internal_error(const char *condition);

// The name of the corpus cl belongs to (its mother corpus), for messages.
const char *corpus_name(const CorpusList *cl);
// The attribute of query_corpus's corpus, or NULL.
Attribute *query_attribute(const char *name, int type);
// The character set of query_corpus's corpus (utf8 without one).
int query_charset();
// Whether text is valid in the character set of cl's corpus; otherwise the
// error "Query includes a character or character sequence that is
// invalid\nin the encoding specified for this corpus".
bool valid_in_charset(const char *text, const CorpusList *cl);
// Whether s holds a character that makes it a regular expression.
bool has_regex_characters(const char *s);
// The regular expression of a multi-value test "[not] contains | matches
// s" (op bit 2: contains), new; NULL after the error of
// mval_string_conversion.
char *multi_value_pattern(const char *s, int op);

}  // namespace zel

#endif  // ZEL_FRONT_BUILDER_UTIL_H_
