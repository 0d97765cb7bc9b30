// Test helpers for files: whole-file reading and writing, and scratch
// directories that disappear with the test.
//
// Files are read and written as bytes (no newline translation, NULs kept).
// A helper that cannot do its work reports a test failure and goes on with
// an empty result, so that the test fails where it stands.

#ifndef ZEL_TESTS_SUPPORT_FILES_H_
#define ZEL_TESTS_SUPPORT_FILES_H_

#include <string>

namespace zel::testing {

// The bytes of the file at path; "" (and a test failure) if it cannot be read.
std::string read_file(const std::string &path);

// Replaces the file at path by bytes.
void write_file(const std::string &path, const std::string &bytes);

// A fresh directory "zel-LABEL-XXXXXX" in the system's temporary directory
// ($TMPDIR or /tmp), removed with everything in it when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string &label = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string &name) const;

  // Writes contents to the file name below the directory, creating the
  // directories on the way; returns its path.
  std::string write(const std::string &name, const std::string &contents) const;

 private:
  std::string path_;
};

}  // namespace zel::testing

#endif  // ZEL_TESTS_SUPPORT_FILES_H_
