#include "cl/string_canonical.h"

#include <glib.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "cl/memory.h"
#include "cl/strings.h"
#include "cl/utf8.h"

namespace {

constexpr int kIgnoreCase = 1;
constexpr int kIgnoreDiacritics = 2;

// The UTF-8 canonical form of s through GLib, the definition of the
// canonical form.  Returns false (after the message) if s is not valid UTF-8.
bool canonical_utf8_glib(const char *s, int flags, std::string *out) {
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
// characters, so instead of the GLib pipeline above (two normalisations,
// folding, several allocations per string) a string's canonical form is the
// concatenation of the canonical forms of its single characters, each
// computed once by GLib and cached.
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
  std::atomic<uint8_t> state;  // set last, once the rest is filled in
  uint8_t length;
  char bytes[kFoldedMax];
};
static_assert(std::atomic<uint8_t>::is_always_lock_free);

constexpr uint32_t kCodePoints = 0x110000;
constexpr int kPageBits = 8;
// Cache pages of 256 code points, per value of flags & 3, made on first use.
// Threads may canonicalise at the same time: a filled entry is read
// without a lock, filling one (and everything below) happens under
// fold_mutex.
std::atomic<FoldEntry *> fold_pages[4][kCodePoints >> kPageBits];
std::mutex fold_mutex;

// Bit set of the code points that are the second half of some canonical
// decomposition, i.e. that may compose with the character before them.
uint64_t *composes_backward = nullptr;

void find_backward_composers() {
  composes_backward = static_cast<uint64_t *>(cl_calloc(kCodePoints / 64, sizeof(uint64_t)));
  for (gunichar c = 0; c < kCodePoints; c++) {
    gunichar a, b;
    if (g_unichar_decompose(c, &a, &b) && b != 0 && b < kCodePoints)
      composes_backward[b / 64] |= uint64_t{1} << (b % 64);
  }
}

bool is_simple_character(gunichar c) {
  if (composes_backward == nullptr) find_backward_composers();
  char utf[8];
  utf[g_unichar_to_utf8(c, utf)] = '\0';
  gchar *decomposed = g_utf8_normalize(utf, -1, G_NORMALIZE_NFD);
  if (decomposed == nullptr) return false;
  gunichar first = g_utf8_get_char(decomposed);
  g_free(decomposed);
  return g_unichar_combining_class(first) == 0 && !g_unichar_ismark(first) &&
         !(composes_backward[first / 64] >> (first % 64) & 1);
}

const FoldEntry &look_up_fold(gunichar c, int flags) {
  std::atomic<FoldEntry *> &slot = fold_pages[flags][c >> kPageBits];
  const int index = c & ((1 << kPageBits) - 1);
  FoldEntry *page = slot.load(std::memory_order_acquire);
  if (page != nullptr && page[index].state.load(std::memory_order_acquire) != kUnknown)
    return page[index];
  std::lock_guard<std::mutex> lock(fold_mutex);
  page = slot.load(std::memory_order_relaxed);
  if (page == nullptr) {
    page = static_cast<FoldEntry *>(cl_calloc(1 << kPageBits, sizeof(FoldEntry)));
    slot.store(page, std::memory_order_release);
  }
  FoldEntry &entry = page[index];
  if (entry.state.load(std::memory_order_relaxed) != kUnknown) return entry;
  uint8_t state = kComplex;
  if (is_simple_character(c)) {
    char utf[8];
    utf[g_unichar_to_utf8(c, utf)] = '\0';
    std::string folded;
    if (canonical_utf8_glib(utf, flags, &folded) && folded.size() <= kFoldedMax) {
      memcpy(entry.bytes, folded.data(), folded.size());
      entry.length = static_cast<uint8_t>(folded.size());
      state = kSimple;
    }
  }
  entry.state.store(state, std::memory_order_release);
  return entry;
}

// Lexicons are mostly ASCII, and for ASCII the Unicode pipeline (NFD, mark
// removal, NFC, full case folding) reduces to lower-casing A-Z.  Checking
// for it first spares the allocations of the GLib calls.
bool is_ascii(const char *s) {
  for (; *s; s++)
    if (static_cast<unsigned char>(*s) >= 0x80) return false;
  return true;
}

void fold_ascii(char *s, int flags) {
  if (!(flags & kIgnoreCase)) return;
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s += 'a' - 'A';
}

}  // namespace

namespace cl {

bool canonical_utf8(const char *s, int flags, std::string *out) {
  size_t n = strlen(s);
  out->resize(kCanonicalGrowth * n + 1);
  long length = canonical_utf8_simple(s, n, flags, out->data(), out->size());
  if (length >= 0) {
    out->resize(length);
    return true;
  }
  return canonical_utf8_glib(s, flags, out);
}

void map_bytes(char *s, CorpusCharset charset, int flags) {
  const unsigned char *map = cl_string_maptable(charset, flags);
  for (unsigned char *p = reinterpret_cast<unsigned char *>(s); *p; p++) *p = map[*p];
}

long canonical_utf8_simple(const char *s, size_t n, int flags, char *out, size_t size) {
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
  // Why this is fast: most lexicon strings are ASCII words of four to
  // seven bytes, which the loops below would fold byte by byte (a branch
  // per byte, mispredicted as lengths vary).  Two overlapping four-byte
  // loads cover such a string: folded as one word and stored back the same
  // way, the bytes read twice are written twice with the same value.  A
  // string with any byte from 0x80 on goes the general way.
  if (n >= 4 && n < 8) {
    uint32_t head, tail;
    memcpy(&head, p, 4);
    memcpy(&tail, end - 4, 4);
    uint64_t x = head | uint64_t{tail} << 32;
    if (!(x & kHigh)) {
      x = fold8(x);
      head = static_cast<uint32_t>(x);
      tail = static_cast<uint32_t>(x >> 32);
      memcpy(out, &head, 4);
      memcpy(out + n - 4, &tail, 4);
      out[n] = '\0';
      return static_cast<long>(n);
    }
  }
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
    const FoldEntry &entry = look_up_fold(cp, flags);
    if (entry.state.load(std::memory_order_relaxed) != kSimple) return -1;
    memcpy(o, entry.bytes, entry.length);
    o += entry.length;
    p += length;
  }
  *o = '\0';
  return o - out;
}

long canonical_utf8_reference(const char *s, int flags, char *out, size_t size) {
  std::string canonical;
  if (!canonical_utf8_glib(s, flags, &canonical)) return -1;
  if (canonical.size() >= size) return -2;
  memcpy(out, canonical.c_str(), canonical.size() + 1);
  return static_cast<long>(canonical.size());
}

}  // namespace cl

extern "C" {

int cl_string_canonical_buf(char *s, size_t bufsize, CorpusCharset charset, int flags) {
  if (s == nullptr) return 0;
  if (charset != utf8) {
    if (flags) cl::map_bytes(s, charset, flags);
    return 1;
  }
  if (is_ascii(s)) {
    fold_ascii(s, flags);
    return 1;
  }
  std::string canonical;
  if (!cl::canonical_utf8(s, flags, &canonical)) return 0;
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
    if (flags) cl::map_bytes(copy, charset, flags);
    return copy;
  }
  if (is_ascii(s)) {
    char *copy = cl_strdup(s);
    fold_ascii(copy, flags);
    return copy;
  }
  std::string canonical;
  return cl_strdup(cl::canonical_utf8(s, flags, &canonical) ? canonical.c_str() : s);
}

}  // extern "C"
