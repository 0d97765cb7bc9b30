#include "cl/compressed.h"

#include <string.h>

#include <algorithm>

#include "cl/globals.h"
#include "cl/storage.h"

namespace cl {

uint64_t huff_blocks_decoded = 0;

namespace {

// Code-length tables of the descriptors in use. A table is found by the
// contents of its descriptor, not its address, so a freed and reallocated
// descriptor can never meet a stale table; a query reading a few compressed
// attributes side by side keeps all their tables.
constexpr int kTableSlots = 4;
struct TableSlot {
  bool used;
  HuffTable table;
};
TableSlot table_slots[kTableSlots];
int next_table_slot = 0;

const HuffTable &table_for(const CompHuffCodes &hc) {
  for (TableSlot &slot : table_slots) {
    if (slot.used && memcmp(&slot.table.hc, &hc, sizeof hc) == 0) return slot.table;
  }
  TableSlot &slot = table_slots[next_table_slot];
  next_table_slot = (next_table_slot + 1) % kTableSlots;
  huff_table_build(hc, &slot.table);
  slot.used = true;
  return slot.table;
}

int fail(int code) {
  cl_errno = code;
  return code;
}

int decode_block(Attribute *attribute, int cpos) {
  Component *cis = ensure_component(attribute, CID_CIS, 0);
  Component *sync = ensure_component(attribute, CID_CISSYNC, 0);
  Component *code = ensure_component(attribute, CID_CISCODE, 0);
  CompHuffCodes *hc = attribute_huffman_codes(attribute);
  if (cis == nullptr || sync == nullptr || code == nullptr || hc == nullptr) {
    return fail(CDA_NO_DATA);
  }
  if (hc->length < 0) return fail(CDA_INCONSISTENT_DATA);
  if (cpos < 0 || cpos >= hc->length) return fail(CDA_POSITION_OUT_OF_RANGE);

  int block = cpos / CL_HUFF_SYNC;
  if (block >= sync->data.nr_items) return fail(CDA_INCONSISTENT_DATA);
  Component *lexidx = ensure_component(attribute, CID_LEXIDX, 0);
  HuffSource src;
  src.cis = blob_bytes(cis->data);
  src.cis_size = cis->data.size;
  src.symbols = blob_bytes(code->data) + CL_HCD_HEADER_BYTES;
  src.nsymbols = (code->data.size - CL_HCD_HEADER_BYTES) / 4;
  src.lexicon_size = lexidx != nullptr ? lexidx->data.nr_items : -1;
  int n = std::min(CL_HUFF_SYNC, hc->length - CL_HUFF_SYNC * block);

  TPositionalPart &pos = attribute->pos;
  huff_blocks_decoded++;
  int rc = huff_decode_block(table_for(*hc), src, blob_int(sync->data, block), n, pos.this_block);
  if (rc != CDA_OK) {
    pos.this_block_nr = -1;
    return fail(rc);
  }
  pos.this_block_nr = block;
  cl_errno = CDA_OK;
  return pos.this_block[cpos % CL_HUFF_SYNC];
}

// 64 bits of data from bit offset bit, zeros beyond the end. At least 57 of
// them are the data's own.
inline uint64_t window_at(const unsigned char *data, int64_t size, uint64_t bit) {
  int64_t byte = static_cast<int64_t>(bit >> 3);
  uint64_t w;
  if (byte + 8 <= size) {
    memcpy(&w, data + byte, 8);
    w = __builtin_bswap64(w);
  } else {
    w = 0;
    for (int k = 0; k < 8; k++) {
      w <<= 8;
      if (byte + k < size) w |= data[byte + k];
    }
  }
  return w << (bit & 7);
}

}  // namespace

CompHuffCodes *attribute_huffman_codes(Attribute *attribute) {
  if (attribute->pos.hc != nullptr) return attribute->pos.hc;
  Component *code = ensure_component(attribute, CID_CISCODE, 0);
  if (code == nullptr) return nullptr;
  // Loading CISCODE normally makes the copy; make it here if it did not.
  if (attribute->pos.hc == nullptr) {
    attribute->pos.hc = hcd_new_from_image(code->data.data, code->data.size);
  }
  return attribute->pos.hc;
}

int compressed_max_cpos(Attribute *attribute) {
  CompHuffCodes *hc = attribute_huffman_codes(attribute);
  if (hc == nullptr) return fail(CDA_NO_DATA);
  if (hc->length < 0) return fail(CDA_INCONSISTENT_DATA);
  cl_errno = CDA_OK;
  return hc->length;
}

int compressed_cpos2id(Attribute *attribute, int cpos) {
  // Sequential reads stay in the cached block: answer them without touching
  // any component.
  const TPositionalPart &pos = attribute->pos;
  if (pos.hc != nullptr && cpos >= 0 && cpos < pos.hc->length &&
      cpos / CL_HUFF_SYNC == pos.this_block_nr) {
    cl_errno = CDA_OK;
    return pos.this_block[cpos % CL_HUFF_SYNC];
  }
  return decode_block(attribute, cpos);
}

int golomb_decode_positions(const unsigned char *data, int64_t size, uint64_t *bit,
                            const GolombParams &g, int count, int64_t *last, int64_t limit,
                            int32_t *out) {
  const uint64_t end_bit = static_cast<uint64_t>(size) * 8;
  // A quotient above this puts the position at or beyond limit.
  const uint64_t max_q = static_cast<uint64_t>(limit) / static_cast<uint64_t>(g.b);
  uint64_t at = *bit;
  int64_t position = *last;
  for (int i = 0; i < count; i++) {
    uint64_t q = 0;
    for (;;) {
      uint64_t w = window_at(data, size, at);
      int ones = ~w == 0 ? 64 : __builtin_clzll(~w);
      if (ones < 57) {
        q += ones;
        at += ones + 1;
        break;
      }
      q += 57;
      at += 57;
      if (q > max_q || at > end_bit) return CDA_INCONSISTENT_DATA;
    }
    if (q > max_q || at > end_bit) return CDA_INCONSISTENT_DATA;
    uint64_t w = window_at(data, size, at);
    int64_t r = g.n > 1 ? static_cast<int64_t>(w >> (65 - g.n)) : 0;
    int used = g.n - 1;
    if (r >= g.t) {
      r = static_cast<int64_t>(w >> (64 - g.n)) - g.t;
      used = g.n;
    }
    at += used;
    if (at > end_bit) return CDA_INCONSISTENT_DATA;
    position += static_cast<int64_t>(q) * g.b + r;
    if (position >= limit) return CDA_INCONSISTENT_DATA;
    out[i] = static_cast<int32_t>(position);
  }
  *bit = at;
  *last = position;
  return CDA_OK;
}

int golomb_decode_positions_bitwise(BStream *bs, int b, int count, int64_t *last, int64_t limit,
                                    int32_t *out) {
  int64_t position = *last;
  for (int i = 0; i < count; i++) {
    int gap = read_golomb_code_bs(b, bs);
    if (gap < 0) return CDA_INCONSISTENT_DATA;
    position += gap;
    if (position >= limit) return CDA_INCONSISTENT_DATA;
    out[i] = static_cast<int32_t>(position);
  }
  *last = position;
  return CDA_OK;
}

uint64_t bstream_bit_position(const BStream &bs) {
  return static_cast<uint64_t>(bs.position) * 8 - static_cast<uint64_t>(bs.bits_in_buf);
}

void bstream_set_bit_position(BStream *bs, uint64_t bit) {
  int64_t byte = static_cast<int64_t>(bit >> 3);
  int used = static_cast<int>(bit & 7);
  if (used == 0) {
    BSseek(bs, byte);
    return;
  }
  bs->position = byte + 1;
  bs->bits_in_buf = 8 - used;
  bs->buf = static_cast<unsigned char>(bs->base[byte] << used);
}

int compressed_open_positions(Attribute *attribute, int id, BStream *bs) {
  Component *crc = ensure_component(attribute, CID_CRC, 0);
  Component *crx = ensure_component(attribute, CID_CRCIDX, 0);
  if (crc == nullptr || crx == nullptr) return CDA_NO_DATA;
  if (id >= crx->data.nr_items) return CDA_INCONSISTENT_DATA;
  int32_t offset = blob_int(crx->data, id);
  if (offset < 0 || offset > crc->data.size) return CDA_INCONSISTENT_DATA;
  BSopen(static_cast<unsigned char *>(crc->data.data), "r", bs);
  BSsetlimit(bs, crc->data.size);
  BSseek(bs, offset);
  return CDA_OK;
}

int compressed_id2cpos(Attribute *attribute, int id, int freq, int corpus_size, int32_t *out) {
  BStream bs;
  int rc = compressed_open_positions(attribute, id, &bs);
  if (rc != CDA_OK) return rc;
  uint64_t bit = bstream_bit_position(bs);
  int64_t last = 0;
  return golomb_decode_positions(bs.base, bs.limit, &bit,
                                 golomb_params(compute_ba(freq, corpus_size)), freq, &last,
                                 corpus_size, out);
}

}  // namespace cl
