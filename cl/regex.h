// Regular expressions over corpus strings, and the grain optimiser.
//
// A CL_Regex always matches whole strings.  Created with flags 1 (ignore
// case) and/or 2 (ignore diacritics), both the expression and every subject
// are canonicalised first (see cl_string_canonical in strings.h).  Matching
// is done by PCRE2 (8-bit, JIT-compiled where the platform allows; UTF-8
// mode for the utf8 character set, tolerant of invalid subjects).
//
// When the optimiser is switched on (cl_optimize, globals.h) the expression
// is also analysed for "grains": literal substrings of which every matching
// string must contain one.  cl_regex_match then runs a Boyer-Moore style
// grain search before the engine and rejects strings without a grain
// without calling the engine.  With cl_debug set the engine runs anyway and
// any disagreement is reported on stderr ("CL ERROR: regex optimiser did
// not accept ...").
//
// All state here is process-global (compilation and the analyser's working
// variables, the rejection counter): calls must not overlap.

#ifndef CL_REGEX_H_
#define CL_REGEX_H_

#ifdef __cplusplus
extern "C" {
#endif

// Opaque PCRE2 objects (8-bit code units), so that this header does not
// need pcre2.h.
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

// Most grains a regex can carry.
#define CL_MAX_GRAINS 12
// Size of the text buffers of this module (error message, grain data,
// initial canonicalisation buffer).
#define CL_REGEX_BUFSIZE 8192

struct CL_Regex_s {
  struct pcre2_real_code_8 *needle;       // the compiled, anchored expression
  struct pcre2_real_match_data_8 *extra;  // the engine's match data
  int charset;                            // CorpusCharset of the subjects
  int flags;                              // 1 ignore case, 2 ignore diacritics
  char *haystack;  // scratch copy of the subject for canonicalisation, or NULL
  int grains;      // number of grains, 0 .. CL_MAX_GRAINS; 0 = no grain search
  int grain_len;   // length in bytes of every grain
  char *grain[CL_MAX_GRAINS];
  int anchor_start;    // grains can only occur at the start of a match
  int anchor_end;      // grains can only occur at the end of a match
  int jumptable[256];  // skip distance by byte value
};
typedef struct CL_Regex_s *CL_Regex;

// Message of the last compilation failure.
extern char cl_regex_error[CL_REGEX_BUFSIZE];
// Number of subjects rejected by the grain search since the last reset.
extern int cl_regopt_successes;

// Compiles expression for strings in charset (a CorpusCharset id) with the
// canonicalisation flags (only bits 1 and 2 affect matching).  Returns NULL
// on failure, with cl_errno = CDA_BAD_REGEX and the engine's message in
// cl_regex_error (also printed as "CL: Regex Compile Error: ...").  On
// success cl_errno = CDA_OK.  The caller releases it with cl_delete_regex.
CL_Regex cl_new_regex(const char *expression, int flags, int charset);
// 1 if the whole of string matches, else 0 (also for NULL arguments and
// engine errors, among them a subject that exceeds the engine's limits; see
// cl::regex_match_limit below).  Subjects of any length are accepted.  Does not allocate
// except to grow the canonicalisation buffer for a longer subject.
int cl_regex_match(CL_Regex rx, const char *string);
// Releases everything rx owns, and rx.  NULL is ignored.
void cl_delete_regex(CL_Regex rx);
// 0 if rx has no grains, else 1 + grain_len * 3 / grains (at least 1): a
// rough measure of how much the grain search can save.
int cl_regex_optimised(CL_Regex rx);

void cl_regopt_count_reset(void);
int cl_regopt_count_get(void);

// Runs the grain analyser on an (already canonicalised) expression.
// Returns 1 if grains were found, leaving them in the working variables
// below, else 0.
int cl_regopt_analyse(const char *expression);

// The analyser's working variables (valid after cl_regopt_analyse).
extern int cl_regopt_grains;
extern int cl_regopt_grain_len;
extern char *cl_regopt_grain[CL_MAX_GRAINS];  // point into public_grain_data
extern int cl_regopt_anchor_start;
extern int cl_regopt_anchor_end;
extern int cl_regopt_jumptable[256];
// Candidate set offered to update_grain_buffer; points into local_grain_data.
extern char *grain_buffer[CL_MAX_GRAINS];
extern int grain_buffer_grains;
extern char local_grain_data[CL_REGEX_BUFSIZE];
extern char public_grain_data[CL_REGEX_BUFSIZE];

// Steps of the analyser.  Each reader takes the current position in the
// expression and returns the position after what it read, or the same
// position if nothing of its kind starts there.

// 1 if c stands for itself outside a character class (bytes from 0x80 on
// included).
int is_safe_char(unsigned char c);
// Reads the longest run of literal characters at s (an escaped
// non-alphanumeric character counts as the character; a UTF-8 sequence as
// one character).  If the run is followed by '*', '?' or '{', its last
// character is given back.  Writes the run's bytes, NUL-terminated, into
// grain (which must hold at least strlen(s) + 1 bytes) and their number
// into *len.
const char *read_grain(const char *s, char *grain, int *len);
// Reads a quantifier: '*', '+', '?' or '{' digits and commas '}'.
const char *read_kleene(const char *s);
// Reads a one-character atom that is not a literal: '.', a class escape
// (\d \D \w \W \s \S \h \H \v \V) or a simple class ('[' one or more
// characters other than '-', '^', '[', '\\' ']').
const char *read_matchall(const char *s);
// Reads a wildcard item: a literal character or a matchall atom, with an
// optional quantifier.
const char *read_wildcard(const char *s);
// Reads a group '(' alternatives ')' where every alternative is a sequence
// of wildcard items around exactly one literal run of at least 2
// characters.  Fills grain_buffer with the runs (none if there are more
// than CL_MAX_GRAINS); *align_start / *align_end become 1 if no
// alternative begins / ends with a wildcard item.  Returns the position
// after ')', or s if the group has any other shape.
const char *read_disjunction(const char *s, int *align_start, int *align_end);
// Offers the candidates in grain_buffer; they replace the current grains
// if they are expected to be more selective.
void update_grain_buffer(int at_start, int anchored);
// Builds cl_regopt_jumptable from the current grains.
void make_jump_table(void);
// Copies the working grains, anchors and jump table into rx.
void regopt_data_copy_to_regex_object(CL_Regex rx);

#ifdef __cplusplus
}  // extern "C"

