// Alignment attributes: beads pairing regions of this corpus with regions
// of the parallel corpus the attribute is named after.
//
// Two representations:
//  - ALIGN (name.alg): big-endian alignment points (source start, target
//    start) in ascending order.  Bead i runs from point i to just before
//    point i + 1, so there are points - 1 beads.  A position at the last
//    point's start itself belongs to "bead" points - 1, whose ends are
//    unknown (cl_cpos2alg2cpos_oldstyle() gives -1 for them).
//  - XALIGN (name.alx): one quadruple (source start, source end, target
//    start, target end) per bead, ends inclusive, ordered by source start;
//    positions between beads belong to none.
// XALIGN is used whenever it is loaded or on disk, ALIGN otherwise; the
// choice is made at the first lookup and kept (corpus files do not change
// under a running process).
//
// Every accessor sets cl_errno; NULL gives CDA_NULL_ATTRIBUTE, an attribute
// that is not an alignment CDA_WRONG_ATTRIBUTE_TYPE, missing data
// CDA_NO_DATA.  Lookups are binary searches on the mapped files.

#ifndef CL_ALIGNMENT_H_
#define CL_ALIGNMENT_H_

#include "cl/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 if XALIGN is loaded or on disk, else 0 (-1 / -2 for NULL / wrong type).
int cl_has_extended_alignment(Attribute *attribute);

// The number of beads, or an error code.  An ALIGN file with fewer than two
// points has no beads (0).
int cl_max_alg(Attribute *attribute);

// The bead containing source position cpos.  No bead: CDA_POSITION_OUT_OF_RANGE
// (ALIGN) or CDA_NO_ALIGNMENT (XALIGN).
int cl_cpos2alg(Attribute *attribute, int cpos);

// 1 and the four positions of bead alg (all set to -1 first); 0 with
// CDA_INDEX_OUT_OF_RANGE when alg is not a bead, and 0 with
// CDA_NULL_ATTRIBUTE / CDA_WRONG_ATTRIBUTE_TYPE / CDA_NO_DATA.
int cl_alg2cpos(Attribute *attribute, int alg, int *source_region_start, int *source_region_end,
                int *target_region_start, int *target_region_end);

// ALIGN only: 1 and the bead around cpos (outputs set to -1 first; the two
// ends stay -1 at the last point); 0 with CDA_POSITION_OUT_OF_RANGE when
// there is no bead; -1 / -2 for NULL / wrong type.
int cl_cpos2alg2cpos_oldstyle(Attribute *attribute, int cpos, int *source_region_start,
                              int *source_region_end, int *target_region_start,
                              int *target_region_end);

// The point of the item_count / 2 big-endian ALIGN points at data whose bead
// contains cpos, or -1.  REQUIRES: data holds item_count 32-bit items.
int get_alignment(const int *data, int item_count, int cpos);

// The bead of the item_count / 4 big-endian XALIGN quadruples at data that
// contains cpos, or CDA_NO_ALIGNMENT.
int get_extended_alignment(const int *data, int item_count, int cpos);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_ALIGNMENT_H_
