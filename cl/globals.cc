/*
 * Defines the process-wide settings and error code, and turns codes into text. The setters reject
 * or normalise a value before storing it, while cl_error() takes the current cl_errno through
 * cl_error_string() to stderr. The message table is indexed by the negated code, so its order must
 * follow the CDA_* enumeration.
 */
#include "cl/globals.h"

#include <stdio.h>

int cl_debug = 0;
int cl_optimize = 0;
int64_t cl_memory_limit = 0;
int cl_errno = CDA_OK;
int cl_quiet_traces = 0;

namespace {

// Indexed by -code.
const char *const kErrorMessages[] = {
    "CL: No error",
    "CL: NULL passed as attribute argument of function",
    "CL: function called with illegal attribute type",
    "CL: id is out of range",
    "CL: position is out of range",
    "CL: index is out of range",
    "CL: no such string encoded",
    "CL: illegal regular expression/illegal pattern",
    "CL: no structure defined for this position",
    "CL: no alignment defined for this position",
    "CL: error during access of remote data",
    "CL: can't load and/or create necessary data",
    "CL: error in arguments of dynamic call",
    "CL: not enough memory",
    "CL: unspecified error",
    "CL: unimplemented feature/not yet implemented",
    "CL: bad regular expression",
    "CL: invalid feature set (syntax error)",
    "CL: internal buffer overflow",
    "CL: internal data inconsistency",
};
// Follows the table's length: 20 messages accept the codes 0 down to -19.
constexpr int kNumErrors = sizeof(kErrorMessages) / sizeof(kErrorMessages[0]);

}  // namespace

extern "C" {

void cl_set_debug_level(int level) {
  if (level < 0 || level > 2) {
    fprintf(stderr, "cl_set_debug_level(): non-existent level #%d (ignored)\n", level);
    return;
  }
  cl_debug = level;
}

void cl_set_optimize(int state) { cl_optimize = state ? 1 : 0; }

// The number is stored in megabytes, not bytes: 300 stays 300.
void cl_set_memory_limit(int megabytes) { cl_memory_limit = megabytes > 0 ? megabytes : 0; }

const char *cl_error_string(int error_code) {
  // Must come before the negation below: negating the smallest int would overflow, and a positive
  // code would give a negative index.
  if (error_code > 0 || error_code <= -kNumErrors) return "CL: ILLEGAL ERROR NUMBER";
  return kErrorMessages[-error_code];
}

// Leaves cl_errno as it is, so a repeated call reports the same error.
void cl_error(const char *context) {
  const char *message = cl_error_string(cl_errno);
  if (context != nullptr)
    fprintf(stderr, "%s: %s\n", message, context);
  else
    fprintf(stderr, "%s\n", message);
}

}  // extern "C"
