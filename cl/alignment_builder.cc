/*
 * Validates a list of beads and writes it out in both alignment representations. check_beads() has
 * to pass first, because write_alignment() tests nothing itself and relies on ordered, in-range
 * beads.
 */
#include "cl/alignment_builder.h"

#include "cl/component_names.h"
#include "cl/stream_builder.h"

namespace cl {

std::string check_beads(const std::vector<Bead> &beads, int32_t source_size, int32_t target_size) {
  for (size_t i = 0; i < beads.size(); i++) {
    const Bead &b = beads[i];
    std::string where = "bead " + std::to_string(i + 1) + " (" + std::to_string(b.source_start) +
                        " " + std::to_string(b.source_end) + " " + std::to_string(b.target_start) +
                        " " + std::to_string(b.target_end) + ")";
    // With start >= 0, start <= end and end < size, the start is below the size too.
    if (b.source_start < 0 || b.source_end < b.source_start || b.source_end >= source_size)
      return where + ": source range not inside the source corpus (" + std::to_string(source_size) +
             " tokens)";
    if (b.target_start < 0 || b.target_end < b.target_start || b.target_end >= target_size)
      return where + ": target range not inside the target corpus (" + std::to_string(target_size) +
             " tokens)";
    // Ends are inclusive, so after a source end of 4 the next start must be at least 5. Gaps are
    // allowed, but the target side must ascend as well, which rules out crossing beads.
    if (i > 0 &&
        (b.source_start <= beads[i - 1].source_end || b.target_start <= beads[i - 1].target_end))
      return where + ": overlaps or precedes the bead before it";
  }
  return "";
}

bool write_alignment(const std::string &prefix, const std::vector<Bead> &beads,
                     std::string *error) {
  std::vector<int32_t> alx, alg;
  alx.reserve(beads.size() * 4);
  alg.reserve(beads.size() * 2 + 2);
  for (const Bead &b : beads) {
    alx.insert(alx.end(), {b.source_start, b.source_end, b.target_start, b.target_end});
    alg.insert(alg.end(), {b.source_start, b.target_start});
  }
  // Beads (0,4,0,2) (8,9,3,5) give the points (0,0) (8,3) (10,6). Adding 1 cannot overflow, since
  // a checked end is below an int32_t size. An empty list gets no final point.
  if (!beads.empty())
    alg.insert(alg.end(), {beads.back().source_end + 1, beads.back().target_end + 1});
  // If the first write fails the second is not tried; if the second fails, the XALIGN file has
  // already been written.
  return write_int_file(component_file(prefix, CID_XALIGN), alx.data(), alx.size(), error) &&
         write_int_file(component_file(prefix, CID_ALIGN), alg.data(), alg.size(), error);
}

}  // namespace cl
