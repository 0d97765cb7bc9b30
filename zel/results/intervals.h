// Deleting and copying selected ranges of a subcorpus.
//
// A selection is a bit field with one flag per range of the entry.  Modes:
// 1 every range, 2 the ranges whose flag is set, 3 those whose flag is
// clear.  Changed entries are touched, lose their sort index, and are saved
// at once when the option "AutoSave" is on (zel/results/subcorpus_files.h).
//
// Errors: 0 for an entry of the wrong type or without ranges; 0 with a
// message for a selection that does not fit the entry, an unknown mode,
// and the copy errors below.
//
// Ownership: the entries stay in the corpus list; copy_intervals may add
// one.  The caller keeps its bit field (copy_intervals may invert it).

#ifndef ZEL_RESULTS_INTERVALS_H_
#define ZEL_RESULTS_INTERVALS_H_

#include "cl/bitfields.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Deletes the ranges of a SUB or TEMP entry chosen by mode.  Deleting every
// range also frees the targets and keywords.  Returns 1 (also when nothing
// was chosen).  REQUIRES: intervals has exactly cp->size flags.
int delete_intervals(CorpusList *cp, Bitfield intervals, int mode);

// Copies ranges of the subcorpus cp into the entry subcorpname: mode 2 the
// selected ranges, mode 3 the others.  A new subcorpus is made when there
// is no entry of that name; an existing one, which must not be cp nor a
// system corpus and must belong to the same mother corpus ("Can't add/copy
// to myself!", "Can't add/copy intervals to a system corpus", "Underlying
// corpus of source ..."), gets the ranges added (any mode but 3 adds the
// selected ones), and for mode 3 the flags of intervals are inverted.
// Returns 1 or 0.  REQUIRES: intervals has exactly cp->size flags.
int copy_intervals(CorpusList *cp, Bitfield intervals, int mode, const char *subcorpname);

// Deletes range index of the subcorpus cp; 0 for another entry type or an
// index outside 0 .. size - 1.
int delete_interval(CorpusList *cp, int index);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_RESULTS_INTERVALS_H_
