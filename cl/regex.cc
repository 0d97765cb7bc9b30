// Regular expressions and the grain optimiser.
//
// Matching cost is dominated by cl_regex2id, which runs one compiled regex
// over every string of a lexicon.  The hot path (cl_regex_match) therefore
// never allocates once the scratch buffer is large enough: 8-bit subjects
// are folded through a 256-byte map, pure-ASCII UTF-8 subjects by a simple
// loop, and only other UTF-8 subjects go through GLib.  The grain search
// rejects most non-matching strings in a few byte comparisons before the
// JIT-compiled engine is called.

#include "cl/regex.h"

#include <glib.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "cl/charsets.h"
#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/strings.h"
#include "cl/utf8.h"

char cl_regex_error[CL_REGEX_BUFSIZE];
int cl_regopt_successes = 0;

int cl_regopt_grains = 0;
int cl_regopt_grain_len = 0;
char *cl_regopt_grain[CL_MAX_GRAINS];
int cl_regopt_anchor_start = 0;
int cl_regopt_anchor_end = 0;
int cl_regopt_jumptable[256];
char *grain_buffer[CL_MAX_GRAINS];
int grain_buffer_grains = 0;
char local_grain_data[CL_REGEX_BUFSIZE];
char public_grain_data[CL_REGEX_BUFSIZE];

namespace {

// The public record plus what only this file needs.  pub comes first so
// that a CL_Regex and its RegexObject are the same address.
struct RegexObject {
  CL_Regex_s pub;
  size_t haystack_size;           // bytes allocated for pub.haystack
  const unsigned char *fold_map;  // 8-bit sets with flags: the byte map
  bool jit;                       // needle was JIT-compiled
  int last_byte;                  // the last byte shared by every grain, or -1
  pcre2_match_context *limits;    // the engine's limits, set per subject
  size_t length_class;            // subject lengths the limits are set for
  uint32_t full_limit;            // their match limit
  uint32_t free_limit;            // and that of the free attempt of a scan
  uint32_t match_limit;           // the match limit now in limits
  char *expression;               // as given, for messages
  size_t folded_length;           // length of the last subject folded into pub.haystack
};
static_assert(std::is_standard_layout_v<RegexObject>);

RegexObject *object_of(CL_Regex rx) { return reinterpret_cast<RegexObject *>(rx); }

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the well-formed UTF-8 sequence at s, or 1 if there is none.
// Treating such a sequence as one character is right in UTF-8 mode and
// merely cautious for 8-bit sets (a quantifier then gives back two bytes
// instead of one).
int char_length(const unsigned char *s) {
  char32_t ignored;
  int n = cl::decode_utf8(s, &ignored);
  return n > 0 ? n : 1;
}

// If a literal character starts at s, returns the number of expression
// bytes it takes and sets *value / *value_len to the bytes it stands for.
// Escapes of letters and digits are not literals: they are classes
// (\d, \w), assertions (\b) or codes (\x41, \1) in the engine's syntax.
int literal_at(const char *s, const char **value, int *value_len) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  if (u[0] == '\\') {
    if (u[1] == 0 || is_ascii_alnum(u[1])) return 0;
    *value = s + 1;
    *value_len = char_length(u + 1);
    return 1 + *value_len;
  }
  if (!is_safe_char(u[0])) return 0;
  *value = s;
  *value_len = u[0] >= 0x80 ? char_length(u) : 1;
  return *value_len;
}

// Resets the candidate set.
void clear_candidates() { grain_buffer_grains = 0; }

// Appends a candidate to grain_buffer.  Returns false if local_grain_data
// is full (the candidates are then unusable).
bool add_candidate(const char *data, int len, size_t *used) {
  if (*used + len + 1 > sizeof(local_grain_data)) return false;
  char *dst = local_grain_data + *used;
  memcpy(dst, data, len);
  dst[len] = 0;
  *used += len + 1;
  if (grain_buffer_grains < CL_MAX_GRAINS) grain_buffer[grain_buffer_grains] = dst;
  grain_buffer_grains++;
  return true;
}

