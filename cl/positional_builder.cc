#include "cl/positional_builder.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "cl/bitio.h"
#include "cl/component_names.h"
#include "cl/huffman_builder.h"

namespace cl {

namespace {

// Read-only mapping of a file that this process has just written.
class Mapping {
 public:
  bool Map(const std::string &path, std::string *error) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      *error = "cannot read " + path + ": " + strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    size_ = static_cast<size_t>(st.st_size);
    if (size_ > 0) {
      data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data_ == MAP_FAILED) {
        data_ = nullptr;
        *error = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return false;
      }
      madvise(data_, size_, MADV_SEQUENTIAL);
    }
    close(fd);
    return true;
  }
  ~Mapping() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  const int32_t *ints() const { return static_cast<const int32_t *>(data_); }
  // Drops the pages before int |n| from this process's memory (they are
  // read again from the file if touched), so that a pass over a large file
  // keeps only a window of it resident.
  void ReleaseBefore(int64_t n) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t bytes = std::min(static_cast<size_t>(n) * 4, size_) / page * page;
    if (bytes > released_) {
      madvise(static_cast<char *>(data_) + released_, bytes - released_, MADV_DONTNEED);
      released_ = bytes;
    }
  }

 private:
  void *data_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
};

inline int32_t from_big_endian(int32_t v) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
}

// Positions [begin, end) of the counting sort below.
void fill_reverse_index(const int32_t *big_endian_ids, int64_t begin, int64_t end,
                        std::vector<int32_t> *fill, std::vector<int32_t> *rev) {
  int32_t *next = fill->data();
  int32_t *out = rev->data();
  for (int64_t cpos = begin; cpos < end; cpos++)
    out[next[from_big_endian(big_endian_ids[cpos])]++] = static_cast<int32_t>(cpos);
}

void start_reverse_index(int64_t n, const std::vector<int32_t> &freqs, std::vector<int32_t> *rdx,
                         std::vector<int32_t> *rev) {
  rdx->assign(freqs.size(), 0);
  int32_t start = 0;
  for (size_t id = 0; id < freqs.size(); id++) {
    (*rdx)[id] = start;
    start += freqs[id];
  }
  rev->assign(static_cast<size_t>(n), 0);
}

}  // namespace

void build_reverse_index(const int32_t *big_endian_ids, int64_t n,
                         const std::vector<int32_t> &freqs, std::vector<int32_t> *rdx,
                         std::vector<int32_t> *rev) {
  start_reverse_index(n, freqs, rdx, rev);
  // A counting sort: positions come in ascending order, so each group
  // fills up ascending.
  std::vector<int32_t> fill(*rdx);
  fill_reverse_index(big_endian_ids, 0, n, &fill, rev);
}

// golomb_encode() for the gaps of a reverse index (0 <= value < 2^31), with
// the division by b done as a multiplication by a precomputed reciprocal
// (exact for every 32-bit dividend and divisor: Lemire, Kaser and Kurz,
// "Faster remainder by direct computation", 2019). Writes the same bits.
class GapEncoder {
 public:
  explicit GapEncoder(const GolombParams &g)
      : g_(g), b_(static_cast<uint32_t>(g.b)), m_(UINT64_MAX / b_ + 1) {}
  void put(uint32_t value, BitWriter &bits) const {
    uint32_t q = static_cast<uint32_t>((static_cast<unsigned __int128>(m_) * value) >> 64);
    uint32_t r = value - q * b_;
    while (q >= 32) {
      bits.put(0xFFFFFFFFu, 32);
      q -= 32;
    }
    if (q > 0) bits.put((1u << q) - 1, static_cast<int>(q));
    bits.put(0, 1);
    if (r < g_.t) {
      if (g_.n > 1) bits.put(r, g_.n - 1);
    } else {
      bits.put(static_cast<uint32_t>(r + g_.t), g_.n);
    }
  }

 private:
  GolombParams g_;
  uint32_t b_;
  uint64_t m_;
};

bool PositionalBuilder::Open(const std::string &dir, const std::string &name, std::string *error) {
  name_ = name;
  prefix_ = dir + "/" + name;
  if (!corpus_.Open(component_file(prefix_, CID_CORPUS))) {
    *error = corpus_.error();
    return false;
  }
  return true;
}

