/*
 * Open chooses between two layouts by whether the attribute has a Huffman code, and keeps raw
 * pointers and item counts so that later reads go straight to the data. Compressed blocks are
 * decoded by DecodeBlock, which writes only to its caller's buffer, or by a cursor's Decode, which
 * alternates two buffers. A cursor may read only after Open has returned true.
 */
#include "cl/token_reader.h"

#include <limits.h>

#include <algorithm>

#include "cl/access.h"
#include "cl/compressed.h"
#include "cl/positional.h"

namespace cl {

bool TokenStream::Open(Attribute *attribute) {
  compressed_ = false;
  size_ = 0;
  corpus_ = nullptr;
  table_.reset();
  int size = cl_max_cpos(attribute);
  if (size < 0) return false;
  // One read makes the accessors load what the stream is read from.
  if (size > 0 && cl_cpos2id(attribute, 0) < 0 && cl_errno == CDA_NO_DATA) return false;
  size_ = size;
  if (attribute->pos.hc != nullptr) {
    Component *cis = loaded_component(attribute, CID_CIS);
    Component *sync = loaded_component(attribute, CID_CISSYNC);
    Component *code = loaded_component(attribute, CID_CISCODE);
    if (cis == nullptr || sync == nullptr || code == nullptr || attribute->pos.hc->length < 0) {
      cl_errno = CDA_NO_DATA;
      return false;
    }
    Component *lexidx = loaded_component(attribute, CID_LEXIDX);
    compressed_ = true;
    size_ = attribute->pos.hc->length;
    sync_ = blob_bytes(sync->data);
    sync_items_ = sync->data.nr_items;
    source_.cis = blob_bytes(cis->data);
    source_.cis_size = cis->data.size;
    source_.symbols = blob_bytes(code->data) + CL_HCD_HEADER_BYTES;
    source_.nsymbols = (code->data.size - CL_HCD_HEADER_BYTES) / 4;
    source_.lexicon_size = lexidx != nullptr ? lexidx->data.nr_items : -1;
    table_ = std::make_unique<HuffTable>();
    huff_table_build(*attribute->pos.hc, table_.get());
  } else {
    Component *corpus = loaded_component(attribute, CID_CORPUS);
    if (corpus == nullptr && size > 0) {
      cl_errno = CDA_NO_DATA;
      return false;
    }
    Component *lexidx = loaded_component(attribute, CID_LEXIDX);
    corpus_ = corpus ? blob_bytes(corpus->data) : nullptr;
    // A CORPUS component with fewer items than size shortens the stream: positions past its end
    // are out of range, not read.
    size_ = corpus ? std::min(size, corpus->data.nr_items) : 0;
    lexicon_size_ = lexidx != nullptr ? lexidx->data.nr_items : INT_MAX;
  }
  cl_errno = CDA_OK;
  return true;
}

int TokenCursor::Decode(int block) {
  if (block == ahead_) {
    // The wanted block already lies in the other buffer, so flipping the index is enough.
    current_ ^= 1;
    block_ = block;
    ahead_ = -1;
    return CDA_OK;
  }
  // A scan moving on to the next block is likely to read on: that block
  // and the one after it are decoded in one pass, as cl_cpos2id does.
  const bool sequential = block_ >= 0 && block == block_ + 1;
  // Both buffers may be overwritten below; forgetting them first means a failed decode is retried,
  // never served as ids.
  block_ = ahead_ = -1;
  if (block >= stream_.sync_items_) return CDA_INCONSISTENT_DATA;
  const int64_t sync = 4 * static_cast<int64_t>(block);
  // Both blocks must be full: with 128-token blocks and 300 tokens, block 1 has 172 left, under
  // 256, and is decoded alone. If the pair fails, control falls through, so damage in the next
  // block isn't reported for this one.
  if (sequential && block + 1 < stream_.sync_items_ &&
      static_cast<int64_t>(stream_.size_) - int64_t{CL_HUFF_SYNC} * block >= 2 * CL_HUFF_SYNC &&
      huff_decode_two_blocks(*stream_.table_, stream_.source_, read_be32(stream_.sync_ + sync),
                             ids_[current_], read_be32(stream_.sync_ + sync + 4),
                             ids_[current_ ^ 1])) {
    block_ = block;
    ahead_ = block + 1;
    return CDA_OK;
  }
  int rc = stream_.DecodeBlock(block, ids_[current_]);
  if (rc != CDA_OK) return rc;
  block_ = block;
  return CDA_OK;
}

int TokenStream::DecodeBlock(int block, int32_t *out) const {
  if (block < 0 || static_cast<int64_t>(block) * CL_HUFF_SYNC >= size_) {
    return CDA_POSITION_OUT_OF_RANGE;
  }
  if (block >= sync_items_) return CDA_INCONSISTENT_DATA;
  // The last block may be short: 300 tokens in blocks of 128 leave 44 for block 2.
  const int n = std::min(CL_HUFF_SYNC, size_ - CL_HUFF_SYNC * block);
  return huff_decode_block(*table_, source_, read_be32(sync_ + 4 * static_cast<int64_t>(block)),
                           n, out);
}

}  // namespace cl
