/*
 * Passes variadic trace arguments on to vfprintf, returning first when cl_quiet_traces is set.
 */
#include "zel/output/traces.h"

#include <cstdarg>
#include <cstdio>

#include "cl/globals.h"

namespace zel {

void trace(const char *format, ...) {
  if (cl_quiet_traces) return;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace zel