bool write_golomb_index(const std::string &prefix, const std::vector<int32_t> &rev,
                        const std::vector<int32_t> &rdx, const std::vector<int32_t> &freqs,
                        int32_t corpus_size, std::string *error) {
  FileWriter crc;
  if (!crc.Open(component_file(prefix, CID_CRC))) {
    *error = crc.error();
    return false;
  }
  std::vector<int32_t> crx(freqs.size());
  BitWriter bits(&crc);
  for (size_t id = 0; id < freqs.size(); id++) {
    if (crc.position() > INT32_MAX) {
      *error = "the compressed index " + component_file(prefix, CID_CRC) + " would pass 2 GB";
      return false;
    }
    crx[id] = static_cast<int32_t>(crc.position());
    GapEncoder gaps(golomb_params(compute_ba(freqs[id], corpus_size)));
    int32_t prev = 0;
    const int32_t *pos = rev.data() + rdx[id];
    for (int32_t i = 0; i < freqs[id]; i++) {
      gaps.put(static_cast<uint32_t>(pos[i] - prev), bits);
      prev = pos[i];
    }
    bits.AlignToByte();
  }
  if (!crc.Close()) {
    *error = crc.error();
    return false;
  }
  return write_int_file(component_file(prefix, CID_CRCIDX), crx.data(), crx.size(), error);
}

bool PositionalBuilder::Finish(bool compress, std::string *error) {
  if (!corpus_.Close()) {
    *error = corpus_.error();
    return false;
  }
  // Three independent jobs on their own threads: the lexicon (sorting), the
  // reverse and Golomb index, and the Huffman stream. Each job keeps its own
  // error; the first of lexicon, index and Huffman errors is reported.
  std::string lexicon_error, index_error, huffman_error;
  BackgroundJob lexicon_job([&] {
    if (lexicon_.Write(prefix_, &lexicon_error))
      write_int_file(component_file(prefix_, CID_FREQS), freqs_.data(), freqs_.size(),
                     &lexicon_error);
  });
  // Each pass maps the id stream on its own and drops what it has read, so
  // that the corpus file is never resident as a whole.
  Mapping ids, huffman_ids;
  bool mapped = ids.Map(component_file(prefix_, CID_CORPUS), &index_error) &&
                (!compress || huffman_ids.Map(component_file(prefix_, CID_CORPUS), &index_error));
  std::unique_ptr<BackgroundJob> huffman_job;
  if (mapped && compress) {
    huffman_job = std::make_unique<BackgroundJob>([&] {
      std::vector<int64_t> weights(freqs_.begin(), freqs_.end());
      HuffmanCode code = canonical_huffman_code(huffman_code_lengths(weights, kHuffMaxCodeLength));
      write_huffman_stream(prefix_, huffman_ids.ints(), tokens_, code, &huffman_error,
                           [&huffman_ids](int64_t done) { huffman_ids.ReleaseBefore(done); });
    });
  }
  if (mapped) {
    std::vector<int32_t> rdx, rev;
    start_reverse_index(tokens_, freqs_, &rdx, &rev);
    std::vector<int32_t> fill(rdx);
    constexpr int64_t kChunk = int64_t{1} << 18;
    for (int64_t begin = 0; begin < tokens_; begin += kChunk) {
      int64_t end = std::min(tokens_, begin + kChunk);
      fill_reverse_index(ids.ints(), begin, end, &fill, &rev);
      ids.ReleaseBefore(end);
    }
    if (write_int_file(component_file(prefix_, CID_REVCORP), rev.data(), rev.size(),
                       &index_error) &&
        write_int_file(component_file(prefix_, CID_REVCIDX), rdx.data(), rdx.size(),
                       &index_error) &&
        compress)
      write_golomb_index(prefix_, rev, rdx, freqs_, static_cast<int32_t>(tokens_), &index_error);
  }
  lexicon_job.Wait();
  if (huffman_job) huffman_job->Wait();
  for (const std::string *e : {&lexicon_error, &index_error, &huffman_error}) {
    if (!e->empty()) {
      *error = *e;
      return false;
    }
  }
  return true;
}

}  // namespace cl
