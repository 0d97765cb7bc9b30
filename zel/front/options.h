// Options of the query processor.
//
// Every option is a row of the table zeloptions, bound to one global
// variable; zel/front/option_list.h lists them, one line each.  Options get
// their defaults (from the table or from an environment variable) and the
// command-line arguments in parse_options(), and change afterwards through
// the "set" command, which calls the setters.
// Some options run a side effect when they change (switching the print mode
// or the matching strategy, reloading corpora).
//
// String option variables always hold a string owned by the option (or
// NULL); the setters and the defaults free the value they replace.

#ifndef ZEL_FRONT_OPTIONS_H_
#define ZEL_FRONT_OPTIONS_H_

#include <stdio.h>

#include "zel/front/option_list.h"

#ifdef __cplusplus
extern "C" {
#endif

// Value types of options (field `type` of ZelOption).
enum {
  OPTION_INTEGER = 0,
  OPTION_STRING = 1,
  OPTION_BOOLEAN = 2,
  OPTION_CONTEXT = 3,
};

// Bit of field `flags`: the row is listed for every user; rows without it
// are listed only when "UserLevel" is above 0.
#define OPTION_VISIBLE_IN_LISTING 1

// One row of zeloptions.
typedef struct {
  const char *abbrev;          // short name or NULL
  const char *name;            // long name; NULL ends the table
  int type;                    // OPTION_*
  void *address;               // int * or char ** (OPTION_CONTEXT: &CD)
  const char *default_string;  // for string rows, or NULL
  int default_int;             // for integer and boolean rows
  const char *envvar;          // environment variable giving the default
  int side_effect;             // code run by execute_side_effects
  int flags;                   // OPTION_VISIBLE_IN_LISTING or 0
} ZelOption;

// The option table, ending with a row whose name is NULL.
extern ZelOption zeloptions[];

// The variables bound to options: one global per row of option_list.h (an
// ALIAS row shares the variable of an earlier row), int for integer and
// boolean rows, char * for string rows.  "Context", "LeftContext" and
// "RightContext" are bound to the display context descriptor CD
// (zel/output/context_descriptor.h).
#define ZEL_DECLARE_INT_OPTION(name, abbrev, variable, ...) extern int variable;
#define ZEL_DECLARE_STRING_OPTION(name, abbrev, variable, ...) extern char *variable;
#define ZEL_DECLARE_NO_OPTION(...)
ZEL_OPTION_LIST(ZEL_DECLARE_INT_OPTION, ZEL_DECLARE_INT_OPTION, ZEL_DECLARE_STRING_OPTION,
                ZEL_DECLARE_NO_OPTION, ZEL_DECLARE_NO_OPTION)
#undef ZEL_DECLARE_INT_OPTION
#undef ZEL_DECLARE_STRING_OPTION
#undef ZEL_DECLARE_NO_OPTION

// Matching strategies (values of matching_strategy).
enum {
  TRADITIONAL_MODE = 0,
  SHORTEST_MATCH = 1,
  STANDARD_MATCH = 2,
  LONGEST_MATCH = 3,
};
// The strategy named by "MatchingStrategy".
extern int matching_strategy;

// Settings that are not options: set by the defaults and the arguments only.
extern int insecure;               // -x count: no pipes, no pager, no external sort/group
extern int handle_sigpipe;         // broken-pipe handling while printing (-S toggles)
extern int rangeoutput;            // -i: print matching ranges only
extern int batchmode;              // -f: commands come from batchfd
extern FILE *batchfd;              // the batch command file (stdin for "-")
extern char *zel_init_file;        // -I: init file, or NULL for the default
extern char *zel_macro_init_file;  // -M: macro init file, or NULL
extern int inhibit_activation;     // -F count
extern char *query_string;         // -E: the query to run, or NULL
extern int private_server;         // -1
extern int server_port;            // -P in the server; 0 means the default port
extern int server_quit;            // -q
extern int localhost;              // -L count in the server
extern char *progname;             // argv[0] of the last parse_options

// Sets every option to its default (table or environment variable) and
// resets the settings above.
void set_default_option_values(void);

// Sets the defaults, then applies the arguments argv[1..argc-1] for the
// application kind which_app, stopping at the first non-option (which is
// left at argv[optind]).  May be called again in the same process: every
// call starts from the defaults.
//
// Returns 1 when the caller should go on, 0 when it should stop (a usage
// error, -h, -v).  The stand-alone kinds 1 and 2 end the process instead,
// as their users expect of a command line; kind 3 (the server and the
// embedded mode inside a host process) never ends the process here.
int parse_options(int argc, char **argv);

// Index of the row named name (compared without case), else of the row with
// that abbreviation, else -1.
int find_option(const char *name);

// The setters return NULL on success or a constant error text.  They never
// keep the pointers they are given: texts are copied.
const char *set_integer_option_value(const char *opt_name, int value);
const char *set_string_option_value(const char *opt_name, const char *value);
// unit: NULL or "character(s)"/"char(s)" for characters, "word(s)" for
// tokens, anything else names a structural attribute.
const char *set_context_option_value(const char *opt_name, const char *unit, int width);

// Both accept every value.
int validate_string_option_value(int opt, const char *value);
int validate_integer_option_value(int opt, int value);

// Runs the side effect of row opt (after its value changed).
void execute_side_effects(int opt);

// Prints row opt / all rows the user may see to stdout.
void print_option_value(int opt);
void print_option_values(void);

// A newly allocated copy of text with a leading "~" (alone or before "/")
// replaced by $HOME and every "$name" by the value of that environment
// variable.  Unset variables are reported and left in the text.
char *expand_filename(const char *text);

// Prints the usage text of which_app to stderr.  In kinds 1 and 2 it then
// ends the process with exit status 1; otherwise it returns.
void zel_usage(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_OPTIONS_H_
