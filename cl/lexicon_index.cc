#include "cl/lexicon_index.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cl/globals.h"
#include "cl/storage.h"
#include "cl/strings.h"

namespace cl {

int lexicon_entry(Component *lexidx, Component *lexicon, int id, LexiconEntry *entry) {
  int n = lexidx->data.nr_items;
  if (id < 0 || id >= n) return CDA_ID_OUT_OF_RANGE;
  int64_t start = blob_int(lexidx->data, id);
  int64_t end = id + 1 < n ? blob_int(lexidx->data, id + 1) : lexicon->data.size;
  const unsigned char *bytes = blob_bytes(lexicon->data);
  if (start < 0 || start >= end || end > lexicon->data.size || bytes[end - 1] != 0) {
    return CDA_INCONSISTENT_DATA;
  }
  entry->string = reinterpret_cast<const char *>(bytes + start);
  entry->span = end - start;
  entry->last = id + 1 == n;
  return CDA_OK;
}

int64_t lexicon_index_threshold(int64_t lexicon_size) {
  // Building reads every entry once, in LEXSRT order: about as much as n/64
  // binary searches cost. Waiting that long before building keeps a few
  // lookups cheap and costs a long run at most twice the best choice.
  return std::max<int64_t>(lexicon_size / 64, 16);
}

namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Eight bytes at a time: lexicon strings are short, and a byte loop would
// cost more than the probe.
uint64_t hash_string(const char *s, size_t len) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ len;
  while (len >= 8) {
    uint64_t w;
    memcpy(&w, s, 8);
    h = (h ^ w) * 0x100000001b3ULL;
    h = (h << 27) | (h >> 37);
    s += 8;
    len -= 8;
  }
  uint64_t w = 0;
  memcpy(&w, s, len);
  return mix(h ^ w);
}

struct Index {
  // The mappings the index was built from; anything else means a stale index.
  const void *lexidx_data = nullptr;
  const void *lexsrt_data = nullptr;
  const void *lexicon_data = nullptr;
  int64_t lexidx_size = 0, lexsrt_size = 0, lexicon_size = 0;
  int64_t lookups = 0;    // binary searches so far, while not built
  bool built = false;     // slots hold every id
  bool unusable = false;  // the lexicon failed the checks: always search
  // Open addressing, linear probing: the upper half of a slot is the upper
  // half of the string's hash, the lower half id + 1 (0: empty).
  std::vector<uint64_t> slots;
  uint64_t mask = 0;

  bool same_mappings(Component *lexidx, Component *lexsrt, Component *lexicon) const {
    return lexidx_data == lexidx->data.data && lexsrt_data == lexsrt->data.data &&
           lexicon_data == lexicon->data.data && lexidx_size == lexidx->data.size &&
           lexsrt_size == lexsrt->data.size && lexicon_size == lexicon->data.size;
  }
  void reset(Component *lexidx, Component *lexsrt, Component *lexicon) {
    *this = Index();
    lexidx_data = lexidx->data.data;
    lexsrt_data = lexsrt->data.data;
    lexicon_data = lexicon->data.data;
    lexidx_size = lexidx->data.size;
    lexsrt_size = lexsrt->data.size;
    lexicon_size = lexicon->data.size;
  }
};

// Never destroyed: corpora deleted by other static destructors at exit
// still call lexicon_index_forget().
std::unordered_map<Attribute *, std::unique_ptr<Index>> &indexes() {
  static auto *map = new std::unordered_map<Attribute *, std::unique_ptr<Index>>();
  return *map;
}
// The last attribute looked up, so that a run of lookups skips the map.
Attribute *last_attribute = nullptr;
Index *last_index = nullptr;

// Fills index->slots from LEXSRT order, checking on the way what makes the
// binary search exact. False when a check fails.
bool build(Index *index, Component *lexidx, Component *lexsrt, Component *lexicon) {
  const int n = lexidx->data.nr_items;
  if (lexsrt->data.nr_items < n) return false;
  uint64_t capacity = 16;
  while (capacity < static_cast<uint64_t>(n) + static_cast<uint64_t>(n) / 3 + 1) capacity *= 2;
  index->slots.assign(capacity, 0);
  index->mask = capacity - 1;
  const char *previous = nullptr;
  constexpr int kAhead = 16;  // ranks whose LEXIDX entries are fetched early
  for (int r = 0; r < n; r++) {
    if (r + kAhead < n) {
      int ahead = blob_int(lexsrt->data, r + kAhead);
      if (ahead >= 0 && ahead < n) {
        __builtin_prefetch(blob_bytes(lexidx->data) + 4 * static_cast<int64_t>(ahead));
      }
    }
    int id = blob_int(lexsrt->data, r);
    LexiconEntry entry;
    if (lexicon_entry(lexidx, lexicon, id, &entry) != CDA_OK) return false;
    // Strictly ascending: also proves that no id is listed twice.
    if (previous != nullptr && cl_strcmp(previous, entry.string) >= 0) return false;
    previous = entry.string;
    uint64_t h = hash_string(entry.string, strlen(entry.string));
    uint64_t slot = h & index->mask;
    while (index->slots[slot] != 0) slot = (slot + 1) & index->mask;
    index->slots[slot] = (h & 0xffffffff00000000ULL) | (static_cast<uint64_t>(id) + 1);
  }
  return true;
}

}  // namespace

bool lexicon_index_lookup(Attribute *attribute, Component *lexidx, Component *lexsrt,
                          Component *lexicon, const char *s, int *id) {
  Index *index;
  if (attribute == last_attribute && last_index != nullptr) {
    index = last_index;
  } else {
    std::unique_ptr<Index> &slot = indexes()[attribute];
    if (slot == nullptr) {
      slot = std::make_unique<Index>();
      slot->reset(lexidx, lexsrt, lexicon);
    }
    index = slot.get();
    last_attribute = attribute;
    last_index = index;
  }
  if (!index->same_mappings(lexidx, lexsrt, lexicon)) index->reset(lexidx, lexsrt, lexicon);
  if (index->unusable) return false;
  if (!index->built) {
    if (++index->lookups < lexicon_index_threshold(lexidx->data.nr_items)) return false;
    if (!build(index, lexidx, lexsrt, lexicon)) {
      index->slots = std::vector<uint64_t>();
      index->unusable = true;
      return false;
    }
    index->built = true;
  }
  size_t len = strlen(s);
  uint64_t h = hash_string(s, len);
  uint64_t tag = h & 0xffffffff00000000ULL;
  for (uint64_t slot = h & index->mask;; slot = (slot + 1) & index->mask) {
    uint64_t v = index->slots[slot];
    if (v == 0) break;
    if ((v & 0xffffffff00000000ULL) != tag) continue;
    int candidate = static_cast<int>((v & 0xffffffffULL) - 1);
    LexiconEntry entry;
    // Checked when the index was built, and the mappings are the same.
    if (lexicon_entry(lexidx, lexicon, candidate, &entry) != CDA_OK) return false;
    if (strcmp(entry.string, s) == 0) {
      *id = candidate;
      return true;
    }
  }
  *id = -1;
  return true;
}

void lexicon_index_forget(Attribute *attribute, int cid) {
  if (cid != CID_LEXIDX && cid != CID_LEXSRT && cid != CID_LEXICON) return;
  if (attribute == last_attribute) {
    last_attribute = nullptr;
    last_index = nullptr;
  }
  indexes().erase(attribute);
}

}  // namespace cl
