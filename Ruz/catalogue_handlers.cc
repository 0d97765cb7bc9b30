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

using zel::ruz::read_text;
using zel::ruz::send_texts;
using zel::ruz::Text;

// Shared by the three listing commands, which differ only in type. The type goes to the corpus
// lookup as well as to the listing, and a null corpus is answered from ruz_errno.
void send_attribute_names(int type) {
  Text corpus = read_text();
  CorpusList *cl = zel::host::corpus_for_attribute_listing(corpus.get(), type);
  if (cl == nullptr) return ruz_command(ruz_errno);
  send_texts(zel::host::attribute_names(cl->corpus, type));
}

}  // namespace

void do_ruz_corpus_list_corpora(void) {
  if (server_debug) std::printf("Ruz: RUZ_CORPUS_LIST_CORPORA()\n");
  // This command has no arguments, so nothing is read before the reply.
  send_texts(zel::host::system_corpus_names());
}

// The helper both traces the command and finds the corpus, which is why no server_debug test
// appears here.
void do_ruz_corpus_charset(void) {
  Text corpus = read_text();
  CorpusList *cl = zel::host::traced_system_corpus("CORPUS_CHARSET", corpus.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_string(cl_charset_name(cl_corpus_charset(cl->corpus)));
}

// Answers with an empty STRING_LIST whatever the name is, without looking the corpus up. The name
// is still read to keep the connection in step.
void do_ruz_corpus_properties(void) {
  Text corpus = read_text();
  if (server_debug) zel::host::trace_call(stderr, "CORPUS_PROPERTIES", corpus.get());
  send_texts({});
}

void do_ruz_corpus_positional_attributes(void) { send_attribute_names(ATTYPE_POSITIONAL); }

void do_ruz_corpus_structural_attributes(void) { send_attribute_names(ATTYPE_STRUCTURAL); }

void do_ruz_corpus_alignment_attributes(void) { send_attribute_names(ATTYPE_ALIGNMENT); }

void do_ruz_corpus_structural_attribute_has_values(void) {
  Text attribute = read_text();
  if (server_debug) {
    zel::host::trace_call(stderr, "CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES", attribute.get());
  }
  // An attribute that cannot be found is an error response, not a false answer.
  Attribute *a = ruz_lookup_attribute(attribute.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return ruz_command(ruz_errno);
  // Only a positive result counts as true; zero and negative results both become false.
  ruz_data_bool(cl_struc_values(a) > 0);
}

void do_ruz_corpus_full_name(void) {
  Text corpus = read_text();
  CorpusList *cl = zel::host::traced_system_corpus("CORPUS_FULL_NAME", corpus.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  // Sends the name field of the corpus record, not the name the client asked with.
  ruz_data_string(cl->corpus->name);
}
