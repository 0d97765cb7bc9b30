// Error state of the host binding.
//
// Every native call leaves a host error code in ruz_errno (RUZ_OK on
// success); a failing call returns null (or 0) and never raises a Java
// exception, so the host reads the code and the texts afterwards: the
// detail text here and the interpreter's last diagnostic,
// last_zel_error_message (zel/output/messages.h).
#ifndef ZEL_JNI_HOST_ERRORS_H_
#define ZEL_JNI_HOST_ERRORS_H_

#ifdef __cplusplus
extern "C" {
#endif

// Host error codes. The high byte is the group: 0x01 success, 0x02 request
// syntax, 0x04 corpus library, 0x05 interpreter.
enum {
  RUZ_OK = 0x0101,                       // 257
  RUZ_SYNTAX_ERROR = 0x0204,             // 516: malformed corpus/subcorpus/attribute name
  RUZ_CL_NO_SUCH_ATTRIBUTE = 0x0401,     // 1025
  RUZ_CL_WRONG_ATTRIBUTE_TYPE = 0x0402,  // 1026; library code -2
  RUZ_CL_OUT_OF_RANGE = 0x0403,          // 1027; library codes -3, -4, -5
  RUZ_CL_REGEX_ERROR = 0x0404,           // 1028; library codes -7, -16
  RUZ_CL_DATA_ERROR = 0x0405,            // 1029; library code -11
  RUZ_CL_OUT_OF_MEMORY = 0x0406,         // 1030; library code -13
  RUZ_CL_INTERNAL_ERROR = 0x0407,        // 1031; every other library code
  RUZ_ZEL_GROUPING_FAILED = 0x0501,      // 1281
  RUZ_ZEL_NO_SUCH_CORPUS = 0x0502,       // 1282: or it cannot be accessed
  RUZ_ZEL_INVALID_FIELD = 0x0503,        // 1283
  RUZ_ZEL_OUT_OF_RANGE = 0x0504,         // 1284: line range outside the subcorpus
  RUZ_ZEL_LIBRARY_ERROR = 0x0505,        // 1285; library code -20
  RUZ_ZEL_NOT_IMPLEMENTED = 0x0506,      // 1286
  RUZ_ZEL_QUERY_FAILED = 0x0507,         // 1287: a query or command failed (see below)
};

// RUZ_ZEL_QUERY_FAILED: the interpreter did not parse or did not carry out
// the command (its message is last_zel_error_message), the query left no
// result, or the binding refused the text (a character the corpus's
// charset lacks; ruz_error_string says which).

enum { RUZ_ERROR_STRING_SIZE = 1024 };

// Host error code of the last call; initially RUZ_OK.
extern int ruz_errno;

// Detail text of the last failure that has one (the compiler message of a
// bad regular expression, the reason a call before start failed);
// initially "No error.". Always zero-terminated.
extern char ruz_error_string[RUZ_ERROR_STRING_SIZE];

// Stores text in ruz_error_string, cut to RUZ_ERROR_STRING_SIZE - 1 bytes.
// NULL stores the empty text.
void ruz_set_error_string(const char *text);

// The host code for a library code (cl_errno): the mapping of
// throwCLException, without its trace output.
int ruz_code_for_cl_errno(int cl_error_code);

#ifdef __cplusplus
}  // extern "C"

namespace zel::host {

// The mapping of throwCLException without its messages, which the host
// binding and the socket server word differently: sets ruz_errno from
// cl_errno and, for a bad regular expression, copies the compiler's message
// into ruz_error_string. False when cl_errno is a code the mapping does not
// list (CDA_OK is listed).
bool map_cl_errno();

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_HOST_ERRORS_H_
