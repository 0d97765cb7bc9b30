#include "cl/huffman.h"

#include <stdlib.h>
#include <string.h>

#include "cl/bitio.h"
#include "cl/globals.h"
#include "cl/memory.h"

namespace cl {

namespace {

inline uint32_t load_be32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline void store_be32(uint32_t v, unsigned char *p) {
  v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

// Index in the symbol table of the code of length L and value v.
inline int64_t symbol_index(const CompHuffCodes &hc, int L, uint64_t v) {
  return static_cast<int64_t>(hc.symindex[L]) +
         static_cast<int64_t>(v - static_cast<uint32_t>(hc.min_code[L]));
}

// The symbol at index, checked against the data actually present.
inline bool symbol_at(const HuffSource &src, int64_t index, int32_t *id) {
  if (index < 0 || index >= src.nsymbols) return false;
  int32_t symbol = static_cast<int32_t>(load_be32(src.symbols + 4 * index));
  if (symbol < 0 || (src.lexicon_size >= 0 && symbol >= src.lexicon_size)) return false;
  *id = symbol;
  return true;
}

bool block_is_inside(const HuffSource &src, int64_t offset, int n) {
  return offset >= 0 && offset <= src.cis_size && n >= 0 && n <= CL_HUFF_SYNC &&
         (src.cis != nullptr || n == 0);
}

}  // namespace

bool hcd_parse_header(const void *data, int64_t size_bytes, CompHuffCodes *hc) {
  if (data == nullptr || size_bytes < CL_HCD_HEADER_BYTES) return false;
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  int32_t *items = reinterpret_cast<int32_t *>(hc);
  for (int i = 0; i < CL_HCD_HEADER_ITEMS; i++) {
    items[i] = static_cast<int32_t>(load_be32(bytes + 4 * i));
  }
  return true;
}

CompHuffCodes *hcd_new_from_image(const void *data, int64_t size_bytes) {
  CompHuffCodes parsed;
  if (!hcd_parse_header(data, size_bytes, &parsed)) return nullptr;
  CompHuffCodes *copy = static_cast<CompHuffCodes *>(cl_malloc(sizeof(CompHuffCodes)));
  *copy = parsed;
  return copy;
}

void hcd_serialise_header(const CompHuffCodes &hc, unsigned char out[CL_HCD_HEADER_BYTES]) {
  const int32_t *items = reinterpret_cast<const int32_t *>(&hc);
  for (int i = 0; i < CL_HCD_HEADER_ITEMS; i++) {
    store_be32(static_cast<uint32_t>(items[i]), out + 4 * i);
  }
}

std::vector<unsigned char> hcd_serialise(const CompHuffCodes &hc, const int32_t *symbols,
                                         size_t nsymbols) {
  std::vector<unsigned char> image(CL_HCD_HEADER_BYTES + 4 * nsymbols);
  hcd_serialise_header(hc, image.data());
  for (size_t i = 0; i < nsymbols; i++) {
    store_be32(static_cast<uint32_t>(symbols[i]), image.data() + CL_HCD_HEADER_BYTES + 4 * i);
  }
  return image;
}

void huff_table_build(const CompHuffCodes &hc, HuffTable *table) {
  constexpr int K = HuffTable::kBits;
  constexpr uint32_t kEntries = 1u << K;
  table->hc = hc;
  // The prefixes on which the decoder stops at length L form the range
  // [min_code[L] << (K - L), 2^K) (empty when min_code[L] has more than L
  // bits). The first length wins, so walking L upwards each length owns what
  // its range adds below the part already taken: every entry is written once.
  uint32_t taken_from = kEntries;
  for (int L = 1; L <= K; L++) {
    uint32_t m = static_cast<uint32_t>(hc.min_code[L]);
    if (m >= (1u << L)) continue;
    uint32_t start = m << (K - L);
    if (start < taken_from) {
      memset(table->first_len + start, L, taken_from - start);
      taken_from = start;
    }
  }
  memset(table->first_len, 0, taken_from);
  // Beyond the table the stop condition "top L bits >= min_code[L]" carries
  // over from L to L + 1 whenever min_code[L + 1] <= 2 min_code[L], as in
  // every canonical code. Then the first length that stops is K + 1 plus the
  // number of lengths that don't, which can be counted without branches.
  table->long_codes_monotone = true;
  for (int L = K + 1; L + 1 < CL_HUFF_MAX_CODELEN; L++) {
    if (static_cast<uint64_t>(static_cast<uint32_t>(hc.min_code[L + 1])) >
        2 * static_cast<uint64_t>(static_cast<uint32_t>(hc.min_code[L]))) {
      table->long_codes_monotone = false;
    }
  }
}

namespace {

// Length of a code longer than the table's prefix; CL_HUFF_MAX_CODELEN when
// no length up to the longest stops (damage).
inline int long_code_length(const HuffTable &table, uint64_t window) {
  constexpr int K = HuffTable::kBits;
  const CompHuffCodes &hc = table.hc;
  if (table.long_codes_monotone) {
    int L = K + 1;
    for (int k = K + 1; k < CL_HUFF_MAX_CODELEN; k++) {
      L += (window >> (64 - k)) < static_cast<uint32_t>(hc.min_code[k]);
    }
    return L;
  }
  int L = K + 1;
  while (L < CL_HUFF_MAX_CODELEN && (window >> (64 - L)) < static_cast<uint32_t>(hc.min_code[L])) {
    L++;
  }
  return L;
}

}  // namespace

// Why this is fast: the next unread bits sit left-aligned in a 64-bit
// register, refilled by one unaligned big-endian load whenever fewer than the
// longest legal code (31 bits) remain, so a code costs one lookup in a 16 KB
// table and a shift. Lengths beyond the table are counted against min_code
// without branches. The symbol table is read in a second pass: the reads of
// rare symbols miss the cache, and with no bit parsing depending on them
// they overlap instead of queueing.
int huff_decode_block(const HuffTable &table, const HuffSource &src, int64_t offset, int n,
                      int32_t *out) {
  if (!block_is_inside(src, offset, n)) return CDA_INCONSISTENT_DATA;
  const CompHuffCodes &hc = table.hc;
  constexpr int K = HuffTable::kBits;
  const uint64_t end_bit = static_cast<uint64_t>(src.cis_size) * 8;
  int64_t index[CL_HUFF_SYNC];
  uint64_t bit = static_cast<uint64_t>(offset) * 8;  // stream position of window's top bit
  uint64_t window = 0;
  int avail = 0;  // bits of window that are the stream's own (or zeros past its end)
  for (int i = 0; i < n; i++) {
    if (avail < CL_HUFF_MAX_CODELEN - 1) {
      int64_t byte = static_cast<int64_t>(bit >> 3);
      if (byte + 8 <= src.cis_size) {
        memcpy(&window, src.cis + byte, 8);
        window = __builtin_bswap64(window);
      } else {
        window = 0;
        for (int k = 0; k < 8; k++) {
          window <<= 8;
          if (byte + k < src.cis_size) window |= src.cis[byte + k];
        }
      }
      window <<= (bit & 7);
      avail = 64 - static_cast<int>(bit & 7);
    }
    int L = table.first_len[window >> (64 - K)];
    if (L == 0) {
      L = long_code_length(table, window);
      if (L == CL_HUFF_MAX_CODELEN) return CDA_INCONSISTENT_DATA;
    }
    // Bits beyond the end of the stream were read as zeros above; a code that
    // needs them is damage.
    if (bit + L > end_bit) return CDA_INCONSISTENT_DATA;
    index[i] = symbol_index(hc, L, window >> (64 - L));
    window <<= L;
    avail -= L;
    bit += L;
  }
  for (int i = 0; i < n; i++) {
    if (!symbol_at(src, index[i], &out[i])) return CDA_INCONSISTENT_DATA;
  }
  return CDA_OK;
}

int huff_decode_block_bitwise(const CompHuffCodes &hc, const HuffSource &src, int64_t offset, int n,
                              int32_t *out) {
  if (!block_is_inside(src, offset, n)) return CDA_INCONSISTENT_DATA;
  if (n == 0) return CDA_OK;
  BStream bs;
  BSopen(const_cast<unsigned char *>(src.cis), "r", &bs);
  BSsetlimit(&bs, src.cis_size);
  BSseek(&bs, offset);
  for (int i = 0; i < n; i++) {
    unsigned char bit;
    if (!BSread(&bit, 1, &bs)) return CDA_INCONSISTENT_DATA;
    uint64_t v = bit;
    int L = 1;
    while (v < static_cast<uint32_t>(hc.min_code[L])) {
      if (L + 1 >= CL_HUFF_MAX_CODELEN) return CDA_INCONSISTENT_DATA;
      if (!BSread(&bit, 1, &bs)) return CDA_INCONSISTENT_DATA;
      v = 2 * v + bit;
      L++;
    }
    if (!symbol_at(src, symbol_index(hc, L, v), &out[i])) return CDA_INCONSISTENT_DATA;
  }
  BSclose(&bs);
  return CDA_OK;
}

}  // namespace cl