#include <stddef.h>
#include <stdint.h>

namespace cl {

// The engine's work on one subject is bounded by a match limit (in the
// engine's units: about a nanosecond each with the JIT, twenty without) and
// a depth limit, both growing with the subject's length in steps of 64
// bytes: whole-string matching of an ordinary pattern needs a few units
// per byte, a pattern whose backtracking runs away reaches any limit within
// a few bytes.
// cl_regex_match() applies them and reports a subject beyond them as not
// matching.
uint32_t regex_match_limit(size_t subject_length);

// A scan of many subjects with one regex (cl_regex2id over a lexicon)
// starts with a budget of kRegexScanBudget units. Each subject is first
// matched within 1 / kRegexFreeFraction of its match limit, at no charge:
// enough for ordinary patterns. A subject that needs more is matched again
// with four times that limit, and so on up to its full limit, and each
// further attempt is charged to the budget: what a subject is charged is
// at most about five times the work it needs.
constexpr uint32_t kRegexFreeFraction = 100;
constexpr int64_t kRegexScanBudget = 50000000;

// cl_regex_match() within a scan: 1 if string matches, 0 if not, -1 when
// the subject exceeds its limits or *budget cannot pay for it. On -1 the
// scan must stop: cl_regex_error says why, naming the expression.
int regex_match_in_scan(CL_Regex rx, const char *string, int64_t *budget);

// regex_match_in_scan() on a subject that is already in the canonical form
// rx folds to (n bytes and a NUL): what regex_last_subject() gave for it.
// Folding is skipped; grains, limits and budget are as for the string.
int regex_match_canonical_in_scan(CL_Regex rx, const char *canonical, size_t n, int64_t *budget);

// After a match call on an rx that folds (flags 1 or 2): the canonical form
// of the subject it was given, in rx's buffer until the next call, with its
// length in *n.  NULL for an rx that does not fold.
const char *regex_last_subject(CL_Regex rx, size_t *n);

}  // namespace cl
#endif

#endif  // CL_REGEX_H_
