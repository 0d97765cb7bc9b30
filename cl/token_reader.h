// Reading a positional attribute's token stream from several threads: the
// one reader that grouping, sorting, keyword and query workers share.
//
// cl_cpos2id keeps the decoded block of a compressed stream in the
// attribute, shares a lookahead block and the code tables between all
// attributes and sets cl_errno: one thread at a time.  A TokenStream is
// opened on the calling thread, which loads the components and builds the
// code table once; afterwards it only reads the mapped files, so any number
// of TokenCursors (one per thread, each with its own decoded block) can read
// through it at the same time.  The ids, and the positions and damaged data
// that fail, are those of cl_cpos2id.
//
// A TokenStream refers to the attribute's mappings: the attribute must stay
// loaded, and no component be dropped, while cursors read.

#ifndef CL_TOKEN_READER_H_
#define CL_TOKEN_READER_H_

#include <stdint.h>

#include <memory>

#include "cl/attributes.h"
#include "cl/globals.h"
#include "cl/huffman.h"
#include "cl/storage.h"

namespace cl {

class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(const TokenStream &) = delete;
  TokenStream &operator=(const TokenStream &) = delete;

  // Prepares reading attribute's stream.  False (cl_errno set) when the
  // stream can't be read at all; the caller then reads with cl_cpos2id.
  bool Open(Attribute *attribute);

  int size() const { return size_; }
  bool compressed() const { return compressed_; }

  // Decodes block block (CL_HUFF_SYNC tokens, fewer for the last) of a
  // compressed stream into out.  Returns CDA_OK or the error cl_cpos2id
  // would report for a position in it (CDA_POSITION_OUT_OF_RANGE for a
  // block outside the stream).  Touches nothing shared: callers that keep
  // blocks of their own (one per thread) call it directly.
  // REQUIRES: compressed().
  int DecodeBlock(int block, int32_t *out) const;

 private:
  friend class TokenCursor;

  bool compressed_ = false;
  int size_ = 0;
  int32_t lexicon_size_ = 0;  // ids must lie below it (plain stream)
  const unsigned char *corpus_ = nullptr;  // plain: the CORPUS items
  // Compressed: the block offsets, the decoder's input and its table.
  const unsigned char *sync_ = nullptr;
  int32_t sync_items_ = 0;
  HuffSource source_{};
  std::unique_ptr<HuffTable> table_;
};

// One thread's reader of a TokenStream.
class TokenCursor {
 public:
  explicit TokenCursor(const TokenStream &stream) : stream_(stream) {}

  // The id at position, or a negative CDA_ code (CDA_POSITION_OUT_OF_RANGE,
  // CDA_INCONSISTENT_DATA).  Reads in ascending order decode every block
  // once.
  int Id(int position) {
    if (position < 0 || position >= stream_.size_) return CDA_POSITION_OUT_OF_RANGE;
    if (!stream_.compressed_) {
      int32_t id = read_be32(stream_.corpus_ + 4 * static_cast<int64_t>(position));
      return id >= 0 && id < stream_.lexicon_size_ ? id : CDA_INCONSISTENT_DATA;
    }
    const int block = position / CL_HUFF_SYNC;
    if (block != block_) {
      int rc = Decode(block);
      if (rc != CDA_OK) return rc;
    }
    return ids_[current_][position % CL_HUFF_SYNC];
  }

 private:
  int Decode(int block);

  const TokenStream &stream_;
  int block_ = -1;  // the decoded block, in ids_[current_]
  int ahead_ = -1;  // the block after it when a scan decoded both, in the other buffer
  int current_ = 0;
  int32_t ids_[2][CL_HUFF_SYNC];
};

}  // namespace cl

#endif  // CL_TOKEN_READER_H_
