/*
 * Answers which bead holds a corpus position and which ranges a bead covers, reading big-endian
 * integers straight from the alignment data. The bead accessors first go through load_beads(),
 * which checks the attribute, picks XALIGN or ALIGN and fills a Beads view whose count() hides the
 * difference in layout. The two get_ functions do the searching on a plain buffer and know nothing
 * of attributes. Misses and failures are reported through cl_errno as well as the return value.
 */
#include "cl/alignment.h"

#include "cl/globals.h"
#include "cl/storage.h"
#include "cl/structural.h"

namespace cl {
namespace {

// A declared component exists before its file is mapped, so a non-null component alone does not
// mean there is data to read.
bool loaded(const Attribute *attribute, int cid) {
  const Component *c = attribute->components[cid];
  return c != nullptr && c->data.data != nullptr;
}

// Whether XALIGN is the representation: it is when loaded or on disk.  Once
// ALIGN has been loaded instead the choice is settled, which spares the
// file-system test for the missing XALIGN file on every lookup.
bool uses_extended(Attribute *attribute) {
  if (loaded(attribute, CID_XALIGN)) return true;
  if (loaded(attribute, CID_ALIGN)) return false;
  return component_state(attribute, CID_XALIGN) == ComponentOnDisk;
}

// The alignment data of an attribute: the loaded XALIGN (extended) or
// ALIGN component.
struct Beads {
  // Borrowed from the attribute. load_beads() must have succeeded before a method is called, since
  // none of them tests this for null.
  const Component *comp = nullptr;
  bool extended = false;

  const int *ints() const { return static_cast<const int *>(comp->data.data); }
  int items() const { return comp->data.nr_items; }
  // Integer division drops an incomplete record at the end. Six ALIGN items make three points and
  // so two beads; the test on points keeps an empty file at 0 instead of -1.
  int count() const {
    if (extended) return items() / 4;
    int points = items() / 2;
    return points > 0 ? points - 1 : 0;
  }
  // The index counts 32-bit items, not beads; callers multiply by the record width first.
  int32_t item(int64_t i) const { return blob_int(comp->data, i); }
};

// Fills *beads; returns CDA_OK or the error code (also in cl_errno).
// ALIGN is taken when |align_only| is set.
int load_beads(Attribute *attribute, bool align_only, Beads *beads) {
  // Has to come first, because uses_extended() reads the attribute's component table without
  // testing for NULL.
  int err = attribute_check(attribute, ATTYPE_ALIGNMENT);
  if (err != CDA_OK) return err;
  beads->extended = !align_only && uses_extended(attribute);
  beads->comp = ensure_component(attribute, beads->extended ? CID_XALIGN : CID_ALIGN, 0);
  if (beads->comp == nullptr) return cl_errno = CDA_NO_DATA;
  return CDA_OK;
}

// x - 1 without overflow on damaged data (INT32_MIN wraps around).
int minus_one(int32_t x) { return static_cast<int>(static_cast<int64_t>(x) - 1); }

void set_all(int value, int *a, int *b, int *c, int *d) { *a = *b = *c = *d = value; }

}  // namespace
}  // namespace cl

extern "C" {

// With points (0,0) (5,3) (9,8), position 7 finds point 1, which has a successor, so the result is
// 1. Position 10 finds point 2, which starts below it and has no successor, so the result is -1.
int get_alignment(const int *data, int item_count, int cpos) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(data);
  int64_t points = item_count / 2;
  int64_t p = cl::last_record_at_most(bytes, points, 2, cpos);
  if (p < 0) return -1;
  int32_t start = cl::read_be32(bytes + 8 * p);
  // The last point opens a bead only for its own start position.
  bool found = start == cpos || (start < cpos && p + 1 < points);
  return found ? static_cast<int>(p) : -1;
}

int get_extended_alignment(const int *data, int item_count, int cpos) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(data);
  // The search goes by source start alone, so the end is tested afterwards. With source ranges 0-4
  // and 8-9, position 6 finds bead 0 but lies past its end 4 and belongs to no bead.
  int64_t b = cl::last_record_at_most(bytes, item_count / 4, 4, cpos);
  if (b < 0) return CDA_NO_ALIGNMENT;
  const unsigned char *bead = bytes + 16 * b;
  return (cl::read_be32(bead) <= cpos && cpos <= cl::read_be32(bead + 4)) ? static_cast<int>(b)
                                                                          : CDA_NO_ALIGNMENT;
}