void print_analysis() {
  fprintf(stderr, "CL: Regex optimised, %d grain(s) of length %d\n", cl_regopt_grains,
          cl_regopt_grain_len);
  fprintf(stderr, "CL: grain set is");
  for (int i = 0; i < cl_regopt_grains; i++) fprintf(stderr, " [%s]", cl_regopt_grain[i]);
  if (cl_regopt_anchor_start) fprintf(stderr, " (anchored at beginning of string)");
  if (cl_regopt_anchor_end) fprintf(stderr, " (anchored at end of string)");
  fprintf(stderr, "\n");
  fprintf(stderr, "CL: cl_regopt_jumptable for Boyer-Moore search is\n");
  for (int row = 0; row < 256; row += 16) {
    fprintf(stderr, "CL:   %02X:", row);
    for (int c = row; c < row + 16; c++) fprintf(stderr, " %2d", cl_regopt_jumptable[c]);
    fprintf(stderr, "\n");
  }
}

// Canonicalises an expression for matching canonicalised subjects.  The
// letter after a backslash is kept as written, so that case folding does
// not turn \W into \w or \D into \d.
std::string canonical_expression(const char *expr, int charset, int flags) {
  if (charset != utf8 && flags == 0) return expr;
  std::string out;
  const char *piece = expr;
  auto flush = [&](const char *end) {
    if (end == piece) return;
    std::string text(piece, end);
    char *canon = cl_string_canonical_dup(text.c_str(), static_cast<CorpusCharset>(charset), flags);
    out += canon;
    free(canon);
  };
  const char *p = expr;
  while (*p) {
    if (p[0] == '\\' && p[1]) {
      if (is_ascii_alnum(static_cast<unsigned char>(p[1]))) {
        flush(p);
        out.append(p, 2);
        piece = p + 2;
      }
      p += 2;
    } else {
      p++;
    }
  }
  flush(p);
  return out;
}

inline void ensure_haystack(RegexObject *obj, size_t bytes) {
  if (obj->pub.haystack && obj->haystack_size >= bytes) return;
  size_t size = std::max<size_t>(bytes, CL_REGEX_BUFSIZE);
  obj->pub.haystack = static_cast<char *>(cl_realloc(obj->pub.haystack, size));
  obj->haystack_size = size;
}

// The utf8 strings that canonical_utf8_simple() leaves to GLib.
__attribute__((noinline)) size_t fold_subject_slowly(RegexObject *obj, const char *s, size_t n) {
  CL_Regex rx = &obj->pub;
  // Folding and composition can lengthen a string: try room for three
  // times its length, then for the worst case of both together.
  for (size_t factor : {3, 9}) {
    ensure_haystack(obj, factor * n + 1);
    memcpy(rx->haystack, s, n + 1);
    if (cl_string_canonical_buf(rx->haystack, obj->haystack_size, utf8, rx->flags)) {
      return strlen(rx->haystack);
    }
    if (!g_utf8_validate(s, n, nullptr)) break;
  }
  memcpy(rx->haystack, s, n + 1);  // invalid UTF-8 is matched as it stands
  return n;
}

// Writes the canonical form of s (n bytes) into the haystack and returns
// its length. Inlined into each matcher, like the grain search.
inline __attribute__((always_inline)) size_t fold_subject(RegexObject *obj, const char *s,
                                                          size_t n) {
  CL_Regex rx = &obj->pub;
  ensure_haystack(obj, n + 1);
  unsigned char *out = reinterpret_cast<unsigned char *>(rx->haystack);
  const unsigned char *in = reinterpret_cast<const unsigned char *>(s);
  if (obj->fold_map) {
    for (size_t i = 0; i < n; i++) out[i] = obj->fold_map[in[i]];
    out[n] = 0;
    return n;
  }
  // utf8: most strings fold character by character from a cache.
  ensure_haystack(obj, cl::kCanonicalGrowth * n + 1);
  long length = cl::canonical_utf8_simple(s, n, rx->flags, rx->haystack, obj->haystack_size);
  if (length >= 0) return static_cast<size_t>(length);
  return fold_subject_slowly(obj, s, n);
}

// 1 if one of the grains of rx is the g bytes at p.
inline int grain_at(const CL_Regex_s *rx, const unsigned char *p, long g) {
  for (int k = 0; k < rx->grains; k++) {
    const unsigned char *grain = reinterpret_cast<const unsigned char *>(rx->grain[k]);
    long j = 0;
    while (j < g && p[j] == grain[j]) j++;
    if (j == g) return 1;
  }
  return 0;
}

// Subjects up to this length are searched window by window; longer ones
// with the Boyer-Moore-Horspool skips.
constexpr long kShortSubject = 48;

