// Lexicon entries and a hash index over the lexicon of a positional
// attribute, the fast path of cl_str2id().
//
// cl_str2id() is defined as a binary search over LEXSRT; on a lexicon of a
// million types that is 20 steps of two or three cache misses each. The
// index maps a string's hash to its id, so that a lookup costs a slot and
// one string comparison. It gives the binary search's answer only when the
// binary search can't go wrong, so it is built (lazily, once an attribute
// has seen enough lookups to pay for it) only after checking that LEXSRT
// lists every id once in strictly ascending cl_strcmp order and that every
// entry lies inside LEXICON; otherwise the attribute keeps the binary
// search, with its own results on damaged files.
//
// The index of an attribute is released when LEXIDX, LEXSRT or LEXICON is
// dropped (and so when the attribute or its corpus is deleted); a lookup
// also checks that the three mappings are the ones it was built from.
//
// Not thread-safe, like the rest of the attribute's caches.

#ifndef CL_LEXICON_INDEX_H_
#define CL_LEXICON_INDEX_H_

#ifdef __cplusplus

#include <stdint.h>

#include "cl/attributes.h"

namespace cl {

// The string of id: the bytes from LEXIDX[id] up to the next string (or the
// end of the file). Checking that this span lies inside LEXICON and ends in
// a NUL costs two loads and guarantees that every string handed out is
// terminated inside the mapping.
struct LexiconEntry {
  const char *string;
  int64_t span;  // bytes up to the next string, NUL included
  bool last;     // the lexicon's last id
};

// CDA_OK, CDA_ID_OUT_OF_RANGE (id outside LEXIDX) or CDA_INCONSISTENT_DATA.
int lexicon_entry(Component *lexidx, Component *lexicon, int id, LexiconEntry *entry);

// Looks s up in the attribute's index, counting the lookup and building the
// index when it is due. Returns true when the index answered: *id is then
// the id of s or -1 when the lexicon lacks it, exactly as the binary search
// would have found. Returns false when the caller must search itself.
// REQUIRES: the three components are loaded; s != NULL.
bool lexicon_index_lookup(Attribute *attribute, Component *lexidx, Component *lexsrt,
                          Component *lexicon, const char *s, int *id);

// Releases the attribute's index when component cid is one it reads.
void lexicon_index_forget(Attribute *attribute, int cid);

// Lookups an attribute with a lexicon of lexicon_size ids answers by binary
// search before its index is built.
int64_t lexicon_index_threshold(int64_t lexicon_size);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_LEXICON_INDEX_H_
