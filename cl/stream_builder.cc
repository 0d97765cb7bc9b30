/*
 * Buffers sequential output and holds the first error until Close() reports it. Open resets the
 * state and sizes the buffer, the Put calls fill it, and Flush passes it to stdio when it is full
 * or the file closes; write_int_file runs that sequence for one array.
 */
#include "cl/stream_builder.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

namespace cl {

namespace {
constexpr size_t kBufferSize = 1 << 20;
}

FileWriter::~FileWriter() {
  if (file_ != nullptr) Close();
}

bool FileWriter::Open(const std::string &path) {
  if (file_ != nullptr) Close();
  path_ = path;
  error_.clear();
  fill_ = 0;
  written_ = 0;
  file_ = fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    Fail("cannot create");
    return false;
  }
  buf_.resize(kBufferSize);
  return true;
}

void FileWriter::Fail(const char *what) {
  // Reads errno, so call it straight after the failing operation.
  if (error_.empty()) error_ = std::string(what) + " " + path_ + ": " + strerror(errno);
}

void FileWriter::Flush() {
  if (fill_ == 0) return;
  if (file_ != nullptr && error_.empty() && fwrite(buf_.data(), 1, fill_, file_) != fill_)
    Fail("cannot write");
  // Counted even after a failure, so position() keeps advancing and the emptied buffer lets
  // PutBytes finish.
  written_ += static_cast<int64_t>(fill_);
  fill_ = 0;
}

void FileWriter::PutBytes(const void *data, size_t n) {
  // With a zero-sized buffer every chunk would be 0 and the loop would never end.
  if (buf_.empty()) return;  // not open
  const unsigned char *p = static_cast<const unsigned char *>(data);
  while (n > 0) {
    if (fill_ == buf_.size()) Flush();
    size_t chunk = std::min(n, buf_.size() - fill_);
    memcpy(buf_.data() + fill_, p, chunk);
    fill_ += chunk;
    p += chunk;
    n -= chunk;
  }
}

void FileWriter::PutInts(const int32_t *values, size_t n) {
  for (size_t i = 0; i < n; i++) PutInt(values[i]);
}

bool FileWriter::Close() {
  if (file_ == nullptr) return error_.empty();
  Flush();
  if (fclose(file_) != 0) Fail("cannot write");
  file_ = nullptr;
  return error_.empty();
}

bool write_int_file(const std::string &path, const int32_t *values, size_t n, std::string *error) {
  FileWriter w;
  if (w.Open(path)) {
    w.PutInts(values, n);
    if (w.Close()) return true;
  }
  *error = w.error();
  return false;
}

}  // namespace cl
