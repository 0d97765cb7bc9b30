// Test helpers for corpus files: big-endian integers as component files
// store them, and scratch directories that take them.  The generic file
// helpers come from tests/support/files.h.

#ifndef CL_CORPUS_TEST_UTIL_H_
#define CL_CORPUS_TEST_UTIL_H_

#include <filesystem>  // for the tests that include this header for it
#include <fstream>     // likewise
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace cl::testing {

using zel::testing::read_file;
using zel::testing::write_file;

// The 32-bit big-endian bytes of values, as every component file stores them.
inline std::string big_endian(const std::vector<int> &values) {
  std::string bytes;
  for (int v : values) {
    unsigned u = static_cast<unsigned>(v);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((u >> shift) & 0xFF);
  }
  return bytes;
}

// A scratch directory that also writes component files.
class ScratchDir : public zel::testing::ScratchDir {
 public:
  ScratchDir() : zel::testing::ScratchDir("cl") {}

  // Writes 32-bit big-endian integers to name; returns its path.
  std::string write_ints(const std::string &name, std::initializer_list<int> values) const {
    return write(name, big_endian(values));
  }
};

}  // namespace cl::testing

#endif  // CL_CORPUS_TEST_UTIL_H_
