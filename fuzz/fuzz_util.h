// Helpers shared by the fuzz targets: a scratch directory for the files a
// target writes, and quiet standard streams while the library runs.
//
// The library reports damaged input on stderr, which would slow a fuzzer
// down and bury its findings; QuietStdio points the stdio streams stdout and
// stderr at /dev/null for one call. The sanitizers and libFuzzer write to
// file descriptor 2 directly, so their reports still arrive.

#ifndef ZEL_FUZZ_FUZZ_UTIL_H_
#define ZEL_FUZZ_FUZZ_UTIL_H_

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zel::fuzz {

// A fresh directory under $TMPDIR, removed with everything in it at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) abort();
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// While it lives, stdout and stderr write to /dev/null.
class QuietStdio {
 public:
  QuietStdio() : out_(stdout), err_(stderr) {
    fflush(stdout);
    fflush(stderr);
    stdout = stderr = DevNull();
  }
  ~QuietStdio() {
    fflush(DevNull());
    stdout = out_;
    stderr = err_;
  }
  QuietStdio(const QuietStdio &) = delete;
  QuietStdio &operator=(const QuietStdio &) = delete;

 private:
  static FILE *DevNull() {
    static FILE *null = fopen("/dev/null", "w");
    if (null == nullptr) abort();
    return null;
  }
  FILE *out_;
  FILE *err_;
};

}  // namespace zel::fuzz

#endif  // ZEL_FUZZ_FUZZ_UTIL_H_
