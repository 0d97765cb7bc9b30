#include "cl/lexicon_builder.h"

#include <string.h>

#include <algorithm>
#include <functional>

#include "cl/stream_builder.h"
#include "cl/strings.h"

namespace cl {

namespace {

constexpr size_t kInitialSlots = 1 << 12;
constexpr int64_t kMaxLexiconBytes = INT32_MAX;

uint32_t HashOf(std::string_view s) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(s));
}

}  // namespace

LexiconBuilder::LexiconBuilder() : slots_(kInitialSlots, -1), mask_(kInitialSlots - 1) {}

std::string_view LexiconBuilder::str(int32_t id) const {
  const char *s = bytes_.data() + offsets_[id];
  size_t end = static_cast<size_t>(id) + 1 < offsets_.size() ? offsets_[id + 1] : bytes_.size();
  return std::string_view(s, end - offsets_[id] - 1);
}

int32_t LexiconBuilder::Add(std::string_view s) {
  uint32_t h = HashOf(s);
  // Linear probing at load factor <= 1/2: lookups of frequent words, the
  // common case, mostly hit the first slot.
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    int32_t id = slots_[i];
    if (id < 0) {
      if (static_cast<int64_t>(bytes_.size()) + static_cast<int64_t>(s.size()) + 1 >
          kMaxLexiconBytes)
        return -1;
      id = static_cast<int32_t>(offsets_.size());
      offsets_.push_back(static_cast<int32_t>(bytes_.size()));
      bytes_.insert(bytes_.end(), s.begin(), s.end());
      bytes_.push_back('\0');
      hashes_.push_back(h);
      slots_[i] = id;
      if (offsets_.size() * 2 > slots_.size()) Grow();
      return id;
    }
    if (hashes_[id] == h && str(id) == s) return id;
  }
}

void LexiconBuilder::Grow() {
  std::vector<int32_t> slots(slots_.size() * 2, -1);
  uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  for (int32_t id = 0; id < size(); id++) {
    uint32_t i = hashes_[id] & mask;
    while (slots[i] >= 0) i = (i + 1) & mask;
    slots[i] = id;
  }
  slots_.swap(slots);
  mask_ = mask;
}

std::vector<int32_t> LexiconBuilder::SortedIds() const {
  std::vector<int32_t> ids(offsets_.size());
  for (size_t i = 0; i < ids.size(); i++) ids[i] = static_cast<int32_t>(i);
  const char *base = bytes_.data();
  std::sort(ids.begin(), ids.end(), [this, base](int32_t a, int32_t b) {
    return cl_strcmp(base + offsets_[a], base + offsets_[b]) < 0;
  });
  return ids;
}

bool LexiconBuilder::Write(const std::string &prefix, std::string *error) const {
  FileWriter lex;
  if (lex.Open(prefix + ".lexicon")) {
    lex.PutBytes(bytes_.data(), bytes_.size());
    lex.Close();
  }
  if (!lex.error().empty()) {
    *error = lex.error();
    return false;
  }
  std::vector<int32_t> sorted = SortedIds();
  return WriteIntFile(prefix + ".lexicon.idx", offsets_.data(), offsets_.size(), error) &&
         WriteIntFile(prefix + ".lexicon.srt", sorted.data(), sorted.size(), error);
}

}  // namespace cl