// The grain search: 1 if one of the grains occurs in s (n bytes) where the
// anchors allow, else 0.  Any exact substring search gives the same verdict
// as the skip loop of the analyser's design, so the search is chosen for
// speed.  Anchored grains need one comparison.  Lexicon strings are short,
// and there the skip loop is slower than the engine itself (each step
// waits for the byte, then for its table entry, short grains skip little,
// and every exit is a mispredicted branch): grains with a common last byte
// are found by memchr, other short subjects by testing every window's last
// byte against the table (zero: the last byte of some grain), so that the
// loads are independent.  The skip loop remains for long subjects.
inline __attribute__((always_inline)) int grain_search(const RegexObject *obj,
                                                       const unsigned char *s, long n) {
  const CL_Regex_s *rx = &obj->pub;
  const long g = rx->grain_len;
  if (g <= 0 || n < g) return 0;
  if (rx->anchor_end) return grain_at(rx, s + n - g, g);
  if (rx->anchor_start) return grain_at(rx, s, g);
  if (obj->last_byte >= 0) {
    // One possible last byte (the common case: one grain): the C
    // library's vectorised memchr finds it with about one branch per
    // string.
    const void *hit;
    for (long i = g - 1; i < n && (hit = memchr(s + i, obj->last_byte, n - i)); i++) {
      i = static_cast<const unsigned char *>(hit) - s;
      if (grain_at(rx, s + i - (g - 1), g)) return 1;
    }
    return 0;
  }
  if (n <= kShortSubject) {
    for (long i = g - 1; i < n; i++) {
      if (rx->jumptable[s[i]] == 0 && grain_at(rx, s + i - (g - 1), g)) return 1;
    }
    return 0;
  }
  long i = 0;
  for (;;) {
    int skip = rx->jumptable[s[i + g - 1]];
    if (skip > 0) {
      i += skip;
    } else {
      if (grain_at(rx, s + i, g)) return 1;
      i++;
    }
    if (i > n - g) return 0;
  }
}

// Limits per subject (see regex.h). They grow in steps of kLengthStep
// bytes, so that a scan over a lexicon of short strings sets them once, not
// for every string. The depth limit only binds the interpreter, whose
// backtracking frames it bounds (nested groups take a few per byte).
constexpr size_t kLengthStep = 64;
constexpr uint64_t kMatchLimitBase = 100000;
constexpr uint64_t kMatchLimitPerByte = 1000;
constexpr uint32_t kScanStep = 4;  // growth of the limit from one attempt to the next
constexpr uint64_t kDepthLimitBase = 10000;
constexpr uint64_t kDepthLimitPerByte = 16;

uint32_t clamp_to_u32(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

// The subject length that the limits of a length class (subject length
// divided by kLengthStep) are sized for: the longest in the class.
uint64_t sized_for(size_t length_class) { return uint64_t{kLengthStep} * (length_class + 1); }

uint32_t match_limit_for(size_t length_class) {
  return clamp_to_u32(kMatchLimitBase + kMatchLimitPerByte * sized_for(length_class));
}

// Puts the depth limit for a subject of n bytes into the match context and
// its match limits into obj, unless they are there already.
inline void use_limits_for(RegexObject *obj, size_t n) {
  const size_t length_class = n / kLengthStep;
  if (length_class == obj->length_class) return;
  obj->length_class = length_class;
  obj->full_limit = match_limit_for(length_class);
  obj->free_limit = std::max<uint32_t>(obj->full_limit / cl::kRegexFreeFraction, 1);
  pcre2_set_depth_limit(
      obj->limits, clamp_to_u32(kDepthLimitBase + kDepthLimitPerByte * sized_for(length_class)));
}

// Runs the engine on the n bytes at text with the given match limit.
// Returns its result: >= 0 for a match, PCRE2_ERROR_NOMATCH, or an error
// such as PCRE2_ERROR_MATCHLIMIT.
// REQUIRES: use_limits_for(obj, n) came last.
inline int run_engine(RegexObject *obj, const char *text, size_t n, uint32_t match_limit) {
  CL_Regex rx = &obj->pub;
  if (match_limit != obj->match_limit) {
    pcre2_set_match_limit(obj->limits, match_limit);
    obj->match_limit = match_limit;
  }
  PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(text);
  int rc = obj->jit ? pcre2_jit_match(rx->needle, subject, n, 0, 0, rx->extra, obj->limits)
                    : pcre2_match(rx->needle, subject, n, 0, 0, rx->extra, obj->limits);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The interpreter keeps its backtracking frames on the heap.
    rc = pcre2_match(rx->needle, subject, n, 0, PCRE2_NO_JIT, rx->extra, obj->limits);
  }
  return rc;
}

