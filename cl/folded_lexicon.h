// The canonical forms of a lexicon's strings, kept for later regex scans.
//
// cl_regex2id with flags 1 or 2 folds every lexicon string before matching
// it, and folding costs about as much as matching.  The first such scan of
// an attribute with a flag set keeps what it folded; later scans with the
// same flags match those forms directly (cl::regex_match_canonical_in_scan)
// and fold nothing.  The forms are those the regex module produced, byte
// for byte, so every verdict is the one folding would have given.
//
// An attribute's forms are released when LEXIDX or LEXICON is dropped (and
// so when the attribute or its corpus is deleted); a lookup also checks
// that the mappings and the character set are the ones they were made
// from.  Not thread-safe, like the rest of the attribute's caches.

#ifndef CL_FOLDED_LEXICON_H_
#define CL_FOLDED_LEXICON_H_

#ifdef __cplusplus

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "cl/attributes.h"

namespace cl {

struct FoldedLexicon {
  // Form of id: bytes[offsets[id] .. offsets[id + 1] - 1), NUL-terminated.
  std::string bytes;
  std::vector<int64_t> offsets;
  // What the forms were made from.
  const void *lexidx_data = nullptr, *lexicon_data = nullptr;
  int64_t lexicon_size = 0;
  int charset = 0;

  const char *form(int id, size_t *n) const {
    *n = static_cast<size_t>(offsets[id + 1] - offsets[id] - 1);
    return bytes.data() + offsets[id];
  }
};

// The forms of attribute's lexicon for flags (1 to 3) and charset, or NULL
// when none are kept or they no longer fit the loaded components.
const FoldedLexicon *folded_lexicon(Attribute *attribute, Component *lexidx, Component *lexicon,
                                    int flags, int charset);

// Keeps forms (complete: one per id of lexidx) for attribute and flags.
void keep_folded_lexicon(Attribute *attribute, int flags, FoldedLexicon forms);

// Releases the attribute's forms when component cid is one they come from.
void folded_lexicon_forget(Attribute *attribute, int cid);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_FOLDED_LEXICON_H_