int cl_has_extended_alignment(Attribute *attribute) {
  int err = cl::attribute_check(attribute, ATTYPE_ALIGNMENT);
  if (err != CDA_OK) return err;
  return cl::uses_extended(attribute) ? 1 : 0;
}

int cl_max_alg(Attribute *attribute) {
  cl::Beads beads;
  int err = cl::load_beads(attribute, false, &beads);
  if (err != CDA_OK) return err;
  // Zero beads is a valid answer, so success is marked explicitly.
  cl_errno = CDA_OK;
  return beads.count();
}

int cl_cpos2alg(Attribute *attribute, int cpos) {
  cl::Beads beads;
  int err = cl::load_beads(attribute, false, &beads);
  if (err != CDA_OK) return err;
  int b = beads.extended ? get_extended_alignment(beads.ints(), beads.items(), cpos)
                         : get_alignment(beads.ints(), beads.items(), cpos);
  if (b < 0) {
    // get_alignment() signals a miss with a bare -1, which is replaced here by the error code for
    // the representation in use.
    cl_errno = beads.extended ? CDA_NO_ALIGNMENT : CDA_POSITION_OUT_OF_RANGE;
    return cl_errno;
  }
  cl_errno = CDA_OK;
  return b;
}

int cl_alg2cpos(Attribute *attribute, int alg, int *source_region_start, int *source_region_end,
                int *target_region_start, int *target_region_end) {
  // Done before loading, so the outputs are -1 on every failure path, a NULL attribute included.
  cl::set_all(-1, source_region_start, source_region_end, target_region_start, target_region_end);
  cl::Beads beads;
  if (cl::load_beads(attribute, false, &beads) != CDA_OK) return 0;
  // For ALIGN this also shuts out the last point, which guarantees that items i + 2 and i + 3
  // exist below.
  if (alg < 0 || alg >= beads.count()) {
    cl_errno = CDA_INDEX_OUT_OF_RANGE;
    return 0;
  }
  if (beads.extended) {
    int64_t i = 4 * static_cast<int64_t>(alg);
    *source_region_start = beads.item(i);
    *source_region_end = beads.item(i + 1);
    *target_region_start = beads.item(i + 2);
    *target_region_end = beads.item(i + 3);
  } else {
    // The ends come from the next point. For points (0,0) (5,3) (9,8) and alg 1, i is 2: the
    // starts are 5 and 3, and the ends 9 - 1 = 8 and 8 - 1 = 7.
    int64_t i = 2 * static_cast<int64_t>(alg);
    *source_region_start = beads.item(i);
    *target_region_start = beads.item(i + 1);
    *source_region_end = cl::minus_one(beads.item(i + 2));
    *target_region_end = cl::minus_one(beads.item(i + 3));
  }
  cl_errno = CDA_OK;
  return 1;
}

int cl_cpos2alg2cpos_oldstyle(Attribute *attribute, int cpos, int *source_region_start,
                              int *source_region_end, int *target_region_start,
                              int *target_region_end) {
  cl::set_all(-1, source_region_start, source_region_end, target_region_start, target_region_end);
  cl::Beads beads;
  int err = cl::load_beads(attribute, true, &beads);
  // These two errors are returned as codes, while missing data gives 0 and leaves its code in
  // cl_errno. Callers must therefore compare with 1, as a negative result also counts as true.
  if (err == CDA_NULL_ATTRIBUTE || err == CDA_WRONG_ATTRIBUTE_TYPE) return err;
  if (err != CDA_OK) return 0;
  int p = get_alignment(beads.ints(), beads.items(), cpos);
  if (p < 0) {
    cl_errno = CDA_POSITION_OUT_OF_RANGE;
    return 0;
  }
  int64_t i = 2 * static_cast<int64_t>(p);
  *source_region_start = beads.item(i);
  *target_region_start = beads.item(i + 1);
  // get_alignment() may return the last point, which has no successor to take ends from. With
  // three points and p = 2, i + 3 is 7 and there are 6 items, so both ends keep their -1.
  if (i + 3 < beads.items()) {
    *source_region_end = cl::minus_one(beads.item(i + 2));
    *target_region_end = cl::minus_one(beads.item(i + 3));
  }
  cl_errno = CDA_OK;
  return 1;
}

}  // extern "C"
