#include "cl/compressed.h"

#include <string.h>

#include <algorithm>

#include "cl/access.h"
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

int last_table_slot = 0;

const HuffTable &table_for(const CompHuffCodes &hc) {
  // The slot used last is nearly always the one wanted: try it first.
  TableSlot &last = table_slots[last_table_slot];
  if (last.used && memcmp(&last.table.hc, &hc, sizeof hc) == 0) return last.table;
  for (int i = 0; i < kTableSlots; i++) {
    TableSlot &slot = table_slots[i];
    if (slot.used && memcmp(&slot.table.hc, &hc, sizeof hc) == 0) {
      last_table_slot = i;
      return slot.table;
    }
  }
  last_table_slot = next_table_slot;
  TableSlot &slot = table_slots[next_table_slot];
  next_table_slot = (next_table_slot + 1) % kTableSlots;
  huff_table_build(hc, &slot.table);
  slot.used = true;
  return slot.table;
}

using cl::fail;

// The block after the cached one, decoded along with it during a scan.
// The source is kept to make sure it is still the data the ids came from;
// dropping a component of the stream or the lexicon forgets it as well.
struct Lookahead {
  Attribute *attribute = nullptr;  // nullptr: empty
  int block = -1;
  const unsigned char *cis = nullptr;
  int64_t cis_size = 0;
  const unsigned char *symbols = nullptr;
  int64_t nsymbols = 0;
  int32_t lexicon_size = 0;
  int32_t ids[CL_HUFF_SYNC];

  bool same_source(const HuffSource &src) const {
    return cis == src.cis && cis_size == src.cis_size && symbols == src.symbols &&
           nsymbols == src.nsymbols && lexicon_size == src.lexicon_size;
  }
  void set_source(const HuffSource &src) {
    cis = src.cis;
    cis_size = src.cis_size;
    symbols = src.symbols;
    nsymbols = src.nsymbols;
    lexicon_size = src.lexicon_size;
  }
};
Lookahead lookahead;

