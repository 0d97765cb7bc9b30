// Opening system corpora by name for the attribute cache.
//
// Stand-in for the interpreter's corpus list: corpora are opened directly
// through the corpus library from the registry path of the option
// "Registry" (-r DIR, else $CORPUS_REGISTRY, else the library's default)
// and kept open, one reference each, until ReleaseSystemCorpora. When the
// corpus list takes over, its findcorpus/access_corpus replace all of this.
#ifndef ZEL_JNI_SYSTEM_CORPORA_H_
#define ZEL_JNI_SYSTEM_CORPORA_H_

#ifdef __cplusplus

#include "cl/corpus.h"

namespace zel::host {

// The open corpus called name (corpus-name syntax, upper case), opening it
// on first use; NULL when no registry file for it can be read.
Corpus *FindSystemCorpus(const char *name);

// Releases every corpus opened by FindSystemCorpus. Attributes of these
// corpora must no longer be used afterwards.
void ReleaseSystemCorpora();

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_SYSTEM_CORPORA_H_
