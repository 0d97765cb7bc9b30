// Builds the lexicon of a positional attribute: assigns ids to strings in
// order of first appearance and writes NAME.lexicon (the strings, each
// NUL-terminated), NAME.lexicon.idx (byte offset of each id's string) and
// NAME.lexicon.srt (ids in cl_strcmp order, the signed-byte order that
// cl_str2id searches).
#ifndef CL_LEXICON_BUILDER_H_
#define CL_LEXICON_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace cl {

class LexiconBuilder {
 public:
  LexiconBuilder();

  // The id of |s|, which is added with the next free id if it is new.
  // REQUIRES: s contains no NUL byte. Returns -1 (and adds nothing) when the
  // lexicon file would pass 2^31 bytes, the limit of its 32-bit offsets.
  int32_t Add(std::string_view s);

  int32_t size() const { return static_cast<int32_t>(offsets_.size()); }
  std::string_view str(int32_t id) const;
  // The .lexicon and .lexicon.idx images (offsets in host order).
  const std::vector<char> &bytes() const { return bytes_; }
  const std::vector<int32_t> &offsets() const { return offsets_; }

  // Ids ordered by their strings with cl_strcmp.
  std::vector<int32_t> SortedIds() const;

  // Writes |prefix|.lexicon, |prefix|.lexicon.idx and |prefix|.lexicon.srt.
  bool Write(const std::string &prefix, std::string *error) const;

 private:
  void Grow();

  std::vector<char> bytes_;
  std::vector<int32_t> offsets_;
  std::vector<uint32_t> hashes_;  // per id, to rehash without rereading strings
  std::vector<int32_t> slots_;    // open addressing; -1 = empty
  uint32_t mask_;
};

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_LEXICON_BUILDER_H_