int decode_block(Attribute *attribute, int cpos) {
  Component *cis = cl::component_with_data(attribute, CID_CIS);
  Component *sync = cl::component_with_data(attribute, CID_CISSYNC);
  Component *code = cl::component_with_data(attribute, CID_CISCODE);
  CompHuffCodes *hc = attribute_huffman_codes(attribute);
  if (cis == nullptr || sync == nullptr || code == nullptr || hc == nullptr) {
    return fail(CDA_NO_DATA);
  }
  if (hc->length < 0) return fail(CDA_INCONSISTENT_DATA);
  if (cpos < 0 || cpos >= hc->length) return fail(CDA_POSITION_OUT_OF_RANGE);

  int block = cpos / CL_HUFF_SYNC;
  if (block >= sync->data.nr_items) return fail(CDA_INCONSISTENT_DATA);
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  HuffSource src;
  src.cis = blob_bytes(cis->data);
  src.cis_size = cis->data.size;
  src.symbols = blob_bytes(code->data) + CL_HCD_HEADER_BYTES;
  src.nsymbols = (code->data.size - CL_HCD_HEADER_BYTES) / 4;
  src.lexicon_size = lexidx != nullptr ? lexidx->data.nr_items : -1;
  int n = std::min(CL_HUFF_SYNC, hc->length - CL_HUFF_SYNC * block);

  TPositionalPart &pos = attribute->pos;
  Lookahead &ahead = lookahead;
  const bool sequential = pos.this_block_nr >= 0 && block == pos.this_block_nr + 1;
  if (ahead.attribute == attribute && ahead.block == block && ahead.same_source(src)) {
    memcpy(pos.this_block, ahead.ids, sizeof ahead.ids);
    ahead.attribute = nullptr;
    pos.this_block_nr = block;
    cl_errno = CDA_OK;
    return pos.this_block[cpos % CL_HUFF_SYNC];
  }
  const HuffTable &table = table_for(*hc);
  // A scan reaching the next block is likely to read on: decode the block
  // after it too, in the same pass, and keep it aside. If anything fails
  // the block is decoded alone below, so errors stay those of one block.
  if (sequential && n == CL_HUFF_SYNC &&
      static_cast<int64_t>(hc->length) - int64_t{CL_HUFF_SYNC} * (block + 1) >= CL_HUFF_SYNC &&
      block + 1 < sync->data.nr_items &&
      huff_decode_two_blocks(table, src, blob_int(sync->data, block), pos.this_block,
                             blob_int(sync->data, block + 1), ahead.ids)) {
    huff_blocks_decoded += 2;
    ahead.attribute = attribute;
    ahead.block = block + 1;
    ahead.set_source(src);
    pos.this_block_nr = block;
    cl_errno = CDA_OK;
    return pos.this_block[cpos % CL_HUFF_SYNC];
  }
  huff_blocks_decoded++;
  int rc = huff_decode_block(table, src, blob_int(sync->data, block), n, pos.this_block);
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

void compressed_forget(Attribute *attribute, int cid) {
  if (lookahead.attribute != attribute) return;
  if (cid == CID_CIS || cid == CID_CISCODE || cid == CID_CISSYNC || cid == CID_LEXIDX) {
    lookahead.attribute = nullptr;
  }
}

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
  const uint64_t b = static_cast<uint64_t>(g.b);
  const uint64_t t = static_cast<uint64_t>(g.t);
  const int n = g.n;
  // One code from the top of w, of which avail bits are the data's own.
  // Returns the bits it used, 0 when it does not fit (nothing changes), or
  // -1 for damage. One combined test covers all damage.
  auto code_in_window = [&](uint64_t w, int avail, int i) {
    int ones = ~w == 0 ? 64 : __builtin_clzll(~w);
    if (ones + 1 + n > avail) return 0;
    uint64_t rest = w << (ones + 1);
    uint64_t r = n > 1 ? rest >> (65 - n) : 0;
    int used = n - 1;
    if (r >= t) {
      r = (rest >> (64 - n)) - t;
      used = n;
    }
    uint64_t q = static_cast<uint64_t>(ones);
    used += ones + 1;
    at += static_cast<uint64_t>(used);
    position += static_cast<int64_t>(q * b + r);
    if (q > max_q || at > end_bit || position >= limit) return -1;
    out[i] = static_cast<int32_t>(position);
    return used;
  };
  for (int i = 0; i < count; i++) {
    // Nearly every code fits in one window, and short codes two to a
    // window; refilling at this rhythm keeps the branches predictable.
    int64_t byte = static_cast<int64_t>(at >> 3);
    if (byte + 8 <= size) {
      uint64_t w;
      memcpy(&w, data + byte, 8);
      w = __builtin_bswap64(w) << (at & 7);
      int avail = 64 - static_cast<int>(at & 7);
      int used = code_in_window(w, avail, i);
      if (used < 0) return CDA_INCONSISTENT_DATA;
      if (used > 0) {
        if (i + 1 < count && used < avail) {  // (a shift by 64 would be undefined)
          int second = code_in_window(w << used, avail - used, i + 1);
          if (second < 0) return CDA_INCONSISTENT_DATA;
          if (second > 0) i++;
        }
        continue;
      }
    }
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

int compressed_open_positions(Attribute *attribute, int id, int freq, BStream *bs) {
  Component *crc = cl::component_with_data(attribute, CID_CRC);
  Component *crx = cl::component_with_data(attribute, CID_CRCIDX);
  if (crc == nullptr || crx == nullptr) return CDA_NO_DATA;
  if (id >= crx->data.nr_items) return CDA_INCONSISTENT_DATA;
  int32_t offset = blob_int(crx->data, id);
  if (offset < 0 || offset > crc->data.size) return CDA_INCONSISTENT_DATA;
  // A code is a unary quotient ended by a zero bit and a remainder of at
  // least one bit (b >= 2).
  if (2 * static_cast<int64_t>(freq) > 8 * (crc->data.size - offset)) return CDA_INCONSISTENT_DATA;
  BSopen(static_cast<unsigned char *>(crc->data.data), "r", bs);
  bs_set_limit(bs, crc->data.size);
  BSseek(bs, offset);
  return CDA_OK;
}

namespace {

// golomb_params(compute_ba(freq, corpus_size)) costs three logarithms,
// more than decoding the few positions of a rare id; most ids are rare, so
// the parameters of small frequencies are kept for the corpus size last used.
constexpr int kCachedFreqs = 4096;
struct ParamCache {
  int corpus_size = -1;
  bool known[kCachedFreqs] = {};
  GolombParams params[kCachedFreqs];
};
ParamCache param_cache;

GolombParams params_for(int freq, int corpus_size) {
  if (freq < 0 || freq >= kCachedFreqs) return golomb_params(compute_ba(freq, corpus_size));
  if (param_cache.corpus_size != corpus_size) {
    memset(param_cache.known, 0, sizeof param_cache.known);
    param_cache.corpus_size = corpus_size;
  }
  if (!param_cache.known[freq]) {
    param_cache.params[freq] = golomb_params(compute_ba(freq, corpus_size));
    param_cache.known[freq] = true;
  }
  return param_cache.params[freq];
}

}  // namespace

int compressed_read_positions(const BStream &bs, int freq, int corpus_size, int32_t *out) {
  uint64_t bit = bstream_bit_position(bs);
  int64_t last = 0;
  return golomb_decode_positions(bs.base, bs.limit, &bit, params_for(freq, corpus_size), freq,
                                 &last, corpus_size, out);
}

}  // namespace cl
