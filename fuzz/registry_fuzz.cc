// Fuzz target for registry files: the input is the text of a registry file.
// It is parsed by cl_new_corpus(); a corpus that loads is walked (attribute
// lists, properties, component paths, the description) and deleted again,
// so that every input starts from an empty list of loaded corpora. No
// component file is opened: the paths may name anything.

#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "cl/attributes.h"
#include "cl/corpus.h"
#include "cl/lists.h"
#include "fuzz/fuzz_util.h"

namespace {

void walk(Corpus *corpus) {
  cl_string_list names = cl_corpus_list_attributes(corpus, ATTYPE_ALL);
  for (int i = 0; i < cl_string_list_size(names); i++) {
    const char *name = cl_string_list_get(names, i);
    for (int type : {ATTYPE_POSITIONAL, ATTYPE_STRUCTURAL, ATTYPE_ALIGNMENT, ATTYPE_DYNAMIC}) {
      Attribute *a = cl_new_attribute(corpus, name, type);
      if (a == nullptr) continue;
      for (int cid = 0; cid < CID_COUNT; cid++) component_full_name(a, cid, nullptr);
    }
  }
  cl_free_string_list(names);
  cl_delete_string_list(names);
  for (CorpusProperty *p = cl_first_corpus_property(corpus); p != nullptr;
       p = cl_next_corpus_property(p)) {
    cl_corpus_property(corpus, p->name);
  }
  cl_charset_name(cl_corpus_charset(corpus));
  describe_corpus(corpus);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static zel::fuzz::ScratchDir dir;
  zel::fuzz::write_file(dir.file("fz"),
                       std::string_view(reinterpret_cast<const char *>(data), size));
  zel::fuzz::QuietStdio quiet;
  Corpus *corpus = cl_new_corpus(dir.path().c_str(), "fz");
  if (corpus == nullptr) return 0;
  walk(corpus);
  cl_delete_corpus(corpus);
  if (loaded_corpora != nullptr) abort();  // the corpus must be gone
  return 0;
}