// The result of a scan's attempt that its budget could not pay for: no
// result or error code of the engine.
constexpr int kBudgetSpent = INT_MIN;

// The subject string after folding, if rx folds.
struct Subject {
  const char *text;
  size_t n;
};

inline __attribute__((always_inline)) Subject prepare_subject(RegexObject *obj,
                                                              const char *string) {
  size_t n = strlen(string);
  if (!obj->pub.flags) return {string, n};
  n = fold_subject(obj, string, n);
  obj->folded_length = n;
  return {obj->pub.haystack, n};
}

// The attempts of a scan after the free one, each with kScanStep times the
// limit of the one before, up to limit, each charged to *budget. Returns
// the engine's result of the last attempt, or kBudgetSpent.
__attribute__((noinline)) int run_paid_attempts(RegexObject *obj, Subject s, uint32_t attempt,
                                                uint32_t limit, int64_t *budget) {
  int rc = PCRE2_ERROR_MATCHLIMIT;
  while (rc == PCRE2_ERROR_MATCHLIMIT && attempt < limit) {
    attempt = clamp_to_u32(std::min<uint64_t>(uint64_t{attempt} * kScanStep, limit));
    if (*budget < attempt) return kBudgetSpent;
    *budget -= attempt;
    rc = run_engine(obj, s.text, s.n, attempt);
  }
  return rc;
}

// cl_regex_match(), or with kScan a subject of a scan that draws on
// *budget (see regex.h). Returns 1 for a match, 0 for none, the engine's
// error code, or kBudgetSpent. Each caller has its own copy inlined, with
// the grain search: a call costs a tenth of matching a short string, or
// more than rejecting it by its grains.
template <bool kScan>
inline __attribute__((always_inline)) int match_subject(RegexObject *obj, Subject s,
                                                        int64_t *budget) {
  CL_Regex rx = &obj->pub;
  int grain_found = 1;
  if (rx->grains > 0) {
    grain_found = grain_search(obj, reinterpret_cast<const unsigned char *>(s.text), s.n);
    if (!grain_found) {
      cl_regopt_successes++;
      // The grains are exact: no string without one can match.  Under
      // cl_debug the engine runs anyway to check that claim.
      if (!cl_debug) return 0;
    }
  }
  use_limits_for(obj, s.n);
  int rc;
  if (!kScan) {
    rc = run_engine(obj, s.text, s.n, obj->full_limit);
  } else {
    rc = run_engine(obj, s.text, s.n, obj->free_limit);
    if (rc == PCRE2_ERROR_MATCHLIMIT) {
      rc = run_paid_attempts(obj, s, obj->free_limit, obj->full_limit, budget);
      if (rc == kBudgetSpent) return rc;
    }
  }
  if (rc < PCRE2_ERROR_NOMATCH) {
    if (cl_debug) {
      fprintf(stderr, "CL: Regex Execute Error no. %d (see 'man pcre2api' for error codes)\n", rc);
    }
    return rc;
  }
  const int matched = rc >= 0;
  if (matched && !grain_found) {
    fprintf(stderr, "CL ERROR: regex optimiser did not accept '%s' although it should have!\n",
            s.text);
  }
  return matched;
}

template <bool kScan>
inline __attribute__((always_inline)) int match_string(RegexObject *obj, const char *string,
                                                       int64_t *budget) {
  return match_subject<kScan>(obj, prepare_subject(obj, string), budget);
}

// Puts the reason why a scan must stop into cl_regex_error.
// REQUIRES: rc is kBudgetSpent or an error code of the engine.
void report_scan_failure(const RegexObject *obj, int rc) {
  if (rc == kBudgetSpent) {
    snprintf(cl_regex_error, sizeof(cl_regex_error),
             "the regular expression '%s' needs too much backtracking on too many strings "
             "(the scan's budget is spent)",
             obj->expression);
  } else {
    char reason[256];
    pcre2_get_error_message(rc, reinterpret_cast<PCRE2_UCHAR *>(reason), sizeof(reason));
    snprintf(cl_regex_error, sizeof(cl_regex_error),
             "the regular expression '%s' needs too much backtracking (%s)", obj->expression,
             reason);
  }
}

}  // namespace

