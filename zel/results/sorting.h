// Sorting query results.
//
// A query result (a CorpusList entry) is shown in the order of its sort
// index, sortidx: the range number at each display position; without one,
// in corpus order.  This file builds that index:
//
//   SortSubcorpus          by the strings of a positional attribute over a
//                          span of every match, from anchor1 + offset1 to
//                          anchor2 + offset2 (clamped to the corpus), in
//                          place or through an external sort command; with
//                          a count cutoff it also prints the frequency of
//                          every distinct span ("count" command)
//   SortSubcorpusRandomize in random order, reproducible with a seed
//   RangeSort              reorders the ranges themselves into corpus order
//                          after their positions changed
//
// Span order (i2compare): token by token from the span start towards its
// end; equal lexicon ids are equal, other tokens compare by
// cl_string_qsort_compare in the corpus's character set with the clause's
// folding flags and, with `reverse`, from the end of each string (the span
// is then read from its end too); a proper prefix comes first.  When a
// clause with flags ties, the exact strings decide; then the range number.
// Descending order reverses all of it.
//
// Why this is fast: i2compare, the definition, costs a lexicon lookup and
// a canonicalisation plus collation per differing token and comparison.
// SortSubcorpus instead computes one sort key per distinct lexicon id
// (cl::string_sort_key), ranks the ids, and sorts the matches level by level:
// by the rank of their first token, then each run of ties by the second,
// and so on (zel/results/span_order.h).  Every token is read at most once
// per pass and compared as an int.  zel/results/sorting_reference.h sorts
// with i2compare for the tests and the benchmark.
//
// Messages go through zelmessage; every failure leaves the entry without a
// sort index (corpus order).  Interrupts: the long loops poll
// EvaluationIsRunning and call CheckForInterrupts; an interrupted sort
// drops the index and returns 0.
//
// The external sort writes the keys to a private temporary file and runs
// the option "ExternalSortCommand" through the shell, with "-r" for
// descending order and the file name; corpus strings only ever reach the
// file, never the command.  It is never used in insecure mode or to count.
//
// One call at a time: the sort state below is process-global.  The sort
// itself runs on worker threads (zel/results/span_order.h), which read
// the state but never change it.

#ifndef ZEL_RESULTS_SORTING_H_
#define ZEL_RESULTS_SORTING_H_

#include "cl/attributes.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// A sort or count clause, as the grammar builds it.  Owned by its maker;
// FreeSortClause frees it with its attribute name.
typedef struct _sort_clause {
  char *attribute_name;  // positional attribute compared; NULL means "word"
  int flags;             // folding flags before comparing (1 case, 2 diacritics)
  FieldType anchor1;     // span start: position of this field ...
  int offset1;           // ... plus this offset
  FieldType anchor2;     // span end
  int offset2;
  int ascending;  // 1 ascending, 0 descending
  int reverse;    // compare strings (and spans) from their end
} SortClauseBuffer;
typedef struct _sort_clause *SortClause;

// Sort state: set at the start of each sort or count, meaningless after it.
extern CorpusList *srt_cl;        // the entry being sorted
extern Attribute *srt_attribute;  // the attribute compared
extern int text_size;             // tokens of srt_attribute
extern int srt_flags;             // the clause's folding flags
extern FieldType srt_anchor1;     // the clause's anchors and offsets
extern int srt_offset1;
extern FieldType srt_anchor2;
extern int srt_offset2;
extern int srt_ascending;               // the clause's direction
extern int srt_reverse;                 // the clause's reverse flag
extern int break_ties;                  // 1 when sorting, 0 when counting
extern int *srt_start;                  // per range: first position of its span
extern int *srt_end;                    // per range: last position of its span
extern int *sort_id_cache;              // per range i: ids of span tokens 1 and 2 at 2i, 2i + 1
                                        // (0 as the second id of a one-token span)
extern unsigned int *random_sort_keys;  // per range: its random key
extern int *group_first;                // counting, per group: its first display position
extern int *group_size;                 // counting, per group: its number of matches
extern int *current_sortidx;            // counting: the sort index being grouped

// Sorts cl by clause (count_cutoff 0), or sorts it and prints every group
// of equal spans with at least count_cutoff matches to redir (NULL: the
// standard output), largest first:
//   size TAB first-display-position TAB tokens          (PrettyPrint off)
//   size TAB tokens  [#first] or  [#first-#last]        (PrettyPrint on)
// the tokens folded with the clause's flags (and reversed with `reverse`).
// A NULL clause drops the sort index (corpus order) when sorting and is an
// error when counting.  Returns 1 on success, else 0 after a message.
// cl may be freed when it cannot be accessed (access_corpus).
int SortSubcorpus(CorpusList *cl, SortClause sc, int count_cutoff, Redir *redir);

// Random order.  Seed 0 takes the next numbers of the library's generator;
// another seed gives every range a key that depends only on the seed and
// the range, so the order is reproducible (the generator's state is saved
// and restored around it).  Returns 1, or 0 after a message.
int SortSubcorpusRandomize(CorpusList *cl, int seed);

// The external sort of SortSubcorpus, on the current sort state.  1 when
// the command put out every range number once; else 0, with the sort index
// dropped.
int SortExternally(void);

// Sorts the ranges of a SUB or TEMP entry into corpus order (ascending
// start, then ascending end, as match lists and RangeSetop assume; equal
// ranges keep their order), its targets and keywords following.  An old sort index is dropped with a warning.  With
// mk_sortidx the new sort index maps each old range number to its new
// position, so the old order stays the display order.  Returns 1, or 0
// after an error for any other entry.
int RangeSort(CorpusList *c, int mk_sortidx);

// A new clause with these fields (the grammar's builder); it takes over
// attribute_name (allocated with malloc, or NULL for "word").
SortClause make_sort_clause(char *attribute_name, int flags, FieldType anchor1, int offset1,
                            FieldType anchor2, int offset2, int ascending, int reverse);
// Frees the clause and its attribute name; NULL is allowed.
void FreeSortClause(SortClause sc);

// qsort comparators on arrays of range numbers, reading the sort state:
// spans (i2compare), count groups (group2compare: on group numbers, the
// larger group first, then i2compare of their first entries), random keys
// (random_compare: the key, then start, then end), corpus order
// (_RS_compare_ranges, on the ranges of srt_cl).  i2compare and
// group2compare give 0 once EvaluationIsRunning is cleared.
int i2compare(const void *vi1, const void *vi2);
int group2compare(const void *vi1, const void *vi2);
int random_compare(const void *vi1, const void *vi2);
int _RS_compare_ranges(const void *vi1, const void *vi2);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// Sets the sort state for sorting cl by clause (break_ties 1): the
// attribute, the anchors, the spans and, with id_cache, the id cache.
// REQUIRES: cl is accessible and has ranges.  On failure: the message of
// SortSubcorpus, the state released, false.
bool prepare_sort_state(CorpusList *cl, SortClause clause, bool id_cache);
// Frees the scratch arrays of the sort state.
void release_sort_state();

}  // namespace zel
#endif

#endif  // ZEL_RESULTS_SORTING_H_
