// Helpers for the owned strings of option variables and corpus-list
// entries, and for numbers given as text.

#ifndef ZEL_FRONT_OPTIONS_UTIL_H_
#define ZEL_FRONT_OPTIONS_UTIL_H_

#include <climits>
#include <cstdlib>

#include "cl/memory.h"

namespace zel {

// A new copy of text (cl_strdup), or NULL for NULL.
inline char *copy_or_null(const char *text) { return text ? cl_strdup(text) : nullptr; }

// Frees the string *variable holds and stores value (owned) instead.
inline void replace_string(char **variable, char *value) {
  free(*variable);
  *variable = value;
}

// atoi without its undefined behaviour on overflow: out-of-range numbers
// are clamped, text that is not a number gives 0.
inline int to_int(const char *text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace zel

#endif  // ZEL_FRONT_OPTIONS_UTIL_H_