namespace cl {

uint32_t regex_match_limit(size_t subject_length) {
  return match_limit_for(subject_length / kLengthStep);
}

int regex_match_in_scan(CL_Regex rx, const char *string, int64_t *budget) {
  if (!rx || !string || !rx->extra) return 0;
  int rc = match_string<true>(object_of(rx), string, budget);
  if (rc == 0 || rc == 1) return rc;
  report_scan_failure(object_of(rx), rc);
  return -1;
}

int regex_match_canonical_in_scan(CL_Regex rx, const char *canonical, size_t n,
                                  int64_t *budget) {
  if (!rx || !canonical || !rx->extra) return 0;
  int rc = match_subject<true>(object_of(rx), Subject{canonical, n}, budget);
  if (rc == 0 || rc == 1) return rc;
  report_scan_failure(object_of(rx), rc);
  return -1;
}

const char *regex_last_subject(CL_Regex rx, size_t *n) {
  if (!rx || !rx->flags || !rx->haystack) return nullptr;
  *n = object_of(rx)->folded_length;
  return rx->haystack;
}

}  // namespace cl

int is_safe_char(unsigned char c) {
  if (c >= 0x80) return 1;
  if (is_ascii_alnum(c)) return 1;
  switch (c) {
    case '!':
    case '"':
    case '%':
    case '&':
    case '\'':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '_':
      return 1;
    default:
      return 0;
  }
}

const char *read_grain(const char *s, char *grain, int *len) {
  const char *p = s;
  const char *last = nullptr;
  int n = 0, n_before_last = 0;
  const char *value;
  int value_len;
  while (int step = literal_at(p, &value, &value_len)) {
    last = p;
    n_before_last = n;
    memcpy(grain + n, value, value_len);
    n += value_len;
    p += step;
  }
  // A quantifier after the run applies to its last character only.
  if (last && (*p == '*' || *p == '?' || *p == '{')) {
    p = last;
    n = n_before_last;
  }
  grain[n] = 0;
  *len = n;
  return p;
}

const char *read_kleene(const char *s) {
  if (*s == '*' || *s == '+' || *s == '?') return s + 1;
  if (*s == '{') {
    const char *p = s + 1;
    while ((*p >= '0' && *p <= '9') || *p == ',') p++;
    if (p > s + 1 && *p == '}') return p + 1;
  }
  return s;
}

const char *read_matchall(const char *s) {
  if (*s == '.') return s + 1;
  if (s[0] == '\\' && s[1] && strchr("dDwWsShHvV", s[1])) return s + 2;
  if (*s == '[') {
    const char *p = s + 1;
    while (*p && *p != ']' && !strchr("-^[\\", *p)) p++;
    if (p > s + 1 && *p == ']') return p + 1;
  }
  return s;
}

const char *read_wildcard(const char *s) {
  const char *value;
  int value_len;
  const char *p = s;
  if (int step = literal_at(s, &value, &value_len)) {
    p = s + step;
  } else {
    p = read_matchall(s);
    if (p == s) return s;
  }
  return read_kleene(p);
}

const char *read_disjunction(const char *s, int *align_start, int *align_end) {
  *align_start = 1;
  *align_end = 1;
  clear_candidates();
  if (*s != '(') return s;
  std::string run(strlen(s) + 1, '\0');
  size_t used = 0;
  bool overflow = false;
  const char *p = s + 1;
  for (;;) {
    // Wildcard items up to the alternative's literal run.
    int len = 0;
    const char *after_run = read_grain(p, run.data(), &len);
    while (len < 2) {
      const char *q = read_wildcard(p);
      if (q == p) {
        clear_candidates();
        return s;
      }
      p = q;
      *align_start = 0;
      after_run = read_grain(p, run.data(), &len);
    }
    if (!add_candidate(run.data(), len, &used)) overflow = true;
    p = after_run;
    if (*p == '+') {  // the run's last character repeats: it no longer ends the alternative
      p++;
      *align_end = 0;
    }
    // Wildcard items after it, up to '|' or ')'.
    while (*p != '|' && *p != ')') {
      const char *q = read_wildcard(p);
      if (q == p) {
        clear_candidates();
        return s;
      }
      p = q;
      *align_end = 0;
    }
    if (*p++ == ')') break;
  }
  if (overflow || grain_buffer_grains > CL_MAX_GRAINS) clear_candidates();
  return p;
}

