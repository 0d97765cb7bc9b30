// Finding the corpora and subcorpora the host names, in the corpus list.
#ifndef ZEL_JNI_CORPUS_LOOKUP_H_
#define ZEL_JNI_CORPUS_LOOKUP_H_

#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// The accessible entry of a qualified subcorpus name: "CORPUS" (a system
// corpus) or "CORPUS:Sub" (a subcorpus of CORPUS). Sets ruz_errno: RUZ_OK,
// or RUZ_ZEL_NO_SUCH_CORPUS (malformed, unknown or not accessible) with
// NULL.
CorpusList *ruz_find_corpus(const char *spec);

// Makes the entry of spec the current corpus. 1 on success; 0 with
// ruz_errno as ruz_find_corpus.
int ruz_activate_corpus(const char *spec);

#ifdef __cplusplus
}  // extern "C"

namespace zel::host {

// The accessible system corpus called name (corpus-name syntax), or NULL
// with RUZ_ZEL_NO_SUCH_CORPUS.
CorpusList *find_system_corpus(const char *name);

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_CORPUS_LOOKUP_H_
