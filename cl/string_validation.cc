/*
 * Checks strings against a character set and strips control characters, both in place. Validation
 * asks GLib about UTF-8 and tests other sets byte by byte, optionally overwriting bad bytes with
 * '?'. Zapping ignores the set and may shorten the string.
 */
#include <glib.h>
#include <stdio.h>

#include "cl/strings.h"

namespace {

// Bytes that are not characters of each 8-bit set, as a predicate.
bool is_invalid_byte(CorpusCharset charset, unsigned char c) {
  if (c < 0x80) return false;
  if (charset == ascii) return true;
  // 0x80 to 0x9F is refused in every 8-bit set, so the switch only lists gaps from 0xA0 up.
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

}  // namespace

extern "C" {

int cl_string_validate_encoding(char *s, CorpusCharset charset, int repair) {
  if (charset < ascii || charset > utf8) {
    fprintf(stderr, "CL: Error, unrecognised CorpusCharset in cl_string_validate_encoding.\n");
    return 0;
  }
  // The repair flag has no effect on UTF-8: malformed text is reported and left unchanged.
  if (charset == utf8) return g_utf8_validate(s, -1, nullptr) ? 1 : 0;
  for (unsigned char *p = reinterpret_cast<unsigned char *>(s); *p; p++) {
    if (!is_invalid_byte(charset, *p)) continue;
    if (!repair) return 0;
    *p = '?';
  }
  return 1;
}

int cl_string_zap_controls(char *s, CorpusCharset charset, char replacement, int zap_tabs,
                           int zap_newlines) {
  (void)charset;  // control characters are the same bytes in every set
  int treated = 0;
  // The write position never passes the read position, since each input byte yields at most one
  // output byte.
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
    // A zero replacement drops the byte, yet it still counts as treated.
    if (replacement) *out++ = replacement;
  }
  *out = '\0';
  return treated;
}

}  // extern "C"