void update_grain_buffer(int at_start, int anchored) {
  const int k = grain_buffer_grains;
  if (k <= 0 || k > CL_MAX_GRAINS) return;
  int m = INT32_MAX;
  for (int i = 0; i < k; i++) m = std::min(m, static_cast<int>(strlen(grain_buffer[i])));
  if (m < 2) return;
  const int L = cl_regopt_grain_len, G = cl_regopt_grains;
  bool better =
      m > L + 1 || (m == L + 1 && k <= 3 * G) || (m == L && k < G) || (L == m + 1 && 3 * k < G);
  if (!better) return;
  // Every candidate is at least m long and the candidates fitted into
  // local_grain_data, so their cut copies fit into public_grain_data.
  char *dst = public_grain_data;
  for (int i = 0; i < k; i++) {
    const char *src = grain_buffer[i];
    if (!at_start) src += strlen(src) - m;
    memcpy(dst, src, m);
    dst[m] = 0;
    cl_regopt_grain[i] = dst;
    dst += m + 1;
  }
  cl_regopt_grains = k;
  cl_regopt_grain_len = m;
  cl_regopt_anchor_start = anchored && at_start;
  cl_regopt_anchor_end = anchored && !at_start;
}

void make_jump_table(void) {
  const int g = cl_regopt_grain_len;
  for (int c = 0; c < 256; c++) cl_regopt_jumptable[c] = g;
  for (int i = 0; i < cl_regopt_grains; i++) {
    const unsigned char *grain = reinterpret_cast<const unsigned char *>(cl_regopt_grain[i]);
    for (int j = 0; j < g; j++) {
      int &entry = cl_regopt_jumptable[grain[j]];
      entry = std::min(entry, g - 1 - j);
    }
  }
}

void regopt_data_copy_to_regex_object(CL_Regex rx) {
  rx->grains = cl_regopt_grains;
  rx->grain_len = cl_regopt_grain_len;
  for (int i = 0; i < cl_regopt_grains; i++) rx->grain[i] = cl_strdup(cl_regopt_grain[i]);
  rx->anchor_start = cl_regopt_anchor_start;
  rx->anchor_end = cl_regopt_anchor_end;
  memcpy(rx->jumptable, cl_regopt_jumptable, sizeof(rx->jumptable));
  int &last = object_of(rx)->last_byte;
  last = -1;
  for (int i = 0; i < rx->grains && rx->grain_len > 0; i++) {
    int byte = static_cast<unsigned char>(rx->grain[i][rx->grain_len - 1]);
    if (i > 0 && byte != last) {
      last = -1;
      break;
    }
    last = byte;
  }
}

int cl_regopt_analyse(const char *expression) {
  if (!expression) return 0;
  if (cl_debug) fprintf(stderr, "CL: cl_regopt_analyse('%s')\n", expression);
  cl_regopt_grains = 0;
  cl_regopt_grain_len = 0;
  cl_regopt_anchor_start = 0;
  cl_regopt_anchor_end = 0;
  clear_candidates();
  std::string run(strlen(expression) + 1, '\0');
  const char *p = expression;
  while (*p) {
    const bool at_start = p == expression;
    int len = 0;
    const char *q = read_grain(p, run.data(), &len);
    if (len > 0) {
      if (len >= 2) {
        clear_candidates();
        size_t used = 0;
        if (add_candidate(run.data(), len, &used)) update_grain_buffer(at_start, at_start || !*q);
      }
      p = q;
      if (*p == '+') p++;
      continue;
    }
    if (*p == '(') {
      int align_start, align_end;
      q = read_disjunction(p, &align_start, &align_end);
      if (q == p) break;
      const char *after = read_kleene(q);
      if (after != q && *q != '+') {  // an optional group: nothing is certain
        p = after;
        continue;
      }
      const bool group_at_start = at_start && align_start;
      update_grain_buffer(group_at_start, group_at_start || (!*q && align_end));
      p = after;
      continue;
    }
    q = read_wildcard(p);
    if (q == p) break;
    p = q;
  }
  if (*p || cl_regopt_grains == 0) {
    cl_regopt_grains = 0;
    return 0;
  }
  make_jump_table();
  if (cl_debug) print_analysis();
  return 1;
}

