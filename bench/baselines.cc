/*
 * Sums the items of a mapped file and decodes Huffman and Golomb streams one bit at a time. Open()
 * on a decoder maps its component files and must succeed before anything is decoded. A decode call
 * then looks up the byte offset of its block or list, starts a BitReader there and writes
 * host-order integers into the caller's buffer. The reader lives on the stack, so calls share no
 * position and may come in any order.
 */
#include "bench/baselines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <utility>

namespace zel::bench {

MappedFile::MappedFile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    // The size check above matters because mmap rejects a length of zero; an empty file thus
    // leaves ok() false.
    void *p = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const unsigned char *>(p);
      size_ = st.st_size;
    }
  }
  close(fd);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(const_cast<unsigned char *>(data_), size_);
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
  // Swapping hands the old mapping to other, whose destructor unmaps it.
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

uint64_t raw_scan_sum(const MappedFile &file) {
  // Four independent sums let the loop run at load bandwidth rather than at
  // the latency of one add chain; the compiler vectorises the swaps.
  const int64_t n = file.items();
  const unsigned char *p = file.data();
  uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t v[4];
    __builtin_memcpy(v, p + 4 * i, 16);
    s0 += __builtin_bswap32(v[0]);
    s1 += __builtin_bswap32(v[1]);
    s2 += __builtin_bswap32(v[2]);
    s3 += __builtin_bswap32(v[3]);
  }
  // The cast stops sign extension, so an item of -1 adds 4294967295 here as in the main loop.
  for (; i < n; i++) s0 += static_cast<uint32_t>(file.item(i));
  return s0 + s1 + s2 + s3;
}

namespace {

// One bit per call, most significant bit of each byte first: the bit reader
// of the file format taken literally.
struct BitReader {
  const unsigned char *base;
  int64_t byte;
  int bit = 0;  // bits of base[byte] already consumed
  unsigned Next() {
    unsigned b = (base[byte] >> (7 - bit)) & 1u;
    if (++bit == 8) bit = 0, byte++;
    return b;
  }
};

}  // namespace

bool BitwiseHuffman::Open(const std::string &prefix) {
  cis_ = MappedFile(prefix + ".huf");
  sync_ = MappedFile(prefix + ".huf.syn");
  codes_ = MappedFile(prefix + ".hcd");
  if (!cis_.ok() || !sync_.ok() || !codes_.ok() || codes_.items() < 100) return false;
  tokens_ = codes_.item(1);
  for (int l = 0; l < 32; l++) {
    symbol_index_[l] = codes_.item(36 + l);
    first_code_[l] = static_cast<uint32_t>(codes_.item(68 + l));
  }
  return sync_.items() >= blocks();
}

int BitwiseHuffman::DecodeBlock(int64_t k, int32_t *out) const {
  int n = static_cast<int>(std::min<int64_t>(128, tokens_ - 128 * k));
  BitReader r{cis_.data(), sync_.item(k)};
  for (int i = 0; i < n; i++) {
    uint32_t v = r.Next();
    int l = 1;
    // A prefix below the first code of its length belongs to a longer code. With first codes 1 and
    // 0 for lengths 1 and 2, bits 01 give v = 0 < 1, then v = 1 at l = 2, the second symbol of
    // that length.
    while (v < first_code_[l]) {
      v = 2 * v + r.Next();
      l++;
    }
    out[i] = codes_.item(100 + symbol_index_[l] + (v - first_code_[l]));
  }
  return n;
}

bool BitwiseGolomb::Open(const std::string &prefix, int corpus_size) {
  crc_ = MappedFile(prefix + ".crc");
  crx_ = MappedFile(prefix + ".crx");
  freqs_ = MappedFile(prefix + ".corpus.cnt");
  corpus_size_ = corpus_size;
  return crc_.ok() && crx_.ok() && freqs_.ok() && crx_.items() == freqs_.items();
}

int BitwiseGolomb::Positions(int id, int32_t *out) const {
  const int freq = freqs_.item(id);
  const double p = static_cast<double>(freq) / corpus_size_;
  int b = static_cast<int>(std::ceil(-std::log(2.0 - p) / std::log(1.0 - p)));
  // A floor of 2 keeps n at 1 or more, even when one id fills the corpus.
  if (b < 2) b = 2;
  const int n = static_cast<int>(std::ceil(std::log(b) / std::log(2.0)));
  const int64_t t = (int64_t{1} << n) - b;
  BitReader r{crc_.data(), crx_.item(id)};
  int64_t last = 0;
  for (int i = 0; i < freq; i++) {
    int64_t q = 0;
    while (r.Next() == 1) q++;
    int64_t rem = 0;
    for (int k = 0; k < n - 1; k++) rem = 2 * rem + r.Next();
    // Remainders below t take n - 1 bits, the others n bits. For b = 7, n = 3 and t = 1, so bits
    // 111 give 3, then 2 * 3 + 1 - 1 = 6.
    if (rem >= t) rem = 2 * rem + r.Next() - t;
    last += q * b + rem;
    out[i] = static_cast<int32_t>(last);
  }
  return freq;
}

}  // namespace zel::bench
