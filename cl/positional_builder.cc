#include "cl/positional_builder.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cl/bitio.h"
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

 private:
  void *data_ = nullptr;
  size_t size_ = 0;
};

inline int32_t FromBigEndian(int32_t v) {
  return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
}

}  // namespace

bool PositionalBuilder::Open(const std::string &dir, const std::string &name, std::string *error) {
  name_ = name;
  prefix_ = dir + "/" + name;
  if (!corpus_.Open(prefix_ + ".corpus")) {
    *error = corpus_.error();
    return false;
  }
  return true;
}

void BuildReverseIndex(const int32_t *big_endian_ids, int64_t n, const std::vector<int32_t> &freqs,
                       std::vector<int32_t> *rdx, std::vector<int32_t> *rev) {
  rdx->assign(freqs.size(), 0);
  int32_t start = 0;
  for (size_t id = 0; id < freqs.size(); id++) {
    (*rdx)[id] = start;
    start += freqs[id];
  }
  rev->assign(static_cast<size_t>(n), 0);
  // A counting sort: positions come in ascending order, so each group
  // fills up ascending.
  std::vector<int32_t> fill(*rdx);
  for (int64_t cpos = 0; cpos < n; cpos++)
    (*rev)[fill[FromBigEndian(big_endian_ids[cpos])]++] = static_cast<int32_t>(cpos);
}

bool WriteGolombIndex(const std::string &prefix, const std::vector<int32_t> &rev,
                      const std::vector<int32_t> &rdx, const std::vector<int32_t> &freqs,
                      int32_t corpus_size, std::string *error) {
  FileWriter crc;
  if (!crc.Open(prefix + ".crc")) {
    *error = crc.error();
    return false;
  }
  std::vector<int32_t> crx(freqs.size());
  BitWriter bits(&crc);
  for (size_t id = 0; id < freqs.size(); id++) {
    if (crc.position() > INT32_MAX) {
      *error = "the compressed index " + prefix + ".crc would pass 2 GB";
      return false;
    }
    crx[id] = static_cast<int32_t>(crc.position());
    GolombParams g = golomb_params(compute_ba(freqs[id], corpus_size));
    int32_t prev = 0;
    const int32_t *pos = rev.data() + rdx[id];
    for (int32_t i = 0; i < freqs[id]; i++) {
      golomb_encode(pos[i] - prev, g, bits);
      prev = pos[i];
    }
    bits.AlignToByte();
  }
  if (!crc.Close()) {
    *error = crc.error();
    return false;
  }
  return WriteIntFile(prefix + ".crx", crx.data(), crx.size(), error);
}

bool PositionalBuilder::Finish(bool compress, std::string *error) {
  if (!corpus_.Close()) {
    *error = corpus_.error();
    return false;
  }
  if (!lexicon_.Write(prefix_, error) ||
      !WriteIntFile(prefix_ + ".corpus.cnt", freqs_.data(), freqs_.size(), error))
    return false;
  Mapping ids;
  if (!ids.Map(prefix_ + ".corpus", error)) return false;
  {
    std::vector<int32_t> rdx, rev;
    BuildReverseIndex(ids.ints(), tokens_, freqs_, &rdx, &rev);
    if (!WriteIntFile(prefix_ + ".corpus.rev", rev.data(), rev.size(), error) ||
        !WriteIntFile(prefix_ + ".corpus.rdx", rdx.data(), rdx.size(), error))
      return false;
    if (compress &&
        !WriteGolombIndex(prefix_, rev, rdx, freqs_, static_cast<int32_t>(tokens_), error))
      return false;
  }
  if (!compress) return true;
  std::vector<int64_t> weights(freqs_.begin(), freqs_.end());
  HuffmanCode code = CanonicalCode(HuffmanCodeLengths(weights, kHuffMaxCodeLength));
  return WriteHuffmanStream(prefix_, ids.ints(), tokens_, code, error);
}

}  // namespace cl
