// Dynamic attributes: values computed by an external program.
//
// A dynamic attribute carries a call string, a result type and a list of
// declared argument types (see attributes.h).  cl_dynamic_call() checks the
// actual arguments against the declaration, substitutes them for the
// references $1, $2, ... of the call string, runs the command line through
// /bin/sh with its standard output read as a pipe and reads one value of the
// declared result type from the output.
//
// Quoting.  A string value never becomes shell syntax: it is written as a
// single-quoted word ('it'\''s' for it's), so quotes, $, backquotes,
// semicolons and newlines in it are taken literally.  The call string's own
// quoting is followed: a reference inside '...' or "..." of the call string
// is spliced so that the value stays literal there too.  A string value
// referenced where no quoting can keep it literal (inside backquotes, inside
// ${...}, in a here-document or after a comment sign) fails the call.
//
// Decisions of this implementation:
//  - The command line may be at most CL_DYNAMIC_MAX_COMMAND bytes long.  A
//    longer one fails the call; it is never truncated (a truncated command
//    line could mean something else) and nothing is run.
//  - When the program writes no output at all, the result is the one for
//    output that does not begin with a number: -1 for ATTAT_POS and
//    ATTAT_INT, 0.0 for ATTAT_FLOAT, and for ATTAT_STRING an empty string
//    (a program that writes an empty line gives "\n").  The call succeeds.
//    Numbers outside the int range count as no number (-1).

#ifndef CL_DYNAMIC_H_
#define CL_DYNAMIC_H_

#include "cl/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CL_DYNAMIC_MAX_COMMAND = 65535 };
// Size of TypedValue.string_buffer.
enum { CL_DYN_STRING_SIZE = 2048 };
// Longest first line of output read as a string result, line end included.
enum { CL_DYNAMIC_MAX_RESULT = 8191 };

// A typed value: an argument or the result of a dynamic call, and the value
// of a leaf in query evaluation.  type is an ATTAT_* code; the member of
// value that is used follows from it (number for ATTAT_POS and ATTAT_INT,
// text for ATTAT_STRING, real for ATTAT_FLOAT, parefres for ATTAT_PAREF).
typedef struct TypedValue {
  int type;
  union {
    int number;
    char *text;
    double real;
    struct {
      Attribute *attr;
      int lexicon_id;
    } parefres;
  } value;
  char string_buffer[CL_DYN_STRING_SIZE];
} TypedValue;

// Runs attr with the nargs values of args.  Returns 1 with CDA_OK and the
// value in *result; an ATTAT_STRING result is a new string from cl_malloc
// that the caller frees.  Returns 0 with CDA_DYNAMIC_ARGS and result->type
// ATTAT_NONE when the arguments do not fit the declaration, the call string
// is malformed, the program cannot be started or the result type is not
// one of POS, INT, FLOAT, STRING.  NULL attr: -1 with CDA_NULL_ATTRIBUTE;
// not dynamic: -2 with CDA_WRONG_ATTRIBUTE_TYPE.
// REQUIRES: result != NULL.
int cl_dynamic_call(Attribute *attr, TypedValue *result, TypedValue *args, int nargs);

// The number of declared arguments; with an ATTAT_VAR in the list, minus the
// number of arguments declared before it.  NULL: -1 (CDA_NULL_ATTRIBUTE);
// not dynamic: -2 (CDA_WRONG_ATTRIBUTE_TYPE).
int cl_dynamic_numargs(Attribute *attr);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <vector>

namespace cl {

// Builds the command line for call string |call| and the actual arguments
// args[0..nargs-1]; |var_from| is the index of the declared ATTAT_VAR (a
// reference at or after it expands to all arguments from there on) or -1.
// Returns false for a reference $0 or $N with N > nargs, a value that
// cannot be written or quoted safely, or a line longer than
// CL_DYNAMIC_MAX_COMMAND.
bool dynamic_command_line(const char *call, const TypedValue *args, int nargs, int var_from,
                          std::string *command);

}  // namespace cl
#endif

#endif  // CL_DYNAMIC_H_
