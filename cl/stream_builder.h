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
#include <string.h>

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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
    if (buf_.size() - fill_ >= 4) {  // the common case: room in the buffer
      memcpy(buf_.data() + fill_, &be, 4);
      fill_ += 4;
      return;
    }
    PutBytes(&be, 4);
  }
  void PutByte(unsigned char byte) {
    if (fill_ < buf_.size()) {
      buf_[fill_++] = byte;
      return;
    }
    PutBytes(&byte, 1);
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

// MSB-first bit stream on top of a FileWriter. Bits gather in a 64-bit
// accumulator and leave it 32 at a time, which keeps the per-code cost of
// the Huffman and Golomb writers to a shift and an or.
class BitWriter {
 public:
  explicit BitWriter(FileWriter *out) : out_(out) {}
  // Appends the |nbits| (0 to 32) low bits of |bits|, most significant first.
  void put(uint32_t bits, int nbits) {
    if (nbits == 0) return;
    // count_ < 32 before, so the pending bits stay within the accumulator.
    acc_ = (acc_ << nbits) | (bits & ((uint64_t{1} << nbits) - 1));
    count_ += nbits;
    if (count_ >= 32) {
      count_ -= 32;
      out_->PutInt(static_cast<int32_t>(static_cast<uint32_t>(acc_ >> count_)));
    }
  }
  // Pads to the next byte boundary with zero bits and hands every pending
  // byte to the FileWriter.
  void AlignToByte() {
    if (count_ % 8 != 0) put(0, 8 - count_ % 8);
    while (count_ > 0) {
      count_ -= 8;
      out_->PutByte(static_cast<unsigned char>(acc_ >> count_));
    }
  }
  // Byte offset of the next byte boundary at or after the current bit.
  int64_t byte_position() const { return out_->position() + (count_ + 7) / 8; }

 private:
  FileWriter *out_;
  uint64_t acc_ = 0;
  int count_ = 0;  // pending bits, the low ones of acc_; below 32 between calls
};

// Runs a job on a thread of its own, or at once on the calling thread when
// no thread can be started (the result is the same, only later). The
// destructor waits for the job.
class BackgroundJob {
 public:
  explicit BackgroundJob(const std::function<void()> &job) {
    try {
      thread_ = std::thread(job);
    } catch (const std::system_error &) {
      job();
    }
  }
  ~BackgroundJob() { Wait(); }
  BackgroundJob(const BackgroundJob &) = delete;
  BackgroundJob &operator=(const BackgroundJob &) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Writes |n| big-endian integers to a new file |path|. False with *error set
// when the file cannot be written.
bool write_int_file(const std::string &path, const int32_t *values, size_t n, std::string *error);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_STREAM_BUILDER_H_
