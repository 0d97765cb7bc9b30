/*
 * Implements flag sets packed eight to a byte, and a sorted array that grows as records are
 * inserted. Operations on a single flag first pass valid_offset(), then change one byte and adjust
 * the running count if the flag really changed, so the count can be read without scanning. Bits
 * past the last flag may hold anything, and bf_compare() masks them out. The sorted insertion is
 * independent of the flag sets and keeps its state in the caller's pointer and counter.
 */
#include "cl/bitfields.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cl/memory.h"

namespace {

// Records are added in blocks of this many.
constexpr size_t kInsertionBlock = 16;

// Mask of the used bits of the last byte (0xFF when it is full).
unsigned char last_byte_mask(const _bitfield *bf) {
  // With 13 flags, 5 bits of the last byte are used and the mask is 0x1F.
  int used = bf->elements % 8;
  return used ? static_cast<unsigned char>((1u << used) - 1) : 0xFF;
}

// Each caller passes its own name, so the message tells which operation was refused. A null set is
// reported the same way.
bool valid_offset(const _bitfield *bf, int offset, const char *function) {
  if (bf != nullptr && offset >= 0 && offset < bf->elements) return true;
  fprintf(stderr, "Illegal offset %d in %s\n", offset, function);
  return false;
}

}  // namespace

extern "C" {

Bitfield create_bitfield(int elements) {
  if (elements < 0) elements = 0;
  Bitfield bf = static_cast<Bitfield>(cl_malloc(sizeof(*bf)));
  bf->elements = elements;
  // For 13 flags this is 1 full byte plus 1 for the remaining 5 flags.
  bf->bytes = elements / 8 + (elements % 8 != 0);  // no overflow near INT_MAX
  bf->nr_bits_set = 0;
  bf->field = static_cast<unsigned char *>(cl_calloc(bf->bytes ? bf->bytes : 1, 1));
  return bf;
}

Bitfield copy_bitfield(Bitfield source) {
  if (source == nullptr) return nullptr;
  Bitfield bf = create_bitfield(source->elements);
  memcpy(bf->field, source->field, source->bytes);
  bf->nr_bits_set = source->nr_bits_set;
  return bf;
}

int destroy_bitfield(Bitfield *bf) {
  if (bf != nullptr && *bf != nullptr) {
    free((*bf)->field);
    free(*bf);
    *bf = nullptr;
  }
  return 1;
}

int set_bit(Bitfield bf, int offset) {
  if (!valid_offset(bf, offset, "set_bit")) return 0;
  unsigned char bit = 1u << (offset % 8);
  // The count moves only when the flag was clear before, so setting a flag twice counts it once.
  if (!(bf->field[offset / 8] & bit)) {
    bf->field[offset / 8] |= bit;
    bf->nr_bits_set++;
  }
  return 1;
}

int clear_bit(Bitfield bf, int offset) {
  if (!valid_offset(bf, offset, "clear_bit")) return 0;
  unsigned char bit = 1u << (offset % 8);
  if (bf->field[offset / 8] & bit) {
    bf->field[offset / 8] &= ~bit;
    bf->nr_bits_set--;
  }
  return 1;
}

int toggle_bit(Bitfield bf, int offset) {
  if (!valid_offset(bf, offset, "toggle_bit")) return 0;
  unsigned char bit = 1u << (offset % 8);
  bf->field[offset / 8] ^= bit;
  // The flag is tested after the flip: if it is set now, it was just added.
  bf->nr_bits_set += (bf->field[offset / 8] & bit) ? 1 : -1;
  return 1;
}

int get_bit(Bitfield bf, int offset) {
  if (!valid_offset(bf, offset, "get_bit")) return -1;
  return (bf->field[offset / 8] >> (offset % 8)) & 1;
}

int set_all_bits(Bitfield bf) {
  if (bf == nullptr) return 0;
  // This also sets the unused bits of the last byte, so the count comes from elements and not from
  // the bytes.
  memset(bf->field, 0xFF, bf->bytes);
  bf->nr_bits_set = bf->elements;
  return 1;
}

int clear_all_bits(Bitfield bf) {
  if (bf == nullptr) return 0;
  memset(bf->field, 0, bf->bytes);
  bf->nr_bits_set = 0;
  return 1;
}

int nr_bits_set(Bitfield bf) { return bf->nr_bits_set; }

int bf_equal(Bitfield a, Bitfield b) { return bf_compare(a, b) == 0 ? 1 : 0; }

int bf_compare(Bitfield a, Bitfield b) {
  int full_bytes = a->elements / 8;
  int rc = memcmp(a->field, b->field, full_bytes);
  if (rc != 0) return rc < 0 ? -1 : 1;
  // With a multiple of 8 flags there is no partial byte, and field[full_bytes] would lie past the
  // end.
  if (full_bytes == a->bytes) return 0;
  unsigned char mask = last_byte_mask(a);
  unsigned char x = a->field[full_bytes] & mask, y = b->field[full_bytes] & mask;
  return (x > y) - (x < y);
}

void *binsert_g(const void *key, void **base, size_t *nel, size_t size,
                int (*compare)(const void *element, const void *key)) {
  if (*base == nullptr) {
    *base = cl_malloc(kInsertionBlock * size);
    memcpy(*base, key, size);
    *nel = 1;
    return *base;
  }
  char *records = static_cast<char *>(*base);
  // Signed bounds: hi starts at -1 for an empty array.
  ptrdiff_t lo = 0, hi = static_cast<ptrdiff_t>(*nel) - 1, mid = 0;
  int rc = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    rc = compare(records + mid * size, key);
    if (rc < 0)
      lo = mid + 1;
    else if (rc > 0)
      hi = mid - 1;
    else
      return records + mid * size;
  }
  // The last probe is next to the gap, and rc tells on which side. Inserting 3 into {1, 5} probes
  // 1 (too small), then 5 (too large), and ends with mid 1 and insert_at 1.
  size_t insert_at = static_cast<size_t>(mid) + (rc < 0 ? 1 : 0);
  // Capacity isn't stored but follows from the count: a multiple of 16 means the block is full.
  // Growing may move the records, so pointers returned earlier become invalid.
  if (*nel % kInsertionBlock == 0) {
    records = static_cast<char *>(cl_realloc(records, (*nel + kInsertionBlock) * size));
    *base = records;
  }
  memmove(records + (insert_at + 1) * size, records + insert_at * size, (*nel - insert_at) * size);
  memcpy(records + insert_at * size, key, size);
  (*nel)++;
  return records + insert_at * size;
}

}  // extern "C"
