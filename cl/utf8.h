// UTF-8 and UTF-16 code units: strict decoding of one UTF-8 sequence and
// the surrogate pairs of UTF-16.
//
// Decoding is strict: overlong forms, surrogates (U+D800..U+DFFF) and
// values above U+10FFFF are not well formed.  The functions are inline
// because the canonicalisation loop in string_canonical.cc and the host's string
// conversion call them once per non-ASCII character.

#ifndef CL_UTF8_H_
#define CL_UTF8_H_

#ifdef __cplusplus

#include <cstddef>
#include <string>

namespace cl {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Length (1 to 4) of the well-formed UTF-8 sequence at p, storing its code
// point in *code_point, or 0 when p does not start one.  Reads at most
// available bytes; with the default it relies on the text ending in a NUL,
// which no multi-byte sequence contains.
inline int decode_utf8(const unsigned char *p, char32_t *code_point,
                       size_t available = static_cast<size_t>(-1)) {
  if (available == 0) return 0;
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  int length;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (available < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *code_point = value;
  return length;
}

// Appends code point c (REQUIRES: c <= U+10FFFF) to out in UTF-16: one unit,
// or a surrogate pair above U+FFFF.
inline void append_utf16(char32_t c, std::u16string *out) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(c));
  }
}

// The code point of the UTF-16 character at units[*i] (of length units),
// advancing *i past a surrogate pair; false for an unpaired surrogate.
inline bool next_utf16(const char16_t *units, size_t length, size_t *i, char32_t *code_point) {
  char32_t c = units[*i];
  if (c >= 0xD800 && c <= 0xDFFF) {
    bool pair = c < 0xDC00 && *i + 1 < length && units[*i + 1] >= 0xDC00 && units[*i + 1] <= 0xDFFF;
    if (!pair) return false;
    c = 0x10000 + ((c - 0xD800) << 10) + (units[++*i] - 0xDC00);
  }
  *code_point = c;
  return true;
}

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_UTF8_H_
