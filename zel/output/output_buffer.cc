/*
 * Collects printed text in a fixed buffer and passes it to the stream in large pieces. Printf
 * formats first and hands the result to Write, which calls Flush when the next text does not fit.
 * Once Stopped() is true, further text is dropped.
 */
#include "zel/output/output_buffer.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "zel/output/print.h"

namespace zel {

void OutputBuffer::Write(const char *text, size_t length) {
  if (Stopped() || !text) return;
  if (used_ + length > kSize && !Flush()) return;
  // The buffer is empty by now, so writing an oversized text directly keeps the output in order.
  if (length > kSize) {
    if (fwrite(text, 1, length, stream_) != length) failed_ = true;
    return;
  }
  memcpy(buffer_ + used_, text, length);
  used_ += length;
}

void OutputBuffer::Write(const char *text) {
  if (text) Write(text, strlen(text));
}

void OutputBuffer::Printf(const char *format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
    Write(small, length);
  } else if (length > 0) {
    // Reached from 512 characters on, since small also holds the zero. The first pass used up
    // args, hence the copy.
    static std::string large;
    large.resize(length + 1);
    vsnprintf(large.data(), large.size(), format, again);
    Write(large.data(), length);
  }
  va_end(again);
}

bool OutputBuffer::Flush() {
  if (!Stopped() && used_ > 0 && fwrite(buffer_, 1, used_, stream_) != used_) failed_ = true;
  // Emptied after a failure too: unsent text is discarded, not retried.
  used_ = 0;
  if (!failed_ && fflush(stream_) != 0) failed_ = true;
  return !Stopped();
}

bool OutputBuffer::Stopped() const { return failed_ || broken_pipe; }

}  // namespace zel
