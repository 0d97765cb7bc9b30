// Huffman code descriptor of a compressed token stream (file NAME.hcd) and
// the decoding of one block of the Huffman-coded stream (file NAME.huf).
//
// A .hcd file is a sequence of 32-bit big-endian integers:
//
//   item 0        number of symbols in the symbol table (the lexicon size)
//   item 1        number of tokens coded (the corpus size)
//   items 2, 3    shortest and longest code length in use
//   items 4..35   lcount[L]: number of codes of length L
//   items 36..67  symindex[L]: index in the symbol table of the first
//                 symbol whose code has L bits
//   items 68..99  min_code[L]: smallest code value of length L
//   item 100..    symbol table: lexicon ids in code order
//
// Only items 1, 36..99 and the symbol table are used when decoding; the
// others are written for tools and for checking a file by hand.
//
// The code is canonical with long codes numerically small: a decoder reads
// one bit into v (L = 1) and, while v < min_code[L] (unsigned), appends the
// next bit (v = 2v + bit, L = L + 1); the symbol is then
// symbols[symindex[L] + v - min_code[L]].  A writer that has the code
// length of every symbol therefore assigns, for L from the longest length
// max down to 1:
//
//   min_code[max] = 0
//   min_code[L]   = (min_code[L+1] + lcount[L+1] + 1) / 2
//
// lists the symbols in the table by increasing code length, sets
// symindex[L] to the number of symbols with shorter codes, and gives the
// j-th symbol of length L the code min_code[L] + j.  Entry 0 and the entries
// beyond max are not used (write 0).  Every code has 1 to
// CL_HUFF_MAX_CODELEN - 1 bits; a lexicon of one id still uses a 1-bit code.
//
// The token stream is cut into blocks of CL_HUFF_SYNC tokens; each block
// starts at a byte boundary, at the byte offset stored for it in NAME.huf.syn.

#ifndef CL_HUFFMAN_H_
#define CL_HUFFMAN_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CL_HUFF_MAX_CODELEN 32 /* entries of the per-length tables */
#define CL_HUFF_SYNC 128       /* tokens per independently decodable block */
#define CL_HCD_HEADER_ITEMS 100
#define CL_HCD_HEADER_BYTES (4 * CL_HCD_HEADER_ITEMS)

/* The header of a .hcd file in host byte order (items 0 to 99, in file
 * order). The symbol table is not part of the record: the library reads it
 * from the mapped file. */
typedef struct CompHuffCodes {
  int32_t size;                          /* item 0: symbols in the table */
  int32_t length;                        /* item 1: tokens coded */
  int32_t min_codelen;                   /* item 2 */
  int32_t max_codelen;                   /* item 3 */
  int32_t lcount[CL_HUFF_MAX_CODELEN];   /* items 4..35 */
  int32_t symindex[CL_HUFF_MAX_CODELEN]; /* items 36..67 */
  int32_t min_code[CL_HUFF_MAX_CODELEN]; /* items 68..99 */
} CompHuffCodes;

#ifdef __cplusplus
}  // extern "C"

#include <cstddef>
#include <vector>

namespace cl {

static_assert(sizeof(CompHuffCodes) == CL_HCD_HEADER_BYTES,
              "CompHuffCodes mirrors the file header");

// Fills *hc from the first CL_HCD_HEADER_BYTES of a .hcd file image,
// converting every item to host order. Returns false (and leaves *hc
// untouched) when the image is shorter than the header.
bool hcd_parse_header(const void *data, int64_t size_bytes, CompHuffCodes *hc);

// Returns a cl_malloc'ed copy of the header of a .hcd file image, to be
// released with free(); NULL when the image is shorter than the header.
CompHuffCodes *hcd_new_from_image(const void *data, int64_t size_bytes);

// Writes the header items of hc big-endian into out.
void hcd_serialise_header(const CompHuffCodes &hc, unsigned char out[CL_HCD_HEADER_BYTES]);

// The complete file image: header followed by the symbol table.
std::vector<unsigned char> hcd_serialise(const CompHuffCodes &hc, const int32_t *symbols,
                                         size_t nsymbols);

// The bytes a block decoder reads: the .huf image, the symbol table of the
// .hcd image (big-endian items, starting at byte CL_HCD_HEADER_BYTES), and
// the lexicon size for checking decoded ids (negative: not checked).
struct HuffSource {
  const unsigned char *cis;
  int64_t cis_size;
  const unsigned char *symbols;
  int64_t nsymbols;
  int32_t lexicon_size;
};

// Code lengths of all codes that start with a given kBits-bit prefix,
// derived from one descriptor: entry p is the length at which the
// bit-by-bit decoder stops on every code that starts with p (up to
// CL_HUFF_MAX_CODELEN - 1, also beyond kBits), CL_HUFF_MAX_CODELEN when it
// fails on all of them, or 0 when the prefix alone does not decide (then the
// length is searched). In canonical codes only the few prefixes that straddle
// a boundary between two lengths are undecided. base[L] turns a code of
// length L into its symbol-table index. Build once per descriptor and reuse
// for every block.
struct HuffTable {
  static constexpr int kBits = 14;
  CompHuffCodes hc;                       // the descriptor the table was built from
  bool long_codes_monotone;               // longer lengths can be counted, not searched
  int64_t base[CL_HUFF_MAX_CODELEN + 1];  // symindex[L] - min_code[L] (unsigned)
  uint8_t first_len[1 << kBits];
};
void huff_table_build(const CompHuffCodes &hc, HuffTable *table);

// Decodes n (0..CL_HUFF_SYNC) tokens starting at byte offset of the
// stream into out. Returns CDA_OK, or CDA_INCONSISTENT_DATA when the data
// are damaged: the block starts outside the stream, a code runs past its
// end or beyond the longest code length, a code points outside the symbol
// table, or a decoded id lies outside the lexicon. On error out is partly
// filled and must not be used.
//
// Reads the stream through a 64-bit window and finds code lengths in the
// table; the result equals the bit-by-bit algorithm for every input, valid
// or not.
int huff_decode_block(const HuffTable &table, const HuffSource &src, int64_t offset, int n,
                      int32_t *out);

// Decodes the two full blocks (CL_HUFF_SYNC tokens each) at byte offsets
// offset_a and offset_b in one interleaved pass. Returns true when both
// decode without error, far enough from the stream's end to skip its
// checks; false otherwise, with the outputs unusable: the caller then
// decodes with huff_decode_block(), which gives the exact error.
bool huff_decode_two_blocks(const HuffTable &table, const HuffSource &src, int64_t offset_a,
                            int32_t *out_a, int64_t offset_b, int32_t *out_b);

// The same result, one bit at a time, exactly as the code is defined. Kept
// as the reference for tests and benchmarks.
int huff_decode_block_bitwise(const CompHuffCodes &hc, const HuffSource &src, int64_t offset, int n,
                              int32_t *out);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_HUFFMAN_H_
