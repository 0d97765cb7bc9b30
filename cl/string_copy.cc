#include <string.h>

#include "cl/strings.h"

namespace {

// Longest copy made by cl_strcpy, excluding the terminator.
constexpr size_t kMaxStrcpy = 8191;

}  // namespace

extern "C" {

char *cl_strcpy(char *dst, const char *src) {
  size_t n = strnlen(src, kMaxStrcpy);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

}  // extern "C"
