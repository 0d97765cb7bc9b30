/*
 * Keeps opened corpora in a list, so repeated lookups of a name return the same pointer.
 */
#include "jni/system_corpora.h"

#include <string>
#include <utility>
#include <vector>

#include "zel/front/options.h"

namespace zel::host {

namespace {

std::vector<std::pair<std::string, Corpus *>> open_corpora;

}  // namespace

Corpus *FindSystemCorpus(const char *name) {
  for (const auto &[open_name, corpus] : open_corpora) {
    if (open_name == name) return corpus;
  }
  Corpus *corpus = cl_new_corpus(registry, name);
  // Failures are not remembered, so the next call tries again.
  if (corpus != nullptr) open_corpora.emplace_back(name, corpus);
  return corpus;
}

void ReleaseSystemCorpora() {
  for (auto &entry : open_corpora) cl_delete_corpus(entry.second);
  // The deleted pointers must not be found again.
  open_corpora.clear();
}

}  // namespace zel::host
