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
  // Below taken_from every code is longer than the prefix. A longer length
  // k stops on the whole prefix when its smallest window does, on part of it
  // when only its largest does; the first length that stops on the whole
  // prefix before any stops on a part decides it.
  for (uint32_t p = 0; p < taken_from; p++) {
    const uint64_t lo = static_cast<uint64_t>(p) << (64 - K);
    const uint64_t hi = lo | ((uint64_t{1} << (64 - K)) - 1);
    uint8_t len = CL_HUFF_MAX_CODELEN;
    for (int k = K + 1; k < CL_HUFF_MAX_CODELEN; k++) {
      uint64_t m = static_cast<uint32_t>(hc.min_code[k]);
      if ((lo >> (64 - k)) >= m) {
        len = static_cast<uint8_t>(k);
        break;
      }
      if ((hi >> (64 - k)) >= m) {
        len = 0;
        break;
      }
    }
    table->first_len[p] = len;
  }
  for (int L = 0; L < CL_HUFF_MAX_CODELEN; L++) {
    table->base[L] = static_cast<int64_t>(hc.symindex[L]) -
                     static_cast<int64_t>(static_cast<uint32_t>(hc.min_code[L]));
  }
  table->base[CL_HUFF_MAX_CODELEN] = 0;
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

// Length of a code whose prefix leaves it open; CL_HUFF_MAX_CODELEN when no
// length up to the longest stops (damage).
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

// The symbol-table indexes of n codes from byte offset on. kChecked: the
// block may end within 8 bytes of the stream's end, so loads and code ends
// are checked against it; otherwise the caller has made sure that even n
// codes of the longest length stay 8 bytes clear of the end.
template <bool kChecked>
int decode_indexes(const HuffTable &table, const HuffSource &src, int64_t offset, int n,
                   int64_t *index) {
  constexpr int K = HuffTable::kBits;
  const uint64_t end_bit = static_cast<uint64_t>(src.cis_size) * 8;
  const uintptr_t symbols = reinterpret_cast<uintptr_t>(src.symbols);
  uint64_t bit = static_cast<uint64_t>(offset) * 8;  // stream position of window's top bit
  uint64_t window;
  int avail;  // bits of window that are the stream's own (or zeros past its end)
  // One code from the window; false on damage.
  auto step = [&](int i) {
    unsigned L = table.first_len[window >> (64 - K)];
    // One test for both rare cases: an undecided prefix (0) and damage
    // (CL_HUFF_MAX_CODELEN).
    if (__builtin_expect(L - 1 >= CL_HUFF_MAX_CODELEN - 1, 0)) {
      if (L == 0) L = long_code_length(table, window);
      if (L == CL_HUFF_MAX_CODELEN) return false;
    }
    // Bits beyond the end of the stream were read as zeros; a code that
    // needs them is damage.
    if (kChecked && bit + L > end_bit) return false;
    int64_t idx = table.base[L] + static_cast<int64_t>(window >> (64 - L));
    index[i] = idx;
    // Rare symbols sit far apart in a table of megabytes: start their loads
    // now, while the bit parsing goes on. (A prefetch never faults, so a
    // damaged index does no harm here; it is checked before the real load.)
    __builtin_prefetch(reinterpret_cast<const void *>(symbols + 4 * static_cast<uint64_t>(idx)));
    window <<= L;
    avail -= L;
    bit += L;
    return true;
  };
  int i = 0;
  while (i < n) {
    // A fresh window has at least 57 bits: room for one code of any legal
    // length, and nearly always for a second. Refilling at this fixed
    // rhythm keeps the branches predictable; refilling on demand would
    // mispredict on every other refill.
    int64_t byte = static_cast<int64_t>(bit >> 3);
    if (!kChecked || byte + 8 <= src.cis_size) {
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
    if (!step(i++)) return CDA_INCONSISTENT_DATA;
    if (avail >= CL_HUFF_MAX_CODELEN - 1 && i < n && !step(i++)) return CDA_INCONSISTENT_DATA;
  }
  return CDA_OK;
}

// The symbols at n indexes into out, each checked against the table and
// the lexicon.
int symbols_of(const HuffSource &src, const int64_t *index, int n, int32_t *out) {
  // One unsigned compare rejects negative ids as well.
  const uint32_t id_limit =
      src.lexicon_size >= 0 ? static_cast<uint32_t>(src.lexicon_size) : uint32_t{1} << 31;
  const uint64_t nsymbols = src.nsymbols > 0 ? static_cast<uint64_t>(src.nsymbols) : 0;
  for (int i = 0; i < n; i++) {
    if (static_cast<uint64_t>(index[i]) >= nsymbols) return CDA_INCONSISTENT_DATA;
    uint32_t symbol = load_be32(src.symbols + 4 * index[i]);
    if (symbol >= id_limit) return CDA_INCONSISTENT_DATA;
    out[i] = static_cast<int32_t>(symbol);
  }
  return CDA_OK;
}

}  // namespace

