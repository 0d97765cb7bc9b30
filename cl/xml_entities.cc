/*
 * Decodes the five predefined XML entities in place: each is longer than its character, so writing
 * never overtakes reading.
 */
#include <string.h>

#include "cl/strings.h"

extern "C" {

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
    // An ampersand starting no listed entity is copied unchanged.
    if (!decoded) *out++ = *in++;
  }
  *out = '\0';
  return s;
}

}  // extern "C"
