// Builds the files of an alignment attribute from beads (pairs of source and
// target ranges, ends inclusive): NAME.alx holds one (source start, source
// end, target start, target end) quadruple per bead; NAME.alg one (source
// start, target start) point per bead and a final point just past the last
// bead, for readers of the ALIGN file (there a bead runs to the next point,
// so gaps between beads are not represented).
#ifndef CL_ALIGNMENT_BUILDER_H_
#define CL_ALIGNMENT_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>

#include <string>
#include <vector>

namespace cl {

struct Bead {
  int32_t source_start, source_end, target_start, target_end;
};

// Checks the beads against the corpus sizes: every range non-empty and
// inside its corpus, beads ascending and non-overlapping on both sides.
// Returns "" when they are fine, else a message naming the first bad bead.
std::string check_beads(const std::vector<Bead> &beads, int32_t source_size, int32_t target_size);

// Writes |prefix|.alx and |prefix|.alg. REQUIRES: check_beads() found no fault.
bool write_alignment(const std::string &prefix, const std::vector<Bead> &beads, std::string *error);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_ALIGNMENT_BUILDER_H_
