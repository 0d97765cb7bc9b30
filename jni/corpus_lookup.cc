/*
 * Resolves names given by the host to corpus list entries that access_corpus accepts. Malformed
 * names are refused by syntax checks before the list is searched; the others end in accessible,
 * which settles ruz_errno.
 */
#include "jni/corpus_lookup.h"

#include <cstdio>
#include <cstdlib>

#include "cl/access.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/options.h"

namespace {

CorpusList *accessible(CorpusList *cl) {
  if (cl == nullptr || !access_corpus(cl)) {
    ruz_errno = RUZ_ZEL_NO_SUCH_CORPUS;
    return nullptr;
  }
  ruz_errno = RUZ_OK;
  return cl;
}

}  // namespace

CorpusList *ruz_find_corpus(const char *spec) {
  if (check_corpus_name(spec)) return accessible(findcorpus(spec, SYSTEM, 0));
  char *corpus = nullptr;
  char *subcorpus = nullptr;
  if (!split_subcorpus_spec(spec, &corpus, &subcorpus)) {
    ruz_errno = RUZ_ZEL_NO_SUCH_CORPUS;
    return nullptr;
  }
  // The split serves only as a syntax check. Both halves are allocated copies to be freed here,
  // and findcorpus receives the whole spec.
  std::free(corpus);
  std::free(subcorpus);
  return accessible(findcorpus(spec, SUB, 0));
}

int ruz_activate_corpus(const char *spec) {
  if (server_debug) std::printf("Ruz: ruz_activate_corpus('%s');\n", cl::or_null(spec));
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return 0;
  return set_current_corpus(cl, 0);
}

namespace zel::host {

CorpusList *find_system_corpus(const char *name) {
  if (!check_corpus_name(name)) {
    ruz_errno = RUZ_ZEL_NO_SUCH_CORPUS;
    return nullptr;
  }
  return accessible(findcorpus(name, SYSTEM, 0));
}

}  // namespace zel::host
