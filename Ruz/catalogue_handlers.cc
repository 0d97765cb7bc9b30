// Handlers of the corpus catalogue: corpora, their names, charsets and
// attributes.

#include <cstdio>

#include "Ruz/handlers.h"
#include "Ruz/protocol.h"
#include "Ruz/wire.h"
#include "cl/attributes.h"
#include "cl/charsets.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/host_calls.h"
#include "zel/front/options.h"

namespace {

using zel::ruz::ReadText;
using zel::ruz::SendTexts;
using zel::ruz::Text;

void SendAttributeNames(int type) {
  Text corpus = ReadText();
  CorpusList *cl = zel::host::CorpusForAttributeListing(corpus.get(), type);
  if (cl == nullptr) return ruz_command(ruz_errno);
  SendTexts(zel::host::AttributeNames(cl->corpus, type));
}

}  // namespace

void do_ruz_corpus_list_corpora(void) {
  if (server_debug) std::printf("Ruz: RUZ_CORPUS_LIST_CORPORA()\n");
  SendTexts(zel::host::SystemCorpusNames());
}

void do_ruz_corpus_charset(void) {
  Text corpus = ReadText();
  CorpusList *cl = zel::host::TracedSystemCorpus("CORPUS_CHARSET", corpus.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_string(cl_charset_name(cl_corpus_charset(cl->corpus)));
}

void do_ruz_corpus_properties(void) {
  Text corpus = ReadText();
  if (server_debug) zel::host::TraceCall(stderr, "CORPUS_PROPERTIES", corpus.get());
  SendTexts({});
}

void do_ruz_corpus_positional_attributes(void) { SendAttributeNames(ATTYPE_POSITIONAL); }

void do_ruz_corpus_structural_attributes(void) { SendAttributeNames(ATTYPE_STRUCTURAL); }

void do_ruz_corpus_alignment_attributes(void) { SendAttributeNames(ATTYPE_ALIGNMENT); }

void do_ruz_corpus_structural_attribute_has_values(void) {
  Text attribute = ReadText();
  if (server_debug) {
    zel::host::TraceCall(stderr, "CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES", attribute.get());
  }
  Attribute *a = ruz_lookup_attribute(attribute.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return ruz_command(ruz_errno);
  ruz_data_bool(cl_struc_values(a) > 0);
}

void do_ruz_corpus_full_name(void) {
  Text corpus = ReadText();
  CorpusList *cl = zel::host::TracedSystemCorpus("CORPUS_FULL_NAME", corpus.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_string(cl->corpus->name);
}
