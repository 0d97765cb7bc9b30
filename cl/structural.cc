/*
 * Answers which region contains a corpus position, where a region lies and which annotation it
 * carries, reading big-endian integers in place from loaded components. Lookups by position go
 * through find_region(), which checks the attribute, loads STRUC, searches it and decodes the
 * bounds. It returns a region number or a negative code, which the exported functions turn into
 * their own flags or pointers. Annotation lookups consult the has-values flag, search STRAVX by
 * region number and follow the offset into STRAVS.
 */
#include "cl/structural.h"

#include <stdlib.h>
#include <string.h>

#include "cl/globals.h"
#include "cl/storage.h"

namespace cl {
namespace {

// The loaded component cid of a structural attribute, or NULL with the
// error code in cl_errno and *err.
Component *structural_component(Attribute *attribute, int cid, int *err) {
  *err = attribute_check(attribute, ATTYPE_STRUCTURAL);
  if (*err != CDA_OK) return nullptr;
  Component *c = ensure_component(attribute, cid, 0);
  // err still holds CDA_OK here, so without this a caller that returns err would report a failed
  // load as success.
  if (c == nullptr) *err = cl_errno = CDA_NO_DATA;
  return c;
}

// The region of a loaded STRUC component containing cpos, or -1.
int region_of(const Component *struc, int cpos) {
  return get_previous_mark(static_cast<const int *>(struc->data.data), struc->data.nr_items, cpos);
}

// Start and end of region r.  REQUIRES: r is a region of struc.
void region_bounds(const Component *struc, int r, int *start, int *end) {
  // The cast makes the product 64 bits wide: region 268435456 starts at byte 2147483648, which a
  // 32-bit int cannot hold.
  const unsigned char *pair = blob_bytes(struc->data) + 8 * static_cast<int64_t>(r);
  *start = read_be32(pair);
  *end = read_be32(pair + 4);
}

// The region containing cpos with its bounds, or -1 with cl_errno set
// (CDA_NO_STRUCTURE when the data are there but no region contains cpos).
int find_region(Attribute *attribute, int cpos, int *start, int *end) {
  int err;
  const Component *struc = structural_component(attribute, CID_STRUC, &err);
  if (struc == nullptr) return err;
  int r = region_of(struc, cpos);
  if (r < 0) {
    cl_errno = CDA_NO_STRUCTURE;
    return CDA_NO_STRUCTURE;
  }
  region_bounds(struc, r, start, end);
  cl_errno = CDA_OK;
  return r;
}

}  // namespace
}  // namespace cl

extern "C" {

int get_previous_mark(const int *ranges, int item_count, int cpos) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(ranges);
  // The search yields record 0 even when cpos lies before the first region, so both bounds are
  // tested below. With regions (0,4) (7,7), cpos 5 finds record 0 and fails on its end, cpos -1
  // finds record 0 and fails on its start.
  int64_t r = cl::last_record_at_most(bytes, item_count / 2, 2, cpos);
  if (r < 0) return -1;
  const unsigned char *pair = bytes + 8 * r;
  return (cl::read_be32(pair) <= cpos && cpos <= cl::read_be32(pair + 4)) ? static_cast<int>(r)
                                                                          : -1;
}

int s_v_comp(const void *key, const void *item) {
  int32_t k = cl::read_be32(key);
  int32_t i = cl::read_be32(item);
  // k - i could overflow for values of opposite sign; the two comparisons cannot.
  return (k > i) - (k < i);
}

int cl_max_struc(Attribute *attribute) {
  int err;
  const Component *struc = cl::structural_component(attribute, CID_STRUC, &err);
  if (struc == nullptr) return err;
  cl_errno = CDA_OK;
  return struc->data.nr_items / 2;
}

int cl_max_struc_oldstyle(Attribute *attribute, int *nr_strucs) {
  int n = cl_max_struc(attribute);
  // Only these two codes pass through; a failed load becomes 0 and leaves *nr_strucs untouched.
  if (n == CDA_NULL_ATTRIBUTE || n == CDA_WRONG_ATTRIBUTE_TYPE) return n;
  if (n < 0) return 0;
  *nr_strucs = n;
  return 1;
}

int cl_cpos2struc(Attribute *attribute, int cpos) {
  int start, end;
  return cl::find_region(attribute, cpos, &start, &end);
}

int cl_cpos2struc_oldstyle(Attribute *attribute, int cpos, int *struc_num) {
  int r = cl_cpos2struc(attribute, cpos);
  if (r == CDA_NULL_ATTRIBUTE || r == CDA_WRONG_ATTRIBUTE_TYPE) return r;
  if (r < 0) return 0;
  *struc_num = r;
  return 1;
}

