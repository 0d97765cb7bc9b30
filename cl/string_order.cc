#include <glib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cl/memory.h"
#include "cl/string_canonical.h"
#include "cl/strings.h"

namespace {

// Size of each of the two comparison buffers of cl_string_qsort_compare.
constexpr size_t kCompareBufferSize = 16384;

bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reverses s[0 .. length) in place; for utf8 every multi-byte character
// keeps its byte order.  Malformed sequences are reversed byte-wise.
void reverse_in_place(char *s, size_t length, CorpusCharset charset) {
  std::reverse(s, s + length);
  if (charset != utf8) return;
  // After the byte reversal a multi-byte character reads as its
  // continuation bytes followed by its lead byte; turn each such run back.
  size_t i = 0;
  while (i < length) {
    size_t start = i;
    while (i < length && is_continuation_byte(static_cast<unsigned char>(s[i]))) i++;
    if (i > start && i < length && (static_cast<unsigned char>(s[i]) & 0xC0) == 0xC0)
      std::reverse(s + start, s + i + 1);
    i++;
  }
}

// Prepares one operand of cl_string_qsort_compare: a copy in buffer when it
// fits, otherwise in spill, canonicalised and reversed as requested.
const char *prepare_operand(const char *s, char *buffer, std::string &spill, CorpusCharset charset,
                            int flags, int reverse) {
  std::string_view text = s;
  if (flags && charset == utf8 && cl::canonical_utf8(s, flags, &spill)) text = spill;
  char *work;
  if (text.size() < kCompareBufferSize) {
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    work = buffer;
  } else {
    if (text.data() != spill.data()) spill.assign(text);
    work = spill.data();
  }
  if (flags && charset != utf8) cl::map_bytes(work, charset, flags);
  if (reverse) reverse_in_place(work, text.size(), charset);
  return work;
}

int sign_of(int v) { return (v > 0) - (v < 0); }

int compare_unsigned_bytes(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  int rc = memcmp(a, b, std::min(la, lb));
  if (rc != 0) return sign_of(rc);
  return (la > lb) - (la < lb);
}

}  // namespace

namespace cl {

std::string string_sort_key(const char *s, CorpusCharset charset, int flags, int reverse) {
  std::string work;
  if (!(flags && charset == utf8 && cl::canonical_utf8(s, flags, &work))) work = s;
  if (flags && charset != utf8) cl::map_bytes(work.data(), charset, flags);
  if (reverse) reverse_in_place(work.data(), work.size(), charset);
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
    s1 = prepare_operand(s1, buffer1, spill1, charset, flags, reverse);
    s2 = prepare_operand(s2, buffer2, spill2, charset, flags, reverse);
  }
  // GLib's collation cannot handle malformed UTF-8 (it would pass NULL on
  // to strcoll); damaged strings fall back to the byte order.
  if (charset == utf8 && g_utf8_validate(s1, -1, nullptr) && g_utf8_validate(s2, -1, nullptr))
    return sign_of(g_utf8_collate(s1, s2));
  return compare_unsigned_bytes(s1, s2);
}

char *cl_string_reverse(const char *s, CorpusCharset charset) {
  if (s == nullptr) return nullptr;
  char *copy = cl_strdup(s);
  reverse_in_place(copy, strlen(copy), charset);
  return copy;
}

}  // extern "C"
