/*
 * Validates identifiers and changes their case in place by explicit ASCII ranges, independent of
 * the locale.
 */
#include "cl/strings.h"

extern "C" {

int cl_id_validate(const char *s) {
  if (s == nullptr) return 0;
  char c = s[0];
  // Capitals pass only in first place: "Word" is valid, "wOrd" is not.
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

}  // extern "C"
