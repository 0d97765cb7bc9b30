// Grouping: frequency distributions over the matches of a query result.
//
// A Group counts, over the ranges of a result, how often each value of an
// attribute (the target) occurs at one position of the match, optionally
// per value of a second attribute (the source) at a second position.  The
// result is a table of cells (source id, target id, frequency), sorted by
// descending frequency (equal frequencies by source id, then target id),
// without the cells whose frequency is not above the cutoff.  The group
// command prints it (print_group, through the group printers of the print
// modes); the host's frequency calls copy it.
//
// Value ids: for a positional attribute the lexicon id; for a structural
// attribute with annotations the distance in bytes between the annotation
// of the region at the position and that of region 0 (so Group_id2str can
// find the string again); -1 when there is no position (NoField, a missing
// target or keyword, a position before the corpus start or past its end),
// no region or no value.  -2 stands for all values when printing.
//
// Counting happens in memory, or through an external sort pipeline when the
// option "ExternalGroup" is on (not in insecure mode, not for structural
// attributes): the id pairs go to a private temporary file, and the option
// "ExternalGroupCommand" runs through the shell with the file name in place
// of its first "%s"; it must print lines "frequency source target".  Only
// numbers ever reach the file, and no corpus data the command.
//
// Why the internal count is fast: every range costs one lookup in an
// open-addressing hash table of its (source, target) pair, or one increment
// in an array indexed by id when only the target varies, and the cells are
// sorted once at the end.  With positional attributes the ranges are split
// among worker threads (zel/results/workers.h), each counting into tables
// of its own that are added up afterwards; the cells do not depend on the
// number of threads.  Structural values are counted on the calling thread.
// The definition keeps the table sorted and inserts by binary search
// (binsert_g), which moves the table for every new cell, quadratic in the
// number of cells; zel/results/grouping_reference.h keeps it for the tests
// and the benchmark.
//
// Ownership: a Group refers to, but does not own, its entry and
// attributes; it owns its cells.  free_group frees both.
//
// One call at a time (process-global options and interrupt flag); the
// workers of a call touch neither.

#ifndef ZEL_RESULTS_GROUPING_H_
#define ZEL_RESULTS_GROUPING_H_

#include "cl/attributes.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// One cell of a frequency table.
typedef struct GroupCell {
  int source_id;
  int target_id;
  int frequency;
} GroupCell;

typedef struct Group {
  CorpusList *result_corpus;  // the result whose matches are counted
  Attribute *source_attr;     // source ("by") attribute, or NULL
  int source_structural;      // the source is a structural attribute with values
  char *source_base;          // structural source: the annotation of region 0
  FieldType source_anchor;    // position of the source value; NoField: no source
  int source_shift;           // added to that position
  Attribute *target_attr;     // the counted attribute
  int target_structural;
  char *target_base;
  FieldType target_anchor;
  int target_shift;
  int cutoff;              // cells with a frequency not above it are dropped
  int cell_count;          // number of cells
  GroupCell *count_cells;  // the table; owned
} Group;

// Counts the values of target_attr_name at target_field + target_offset,
// per value of source_attr_name at source_field + source_offset (no
// source: NoField and NULL), over the ranges of cl.  The attributes are
// looked up as positional, else as structural with values.  NULL after a
// message: no entry or corpus, no ranges, an unknown attribute, a
// structural attribute without values, a target or keyword field the entry
// lacks, another field; or an interrupt.
Group *compute_grouping(CorpusList *cl, FieldType source_field, int source_offset,
                        const char *source_attr_name, FieldType target_field, int target_offset,
                        const char *target_attr_name, int cutoff);

// Fills the cells of group in memory; NULL (the group freed) after an
// interrupt.
Group *ComputeGroupInternally(Group *group);
// Fills the cells through the external command; after a failure (with a
// warning) the group stays empty.  Returns group.
Group *ComputeGroupExternally(Group *group);

// The id of the source (which 0) or target (which 1) value of range i.
int get_group_id(Group *group, int i, int which);
// The string of an id of group (which as above): "(all)" for -2, "(none)"
// for other negative ids and ids without string, the annotation or the
// lexicon string.  REQUIRES: a non-negative id of a structural attribute
// comes from get_group_id.
const char *Group_id2str(Group *group, int id, int which);

// Moves the cells with a frequency above cutoff to the front of cells[0 ..
// count), keeping their order, and sorts them by descending frequency
// (stable: equal frequencies keep their order).  Returns their number.
int sum_freqs(GroupCell *cells, int count, int cutoff);

// Prints the table to redir (NULL: standard output) with the group
// printer of the current print mode (GlobalPrintMode, print.h);
// "Unknown print mode" for another.  expand is passed to the printer (no
// printer uses it).  To a pipe, the broken-pipe flag stops it.  Defined
// with the printers, in zel/output/group_print.cc.
void print_group(Group *group, int expand, Redir *redir);

// Frees *group and its cells and sets *group to NULL; NULL is allowed.
void free_group(Group **group);

// qsort comparators on cells: by source id, then target id; by descending
// frequency.
int compare_st_cells(const void *p1, const void *p2);
int compare_by_freq(const void *p1, const void *p2);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// compute_grouping counts group with the external command (the printers
// then separate every cell): "ExternalGroup" on, not in insecure mode, no
// structural attribute.
bool counted_externally(const Group *group);

}  // namespace zel
#endif

#endif  // ZEL_RESULTS_GROUPING_H_
