// Builds the files of a structural attribute: NAME.rng (one inclusive
// (start, end) pair per region) and, for an annotated attribute, NAME.avs
// (NUL-terminated annotation strings, each distinct string stored once) and
// NAME.avx (one (region number, byte offset in .avs) pair per region).
#ifndef CL_STRUCTURAL_BUILDER_H_
#define CL_STRUCTURAL_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cl {

class StructuralBuilder {
 public:
  explicit StructuralBuilder(bool annotated) : annotated_(annotated) {}

  // Appends a region. REQUIRES: start <= end, start above the end of the
  // previous region; no NUL in annotation (ignored unless annotated).
  // False when the annotation file would pass 2^31 bytes.
  bool Add(int32_t start, int32_t end, std::string_view annotation = {});

  bool annotated() const { return annotated_; }
  int32_t regions() const { return static_cast<int32_t>(ranges_.size() / 2); }
  const std::vector<int32_t> &ranges() const { return ranges_; }
  // Annotation of a region (annotated attributes only).
  std::string_view annotation(int32_t region) const {
    return std::string_view(strings_.data() + offsets_[region]);
  }

  // Writes |prefix|.rng and, if annotated, |prefix|.avs and |prefix|.avx.
  bool Write(const std::string &prefix, std::string *error) const;

 private:
  bool annotated_;
  std::vector<int32_t> ranges_;
  std::vector<int32_t> offsets_;  // per region, into strings_
  std::vector<char> strings_;
  std::unordered_map<std::string, int32_t> seen_;
};

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_STRUCTURAL_BUILDER_H_
