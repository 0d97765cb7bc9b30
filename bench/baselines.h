// Baselines measured in the same run as the library, so that the library's
// figures can be quoted as ratios on a noisy, shared machine:
//
//  - a scan of a mapped .corpus file with one byte swap per token: the
//    memory-speed limit of sequential token access;
//  - bit-by-bit decoders of the Huffman-coded token stream and of the
//    Golomb-coded index that follow the decoding algorithm step for step,
//    one bit per call: the reference a faster decoder must beat.
//
// They map the component files themselves and share no code with the
// library's readers, so they double as an independent check of what the
// library decodes. They trust the files (benchmark corpora are freshly
// built); they are no readers for damaged data.
#ifndef ZEL_BENCH_BASELINES_H_
#define ZEL_BENCH_BASELINES_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace zel::bench {

// A whole file mapped read-only; empty when it can't be mapped.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const std::string &path);
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;
  MappedFile(MappedFile &&other) noexcept;
  MappedFile &operator=(MappedFile &&other) noexcept;

  bool ok() const { return data_ != nullptr; }
  const unsigned char *data() const { return data_; }
  int64_t size() const { return size_; }
  // Big-endian 32-bit item i. REQUIRES: 4 * i + 4 <= size().
  int32_t item(int64_t i) const {
    uint32_t v;
    __builtin_memcpy(&v, data_ + 4 * i, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
  }
  int64_t items() const { return size_ / 4; }

 private:
  const unsigned char *data_ = nullptr;
  int64_t size_ = 0;
};

// Sum of all 32-bit big-endian items of the file, converted to host order.
uint64_t raw_scan_sum(const MappedFile &file);

// The Huffman-coded token stream of attribute files PREFIX.huf, .huf.syn
// and .hcd, decoded one bit at a time against the first-code table.
class BitwiseHuffman {
 public:
  // PREFIX is the data directory and attribute name, e.g. "/data/word".
  bool Open(const std::string &prefix);
  int64_t tokens() const { return tokens_; }
  int64_t blocks() const { return (tokens_ + 127) / 128; }
  // Decodes block k (128 tokens, fewer in the last) into out; returns the
  // number of tokens.
  int DecodeBlock(int64_t k, int32_t *out) const;

 private:
  MappedFile cis_, sync_, codes_;
  int64_t tokens_ = 0;
  uint32_t first_code_[32] = {};
  int32_t symbol_index_[32] = {};
};

// The Golomb-coded index of attribute files PREFIX.crc, .crx and
// .corpus.cnt, decoded one bit at a time.
class BitwiseGolomb {
 public:
  bool Open(const std::string &prefix, int corpus_size);
  int freq(int id) const { return freqs_.item(id); }
  // The positions of id into out (room for freq(id) items); returns their
  // number.
  int Positions(int id, int32_t *out) const;

 private:
  MappedFile crc_, crx_, freqs_;
  int corpus_size_ = 0;
};

}  // namespace zel::bench

#endif  // ZEL_BENCH_BASELINES_H_
