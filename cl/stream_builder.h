// Sequential writers for component files: 32-bit big-endian integers, byte
// strings and MSB-first bit streams, with a large buffer and sticky error
// state so that callers check once, at Close().
//
// Not part of the C interface: used by the *_builder files and zel-encode.
#ifndef CL_STREAM_BUILDER_H_
#define CL_STREAM_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

namespace cl {

class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();  // closes (and keeps) an open file; errors are lost then
  FileWriter(const FileWriter &) = delete;
  FileWriter &operator=(const FileWriter &) = delete;

  // Creates or truncates |path|. False (with error()) when that fails.
  bool Open(const std::string &path);
  void PutInt(int32_t value) {
    uint32_t be = __builtin_bswap32(static_cast<uint32_t>(value));
    PutBytes(&be, 4);
  }
  void PutInts(const int32_t *values, size_t n);
  void PutBytes(const void *data, size_t n);
  void PutString(std::string_view s) { PutBytes(s.data(), s.size()); }
  // Bytes accepted so far.
  int64_t position() const { return written_ + static_cast<int64_t>(fill_); }

  // Flushes and closes. False when any write since Open() failed.
  bool Close();
  const std::string &error() const { return error_; }
  const std::string &path() const { return path_; }

 private:
  void Flush();
  void Fail(const char *what);

  FILE *file_ = nullptr;
  std::string path_;
  std::string error_;
  std::vector<unsigned char> buf_;
  size_t fill_ = 0;
  int64_t written_ = 0;
};

// MSB-first bit stream on top of a FileWriter.
class BitWriter {
 public:
  explicit BitWriter(FileWriter *out) : out_(out) {}
  // Appends the |nbits| (0 to 32) low bits of |bits|, most significant first.
  void put(uint32_t bits, int nbits) {
    if (nbits == 0) return;
    acc_ = (acc_ << nbits) | (bits & ((uint64_t{1} << nbits) - 1));
    count_ += nbits;
    while (count_ >= 8) {
      count_ -= 8;
      unsigned char byte = static_cast<unsigned char>(acc_ >> count_);
      out_->PutBytes(&byte, 1);
    }
  }
  // Pads to the next byte boundary with zero bits.
  void AlignToByte() {
    if (count_ > 0) put(0, 8 - count_);
  }
  // Byte offset of the next byte boundary at or after the current bit.
  int64_t byte_position() const { return out_->position() + (count_ > 0 ? 1 : 0); }

 private:
  FileWriter *out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Writes |n| big-endian integers to a new file |path|. False with *error set
// when the file cannot be written.
bool WriteIntFile(const std::string &path, const int32_t *values, size_t n, std::string *error);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_STREAM_BUILDER_H_