int cl_cpos2struc2cpos(Attribute *attribute, int cpos, int *struc_start, int *struc_end) {
  *struc_start = 0;
  *struc_end = 0;
  // find_region() writes the bounds only on success, so the zeros stay when no region is found.
  int r = cl::find_region(attribute, cpos, struc_start, struc_end);
  if (r == CDA_NULL_ATTRIBUTE || r == CDA_WRONG_ATTRIBUTE_TYPE) return r;
  return r >= 0 ? 1 : 0;
}

int cl_struc2cpos(Attribute *attribute, int struc, int *struc_start, int *struc_end) {
  int err;
  const Component *c = cl::structural_component(attribute, CID_STRUC, &err);
  if (err == CDA_NULL_ATTRIBUTE || err == CDA_WRONG_ATTRIBUTE_TYPE) return err;
  if (c == nullptr) return 0;
  if (struc < 0 || struc >= c->data.nr_items / 2) {
    cl_errno = CDA_INDEX_OUT_OF_RANGE;
    return 0;
  }
  cl::region_bounds(c, struc, struc_start, struc_end);
  cl_errno = CDA_OK;
  return 1;
}

int cl_cpos2boundary(Attribute *attribute, int cpos) {
  int start, end;
  int r = cl::find_region(attribute, cpos, &start, &end);
  // CDA_NO_STRUCTURE is negative too, so it must become 0 before the general error return.
  if (r == CDA_NO_STRUCTURE) return 0;
  if (r < 0) return r;
  return 1 + (cpos == start ? 2 : 0) + (cpos == end ? 4 : 0);
}

int cl_struc_values(Attribute *attribute) {
  int err = cl::attribute_check(attribute, ATTYPE_STRUCTURAL);
  if (err != CDA_OK) return err;
  // A reference, so the result is kept in the attribute; a negative value means not computed yet.
  int &flag = attribute->struc.has_attribute_values;
  if (flag < 0) {
    auto present = [&](int cid) {
      ComponentState s = component_state(attribute, cid);
      return s == ComponentLoaded || s == ComponentOnDisk;
    };
    flag = present(CID_STRAVS) && present(CID_STRAVX);
  }
  cl_errno = CDA_OK;
  return flag;
}

char *cl_struc2str(Attribute *attribute, int struc) {
  int flag = cl_struc_values(attribute);
  if (flag <= 0) return nullptr;  // cl_errno says why (CDA_OK: no annotations)
  int err;
  const Component *avx = cl::structural_component(attribute, CID_STRAVX, &err);
  const Component *avs = cl::structural_component(attribute, CID_STRAVS, &err);
  if (avx == nullptr || avs == nullptr) {
    // The second load resets err, so the pointers, not err, tell whether the first one failed.
    cl_errno = CDA_NO_DATA;
    return nullptr;
  }
  unsigned char key[8] = {};
  // s_v_comp() decodes the key like a stored pair, so its region number must be big-endian: region
  // 2 becomes bytes 0 0 0 2. The offset half is not compared.
  uint32_t be_struc = __builtin_bswap32(static_cast<uint32_t>(struc));
  memcpy(key, &be_struc, sizeof be_struc);
  const void *pair = bsearch(key, avx->data.data, avx->data.nr_items / 2, 8, s_v_comp);
  if (pair == nullptr) {
    cl_errno = CDA_INDEX_OUT_OF_RANGE;
    return nullptr;
  }
  int32_t offset = cl::read_be32(static_cast<const unsigned char *>(pair) + 4);
  // The range test comes first, so an empty STRAVS is rejected before its last byte is looked at.
  const MemBlob &strings = avs->data;
  // When the file ends in a NUL, every string in it ends inside the mapping;
  // otherwise (a damaged file) look for this string's NUL explicitly.
  if (offset < 0 || offset >= strings.size ||
      (cl::blob_bytes(strings)[strings.size - 1] != '\0' &&
       memchr(cl::blob_bytes(strings) + offset, '\0', strings.size - offset) == nullptr)) {
    cl_errno = CDA_INCONSISTENT_DATA;
    return nullptr;
  }
  cl_errno = CDA_OK;
  return static_cast<char *>(avs->data.data) + offset;
}

char *cl_cpos2struc2str(Attribute *attribute, int cpos) {
  int r = cl_cpos2struc(attribute, cpos);
  return r < 0 ? nullptr : cl_struc2str(attribute, r);
}

}  // extern "C"
