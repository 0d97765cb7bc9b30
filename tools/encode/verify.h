// --verify: reopens a freshly built corpus through the library and compares
// every position, frequency, occurrence list and region with what the
// encoder meant to write.
#ifndef ZEL_TOOLS_ENCODE_VERIFY_H_
#define ZEL_TOOLS_ENCODE_VERIFY_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cl/positional_builder.h"
#include "cl/structural_builder.h"

namespace zel::encode {

struct BuiltCorpus {
  std::string id;
  std::string data_dir;  // where the files are now
  std::string charset;
  bool compressed = false;
  const std::vector<std::unique_ptr<cl::PositionalBuilder>> *positional;
  // Structural attributes by name (several may share one builder).
  const std::vector<std::pair<std::string, const cl::StructuralBuilder *>> *structural;
};

// Returns "" when the corpus reads back as built, else the first fault.
// With a compressed corpus both representations are read and compared.
std::string verify_corpus(const BuiltCorpus &corpus);

}  // namespace zel::encode

#endif  // ZEL_TOOLS_ENCODE_VERIFY_H_
