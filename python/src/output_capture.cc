/*
 * Points descriptors 1 and 2 at temporary files from construction until Finish, which the
 * destructor calls if nobody has, then restores them and keeps the text read back. The two streams
 * are handled separately, so one can be captured even when the other could not be.
 */
#include "python/src/output_capture.h"

#include <unistd.h>

namespace zel::python {

OutputCapture::OutputCapture() {
  out_redirect_.stream = stdout;
  out_redirect_.fd = STDOUT_FILENO;
  err_redirect_.stream = stderr;
  err_redirect_.fd = STDERR_FILENO;
  Begin(&out_redirect_);
  Begin(&err_redirect_);
}

OutputCapture::~OutputCapture() { Finish(); }

void OutputCapture::Finish() {
  if (finished_) return;
  finished_ = true;
  out_ = End(&out_redirect_);
  err_ = End(&err_redirect_);
}

void OutputCapture::Begin(Redirect *r) {
  r->file = std::tmpfile();
  if (r->file == nullptr) return;  // nothing captured: output goes where it went
  // Text already buffered must go to the old descriptor now; flushed after dup2 it would count as
  // captured.
  std::fflush(r->stream);
  r->saved = dup(r->fd);
  if (r->saved < 0 || dup2(fileno(r->file), r->fd) < 0) {
    if (r->saved >= 0) close(r->saved);
    r->saved = -1;
  }
}

std::string OutputCapture::End(Redirect *r) {
  std::string text;
  if (r->file == nullptr) return text;
  if (r->saved >= 0) {
    std::fflush(r->stream);
    dup2(r->saved, r->fd);
    close(r->saved);
    r->saved = -1;
    // The duplicated descriptor shares its offset with the file, so without this reading would
    // start at the end of the text.
    std::rewind(r->file);
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, r->file)) > 0) text.append(buffer, n);
  }
  std::fclose(r->file);
  r->file = nullptr;
  return text;
}

}  // namespace zel::python
