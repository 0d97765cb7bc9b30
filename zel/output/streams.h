// Output destinations and input sources of commands.
//
// A command that writes fills a Redir with the user's redirection (or none)
// and calls open_stream(): standard output, the pager, a file, or a pipe to
// a command when the redirection starts with "|".  A command that reads
// fills an InputRedir: standard input, a file, or a pipe from a command when
// the name ends with "|".  Opening and running these is the feature: the
// names come from the user's own commands.  In insecure mode (-x) no pipe
// and no pager is ever started (a refused pipe leaves errno EPERM).
//
// A file or pipe that cannot be opened gives 0 or NULL without a message;
// callers report it in their own words.  Only the pager reports its own
// failures (and the fallback it takes).

#ifndef ZEL_OUTPUT_STREAMS_H_
#define ZEL_OUTPUT_STREAMS_H_

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// An output destination; owned by the caller, usually on its stack.  The
// record does not own name and mode.
typedef struct Redir {
  char *name;        // redirection text, or NULL for stdout / the pager
  const char *mode;  // fopen mode of a file: "w" or "a"
  FILE *stream;      // open stream or NULL
  int is_pipe;       // stream was opened with popen
  int is_pager;      // the pipe is the pager
} Redir;

// An input source; owned by the caller.  The record does not own name.
typedef struct InputRedir {
  char *name;   // file name, "command |", or NULL for stdin
  FILE *file;   // open file or NULL
  int is_pipe;  // file was opened with popen (stdin is marked too)
} InputRedir;

// The last pager command that started and closed successfully (owned), or
// NULL.  A pager is probed only when it differs from this one.
extern char *tested_pager;

// Opens the destination of rd (rd->stream and the flags are set here).
// Without a name: the pager when "Paging" is on, "Pager" is set and stdout
// is a terminal, falling back to "more" and then to stdout (with paging
// switched off); otherwise stdout.  charset is the CorpusCharset of the
// text to be shown (for the pager's character set).  Returns 1 if a stream
// is open.
int open_stream(Redir *rd, int charset);
// Closes what open_stream opened; stdout stays open.  Returns 1 on success
// (a pipe whose command exited with status 0).
int close_stream(Redir *rd);

// Opens the source of rd.  Returns 1 if a source is open.
int open_input_stream(InputRedir *rd);
// Closes what open_input_stream opened; stdin stays open.  1 on success.
int close_input_stream(InputRedir *rd);

// fopen with "~" or "$HOME" (any case) at the start of path, alone or
// before "/", replaced by $HOME.  NULL for a NULL or empty path or mode,
// when HOME is needed but unset or empty, when the expanded path is
// longer than 2047 characters, or in a remote session (errno EACCES).
FILE *open_file(const char *path, const char *mode);

// Starts the pager command for writing, after probing it once (started
// and closed; a failing probe gives NULL).  Sets the variable named by
// "LessCharsetVariable" to "utf-8" or "iso8859" for a non-ascii charset.
FILE *open_pager(const char *cmd, int charset);

// Size a buffer passed to open_temporary_file must have.
#define TEMP_FILENAME_BUFSIZE 128

// Creates a new, empty file in /tmp that only this user can access, opens
// it for writing and writes its name into tmp_name_buffer.  The caller
// removes the file when done.  NULL (with a message) on failure.
// REQUIRES: tmp_name_buffer holds TEMP_FILENAME_BUFSIZE bytes.
FILE *open_temporary_file(char *tmp_name_buffer);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// Set while the commands come from a client of the socket server: such a
// command may not name files of the server machine, so open_file opens
// nothing (a redirection, a word-list file) and the options that name
// files, directories or programs cannot be set. Pipes and the pager are
// off already, in insecure mode, which the server sets as well.
extern bool remote_session;

// fopen of a file a command names, for the readers that do not want
// open_file's "~" expansion; NULL (errno EACCES) in a remote session.
FILE *open_command_file(const char *path, const char *mode);

}  // namespace zel

#endif  // __cplusplus

#endif  // ZEL_OUTPUT_STREAMS_H_
