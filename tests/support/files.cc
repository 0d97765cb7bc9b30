/*
 * Moves whole files through binary streams and ties a mkdtemp directory to an object's lifetime.
 * ADD_FAILURE marks the test as failed without leaving the function, so callers carry on with an
 * empty string or path.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::testing {

namespace fs = std::filesystem;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

ScratchDir::ScratchDir(const std::string &label) {
  std::string pattern = (fs::temp_directory_path() / ("zel-" + label + "-XXXXXX")).string();
  // mkdtemp fills in the X's in place, so pattern is the real name only after success. On failure
  // path_ stays empty, and the destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // Given an error_code, remove_all reports file system errors there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string &name) const { return path_ + "/" + name; }

std::string ScratchDir::write(const std::string &name, const std::string &contents) const {
  fs::path p = file(name);
  fs::create_directories(p.parent_path());
  write_file(p.string(), contents);
  return p.string();
}

}  // namespace zel::testing
