// Names the host passes: corpus, subcorpus and attribute names and the
// specifications built from them. All names are ASCII:
//
//   corpus     [A-Z_][A-Z_0-9-]*
//   subcorpus  [A-Z_][A-Za-z_0-9-]*
//   attribute  [a-z_][a-z_0-9-]*
//
// A qualified subcorpus name is a corpus name, optionally followed by ":" and
// a subcorpus name (SAMPLE, SAMPLE:Last); a qualified attribute name is a
// corpus name, "." and an attribute name (SAMPLE.word).
//
// Every check sets ruz_errno: RUZ_OK when the name is well formed,
// RUZ_SYNTAX_ERROR when it is not (NULL and the empty text included).
// Texts returned through out parameters are new, allocated with cl_malloc;
// the caller frees them with free().
#ifndef ZEL_JNI_NAMES_H_
#define ZEL_JNI_NAMES_H_

#ifdef __cplusplus
extern "C" {
#endif

// 1 if name is a well-formed corpus, subcorpus or attribute name, else 0.
int check_corpus_name(const char *name);
int check_subcorpus_name(const char *name);
int check_attribute_name(const char *name);

// Splits "CORPUS.attribute" at its first ".". On success returns 1 and
// stores both parts; otherwise returns 0 and stores NULL in both.
int split_attribute_spec(const char *spec, char **corpus, char **attribute);

// Splits "CORPUS" or "CORPUS:Sub" at its first ":". On success returns 1,
// stores the corpus part and the subcorpus part (NULL without a colon);
// otherwise returns 0 and stores NULL in both.
int split_subcorpus_spec(const char *spec, char **corpus, char **subcorpus);

// New text "corpus:subcorpus", or a copy of corpus when subcorpus is NULL.
// Does not touch ruz_errno. REQUIRES: corpus != NULL.
char *combine_subcorpus_spec(const char *corpus, const char *subcorpus);

// 1 if the last character of text that is not a blank or a tab is ";",
// else 0 (also for NULL and the empty text).
int query_has_semicolon(const char *text);

#ifdef __cplusplus
}  // extern "C"

#include <cstdlib>
#include <memory>

namespace zel::host {

// A text of the functions here (or any other text from malloc), freed when
// it goes out of scope.
struct FreeText {
  void operator()(char *text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_NAMES_H_
