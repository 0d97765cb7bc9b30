#include "cl/lexicon_builder.h"

#include <string.h>

#include <algorithm>

#include "cl/component_names.h"
#include "cl/stream_builder.h"
#include "cl/strings.h"

namespace cl {

namespace {

constexpr size_t kInitialSlots = 1 << 12;
constexpr int64_t kMaxLexiconBytes = INT32_MAX;

// Sort key of a string's first eight bytes (the terminator and zeros after
// it included): flipping the sign bit turns cl_strcmp's signed-byte order
// into the unsigned order of the big-endian key.
uint64_t prefix_key(const char *s, size_t length) {
  unsigned char b[8] = {0};
  memcpy(b, s, std::min<size_t>(length, 8));
  uint64_t key = 0;
  for (int i = 0; i < 8; i++) key = key << 8 | (b[i] ^ 0x80u);
  return key;
}

}  // namespace

uint32_t LexiconBuilder::Hash(std::string_view s) {
  // Eight bytes per multiplication, then a final mix so that the low bits,
  // which pick the slot, depend on every input bit. Most values are short
  // words: this is a few cycles where a general string hash takes dozens.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The last bytes are read as whole words that may overlap the ones
  // before (the length is mixed in first), never byte by byte.
  const char *p = s.data();
  size_t n = s.size();
  uint64_t h = (n + 1) * kMul;
  uint64_t w = 0;
  if (n > 8) {
    for (; n > 8; p += 8, n -= 8) {
      memcpy(&w, p, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    memcpy(&w, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + n - 4, 4);
    w = uint64_t{hi} << 32 | lo;
  } else if (n > 0) {
    w = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
        static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  h = (h ^ w) * kMul;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

LexiconBuilder::LexiconBuilder()
    : slots_(kInitialSlots, Slot{0, -1, 0, 0}), mask_(kInitialSlots - 1) {}

std::string_view LexiconBuilder::str(int32_t id) const {
  const char *s = bytes_.data() + offsets_[id];
  size_t end = static_cast<size_t>(id) + 1 < offsets_.size() ? offsets_[id + 1] : bytes_.size();
  return std::string_view(s, end - offsets_[id] - 1);
}

int32_t LexiconBuilder::Add(std::string_view s, uint32_t h) {
  // Linear probing at load factor <= 1/2: lookups of frequent words, the
  // common case, mostly hit the first slot.
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    Slot &slot = slots_[i];
    if (slot.id < 0) {
      if (static_cast<int64_t>(bytes_.size()) + static_cast<int64_t>(s.size()) + 1 >
          kMaxLexiconBytes)
        return -1;
      int32_t id = static_cast<int32_t>(offsets_.size());
      int32_t offset = static_cast<int32_t>(bytes_.size());
      offsets_.push_back(offset);
      bytes_.insert(bytes_.end(), s.begin(), s.end());
      bytes_.push_back('\0');
      slot = Slot{h, id, offset, static_cast<uint32_t>(s.size())};
      if (offsets_.size() * 2 > slots_.size()) Grow();
      return id;
    }
    // Compared as views: an empty value may have no data pointer at all,
    // which memcmp must not be given even for zero bytes.
    if (slot.hash == h && std::string_view(bytes_.data() + slot.offset, slot.length) == s)
      return slot.id;
  }
}

void LexiconBuilder::Grow() {
  std::vector<Slot> slots(slots_.size() * 2, Slot{0, -1, 0, 0});
  uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
  for (const Slot &old : slots_) {
    if (old.id < 0) continue;
    uint32_t i = old.hash & mask;
    while (slots[i].id >= 0) i = (i + 1) & mask;
    slots[i] = old;
  }
  slots_.swap(slots);
  mask_ = mask;
}

std::vector<int32_t> LexiconBuilder::SortedIds() const {
  // Sorting (prefix key, id) pairs decides most comparisons without touching
  // the strings; ties on the key compare the rest with signed bytes. Distinct
  // ids have distinct strings, so the order is total and equals the one of
  // cl_strcmp.
  struct Entry {
    uint64_t key;
    int32_t id;
  };
  const char *base = bytes_.data();
  std::vector<Entry> entries(offsets_.size());
  for (size_t i = 0; i < entries.size(); i++) {
    std::string_view s = str(static_cast<int32_t>(i));
    entries[i] = Entry{prefix_key(s.data(), s.size() + 1), static_cast<int32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [this, base](const Entry &a, const Entry &b) {
    if (a.key != b.key) return a.key < b.key;
    // Equal keys: both strings are longer than seven bytes (else they would
    // be equal), so the first eight bytes are no terminators.
    return cl_strcmp(base + offsets_[a.id] + 8, base + offsets_[b.id] + 8) < 0;
  });
  std::vector<int32_t> ids(entries.size());
  for (size_t i = 0; i < ids.size(); i++) ids[i] = entries[i].id;
  return ids;
}

bool LexiconBuilder::Write(const std::string &prefix, std::string *error) const {
  FileWriter lex;
  if (lex.Open(component_file(prefix, CID_LEXICON))) {
    lex.PutBytes(bytes_.data(), bytes_.size());
    lex.Close();
  }
  if (!lex.error().empty()) {
    *error = lex.error();
    return false;
  }
  std::vector<int32_t> sorted = SortedIds();
  return write_int_file(component_file(prefix, CID_LEXIDX), offsets_.data(), offsets_.size(),
                        error) &&
         write_int_file(component_file(prefix, CID_LEXSRT), sorted.data(), sorted.size(), error);
}

}  // namespace cl
