/*
 * Collects regions in memory and writes them as big-endian component files. Add() stores each
 * distinct annotation once and records its offset per region; Write() saves the ranges and then,
 * if annotated, the strings and their index.
 */
#include "cl/structural_builder.h"

#include "cl/component_names.h"
#include "cl/stream_builder.h"

namespace cl {

bool StructuralBuilder::Add(int32_t start, int32_t end, std::string_view annotation) {
  if (annotated_) {
    auto it = seen_.find(std::string(annotation));
    int32_t offset;
    if (it != seen_.end()) {
      offset = it->second;
    } else {
      // Checked before anything is appended, so a refused region leaves the builder unchanged; the
      // 1 is for the NUL.
      if (strings_.size() + annotation.size() + 1 > static_cast<size_t>(INT32_MAX)) return false;
      offset = static_cast<int32_t>(strings_.size());
      strings_.insert(strings_.end(), annotation.begin(), annotation.end());
      strings_.push_back('\0');
      seen_.emplace(std::string(annotation), offset);
    }
    offsets_.push_back(offset);
  }
  ranges_.push_back(start);
  ranges_.push_back(end);
  return true;
}

bool StructuralBuilder::Write(const std::string &prefix, std::string *error) const {
  if (!write_int_file(component_file(prefix, CID_STRUC), ranges_.data(), ranges_.size(), error))
    return false;
  if (!annotated_) return true;
  FileWriter avs;
  if (avs.Open(component_file(prefix, CID_STRAVS))) {
    avs.PutBytes(strings_.data(), strings_.size());
    avs.Close();
  }
  if (!avs.error().empty()) {
    *error = avs.error();
    return false;
  }
  std::vector<int32_t> avx;
  avx.reserve(offsets_.size() * 2);
  for (size_t r = 0; r < offsets_.size(); r++) {
    // Region numbers ascend here, as the binary search on STRAVX needs.
    avx.push_back(static_cast<int32_t>(r));
    avx.push_back(offsets_[r]);
  }
  return write_int_file(component_file(prefix, CID_STRAVX), avx.data(), avx.size(), error);
}

}  // namespace cl
