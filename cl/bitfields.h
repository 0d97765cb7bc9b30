// Bit fields (fixed-size flag sets with a running count of set flags) and
// sorted insertion into an array of fixed-size records.

#ifndef CL_BITFIELDS_H_
#define CL_BITFIELDS_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Flag i is bit (i % 8) of field[i / 8], bit 0 being the least significant.
struct _bitfield {
  int elements;     // number of flags
  int bytes;        // ceil(elements / 8)
  int nr_bits_set;  // kept up to date by every operation
  unsigned char *field;
};
typedef struct _bitfield *Bitfield;

// All flags clear.  REQUIRES: elements >= 0.
Bitfield create_bitfield(int elements);
// NULL for NULL.
Bitfield copy_bitfield(Bitfield source);
// Frees *bf (NULL accepted) and sets it to NULL; returns 1.
int destroy_bitfield(Bitfield *bf);

// 1, or 0 with "Illegal offset %d in ..." on stderr for NULL or an offset
// outside 0 .. elements-1.
int set_bit(Bitfield bf, int offset);
int clear_bit(Bitfield bf, int offset);
int toggle_bit(Bitfield bf, int offset);
// 1 or 0; -1 (with the message) for NULL or a bad offset.
int get_bit(Bitfield bf, int offset);
// 1, or 0 for NULL.
int set_all_bits(Bitfield bf);
int clear_all_bits(Bitfield bf);
int nr_bits_set(Bitfield bf);

// 1 if the flags are equal, else 0 (unused bits of the last byte ignored).
// REQUIRES: a and b of the same size.
int bf_equal(Bitfield a, Bitfield b);
// -1, 0 or 1: full bytes as unsigned values, then the used bits of a
// partial last byte.  REQUIRES: a and b of the same size.
int bf_compare(Bitfield a, Bitfield b);

// Returns the record of *base equal to key (compare(element, key) == 0),
// inserting a copy of key in sorted position when there is none.  *base
// (NULL for an empty array) is a block of *nel records of size bytes with
// room for *nel rounded up to 16; it may move when the array grows.
void *binsert_g(const void *key, void **base, size_t *nel, size_t size,
                int (*compare)(const void *element, const void *key));

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_BITFIELDS_H_
