// The catalogue and attribute calls without their Java values.
//
// The host binding's native methods (catalogue.cc, attribute_calls.cc) and
// the socket server's handlers (Ruz/) offer the same operations, one over
// JNI, the other over the wire. Both do the steps here -- the "ServerDebug"
// trace line, the lookup of the corpus or attribute, the library calls and
// the values that stand for failed elements -- and differ only in how they
// read their arguments and deliver the result.
//
// Lookups set ruz_errno as in attribute_cache.h and corpus_lookup.h.
// Texts returned point into the corpus library's data (mapped files or
// corpus objects) and are never freed by the caller.
//
// No JNI here. Not thread-safe (the library is not); the host binding
// calls these under its native-call lock.

#ifndef ZEL_JNI_HOST_CALLS_H_
#define ZEL_JNI_HOST_CALLS_H_

#include <cstddef>
#include <cstdio>
#include <vector>

#include "cl/attributes.h"
#include "jni/field_codes.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"

namespace zel::host {

// ---- Traces (printed only with "ServerDebug") -------------------------------

// "Ruz: RUZ_<command>('<argument>')\n" on stream; command names the group
// too ("CL_ATTRIBUTE_SIZE").
void trace_call(FILE *stream, const char *command, const char *argument);
// "Ruz: RUZ_<command>('<argument>', <number>)\n" and
// "Ruz: RUZ_<command>('<argument>', '<text>')\n" on stderr.
void trace_call_with_number(const char *command, const char *argument, int number);
void trace_call_with_text(const char *command, const char *argument, const char *text);
// "Ruz: RUZ_CL_<command>('<attribute>', [<v> <v> ...])\n" on stderr.
void trace_int_list(const char *command, const char *attribute, const int *values, size_t count);
// The same with "'<s>' " per string.
void trace_string_list(const char *command, const char *attribute, const char *const *strings,
                     size_t count);

// ---- Catalogue --------------------------------------------------------------

// The names of the system corpora, in corpus-list order.
std::vector<const char *> system_corpus_names();

// The names of corpus's attributes of type (ATTYPE_*), in declaration order.
std::vector<const char *> attribute_names(Corpus *corpus, int type);

// The system corpus named by a corpus argument, after the trace line
// "Ruz: RUZ_CORPUS_<command>('<name>')" (stderr). NULL with ruz_errno as
// find_system_corpus.
CorpusList *traced_system_corpus(const char *command, const char *name);

// The system corpus whose attributes of type are listed, after the trace
// line "Ruz: RUZ_CORPUS_<KIND>_ATTRIBUTES('<name>')" (stdout). While that
// trace is on, a type other than positional, structural and alignment
// prints "INTERNAL ERROR: do_ruz_corpus_attributes(): unknown attribute
// type" and gives NULL with RUZ_CL_WRONG_ATTRIBUTE_TYPE.
CorpusList *corpus_for_attribute_listing(const char *name, int type);

// The size of the attribute name, tried as positional (tokens), structural
// (regions) and alignment attribute (beads), in that order. False when it is
// none of them (ruz_errno from the last lookup); otherwise *size holds the
// library's result, negative on failure (cl_errno tells why).
bool attribute_size(const char *name, int *size);

// ---- Element-wise calls -----------------------------------------------------

// A call that maps each int argument to one result by one library call.
// element never fails the call: a failed element gives the value the call
// documents (a library code, 0, -1 or NULL).
struct IntElementCall {
  const char *command;  // trace name, e.g. "CPOS2ID"
  int attribute_type;   // ATTYPE_* the attribute is looked up with
  int (*element)(Attribute *attribute, int value);
};
struct StringElementCall {
  const char *command;
  int attribute_type;
  const char *(*element)(Attribute *attribute, int value);
};

// cl_cpos2id (failure: the library code), cl_id2freq (failure: 0),
// cl_cpos2struc (the library code), the start and the end of the region
// around a position (the library code), cl_cpos2alg (the library code).
extern const IntElementCall kCpos2Id, kId2Freq, kCpos2Struc, kCpos2LBound, kCpos2RBound, kCpos2Alg;
// cl_cpos2str, cl_id2str, cl_struc2str (failure: NULL).
extern const StringElementCall kCpos2Str, kId2Str, kStruc2Str;

// The trace line of an element-wise call with its int arguments, then the
// attribute looked up with the call's type (NULL with ruz_errno).
Attribute *lookup_for_elements(const char *command, int type, const char *attribute,
                             const int *values, size_t count);

// str2Id's element: the lexicon id of text, -1 when it has none.
int str2id_element(Attribute *attribute, const char *text);

// ---- Occurrences and lexicon searches ----------------------------------------

// Every position of id in corpus order; empty for an invalid id.
std::vector<int> id2cpos(Attribute *attribute, int id);

// The sorted union of the positions of ids.
std::vector<int> id_list2cpos(Attribute *attribute, const std::vector<int> &ids);

// The ids of the lexicon entries that the expression matches (no flags).
// No match gives an empty result with ruz_errno unchanged; an invalid
// expression an empty result with RUZ_CL_REGEX_ERROR and the compiler's
// message in ruz_error_string. pattern NULL counts as invalid.
std::vector<int> regex2id(Attribute *attribute, const char *pattern);

// ---- Subcorpora ------------------------------------------------------------------

// The names of the subcorpora of mother's corpus that are in memory, in
// corpus-list order (a saved subcorpus not read yet has no corpus object).
std::vector<const char *> subcorpus_names(const CorpusList *mother);

// The field of matches first..last of the subcorpus spec, in range order (a
// sort index orders only the display), -1 where it has no target or
// keyword. False with ruz_errno: the lookup's code, RUZ_ZEL_INVALID_FIELD,
// or RUZ_ZEL_OUT_OF_RANGE unless 0 <= first <= last < size.
bool dump_subcorpus(const char *spec, FieldCode field, int first, int last,
                   std::vector<int> *values);

// Whether the matches of the subcorpus spec have field in *has: always for
// match and matchend, when it has targets or keywords for those. False with
// ruz_errno: the lookup's code or RUZ_ZEL_INVALID_FIELD.
bool subcorpus_has_field(const char *spec, FieldCode field, bool *has);

// Removes the subcorpus "CORPUS:Name" from the corpus list. False with
// RUZ_SYNTAX_ERROR (a bare corpus name included: system corpora stay) or
// the lookup's code.
bool drop_subcorpus(const char *spec);

// ---- Frequency distributions ---------------------------------------------------

// One side of a distribution: a field and a plain attribute name.
struct DistributionSide {
  FieldCode field;
  const char *attribute;
};

// "Ruz: RUZ_ZEL_FDIST_1('<spec>', <cutoff>, <field>, <attribute>)\n", or
// with a source "Ruz: RUZ_ZEL_FDIST_2(...)" with both sides, on stderr.
void trace_distribution(const char *spec, int cutoff, const DistributionSide *source,
                       const DistributionSide &target);

// The grouping of target's values (per value of source, if given) over the
// subcorpus spec, keeping the values seen at least cutoff times (every
// value for a cutoff of 1 or less); the caller frees it (free_group). NULL
// with ruz_errno: the lookup's code, RUZ_ZEL_INVALID_FIELD, or
// RUZ_ZEL_GROUPING_FAILED.
Group *compute_distribution(const char *spec, int cutoff, const DistributionSide *source,
                           const DistributionSide &target);

}  // namespace zel::host

#endif  // ZEL_JNI_HOST_CALLS_H_
