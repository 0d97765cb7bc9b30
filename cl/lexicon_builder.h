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
  int32_t Add(std::string_view s) { return Add(s, Hash(s)); }
  // The same with |hash| == Hash(s), computed beforehand (by another thread).
  int32_t Add(std::string_view s, uint32_t hash);
  static uint32_t Hash(std::string_view s);

  // Hints for a caller that knows the hashes of the strings it will add
  // soon: a lookup misses the cache twice (its slot, then the string), so
  // the slot is fetched some strings ahead and the string, found through
  // the then cached slot, a few strings later.
  void PrefetchSlot(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  // Returns the id of the first slot on the probe path with this hash (a
  // guess, or -1), whose string it fetches.
  int32_t PrefetchString(uint32_t hash) const {
    for (uint32_t i = hash & mask_, n = 0; n < 4; i = (i + 1) & mask_, n++) {
      const Slot &slot = slots_[i];
      if (slot.id < 0) return -1;
      if (slot.hash == hash) {
        __builtin_prefetch(bytes_.data() + slot.offset);
        return slot.id;
      }
    }
    return -1;
  }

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
  // Everything a lookup needs, so that a probe costs one cache miss in the
  // table and one in the string bytes.
  struct Slot {
    uint32_t hash;
    int32_t id;  // -1 = empty
    int32_t offset;
    uint32_t length;
  };

  void Grow();

  std::vector<char> bytes_;
  std::vector<int32_t> offsets_;
  std::vector<Slot> slots_;  // open addressing
  uint32_t mask_;
};

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_LEXICON_BUILDER_H_
