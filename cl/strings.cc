#include "cl/strings.h"

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cl/memory.h"
#include "cl/utf8.h"

int cl_allow_latex2iso = 0;

namespace {

constexpr int kIgnoreCase = 1;
constexpr int kIgnoreDiacritics = 2;

// Size of each of the two comparison buffers of cl_string_qsort_compare.
constexpr size_t kCompareBufferSize = 16384;
// Longest copy made by cl_strcpy, excluding the terminator.
constexpr size_t kMaxStrcpy = 8191;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The UTF-8 canonical form of s through GLib, the definition of the
// canonical form.  Returns false (after the message) if s is not valid UTF-8.
bool CanonicalUtf8Glib(const char *s, int flags, std::string *out) {
  if (!g_utf8_validate(s, -1, nullptr)) {
    fprintf(stderr, "CL: major error, invalid UTF8 string passed to cl_string_canonical...\n");
    return false;
  }
  std::string stripped;
  const char *composable = s;
  if (flags & kIgnoreDiacritics) {
    gchar *decomposed = g_utf8_normalize(s, -1, G_NORMALIZE_NFD);
    if (decomposed == nullptr) return false;
    for (const gchar *p = decomposed; *p; p = g_utf8_next_char(p)) {
      if (!g_unichar_ismark(g_utf8_get_char(p))) stripped.append(p, g_utf8_next_char(p) - p);
    }
    g_free(decomposed);
    composable = stripped.c_str();
  }
  gchar *composed = g_utf8_normalize(composable, -1, G_NORMALIZE_NFC);
  if (composed == nullptr) return false;
  if (flags & kIgnoreCase) {
    gchar *folded = g_utf8_casefold(composed, -1);
    g_free(composed);
    composed = folded;
  }
  out->assign(composed);
  g_free(composed);
  return true;
}

// Canonicalisation character by character.
//
// Lexicons hold a million strings and a few hundred distinct non-ASCII
// characters, so the GLib pipeline above (two normalisations, folding,
// several allocations per string) is replaced by the concatenation of the
// canonical forms of the single characters, each computed once by GLib.
//
// That concatenation equals the canonical form of the whole string when no
// character can interact with the one before it.  Decomposition and case
// folding are per character anyway, and so is the mark test; the
// interactions are canonical reordering (only among characters of non-zero
// combining class) and composition (a starter with a later character, which
// needs that character to be the second half of some canonical
// decomposition, and cannot reach past an intervening starter).  So a
// character is "simple" when its canonical decomposition begins with a
// starter that is not a mark and is not the second half of any
// decomposition (Hangul vowel and final jamo are such second halves).
// Strings with any other character, or with invalid UTF-8, take the GLib
// path as a whole.

enum : uint8_t { kUnknown = 0, kSimple = 1, kComplex = 2 };

constexpr int kFoldedMax = 14;  // longest folded form kept in the cache

struct FoldEntry {
  uint8_t state;
  uint8_t length;
  char bytes[kFoldedMax];
};

constexpr uint32_t kCodePoints = 0x110000;
constexpr int kPageBits = 8;
// Cache pages of 256 code points, per value of flags & 3, made on first use.
FoldEntry *fold_pages[4][kCodePoints >> kPageBits];

// Bit set of the code points that are the second half of some canonical
// decomposition, i.e. that may compose with the character before them.
uint64_t *composes_backward = nullptr;

void FindBackwardComposers() {
  composes_backward = static_cast<uint64_t *>(cl_calloc(kCodePoints / 64, sizeof(uint64_t)));
  for (gunichar c = 0; c < kCodePoints; c++) {
    gunichar a, b;
    if (g_unichar_decompose(c, &a, &b) && b != 0 && b < kCodePoints)
      composes_backward[b / 64] |= uint64_t{1} << (b % 64);
  }
}

bool IsSimpleCharacter(gunichar c) {
  if (composes_backward == nullptr) FindBackwardComposers();
  char utf[8];
  utf[g_unichar_to_utf8(c, utf)] = '\0';
  gchar *decomposed = g_utf8_normalize(utf, -1, G_NORMALIZE_NFD);
  if (decomposed == nullptr) return false;
  gunichar first = g_utf8_get_char(decomposed);
  g_free(decomposed);
  return g_unichar_combining_class(first) == 0 && !g_unichar_ismark(first) &&
         !(composes_backward[first / 64] >> (first % 64) & 1);
}

const FoldEntry &LookUpFold(gunichar c, int flags) {
  FoldEntry *&page = fold_pages[flags][c >> kPageBits];
  if (page == nullptr)
    page = static_cast<FoldEntry *>(cl_calloc(1 << kPageBits, sizeof(FoldEntry)));
  FoldEntry &entry = page[c & ((1 << kPageBits) - 1)];
  if (entry.state != kUnknown) return entry;
  entry.state = kComplex;
  if (IsSimpleCharacter(c)) {
    char utf[8];
    utf[g_unichar_to_utf8(c, utf)] = '\0';
    std::string folded;
    if (CanonicalUtf8Glib(utf, flags, &folded) && folded.size() <= kFoldedMax) {
      memcpy(entry.bytes, folded.data(), folded.size());
      entry.length = static_cast<uint8_t>(folded.size());
      entry.state = kSimple;
    }
  }
  return entry;
}

// The UTF-8 canonical form of s.  Returns false (after the message) if s is
// not valid UTF-8.
bool CanonicalUtf8(const char *s, int flags, std::string *out) {
  size_t n = strlen(s);
  out->resize(cl::kCanonicalGrowth * n + 1);
  long length = cl::CanonicalUtf8Simple(s, n, flags, out->data(), out->size());
  if (length >= 0) {
    out->resize(length);
    return true;
  }
  return CanonicalUtf8Glib(s, flags, out);
}

// Lexicons are mostly ASCII, and for ASCII the Unicode pipeline (NFD, mark
// removal, NFC, full case folding) reduces to lower-casing A-Z.  Checking
// for it first spares the allocations of the GLib calls.
bool IsAscii(const char *s) {
  for (; *s; s++)
    if (static_cast<unsigned char>(*s) >= 0x80) return false;
  return true;
}

void FoldAscii(char *s, int flags) {
  if (!(flags & kIgnoreCase)) return;
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s += 'a' - 'A';
}

void MapBytes(char *s, CorpusCharset charset, int flags) {
  const unsigned char *map = cl_string_maptable(charset, flags);
  for (unsigned char *p = reinterpret_cast<unsigned char *>(s); *p; p++) *p = map[*p];
}

// Reverses s[0 .. length) in place; for utf8 every multi-byte character
// keeps its byte order.  Malformed sequences are reversed byte-wise.
void ReverseInPlace(char *s, size_t length, CorpusCharset charset) {
  std::reverse(s, s + length);
  if (charset != utf8) return;
  // After the byte reversal a multi-byte character reads as its
  // continuation bytes followed by its lead byte; turn each such run back.
  size_t i = 0;
  while (i < length) {
    size_t start = i;
    while (i < length && IsContinuationByte(static_cast<unsigned char>(s[i]))) i++;
    if (i > start && i < length && (static_cast<unsigned char>(s[i]) & 0xC0) == 0xC0)
      std::reverse(s + start, s + i + 1);
    i++;
  }
}

// Prepares one operand of cl_string_qsort_compare: a copy in buffer when it
// fits, otherwise in spill, canonicalised and reversed as requested.
const char *PrepareOperand(const char *s, char *buffer, std::string &spill, CorpusCharset charset,
                           int flags, int reverse) {
  std::string_view text = s;
  if (flags && charset == utf8 && CanonicalUtf8(s, flags, &spill)) text = spill;
  char *work;
  if (text.size() < kCompareBufferSize) {
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    work = buffer;
  } else {
    if (text.data() != spill.data()) spill.assign(text);
    work = spill.data();
  }
  if (flags && charset != utf8) MapBytes(work, charset, flags);
  if (reverse) ReverseInPlace(work, text.size(), charset);
  return work;
}

int Sign(int v) { return (v > 0) - (v < 0); }

int CompareUnsignedBytes(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  int rc = memcmp(a, b, std::min(la, lb));
  if (rc != 0) return Sign(rc);
  return (la > lb) - (la < lb);
}

// Bytes that are not characters of each 8-bit set, as a predicate.
bool IsInvalidByte(CorpusCharset charset, unsigned char c) {
  if (c < 0x80) return false;
  if (charset == ascii) return true;
  if (c <= 0x9F) return true;
  switch (charset) {
    case latin3:
      return c == 0xA5 || c == 0xAE || c == 0xBE || c == 0xC3 || c == 0xD0 || c == 0xE3 ||
             c == 0xF0;
    case arabic:
      return (c >= 0xA1 && c <= 0xA3) || (c >= 0xA5 && c <= 0xAC) || (c >= 0xAE && c <= 0xBA) ||
             (c >= 0xBC && c <= 0xBE) || c == 0xC0 || c >= 0xF3;
    case greek:
      return c == 0xAE || c == 0xD2 || c == 0xFF;
    case hebrew:
      return c == 0xA1 || (c >= 0xBF && c <= 0xDE) || c == 0xFB || c == 0xFC || c == 0xFF;
    default:
      return false;
  }
}

// Latin-1 byte for a LaTeX accent command and letter, or 0.
unsigned char LatexAccent(char accent, char letter) {
  static const char kVowels[] = "AEIOUaeiou";
  // Per accent, the Latin-1 bytes of the vowels in kVowels order.
  static const unsigned char kUmlaut[] = {0xC4, 0xCB, 0xCF, 0xD6, 0xDC,
                                          0xE4, 0xEB, 0xEF, 0xF6, 0xFC};
  static const unsigned char kAcute[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xDA,
                                         0xE1, 0xE9, 0xED, 0xF3, 0xFA};
  static const unsigned char kCircumflex[] = {0xC2, 0xCA, 0xCE, 0xD4, 0xDB,
                                              0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
  static const unsigned char kGrave[] = {0xC0, 0xC8, 0xCC, 0xD2, 0xD9,
                                         0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
  if (accent == ',') return letter == 'C' ? 0xC7 : letter == 'c' ? 0xE7 : 0;
  if (accent == '~') return letter == 'N' ? 0xD1 : letter == 'n' ? 0xF1 : 0;
  if (accent == '"' && letter == 's') return 0xDF;
  const char *vowel = letter ? strchr(kVowels, letter) : nullptr;
  if (vowel == nullptr) return 0;
  int i = static_cast<int>(vowel - kVowels);
  switch (accent) {
    case '"':
      return kUmlaut[i];
    case '\'':
      return kAcute[i];
    case '^':
      return kCircumflex[i];
    case '`':
      return kGrave[i];
    default:
      return 0;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Converts LaTeX escapes of in into out (at most out_size - 1 bytes and a
// terminator).  out may equal in: the output never runs ahead of the input.
void ConvertLatex(const char *in, char *out, size_t out_size) {
  size_t o = 0;
  auto put = [&](char c) {
    if (o + 1 < out_size) out[o++] = c;
  };
  while (*in) {
    if (in[0] == '\\' && IsDigit(in[1]) && IsDigit(in[2]) && IsDigit(in[3])) {
      int value = ((in[1] - '0') % 8) * 64 + ((in[2] - '0') % 8) * 8 + (in[3] - '0') % 8;
      put(static_cast<char>(value % 256));
      in += 4;
    } else if (in[0] == '\\' && in[1] && LatexAccent(in[1], in[2])) {
      put(static_cast<char>(LatexAccent(in[1], in[2])));
      in += 3;
    } else {
      put(*in++);
    }
  }
  if (out_size > 0) out[o] = '\0';
}

bool IsRegistryIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == '_';
}

char *path_iterator = nullptr;

}  // namespace

namespace cl {

long CanonicalUtf8Simple(const char *s, size_t n, int flags, char *out, size_t size) {
  // With room for the longest possible result no write needs a check: an
  // ASCII byte gives one byte, a longer character at most kFoldedMax bytes.
  static_assert(kFoldedMax <= 2 * cl::kCanonicalGrowth);
  if (size < cl::kCanonicalGrowth * n + 1) return -1;
  flags &= kIgnoreCase | kIgnoreDiacritics;
  const bool fold_case = flags & kIgnoreCase;
  const unsigned char *const start = reinterpret_cast<const unsigned char *>(s);
  const unsigned char *p = start;
  const unsigned char *end = p + n;
  char *o = out;
  // ASCII eight bytes at a time: upper-case letters are the bytes whose
  // value plus 0x80 - 'A' carries into the high bit and whose value plus
  // 0x7F - 'Z' does not (no sum carries out of its byte for bytes below
  // 0x80); the letter's 0x20 bit is that high bit shifted down by two.
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto fold8 = [fold_case](uint64_t x) {
    uint64_t upper = (x + (0x80 - 'A') * kOnes) & ~(x + (0x7F - 'Z') * kOnes) & kHigh;
    return fold_case ? x | upper >> 2 : x;
  };
  while (p < end) {
    uint64_t x;
    while (end - p >= 8) {
      memcpy(&x, p, 8);
      if (x & kHigh) break;
      x = fold8(x);
      memcpy(o, &x, 8);
      p += 8;
      o += 8;
    }
    if (p == end) break;
    // A short ASCII tail after at least eight bytes: fold the last eight
    // bytes again.  The bytes before p that this rereads are ASCII, so they
    // sit at the same distance before o as before p, and are rewritten
    // with the same values.
    if (end - p < 8 && end - start >= 8) {
      memcpy(&x, end - 8, 8);
      if (!(x & kHigh)) {
        x = fold8(x);
        o += end - p;
        memcpy(o - 8, &x, 8);
        break;
      }
    }
    unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char>(fold_case && c - 'A' < 26 ? c + ('a' - 'A') : c);
      p++;
      continue;
    }
    // Strict decoding; whatever it refuses is left to GLib's validation.
    char32_t cp;
    int length = cl::decode_utf8(p, &cp, end - p);
    if (length == 0) return -1;
    const FoldEntry &entry = LookUpFold(cp, flags);
    if (entry.state != kSimple) return -1;
    memcpy(o, entry.bytes, entry.length);
    o += entry.length;
    p += length;
  }
  *o = '\0';
  return o - out;
}

long CanonicalUtf8Reference(const char *s, int flags, char *out, size_t size) {
  std::string canonical;
  if (!CanonicalUtf8Glib(s, flags, &canonical)) return -1;
  if (canonical.size() >= size) return -2;
  memcpy(out, canonical.c_str(), canonical.size() + 1);
  return static_cast<long>(canonical.size());
}

std::string string_sort_key(const char *s, CorpusCharset charset, int flags, int reverse) {
  std::string work;
  if (!(flags && charset == utf8 && CanonicalUtf8(s, flags, &work))) work = s;
  if (flags && charset != utf8) MapBytes(work.data(), charset, flags);
  if (reverse) ReverseInPlace(work.data(), work.size(), charset);
  if (charset != utf8) return work;
  // The two tags keep the malformed strings apart from the collation keys.
  if (!g_utf8_validate(work.c_str(), -1, nullptr)) return '\x02' + work;
  gchar *collation = g_utf8_collate_key(work.c_str(), -1);
  std::string key = '\x01' + std::string(collation);
  g_free(collation);
  return key;
}

}  // namespace cl

extern "C" {

int cl_strcmp(const char *s1, const char *s2) {
  // Signed bytes on purpose: this is the order of every lexicon file.
  const signed char *a = reinterpret_cast<const signed char *>(s1);
  const signed char *b = reinterpret_cast<const signed char *>(s2);
  while (*a == *b) {
    if (*a == 0) return 0;
    a++;
    b++;
  }
  return *a - *b;
}

int cl_string_canonical_buf(char *s, size_t bufsize, CorpusCharset charset, int flags) {
  if (s == nullptr) return 0;
  if (charset != utf8) {
    if (flags) MapBytes(s, charset, flags);
    return 1;
  }
  if (IsAscii(s)) {
    FoldAscii(s, flags);
    return 1;
  }
  std::string canonical;
  if (!CanonicalUtf8(s, flags, &canonical)) return 0;
  if (canonical.size() >= bufsize) return 0;
  memcpy(s, canonical.c_str(), canonical.size() + 1);
  return 1;
}

int cl_string_canonical(char *s, CorpusCharset charset, int flags) {
  if (s == nullptr) return 0;
  return cl_string_canonical_buf(s, strlen(s) + 1, charset, flags);
}

char *cl_string_canonical_dup(const char *s, CorpusCharset charset, int flags) {
  if (charset != utf8) {
    char *copy = cl_strdup(s);
    if (flags) MapBytes(copy, charset, flags);
    return copy;
  }
  if (IsAscii(s)) {
    char *copy = cl_strdup(s);
    FoldAscii(copy, flags);
    return copy;
  }
  std::string canonical;
  return cl_strdup(CanonicalUtf8(s, flags, &canonical) ? canonical.c_str() : s);
}

int cl_string_qsort_compare(const char *s1, const char *s2, CorpusCharset charset, int flags,
                            int reverse) {
  static char *buffer1 = nullptr;
  static char *buffer2 = nullptr;
  std::string spill1, spill2;
  if (flags || reverse) {
    if (buffer1 == nullptr) {
      buffer1 = static_cast<char *>(cl_malloc(kCompareBufferSize));
      buffer2 = static_cast<char *>(cl_malloc(kCompareBufferSize));
    }
    s1 = PrepareOperand(s1, buffer1, spill1, charset, flags, reverse);
    s2 = PrepareOperand(s2, buffer2, spill2, charset, flags, reverse);
  }
  // GLib's collation cannot handle malformed UTF-8 (it would pass NULL on
  // to strcoll); damaged strings fall back to the byte order.
  if (charset == utf8 && g_utf8_validate(s1, -1, nullptr) && g_utf8_validate(s2, -1, nullptr))
    return Sign(g_utf8_collate(s1, s2));
  return CompareUnsignedBytes(s1, s2);
}

char *cl_string_reverse(const char *s, CorpusCharset charset) {
  if (s == nullptr) return nullptr;
  char *copy = cl_strdup(s);
  ReverseInPlace(copy, strlen(copy), charset);
  return copy;
}

int cl_string_validate_encoding(char *s, CorpusCharset charset, int repair) {
  if (charset < ascii || charset > utf8) {
    fprintf(stderr, "CL: Error, unrecognised CorpusCharset in cl_string_validate_encoding.\n");
    return 0;
  }
  if (charset == utf8) return g_utf8_validate(s, -1, nullptr) ? 1 : 0;
  for (unsigned char *p = reinterpret_cast<unsigned char *>(s); *p; p++) {
    if (!IsInvalidByte(charset, *p)) continue;
    if (!repair) return 0;
    *p = '?';
  }
  return 1;
}

int cl_string_zap_controls(char *s, CorpusCharset charset, char replacement, int zap_tabs,
                           int zap_newlines) {
  (void)charset;  // control characters are the same bytes in every set
  int treated = 0;
  char *out = s;
  for (const char *in = s; *in; in++) {
    unsigned char c = static_cast<unsigned char>(*in);
    bool zap = c < 0x20;
    if (c == '\t' && !zap_tabs) zap = false;
    if ((c == '\n' || c == '\r') && !zap_newlines) zap = false;
    if (!zap) {
      *out++ = *in;
      continue;
    }
    treated++;
    if (replacement) *out++ = replacement;
  }
  *out = '\0';
  return treated;
}

char *cl_xml_entity_decode(char *s) {
  if (s == nullptr) return nullptr;
  static const struct {
    const char *entity;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  char *out = s;
  for (const char *in = s; *in;) {
    bool decoded = false;
    if (*in == '&') {
      for (const auto &e : kEntities) {
        size_t n = strlen(e.entity);
        if (strncmp(in, e.entity, n) == 0) {
          *out++ = e.c;
          in += n;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) *out++ = *in++;
  }
  *out = '\0';
  return s;
}

char *cl_string_latex2iso(const char *str, char *result, int result_size) {
  size_t length = strlen(str);
  size_t out_size;
  if (result == nullptr) {
    result = static_cast<char *>(cl_malloc(length + 1));
    out_size = length + 1;
  } else {
    if (result_size <= 0) return result;
    out_size = static_cast<size_t>(result_size);
  }
  if (cl_allow_latex2iso) {
    ConvertLatex(str, result, out_size);
  } else if (result != str) {
    size_t n = std::min(length, out_size - 1);
    memcpy(result, str, n);
    result[n] = '\0';
  }
  return result;
}

int cl_id_validate(const char *s) {
  if (s == nullptr) return 0;
  char c = s[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return 0;
  for (const char *p = s + 1; *p; p++) {
    c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
      return 0;
  }
  return 1;
}

void cl_id_tolower(char *s) {
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s += 'a' - 'A';
}

void cl_id_toupper(char *s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s -= 'a' - 'A';
}

void cl_path_adjust_os(char *path) {
  for (; *path; path++)
    if (*path == '\\') *path = '/';
}

void cl_path_adjust_independent(char *path) { (void)path; }

char *cl_path_get_component(char *path) {
  if (path != nullptr) path_iterator = path;
  if (path_iterator == nullptr) return nullptr;
  while (*path_iterator == ':') path_iterator++;
  if (*path_iterator == '\0') {
    path_iterator = nullptr;
    return nullptr;
  }
  char *component = path_iterator;
  char *end = strchr(component, ':');
  if (end != nullptr) {
    *end = '\0';
    path_iterator = end + 1;
  } else {
    path_iterator = nullptr;
  }
  return component;
}

char *cl_path_registry_quote(const char *path) {
  // A bare word must read back as the same identifier; an all-digit word
  // would be read as a number and lose its leading zeros, and an empty one
  // would vanish, so both are quoted too.
  bool bare = IsRegistryIdChar(path[0]);
  bool all_digits = true;
  for (const char *p = path; *p; p++) {
    if (!(*p >= '0' && *p <= '9')) all_digits = false;
    if (p > path && !(IsRegistryIdChar(*p) || *p == '.' || *p == '\\')) bare = false;
  }
  if (bare && !all_digits) return cl_strdup(path);
  std::string quoted = "\"";
  for (const char *p = path; *p; p++) {
    if (*p == '"' || *p == '\\') quoted += '\\';
    quoted += *p;
  }
  quoted += '"';
  return cl_strdup(quoted.c_str());
}

char *cl_strcpy(char *dst, const char *src) {
  size_t n = strnlen(src, kMaxStrcpy);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

}  // extern "C"
