// Builds the Huffman-coded token stream of a positional attribute: the code
// descriptor NAME.hcd (CompHuffCodes, see cl/huffman.h for the layout and
// the decoder's rule), the stream NAME.huf and its block offsets
// NAME.huf.syn.
#ifndef CL_HUFFMAN_BUILDER_H_
#define CL_HUFFMAN_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "cl/huffman.h"

namespace cl {

// Longest code the descriptor can describe.
constexpr int kHuffMaxCodeLength = CL_HUFF_MAX_CODELEN - 1;

// Code lengths of a Huffman code for |freqs| (index = symbol), none longer
// than |max_length|. Symbols of frequency 0 get length 0 (no code); a single
// coded symbol gets length 1. When the optimal code is too deep, the
// frequencies are halved (rounding up) and the code rebuilt until it fits:
// this costs little compression and converges, since equal weights give a
// balanced tree. Ties are broken by symbol number, so the result is
// deterministic. REQUIRES: 2^max_length >= number of coded symbols.
std::vector<int> huffman_code_lengths(const std::vector<int64_t> &freqs, int max_length);

// The canonical code for given code lengths, in the form the decoder reads.
struct HuffmanCode {
  CompHuffCodes hc;              // descriptor header; hc.length is left 0
  std::vector<int32_t> symbols;  // symbol table: ids by length, then id
  std::vector<uint32_t> code;    // per id: code value (its low length[id] bits)
  std::vector<int> length;       // per id: code length, 0 = no code
};
HuffmanCode canonical_huffman_code(const std::vector<int> &lengths);

// Writes |prefix|.hcd, |prefix|.huf and |prefix|.huf.syn for the token stream
// |ids| (|n| ids, stored big-endian as in a .corpus file), coded with |code|.
// REQUIRES: every id has a code. Fails when the stream would pass the 2^31
// byte offsets of the sync file. |consumed|, if set, is called now and then
// with the number of ids read so far: the caller may release what lies
// behind.
bool write_huffman_stream(const std::string &prefix, const int32_t *big_endian_ids, int64_t n,
                          const HuffmanCode &code, std::string *error,
                          const std::function<void(int64_t)> &consumed = nullptr);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_HUFFMAN_BUILDER_H_