// Why this is fast: the next unread bits sit left-aligned in a 64-bit
// register, refilled by one unaligned big-endian load for every one or two
// codes, so a code costs one lookup in a 16 KB table and a shift; the table decides long codes too,
// except on the few prefixes shared by two lengths. Blocks away from the stream's end skip all
// bounds checks on the bits. The symbol table is read in a second pass,
// prefetched during the first: the reads of rare symbols miss the cache,
// and with no bit parsing depending on them they overlap instead of
// queueing.
int huff_decode_block(const HuffTable &table, const HuffSource &src, int64_t offset, int n,
                      int32_t *out) {
  if (!block_is_inside(src, offset, n)) return CDA_INCONSISTENT_DATA;
  int64_t index[CL_HUFF_SYNC];
  // A block read at random is not in the cache; ask for its first lines
  // (an average block spans three) at once instead of one after the other
  // as the parsing reaches them.
  const uintptr_t start = reinterpret_cast<uintptr_t>(src.cis) + static_cast<uint64_t>(offset);
  for (int k = 0; k < 4; k++) __builtin_prefetch(reinterpret_cast<const void *>(start + 64 * k));
  const bool clear_of_end =
      offset + (static_cast<int64_t>(CL_HUFF_MAX_CODELEN - 1) * n + 7) / 8 + 8 <= src.cis_size;
  int rc = clear_of_end ? decode_indexes<false>(table, src, offset, n, index)
                        : decode_indexes<true>(table, src, offset, n, index);
  if (rc != CDA_OK) return rc;
  return symbols_of(src, index, n, out);
}

namespace {

// The state of decode_indexes<false>() for one block, so that two blocks
// can be parsed in one loop.
struct Cursor {
  uint64_t bit;
  uint64_t window;
  int avail;
  int i;
  int64_t *index;
};

inline bool cursor_step(const HuffTable &table, uintptr_t symbols, Cursor *c) {
  constexpr int K = HuffTable::kBits;
  unsigned L = table.first_len[c->window >> (64 - K)];
  if (__builtin_expect(L - 1 >= CL_HUFF_MAX_CODELEN - 1, 0)) {
    if (L == 0) L = long_code_length(table, c->window);
    if (L == CL_HUFF_MAX_CODELEN) return false;
  }
  int64_t idx = table.base[L] + static_cast<int64_t>(c->window >> (64 - L));
  c->index[c->i++] = idx;
  __builtin_prefetch(reinterpret_cast<const void *>(symbols + 4 * static_cast<uint64_t>(idx)));
  c->window <<= L;
  c->avail -= L;
  c->bit += L;
  return true;
}

// One or two codes after a refill, as in decode_indexes<false>().
inline bool cursor_round(const HuffTable &table, const HuffSource &src, uintptr_t symbols,
                         Cursor *c) {
  uint64_t w;
  memcpy(&w, src.cis + (c->bit >> 3), 8);
  c->window = __builtin_bswap64(w) << (c->bit & 7);
  c->avail = 64 - static_cast<int>(c->bit & 7);
  if (!cursor_step(table, symbols, c)) return false;
  if (c->avail >= CL_HUFF_MAX_CODELEN - 1 && c->i < CL_HUFF_SYNC) {
    return cursor_step(table, symbols, c);
  }
  return true;
}

}  // namespace

// Why this pays: parsing one block is a chain of dependent steps (a table
// load, then a shift by its result); two blocks give the processor two
// independent chains to overlap, nearly halving the time per token.
bool huff_decode_two_blocks(const HuffTable &table, const HuffSource &src, int64_t offset_a,
                            int32_t *out_a, int64_t offset_b, int32_t *out_b) {
  constexpr int n = CL_HUFF_SYNC;
  for (int64_t offset : {offset_a, offset_b}) {
    if (!block_is_inside(src, offset, n)) return false;
    if (offset + (static_cast<int64_t>(CL_HUFF_MAX_CODELEN - 1) * n + 7) / 8 + 8 > src.cis_size) {
      return false;
    }
  }
  const uintptr_t symbols = reinterpret_cast<uintptr_t>(src.symbols);
  int64_t index_a[CL_HUFF_SYNC];
  int64_t index_b[CL_HUFF_SYNC];
  Cursor a = {static_cast<uint64_t>(offset_a) * 8, 0, 0, 0, index_a};
  Cursor b = {static_cast<uint64_t>(offset_b) * 8, 0, 0, 0, index_b};
  while (a.i < n && b.i < n) {
    if (!cursor_round(table, src, symbols, &a) || !cursor_round(table, src, symbols, &b)) {
      return false;
    }
  }
  while (a.i < n) {
    if (!cursor_round(table, src, symbols, &a)) return false;
  }
  while (b.i < n) {
    if (!cursor_round(table, src, symbols, &b)) return false;
  }
  return symbols_of(src, index_a, n, out_a) == CDA_OK &&
         symbols_of(src, index_b, n, out_b) == CDA_OK;
}

int huff_decode_block_bitwise(const CompHuffCodes &hc, const HuffSource &src, int64_t offset, int n,
                              int32_t *out) {
  if (!block_is_inside(src, offset, n)) return CDA_INCONSISTENT_DATA;
  if (n == 0) return CDA_OK;
  BStream bs;
  BSopen(const_cast<unsigned char *>(src.cis), "r", &bs);
  bs_set_limit(&bs, src.cis_size);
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
