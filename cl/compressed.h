// The compressed representations of a positional attribute, reading side:
// the Huffman-coded token stream (CIS, CISCODE, CISSYNC) behind
// cl_cpos2id() and the Golomb-coded reverse index (CRC, CRCIDX) behind the
// occurrence lists and position streams. The public accessors in
// positional.h choose the representation and call in here.
//
// CRC holds, for each id from its byte offset in CRCIDX on, the Golomb codes
// (parameter compute_ba(freq, corpus size)) of the gaps between successive
// positions, the first gap being the first position itself.
//
// Every offset and id taken from a file is checked before use; damaged data
// give CDA_INCONSISTENT_DATA, never a read outside a mapping.

#ifndef CL_COMPRESSED_H_
#define CL_COMPRESSED_H_

#ifdef __cplusplus

#include <stdint.h>

#include "cl/attributes.h"
#include "cl/bitio.h"
#include "cl/huffman.h"

namespace cl {

// Blocks of compressed token streams decoded by this process so far; lets
// tests and benchmarks watch the block cache.
extern uint64_t huff_blocks_decoded;

// The attribute's code descriptor, loading CISCODE on first use; NULL when
// it can't be loaded or is shorter than its header.
CompHuffCodes *attribute_huffman_codes(Attribute *attribute);

// Forgets what the block cache keeps beside the attribute's record when
// component cid, one the decoded blocks depend on, is dropped.
void compressed_forget(Attribute *attribute, int cid);

// Corpus size from the descriptor, or a negative code.
// REQUIRES: attribute is positional.
int compressed_max_cpos(Attribute *attribute);

// The id at cpos, decoding its block of 128 tokens into the attribute's
// cache unless that block is cached already. When a scan moves on to the
// next block, the block after that is decoded with it and kept aside (and
// counted in huff_blocks_decoded) until the scan reaches it. Sets cl_errno; returns the id
// or a negative code. A block that fails to decode leaves the cache empty.
// REQUIRES: attribute is positional.
int compressed_cpos2id(Attribute *attribute, int cpos);

// Decodes count gap codes with parameters g from bit offset *bit of
// data[0 .. size): every position is *last plus the gap and becomes the new
// *last; each must lie below limit. Advances *bit and *last. Returns CDA_OK,
// or CDA_INCONSISTENT_DATA when a code runs past the data or a position
// reaches limit (out is then partly filled).
//
// Reads a 64-bit window at a time: the unary part is counted with one
// count-leading-zeros, the remainder taken with one shift.
int golomb_decode_positions(const unsigned char *data, int64_t size, uint64_t *bit,
                            const GolombParams &g, int count, int64_t *last, int64_t limit,
                            int32_t *out);

// The same through read_golomb_code_bs() on a bounded BStream: the
// reference for tests and benchmarks.
int golomb_decode_positions_bitwise(BStream *bs, int b, int count, int64_t *last, int64_t limit,
                                    int32_t *out);

// A reading BStream's position in bits from its base, and the inverse.
// REQUIRES for the setter: bit / 8 < size when bit is not a byte boundary.
uint64_t bstream_bit_position(const BStream &bs);
void bstream_set_bit_position(BStream *bs, uint64_t bit);

// A bounded reading BStream over CRC at the first code of id, whose freq
// codes must fit into the rest of CRC (every code has at least two bits), so
// that freq is safe to allocate for. Returns CDA_OK, CDA_NO_DATA or
// CDA_INCONSISTENT_DATA (offset outside CRC, too little data left).
// REQUIRES: 0 <= id, 0 <= freq.
int compressed_open_positions(Attribute *attribute, int id, int freq, BStream *bs);

// The freq positions at bs (from compressed_open_positions) into out, each
// below corpus_size. Returns CDA_OK or CDA_INCONSISTENT_DATA.
// REQUIRES: 0 < freq <= corpus_size.
int compressed_read_positions(const BStream &bs, int freq, int corpus_size, int32_t *out);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_COMPRESSED_H_
