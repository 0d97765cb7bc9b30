/*
 * Turns a position and a SearchContext into the first and last corpus position of the surrounding
 * tokens or regions. calculate_ranges picks the helper by unit type, and the two boundary
 * functions call it and return one side.
 */
#include "zel/results/search_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cl/structural.h"

namespace {

enum UnitType { kTokens = 0, kRegions = 1 };

// Positions are computed in 64 bits: cpos + size may exceed an int for a
// huge context, and is clipped to the corpus afterwards.
bool token_bounds(const CorpusList *cl, int cpos, int size, int *left, int *right) {
  if (size < 0) return false;
  // Without the size there is no last position to clip the right side to.
  if (cl->mother_size <= 0) {
    fprintf(stderr, "calculate_ranges: internal error: size of %s unknown\n",
            cl->name ? cl->name : "(unnamed)");
    return false;
  }
  *left = static_cast<int>(std::max<int64_t>(int64_t{cpos} - size, 0));
  *right = static_cast<int>(std::min<int64_t>(int64_t{cpos} + size, cl->mother_size - 1));
  return true;
}

bool region_bounds(Attribute *attrib, int cpos, int size, int *left, int *right) {
  if (size < 1) return false;
  if (attrib == nullptr) {
    fprintf(stderr, "calculate_ranges: internal error: region context without attribute\n");
    return false;
  }
  int region = cl_cpos2struc(attrib, cpos);
  int regions = cl_max_struc(attrib);
  if (region < 0 || regions <= 0) return false;
  // Held in 64 bits, so that region + more can't overflow for a size near INT_MAX.
  int64_t more = size - 1;
  // Of four regions, region 1 with size 2 gives first 0 and last 2.
  int first = static_cast<int>(std::max<int64_t>(region - more, 0));
  int last = static_cast<int>(std::min<int64_t>(region + more, regions - 1));
  int start, end;
  if (!cl_struc2cpos(attrib, first, &start, &end)) return false;
  *left = start;
  if (!cl_struc2cpos(attrib, last, &start, &end)) return false;
  *right = end;
  return true;
}

}  // namespace

int calculate_ranges(CorpusList *cl, int cpos, SearchContext spc, int *left, int *right) {
  if (cl == nullptr || left == nullptr || right == nullptr) return 0;
  // The helpers write to locals: region_bounds may set its left side and then fail on the last
  // region, and the caller's values must stay unchanged.
  int l, r;
  bool ok;
  switch (spc.unit_type) {
    case kTokens:
      ok = token_bounds(cl, cpos, spc.size, &l, &r);
      break;
    case kRegions:
      ok = region_bounds(spc.attrib, cpos, spc.size, &l, &r);
      break;
    default:
      fprintf(stderr, "calculate_ranges: undefined space type %d detected\n", spc.unit_type);
      return 0;
  }
  if (!ok) return 0;
  *left = l;
  *right = r;
  return 1;
}

int calculate_leftboundary(CorpusList *cl, int cpos, SearchContext spc) {
  int left, right;
  // -1 is no corpus position, so it can stand for failure.
  return calculate_ranges(cl, cpos, spc, &left, &right) ? left : -1;
}

int calculate_rightboundary(CorpusList *cl, int cpos, SearchContext spc) {
  int left, right;
  return calculate_ranges(cl, cpos, spc, &left, &right) ? right : -1;
}
