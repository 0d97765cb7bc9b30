// Library-wide settings and the library error code.
//
// Every accessor of the corpus library leaves its outcome in cl_errno:
// CDA_OK on success, one of the negative CDA_* codes on failure.  The
// settings are plain process-global variables; the library is used from one
// thread at a time.

#ifndef CL_GLOBALS_H_
#define CL_GLOBALS_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Debug level 0, 1 or 2; from 1 on the library prints diagnostics to stderr.
extern int cl_debug;
// 1 switches on the regular-expression optimiser.
extern int cl_optimize;
// Memory budget in megabytes for building reverse indexes; 0 = no limit.
extern int64_t cl_memory_limit;
// Error code of the last library call (CDA_OK or a negative CDA_* code).
extern int cl_errno;
// 0 (the default): the library and the interpreter print their trace lines
// (file mappings, start-up steps, registry scanning) to stderr as always.
// Non-zero silences exactly those lines, never a diagnostic; the stand-alone
// programs set it unless they are given a debug option (-d).
extern int cl_quiet_traces;

enum {
  CDA_OK = 0,
  CDA_NULL_ATTRIBUTE = -1,
  CDA_WRONG_ATTRIBUTE_TYPE = -2,
  CDA_ID_OUT_OF_RANGE = -3,
  CDA_POSITION_OUT_OF_RANGE = -4,
  CDA_INDEX_OUT_OF_RANGE = -5,
  CDA_NO_SUCH_STRING = -6,
  CDA_ILLEGAL_PATTERN = -7,
  CDA_NO_STRUCTURE = -8,
  CDA_NO_ALIGNMENT = -9,
  CDA_REMOTE_ERROR = -10,
  CDA_NO_DATA = -11,
  CDA_DYNAMIC_ARGS = -12,
  CDA_NO_MEMORY = -13,
  CDA_UNSPECIFIED = -14,
  CDA_NOT_IMPLEMENTED = -15,
  CDA_BAD_REGEX = -16,
  CDA_BAD_FEATURE_SET = -17,
  CDA_BUFFER_OVERFLOW = -18,
  CDA_INCONSISTENT_DATA = -19
};

// Sets cl_debug to level if it is 0, 1 or 2; any other value is reported on
// stderr and ignored.
void cl_set_debug_level(int level);
// cl_optimize becomes 1 if state is non-zero, else 0.
void cl_set_optimize(int state);
// Values of 0 or below mean "no limit" (stored as 0).
void cl_set_memory_limit(int megabytes);

// The constant message for an error code; never NULL.  Unknown codes give
// "CL: ILLEGAL ERROR NUMBER".
const char *cl_error_string(int error_code);
// Prints the message of the current cl_errno to stderr, followed by
// ": context" unless context is NULL.
void cl_error(const char *context);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_GLOBALS_H_
