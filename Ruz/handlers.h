// The command handlers of the server's request loop, one per command of
// protocol.h, named after it (RUZ_CL_CPOS2STR: do_ruz_cl_cpos2str).
//
// A handler reads its arguments (wire.h), prints the "ServerDebug" trace
// line of the host call of the same name, does that call's steps through
// the host binding's shared operations (jni/host_calls.h, the lookups, and
// jni/query_commands.h for the interpreter) and answers with one response:
// the data, or the host error code of the failure (ruz_errno). The differences from the host calls:
//   - negative per-element results of CPOS2ID, CPOS2STRUC and CPOS2ALG are
//     sent as -1;
//   - library failures are answered by send_cl_error, and so is a query or
//     command the interpreter refused (the wire has no code of its own for
//     it);
//   - strings are the corpus's bytes as they are (no conversion);
//   - DROP_ATTRIBUTE answers the general error
//     "RUZ_CL_DROP_ATTRIBUTE not implemented.";
//   - QUERY_EVAL answers the library error response of a failed command,
//     then RUZ_STATUS_OK.
// What a handler reads is freed after the answer.
//
// REQUIRES: a connection (accept_connection) and a started interpreter.

#ifndef ZEL_RUZ_HANDLERS_H_
#define ZEL_RUZ_HANDLERS_H_

#ifdef __cplusplus
extern "C" {
#endif

// Maps cl_errno to the host error code (as throwCLException does) and
// sends that code as the response.
void send_cl_error(void);

// Corpus catalogue (catalogue_handlers.cc).
void do_ruz_corpus_list_corpora(void);
void do_ruz_corpus_charset(void);
void do_ruz_corpus_properties(void);
void do_ruz_corpus_positional_attributes(void);
void do_ruz_corpus_structural_attributes(void);
void do_ruz_corpus_structural_attribute_has_values(void);
void do_ruz_corpus_alignment_attributes(void);
void do_ruz_corpus_full_name(void);

// Corpus library (attribute_handlers.cc).
void do_ruz_cl_attribute_size(void);
void do_ruz_cl_lexicon_size(void);
void do_ruz_cl_drop_attribute(void);
void do_ruz_cl_str2id(void);
void do_ruz_cl_id2str(void);
void do_ruz_cl_id2freq(void);
void do_ruz_cl_cpos2id(void);
void do_ruz_cl_cpos2str(void);
void do_ruz_cl_cpos2struc(void);
void do_ruz_cl_cpos2alg(void);
void do_ruz_cl_struc2str(void);
void do_ruz_cl_id2cpos(void);
void do_ruz_cl_idlist2cpos(void);
void do_ruz_cl_regex2id(void);
void do_ruz_cl_struc2cpos(void);
void do_ruz_cl_alg2cpos(void);
void do_ruz_cl_cpos2lbound(void);
void do_ruz_cl_cpos2rbound(void);

// Queries and subcorpora (query_handlers.cc).
void do_ruz_zel_query(void);
void do_ruz_zel_list_subcorpora(void);
void do_ruz_zel_subcorpus_size(void);
void do_ruz_zel_subcorpus_has_field(void);
void do_ruz_zel_dump_subcorpus(void);
void do_ruz_zel_drop_subcorpus(void);
void do_ruz_zel_fdist_1(void);
void do_ruz_zel_fdist_2(void);
void do_ruz_zel_query_eval(void);

#ifdef __cplusplus
}  // extern "C"

#include <vector>

#include "jni/names.h"

namespace zel::ruz {

// Request arguments, freed when they go out of scope.
using Text = zel::host::OwnedText;

Text read_text();
int read_int();
int read_byte();
std::vector<int> read_int_list();

// A STRING_LIST argument.
class TextList {
 public:
  TextList();
  ~TextList();
  TextList(const TextList &) = delete;
  TextList &operator=(const TextList &) = delete;

  int size() const { return count_; }
  const char *const *data() const { return list_; }

 private:
  char **list_ = nullptr;
  int count_ = 0;
};

// Sends a list of texts (lists of corpus, attribute or subcorpus names).
void send_texts(const std::vector<const char *> &texts);

}  // namespace zel::ruz

#endif  // __cplusplus

#endif  // ZEL_RUZ_HANDLERS_H_
