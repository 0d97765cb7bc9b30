// Macros: named, parameterised pieces of Zel text.
//
// A macro call in the input -- "/", the name, the arguments in square or
// round brackets -- is replaced, inside the scanner's input, by the
// macro's body with the arguments put in (expand_macro, called by the
// scanner); the expansion is scanned like typed text and may call other
// macros, but never, directly or indirectly, itself (a macro is marked
// active while its expansion is read).  Macros come from the definition
// commands (define_macro), from macro files (load_macro_file) and from
// the built-in set defined by init_macros.  A macro is identified by its
// name and its number of arguments.
//
// Expansions live on the input stack InputBufferList until they are read
// (yy_input_char pops them, input.h) or removed by the syntax error
// recovery (delete_macro_buffers).  Nested expansions are limited to
// MAX_MACRO_DEPTH levels and one expansion to MAX_MACRO_EXPANSION
// characters; beyond that the call fails with an error instead of
// exhausting the stack or the memory.
//
// Every error is reported through zelmessage at error level and makes the
// operation return 0 (a failed expansion makes the scanner return
// UNDEFINED_MACRO, so the command ends in a syntax error).
//
// Process-global and single-threaded.

#ifndef ZEL_FRONT_MACROS_H_
#define ZEL_FRONT_MACROS_H_

#ifdef __cplusplus
extern "C" {
#endif

#define MAX_MACRO_ARGS 10
#define MAX_MACRO_DEPTH 100
#define MAX_MACRO_EXPANSION (16 * 1024 * 1024)
// The longest line of a macro file, newline excluded.
#define MACRO_FILE_LINE_LENGTH 8192

// One piece of a macro body: literal text (arg -1), an argument (arg 0..9,
// string NULL), or the pseudo-argument "$$" (arg -1, string NULL).
typedef struct _MacroSegment {
  char *string;
  int arg;
  struct _MacroSegment *next;
} MacroSegmentBuffer, *MacroSegment;

typedef struct _MacroEntry {
  char *name;
  int args;                        // 0..MAX_MACRO_ARGS
  char *argnames[MAX_MACRO_ARGS];  // names from the prototype, or NULL
  MacroSegment replacement;        // the body
  int active;                      // 1 while the expansion is being read
  struct _MacroEntry *next;        // next entry of the same bucket
} MacroEntryBuffer, *MacroEntry;

// A chained hash table; new entries go to the head of their bucket.
typedef struct _MacroHashTable {
  MacroEntry *hash;
  int size;
} MacroHashTableBuffer, *MacroHashTable;

// One expansion on the input stack: its text, the read position and the
// macro it expands (NULL once that macro was redefined meanwhile).
typedef struct _InputBuffer {
  char *data;
  int position;
  MacroEntry macro;
  struct _InputBuffer *next;
} InputBufferRec, *InputBuffer;

// The macro table (NULL before init_macros).
extern MacroHashTable MacroHash;
// The innermost expansion first.
extern InputBuffer InputBufferList;
// The arguments of the last expansion (freed when the next one starts).
extern char *macro_arg[MAX_MACRO_ARGS];
// Numbers the pseudo-argument text "_pseudo_%u" of each expansion.
extern unsigned int pseudo_arg_counter;
// Iterator state shared by the macro_iterator_* functions.
extern int iterator_bucket;
extern MacroEntry iterator_entry;

// Creates the table (replacing and freeing an earlier one, and removing
// pending expansions) and defines the built-in macros.
void init_macros(void);

// A new, empty table of find_prime (size) buckets.
MacroHashTable MakeMacroHash(int size);
// A new entry name(args) without body at the head of its bucket.
// REQUIRES: MacroHash != NULL.
MacroEntry MacroHashAdd(const char *name, int args);
MacroEntry MacroHashLookup(const char *name, int args);
// Unlinks and frees the entry; an expansion of it still on the input stack
// stays readable.  An entry that is not in its bucket is reported and left
// alone (generate_code is cleared).
void MacroHashDelete(MacroEntry macro);
// A new empty segment appended at the end of the body.
MacroSegment MacroAddSegment(MacroEntry macro);

// Defines name(args) with the body; with a prototype ("$0=Name $1=..."),
// args is computed from it.  Replaces an existing macro of the same name
// and argument count.  1 on success, 0 on an error (nothing is defined).
int define_macro(const char *name, int args, const char *prototype, const char *body);

// Reads the macro blocks of a macro file (IMPORT lines load further files);
// an error stops the reading of that file, definitions completed before
// stay defined.
void load_macro_file(const char *path);

// Reads the arguments of a call to name through the scanner and pushes the
// expansion onto the input.  1 on success, 0 after an error.
int expand_macro(const char *name);

// The name of a macro file's "MACRO" line (text after the keyword), with
// its argument count or prototype (a new string, or NULL with a count).
// A new string, or NULL when the text is malformed.
char *parse_macro_name(const char *text, int *nargs, char **prototype);

// Cleans a macro file line in place: leading blanks skipped, comments
// removed, trailing white space cut.  The start of the cleaned line, or
// NULL when a quote is left open or the line ends in a lone backslash.
char *preprocess_input_line(char *line);

// Removes every pending expansion (with trace set, printing them first to
// stderr); returns their number.
int delete_macro_buffers(int trace);

// 1 while the scanner reads from a macro expansion.
int yy_input_from_macro(void);

// Adds an expansion buffer of size + 1 bytes on top of the input stack /
// removes the top one (clearing its macro's active mark).
InputBuffer PushInputBuffer(int size);
void PopInputBuffer(void);

// Listing: the macros whose name begins with prefix (NULL: all) on stdout;
// one definition; the bucket statistics on stderr.
void list_macros(const char *prefix);
void print_macro_definition(const char *name, int args);
void macro_statistics(void);

// Iteration for name completion: restart, then each call gives the next
// macro whose name begins with prefix (cut at its first "["), NULL at the
// end.  _next gives the name (owned by the macro) and its argument count,
// _next_prototype a new string "/name[arg,...]".
void macro_iterator_new(void);
char *macro_iterator_next(const char *prefix, int *nargs);
MacroEntry macro_iterator_next_macro(const char *prefix);
char *macro_iterator_next_prototype(const char *prefix);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_MACROS_H_
