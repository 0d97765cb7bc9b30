/*
 * Fills a mkstemp() file through the caller's writer, then renames it over the target as a
 * separate step. Whichever step fails once the temporary exists removes it.
 */
#include "cl/file_replace.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {

std::string write_error(const std::string &path, int error) {
  return "cannot write " + path + ": " + strerror(error);
}

}  // namespace

bool write_temporary_file(const std::string &path, mode_t mode,
                          const std::function<bool(FILE *)> &write, std::string *temp,
                          std::string *error) {
  std::string name = path + ".zel-tmp-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = write_error(path, errno);
    return false;
  }
  FILE *file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = write_error(path, errno);
    // Without a stream nothing else owns fd; later on fclose() closes it.
    close(fd);
    unlink(name.c_str());
    return false;
  }
  // Cleared so that a writer that fails without setting errno is reported as EIO, not with a stale
  // reason.
  errno = 0;
  // fflush() must precede fsync(), which cannot see data still in the stdio buffer.
  bool ok = fchmod(fd, mode) == 0 && write(file) && fflush(file) == 0 &&
            (fsync(fd) == 0 || errno == EINVAL);
  int saved = errno != 0 ? errno : EIO;
  // A close error counts only if nothing failed before, which keeps the first reason.
  if (fclose(file) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    *error = write_error(path, saved);
    unlink(name.c_str());
    return false;
  }
  *temp = name;
  return true;
}

bool commit_file(const std::string &temp, const std::string &path, std::string *error) {
  if (rename(temp.c_str(), path.c_str()) == 0) return true;
  *error = write_error(path, errno);
  unlink(temp.c_str());
  return false;
}

bool replace_file(const std::string &path, mode_t mode, const std::function<bool(FILE *)> &write,
                  std::string *error) {
  std::string temp;
  return write_temporary_file(path, mode, write, &temp, error) && commit_file(temp, path, error);
}

}  // namespace cl
