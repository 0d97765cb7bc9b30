// The bounded output buffer of the printers.
//
// Printers write through one OutputBuffer per command: text collects in a
// fixed buffer that goes to the stream whenever it fills (and at Flush), so
// output of any length streams with one write per buffer, also to an
// unbuffered stdout.  A failed write (a closed pipe, a full disk) or the
// broken_pipe flag stops it: later writes are dropped and Stopped() tells
// the printing loops to end.

#ifndef ZEL_OUTPUT_OUTPUT_BUFFER_H_
#define ZEL_OUTPUT_OUTPUT_BUFFER_H_

#include <cstddef>
#include <cstdio>

namespace zel {

class OutputBuffer {
 public:
  explicit OutputBuffer(FILE *stream) : stream_(stream), failed_(stream == nullptr) {}
  ~OutputBuffer() { Flush(); }
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void Write(const char *text, size_t length);
  // Writes a zero-terminated text; NULL writes nothing.
  void Write(const char *text);
  // format is always the program's own; corpus text goes in as arguments.
  void Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the buffer out and flushes the stream.  false once stopped.
  bool Flush();
  // A write failed or the pipe's reader went away.
  bool Stopped() const;

 private:
  static constexpr size_t kSize = 16384;
  FILE *stream_;
  bool failed_;
  size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace zel

#endif  // ZEL_OUTPUT_OUTPUT_BUFFER_H_
