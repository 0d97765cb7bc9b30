// Catching what the engine prints while one call runs.
//
// The interpreter writes concordances and listings to standard output and
// its diagnostics to standard error, at the level of the file descriptors
// (stdio, popen'ed pagers). A library call must not spill them into the
// notebook or script that uses it, so both descriptors are pointed at
// private temporary files for the length of the call and read back after.
//
// While a capture is active, anything else the process writes to fd 1 or 2
// (another thread's print) lands in the capture too.
#ifndef ZEL_PYTHON_SRC_OUTPUT_CAPTURE_H_
#define ZEL_PYTHON_SRC_OUTPUT_CAPTURE_H_

#include <cstdio>
#include <string>

namespace zel::python {

class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  // Ends the capture (idempotent) and stores what was written.
  void Finish();

  const std::string &out() const { return out_; }
  const std::string &err() const { return err_; }

 private:
  struct Redirect {
    FILE *stream = nullptr;  // stdout or stderr
    int fd = -1;             // 1 or 2
    FILE *file = nullptr;    // the temporary file
    int saved = -1;          // the descriptor as it was
  };
  static void Begin(Redirect *r);
  static std::string End(Redirect *r);

  Redirect out_redirect_, err_redirect_;
  std::string out_, err_;
  bool finished_ = false;
};

}  // namespace zel::python

#endif  // ZEL_PYTHON_SRC_OUTPUT_CAPTURE_H_
