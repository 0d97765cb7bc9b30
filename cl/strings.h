// String functions of the corpus library: the lexicon byte order, sort
// comparison and reversal (string_order.cc), canonicalisation, i.e. case and
// diacritic folding per character set (string_canonical.cc), validation and
// cleaning (string_validation.cc), XML entities (xml_entities.cc), LaTeX
// escapes (latex_escapes.cc), identifiers (identifiers.cc) and the bounded
// copy (string_copy.cc).  The path functions are in cl/paths.h.
//
// Canonicalisation flags are an int bit set: 1 = ignore case, 2 = ignore
// diacritics; other bits are ignored.  Functions here share process-global
// buffers and iterator state: calls must not overlap.

#ifndef CL_STRINGS_H_
#define CL_STRINGS_H_

#include <stddef.h>

#include "cl/charsets.h"

#ifdef __cplusplus
extern "C" {
#endif

// Byte-wise comparison treating every byte as a SIGNED 8-bit value (0x80 ..
// 0xFF rank below 0x01 .. 0x7F), the terminating NUL taking part as 0.
// Returns the difference of the first differing bytes, 0 if equal.  This is
// the order of every sorted lexicon file and of feature sets.
int cl_strcmp(const char *s1, const char *s2);

// Canonicalises s in place.  8-bit sets: every byte goes through
// cl_string_maptable(charset, flags); flags 0 leaves s unchanged.  utf8:
// with flag 2 decomposition (NFD) and removal of combining marks, then
// composition (NFC), then with flag 1 full case folding; utf8 strings are
// always brought to NFC.
// The result never grows past the original terminator: if the canonical
// form of a utf8 string is longer than s (possible with case folding and
// with some compositions), s is left unchanged and 0 is returned; the
// same for invalid UTF-8 (with a message on stderr).  Returns 1 otherwise.
// Callers that may need more room use cl_string_canonical_buf or _dup.
int cl_string_canonical(char *s, CorpusCharset charset, int flags);
// As cl_string_canonical, with the buffer of s holding bufsize bytes
// (REQUIRES: bufsize > strlen(s)).  Returns 1 on success; 0 with s
// unchanged if the result does not fit or s is invalid UTF-8.
int cl_string_canonical_buf(char *s, size_t bufsize, CorpusCharset charset, int flags);
// The canonical form of s as a newly allocated string (an unchanged copy if
// s is invalid UTF-8).  The caller frees it.
char *cl_string_canonical_dup(const char *s, CorpusCharset charset, int flags);

// Three-way comparison (-1, 0, 1) for sorting: both strings canonicalised
// with flags and, if reverse is non-zero, reversed; then utf8 strings are
// compared by GLib collation, others by unsigned bytes, a proper prefix
// first.  Note: this is NOT the lexicon order (see cl_strcmp).
int cl_string_qsort_compare(const char *s1, const char *s2, CorpusCharset charset, int flags,
                            int reverse);

// A newly allocated reversed copy: by characters for utf8 (a multi-byte
// character keeps its byte order), by bytes otherwise.  The caller frees it.
char *cl_string_reverse(const char *s, CorpusCharset charset);

// 1 if s is valid in charset, else 0.  With repair non-zero every invalid
// byte of an 8-bit set is replaced by '?' and the result is 1; for utf8
// repair has no effect.  Unrecognised charset ids: a message and 0.
int cl_string_validate_encoding(char *s, CorpusCharset charset, int repair);

// Removes (replacement 0) or replaces control characters 0x01..0x1F in
// place; tab only with zap_tabs, line feed and carriage return only with
// zap_newlines.  Returns the number of characters treated.
int cl_string_zap_controls(char *s, CorpusCharset charset, char replacement, int zap_tabs,
                           int zap_newlines);

// Decodes &lt; &gt; &amp; &quot; &apos; in place (one level); any other '&'
// stays.  Returns s (NULL for NULL).
char *cl_xml_entity_decode(char *s);

// When non-zero, cl_string_latex2iso converts LaTeX accent escapes.
// Initially 0.
extern int cl_allow_latex2iso;
// Copies str, converting LaTeX-style escapes (\"a, \'e, \^o, \`u, \"s, \,c,
// \~n, \ddd) to Latin-1 when cl_allow_latex2iso is set.  With result NULL a
// new string is returned (the caller frees it); otherwise at most
// result_size bytes including the terminator are written to result, which
// may be str itself.  Returns the output string.
char *cl_string_latex2iso(const char *str, char *result, int result_size);

// 1 if s is an identifier: [A-Za-z_] followed by [a-z0-9_.-]*; 0 otherwise
// and for NULL.
int cl_id_validate(const char *s);
// Change the ASCII letters of s in place.
void cl_id_tolower(char *s);
void cl_id_toupper(char *s);

// Copies at most 8191 bytes of src and always terminates dst.
// REQUIRES: dst holds at least min(strlen(src), 8191) + 1 bytes.
char *cl_strcpy(char *dst, const char *src);

#ifdef __cplusplus
}  // extern "C"

#include <string>

namespace cl {

// The utf8 canonical form is at most this many times as long as its
// input when canonical_utf8_simple() produces it.
constexpr size_t kCanonicalGrowth = 7;

// The utf8 canonical form of s[0 .. n) (flags as for cl_string_canonical),
// written NUL-terminated to out[0 .. size) when the string can be folded
// character by character from a per-code-point cache, which is true for
// most text (no combining marks, no jamo).  Returns its length, or -1 if s
// needs the full Unicode pipeline (or is invalid UTF-8) or size is less
// than kCanonicalGrowth * n + 1; out is then undefined.  The result is
// byte-identical to cl_string_canonical's.
long canonical_utf8_simple(const char *s, size_t n, int flags, char *out, size_t size);

// The same through the full Unicode pipeline alone (s NUL-terminated), for
// comparison: the length, -1 for invalid UTF-8 (with the message), -2 if
// the result does not fit.
long canonical_utf8_reference(const char *s, int flags, char *out, size_t size);

// A key for s such that comparing two keys by unsigned bytes (a proper
// prefix first, as std::string compares) gives the sign of
// cl_string_qsort_compare(s1, s2, charset, flags, reverse).  Sorting many
// strings by their keys computes each canonical form and collation once
// instead of once per comparison.  Exception: cl_string_qsort_compare falls
// back to bytes when one utf8 operand is malformed, which is no consistent
// order; here malformed strings sort after all well-formed ones, by bytes.
// Several threads may compute keys at once (for an 8-bit set, once one
// call with the same charset and flags has returned).
std::string string_sort_key(const char *s, CorpusCharset charset, int flags, int reverse);

}  // namespace cl
#endif

#endif  // CL_STRINGS_H_
