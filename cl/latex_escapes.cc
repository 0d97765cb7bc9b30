/*
 * Turns LaTeX accent commands and three-digit octal escapes into Latin-1 bytes.
 * cl_string_latex2iso picks the output buffer, then either runs convert_latex or, with the global
 * switch off, copies the text unchanged. Unknown escapes pass through as they stand.
 */
#include <string.h>

#include <algorithm>

#include "cl/memory.h"
#include "cl/strings.h"

int cl_allow_latex2iso = 0;

namespace {

// Latin-1 byte for a LaTeX accent command and letter, or 0.
unsigned char latex_accent(char accent, char letter) {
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
  // strchr also finds the terminator, so a zero letter must be kept out: it would give index 10,
  // past the tables.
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Converts LaTeX escapes of in into out (at most out_size - 1 bytes and a
// terminator).  out may equal in: the output never runs ahead of the input.
void convert_latex(const char *in, char *out, size_t out_size) {
  size_t o = 0;
  // Keeps one byte free for the terminator and drops what does not fit.
  auto put = [&](char c) {
    if (o + 1 < out_size) out[o++] = c;
  };
  while (*in) {
    // The tests stop at the first mismatch, so they do not read past the terminator.
    if (in[0] == '\\' && is_digit(in[1]) && is_digit(in[2]) && is_digit(in[3])) {
      // Digits 8 and 9 wrap to 0 and 1: \989 becomes 1, 0, 1, or 65, "A".
      int value = ((in[1] - '0') % 8) * 64 + ((in[2] - '0') % 8) * 8 + (in[3] - '0') % 8;
      put(static_cast<char>(value % 256));
      in += 4;
    } else if (in[0] == '\\' && in[1] && latex_accent(in[1], in[2])) {
      put(static_cast<char>(latex_accent(in[1], in[2])));
      in += 3;
    } else {
      put(*in++);
    }
  }
  if (out_size > 0) out[o] = '\0';
}

}  // namespace

extern "C" {

char *cl_string_latex2iso(const char *str, char *result, int result_size) {
  size_t length = strlen(str);
  size_t out_size;
  // The new buffer belongs to the caller, and result_size is ignored. No conversion lengthens the
  // text, so length + 1 is enough.
  if (result == nullptr) {
    result = static_cast<char *>(cl_malloc(length + 1));
    out_size = length + 1;
  } else {
    if (result_size <= 0) return result;
    out_size = static_cast<size_t>(result_size);
  }
  if (cl_allow_latex2iso) {
    convert_latex(str, result, out_size);
  } else if (result != str) {
    // In place there is nothing to copy, and memcpy must not get overlapping buffers.
    size_t n = std::min(length, out_size - 1);
    memcpy(result, str, n);
    result[n] = '\0';
  }
  return result;
}

}  // extern "C"
