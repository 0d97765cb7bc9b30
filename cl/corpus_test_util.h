// Test helpers: a scratch directory with small hand-written files.

#ifndef CL_CORPUS_TEST_UTIL_H_
#define CL_CORPUS_TEST_UTIL_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace cl::testing {

// The 32-bit big-endian bytes of values, as every component file stores them.
inline std::string big_endian(const std::vector<int> &values) {
  std::string bytes;
  for (int v : values) {
    unsigned u = static_cast<unsigned>(v);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((u >> shift) & 0xFF);
  }
  return bytes;
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory under $TMPDIR, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-cl-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

  // Writes contents to name (creating parent directories); returns the path.
  std::string write(const std::string &name, const std::string &contents) const {
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
    return p.string();
  }

  // Writes 32-bit big-endian integers.
  std::string write_ints(const std::string &name, std::initializer_list<int> values) const {
    return write(name, big_endian(values));
  }

 private:
  std::string path_;
};

}  // namespace cl::testing

#endif  // CL_CORPUS_TEST_UTIL_H_