CL_Regex cl_new_regex(const char *expression, int flags, int charset) {
  if (!expression) {
    snprintf(cl_regex_error, sizeof(cl_regex_error), "no regular expression given");
    fprintf(stderr, "CL: Regex Compile Error: %s\n", cl_regex_error);
    cl_errno = CDA_BAD_REGEX;
    return nullptr;
  }
  if (charset < 0 || charset > utf8) charset = unknown_charset;
  const int fold = flags & 3;

  char *copy = cl_string_latex2iso(expression, nullptr, 0);
  std::string canonical = canonical_expression(copy, charset, fold);
  free(copy);

  // The expression becomes group 1, so the user's own groups count from 2.
  // The anchoring options make the whole-string match hold even when the
  // expression closes that group early (as in "a)|(b").
  std::string pattern = "^(" + canonical + ")$";
  uint32_t options = PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  if (charset == utf8) {
    options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (cl_debug) fprintf(stderr, "CL: enabling PCRE's UTF8 mode for regex %s\n", pattern.c_str());
  }
  int error_code;
  PCRE2_SIZE error_offset;
  pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error_code, &error_offset, nullptr);
  if (!code) {
    pcre2_get_error_message(error_code, reinterpret_cast<PCRE2_UCHAR *>(cl_regex_error),
                            sizeof(cl_regex_error));
    fprintf(stderr, "CL: Regex Compile Error: %s\n", cl_regex_error);
    cl_errno = CDA_BAD_REGEX;
    return nullptr;
  }
  if (cl_debug) fprintf(stderr, "CL: Regex compiled successfully using PCRE library\n");

  auto *obj = static_cast<RegexObject *>(cl_calloc(1, sizeof(RegexObject)));
  CL_Regex rx = &obj->pub;
  obj->last_byte = -1;
  rx->needle = code;
  // JIT compilation makes matching fast; without it (a platform without
  // JIT support) the interpreter gives the same results more slowly.
  int jit_rc = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  obj->jit = jit_rc == 0;
  if (cl_debug) {
    if (obj->jit) {
      fprintf(stderr, "CL: calling pcre2_jit_compile produced useful information...\n");
    } else {
      char message[256];
      pcre2_get_error_message(jit_rc, reinterpret_cast<PCRE2_UCHAR *>(message), sizeof(message));
      fprintf(stderr, "CL: calling pcre2_jit_compile failed with message...\n   %s\n", message);
    }
  }
  rx->extra = pcre2_match_data_create(10, nullptr);
  obj->limits = pcre2_match_context_create(nullptr);
  if (!obj->limits) {  // the regex can't be used (matching checks extra)
    pcre2_match_data_free(rx->extra);
    rx->extra = nullptr;
  }
  obj->length_class = SIZE_MAX;
  obj->expression = cl_strdup(expression);
  rx->charset = charset;
  rx->flags = fold;
  if (flags) ensure_haystack(obj, CL_REGEX_BUFSIZE);
  if (fold && charset != utf8) {
    obj->fold_map = cl_string_maptable(static_cast<CorpusCharset>(charset), fold);
  }

  if (cl_optimize && cl_regopt_analyse(canonical.c_str())) {
    regopt_data_copy_to_regex_object(rx);
    if (cl_debug) {
      fprintf(stderr, "CL: using %d grain(s) for optimised regex matching\n", rx->grains);
    }
  }
  cl_errno = CDA_OK;
  return rx;
}

int cl_regex_match(CL_Regex rx, const char *string) {
  if (!rx || !string || !rx->extra) return 0;
  return match_string<false>(object_of(rx), string, nullptr) == 1;
}

void cl_delete_regex(CL_Regex rx) {
  if (!rx) return;
  pcre2_code_free(rx->needle);
  pcre2_match_data_free(rx->extra);
  pcre2_match_context_free(object_of(rx)->limits);
  free(object_of(rx)->expression);
  free(rx->haystack);
  for (int i = 0; i < rx->grains; i++) free(rx->grain[i]);
  free(object_of(rx));
}

int cl_regex_optimised(CL_Regex rx) {
  if (!rx || rx->grains <= 0) return 0;
  return std::max(1, 1 + rx->grain_len * 3 / rx->grains);
}

void cl_regopt_count_reset(void) { cl_regopt_successes = 0; }

int cl_regopt_count_get(void) { return cl_regopt_successes; }
