/*
 * Caches folded lexicon strings in one process-wide map, keyed by attribute and the low two flag
 * bits. Scans look forms up, store them after folding, and drop them with their components.
 */
#include "cl/folded_lexicon.h"

#include <map>
#include <memory>
#include <utility>

#include "cl/storage.h"

namespace cl {

namespace {

using Key = std::pair<Attribute *, int>;

// Never destroyed: corpora deleted by other static destructors at exit
// still call folded_lexicon_forget().
std::map<Key, std::unique_ptr<FoldedLexicon>> &kept() {
  static auto *map = new std::map<Key, std::unique_ptr<FoldedLexicon>>();
  return *map;
}

}  // namespace

const FoldedLexicon *folded_lexicon(Attribute *attribute, Component *lexidx, Component *lexicon,
                                    int flags, int charset) {
  auto it = kept().find({attribute, flags & 3});
  if (it == kept().end()) return nullptr;
  const FoldedLexicon &f = *it->second;
  // Comparing data addresses, size and charset rejects forms made from an earlier mapping.
  if (f.lexidx_data != blob_bytes(lexidx->data) || f.lexicon_data != blob_bytes(lexicon->data) ||
      f.lexicon_size != lexidx->data.nr_items || f.charset != charset) {
    return nullptr;
  }
  return &f;
}

void keep_folded_lexicon(Attribute *attribute, int flags, FoldedLexicon forms) {
  // Replaces forms already kept under this key, so pointers to them from folded_lexicon() become
  // invalid.
  kept()[{attribute, flags & 3}] = std::make_unique<FoldedLexicon>(std::move(forms));
}

void folded_lexicon_forget(Attribute *attribute, int cid) {
  if (cid != CID_LEXIDX && cid != CID_LEXICON) return;
  auto &map = kept();
  // Erasing a key that is not there does nothing.
  for (int flags = 1; flags <= 3; flags++) map.erase({attribute, flags});
}

}  // namespace cl
