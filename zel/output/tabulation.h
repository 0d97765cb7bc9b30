// The "tabulate" command: values at match positions as tab-separated text.
//
// The grammar builds a list of items (new_tabulation_item, filled in and
// appended with append_tabulation_item); print_tabulation() then prints,
// for each line of a corpus-list entry in its sort order, one column per
// item: the values of an attribute (or the corpus positions) over the span
// from anchor1 + offset1 to anchor2 + offset2, separated by blanks.  Spans
// are clipped to the corpus; an anchor that is not set (-1) makes the span
// empty.  Output streams to the destination and stops when a pipe's reader
// goes away.
//
// The list owns its items and their attribute names.  Not thread-safe.

#ifndef ZEL_OUTPUT_TABULATION_H_
#define ZEL_OUTPUT_TABULATION_H_

#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of items (field kind).
enum {
  TAB_CPOS = 0,        // the corpus position
  TAB_POSITIONAL = 1,  // a positional attribute
  TAB_STRUCTURAL = 2,  // the annotation of a structural attribute
};

typedef struct _tabulation_item {
  char *attribute_name;  // owned, or NULL for the corpus position
  Attribute *attribute;  // resolved by print_tabulation
  int kind;              // TAB_*
  int flags;             // canonicalisation flags applied to every value
  FieldType anchor1;
  int offset1;
  FieldType anchor2;
  int offset2;
  struct _tabulation_item *next;
} * TabulationItem;

// The items of the next tabulate command, in order.
extern TabulationItem TabulationList;

// A new item: no attribute, kind TAB_CPOS, flags 0, both anchors NoField,
// both offsets 0.
TabulationItem new_tabulation_item(void);
// Appends item (taking it over) to TabulationList.
void append_tabulation_item(TabulationItem item);
// Frees every item of TabulationList.
void free_tabulation_list(void);
// The item of one column of a tabulate command (taking over
// attribute_name), and the release of an item that was never appended.
TabulationItem make_tabulation_item(char *attribute_name, int flags, FieldType anchor1, int offset1,
                                    FieldType anchor2, int offset2);
void free_tabulation_item(TabulationItem item);

// Prints lines first..last of cl (last limited to the last line) to rd and
// frees the list.  0 with an error message when an attribute or an anchor
// does not exist or the destination cannot be opened; 1 otherwise.
int print_tabulation(CorpusList *cl, int first, int last, Redir *rd);

// The position of anchor in range n of cl plus offset, clipped to the
// corpus; -1 when the anchor is not set for that range.
int pt_get_anchor_cpos(CorpusList *cl, int n, FieldType anchor, int offset);
// 1 if cl has the values of anchor, else 0 with an error message.
int pt_validate_anchor(CorpusList *cl, FieldType anchor);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_OUTPUT_TABULATION_H_
