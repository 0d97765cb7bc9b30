// Command input: where the scanner's characters come from, the text of the
// current command, and the drivers that parse command strings and files.
//
// yy_input_char() delivers one character at a time to the scanner: from the
// innermost macro expansion (macros.h) first, else from the command string
// of zel_parse_string, else from the current input file yyin.  Characters
// that do not come from macro expansions are also recorded in QueryBuffer,
// the text of the command being read, which syntax errors quote, the
// history file receives and query results keep.
//
// The query buffer holds at most QUERY_BUFFER_SIZE - 1 characters.  A
// command that does not fit overflows it: the buffer is emptied and stays
// empty for the rest of that command (QueryBufferOverflow counts), so the
// command still runs, whole, but leaves no text behind; it is never
// recorded truncated.
//
// Process-global and single-threaded: one command is read at a time.

#ifndef ZEL_FRONT_INPUT_H_
#define ZEL_FRONT_INPUT_H_

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// The command string being parsed by zel_parse_string, or NULL when input
// comes from a file; the index of its next character.
extern const char *zel_input_string;
extern int zel_input_string_position;

// Suspended input files of nested zel_parse_file calls.
#define MAX_NESTED_FILES 20
extern FILE *zel_files[MAX_NESTED_FILES];
extern int zel_file_p;

// The text of the current command, zero-terminated.
#define QUERY_BUFFER_SIZE 2048
extern char QueryBuffer[QUERY_BUFFER_SIZE];
extern int QueryBufferP;
extern int QueryBufferOverflow;

// Set while an init file or the macro init file is read: nothing is
// recorded in the query buffer, and parse errors are not announced on
// stderr in child-process mode.
extern int reading_zelrc;

// The next input character (0..255), or 0 / EOF (-1) at the end of the
// input.  The zero byte that ends a command string is delivered (and
// recorded) once; after it the string gives 0 without reading further.
int yy_input_char(void);

// Empties the query buffer and clears QueryBufferOverflow.
void resetQueryBuffer(void);

// Parses and executes the commands of the zero-terminated string.  Returns
// 1 when every command parsed and no corpus command was refused (a query or
// corpus name with an error, see corpus_commands.h; the commands after it
// still run), 0 otherwise; after a command that did not parse the rest is
// not parsed, and neither the scanner's read-ahead nor the pending
// macro expansions of the string are kept for the next call.  In server
// mode (which_app 3) the scanner starts afresh and the string must hold
// exactly one command: anything after it, white space included, is refused
// with "Multiple commands on a single line not allowed in ZELserver mode."
// (the first command has run).
int zel_parse_string(const char *s);

// Parses and executes the commands of an open file until its end (or until
// "exit").  With exit_on_parse_errors a command that does not parse stops
// the file and gives 0; otherwise parsing goes on with the next command.
// Also 0 when MAX_NESTED_FILES files are suspended already.  Closes fd
// unless it is stdin; afterwards the previous input file is current again.
// REQUIRES: fd != NULL.
int zel_parse_file(FILE *fd, int exit_on_parse_errors);

#ifdef __cplusplus
}  // extern "C"

#include <string>

namespace zel {

// The prompt zel_parse_file prints before each command read from stdin:
// "NAME> " for a corpus, "MOTHER:NAME[SIZE]> " for a subcorpus of SIZE
// matches, "[no corpus]> " without a current corpus.
std::string prompt_text();

}  // namespace zel
#endif

#endif  // ZEL_FRONT_INPUT_H_
