// The grammar's own actions: the rules whose work is small and belongs to
// the parser itself (corpus names, the query lock, options, flags, macro
// commands, the pieces that compose documented actions), and the value
// records that the rules pass around.
//
// Ownership follows the grammar: an action here borrows the token strings
// it is given (the grammar frees them afterwards) unless its comment says
// it consumes them.
//
// Under "ParseOnly" commands are recognised but not carried out; only
// option assignments (set NAME VALUE, unlock), "exit" and the end-of-line
// marker still take effect, so that the mode can be left again and the
// input protocol keeps working; nothing goes to the history file.  should_execute() is the test
// every action that carries out a command makes first.

#ifndef ZEL_FRONT_GRAMMAR_ACTIONS_H_
#define ZEL_FRONT_GRAMMAR_ACTIONS_H_

#include "zel/eval/tree_types.h"
#include "zel/front/pending_actions.h"
#include "zel/front/query_builders.h"
#include "zel/results/sorting.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

namespace zel {

// ---- Values of grammar symbols ----------------------------------------------

// A field with an offset ("match[-1]").
struct Anchor {
  int field;
  int offset;
};

// From one anchor to another.
struct AnchorRange {
  Anchor first;
  Anchor last;
};

// Line numbers first .. last of the delete command.
struct LineRange {
  int first;
  int last;
};

// The value of "set NAME VALUE": a number, a text (owned), or a number with
// a unit text ("5 words"); number is -1 for a text alone.
struct OptionValue {
  int number;
  char *text;
  bool with_unit;
};

// The value of a variable definition: '<' (read from a file), '=', '+' or
// '-' and the text (owned).
struct VariableSpec {
  char op;
  char *text;
};

// The base of a target search: "from FIELD [inclusive|exclusive]".
struct TargetBase {
  int field;
  int inclusive;
};

// An attribute name (owned, or NULL) with its flags.
struct AttributeSpec {
  char *name;
  int flags;
};

Anchor make_anchor(int field, int offset);
AnchorRange make_range(Anchor first, Anchor last);
MeetContext token_window(int left, int right);

// ---- Commands ----------------------------------------------------------------

// generate_code is set and "ParseOnly" is off.
bool should_execute();

// After an accepted command: the history line (if the command was valid
// and executed) and a fresh query buffer.
void finish_command();
// The rule "command: error": synchronize, fresh query buffer.
void recover_from_syntax_error();
// The query lock check: when the lock is set, warns, counts the violation,
// empties the query buffer and returns true (the grammar aborts the parse).
bool query_locked();
// "unlock key": false (after reporting the violation; generate_code
// cleared) when key is not the lock's key.
bool unlock(int key);
// "exit".
void request_exit();
// ".EOL.": the line "-::-EOL-::-" on stdout.
void print_end_of_line();

// The corpus named name (consumed), accessed; NULL with a message when it
// is undefined or cannot be accessed.  Under "ParseOnly" names are not
// looked up (NULL without message).
CorpusList *named_corpus(char *name);
// The result of the last query, "Last" (NULL if there is none).
CorpusList *last_result();
// "discard": drops the corpus (NULL: nothing).
void discard(CorpusList *cl);
// "cat" of a set expression: prints it and drops the temporary corpora.
void cat_set_expression(CorpusList *cl, Redir *redir);

// "show" (all corpora), "show WHAT" (var..., sys..., corp..., sub...,
// named, queries), "show cd".
void show_corpora();
void show_named(const char *what);
void show_context_descriptor();

// "set NAME VALUE", "set NAME", "set".
void set_option(const char *name, const OptionValue &value);
void show_option(const char *name);
void show_options();

// The flags "%cdl" (letters without "%"): 1 ignore case, 2 ignore
// diacritics, 4 literal.
int flag_value(const char *letters);
// a, a blank and b in a new string; consumes both.
char *join_strings(char *a, char *b);

// The extension fields of "undump ... with FIELD [FIELD]" (second -1 when
// there is only one): 1 for target, 2 for target and keyword; -1 after the
// syntax error "Invalid extension anchor in undump command".
int undump_extension(int first, int second);

// The variable commands: "show $v", "size $v", "define $v = ...",
// "define $v += $w" / "-= $w", and "define $v = $w" ($v becomes a copy of $w).
void print_variable_command(char *name);
void print_variable_size_command(char *name);
void set_variable_command(char *name, VariableSpec value);
void add_sub_variables_command(char *target, int add, char *source);
void copy_variable(char *target, char *source);

// The macro commands (macros disabled: the error "ZEL macros not
// enabled.").
void define_macro_command(const char *name, int args, const char *prototype, const char *body);
void load_macro_file_command(const char *path);
void list_macros_command(const char *prefix);
void print_macro_command(const char *name, int args);

// "randomize" (seed from the clock) and "randomize N".
void randomize(bool with_seed, int seed);

// "sort ... by ...", "sort ... randomize N", "count ...": run and, for
// sorting, show the result with "AutoShow"; the clause is consumed.
void sort_command(CorpusList *cl, SortClause clause);
void randomize_command(CorpusList *cl, int seed);
void count_command(CorpusList *cl, SortClause clause, int cutoff, Redir *redir);
// A query's "sort by ..." suffix.
void sort_query_result(CorpusList *cl, SortClause clause);

// "delete" with or without a field (mode 2 / 3), and of a line range; only
// for a corpus while the command is valid.
void delete_lines(CorpusList *cl, FieldType field, int mode);
void delete_line_range(CorpusList *cl, const LineRange &lines);

// "cut N": lines 0 .. N-1.  The cut value of a query: |n|.
void cut_lines(CorpusList *cl, int n);
int cut_value(int n);

// do_timing (message) when generate_code is set.
void time_if_valid(const char *message);

// ---- Query parts ----------------------------------------------------------------

// The expand clause of a corpus command, and its absence.
void set_expansion(int direction, const SearchContext &space);
void clear_expansion();
// Entering and leaving the global constraint ("::").
void begin_global_constraint();
void end_global_constraint();
// A bare variable as token pattern, and as the right side of a comparison:
// "%s: no such variable" unless it exists.  Consume name.
Constraint *variable_pattern(char *name);
Constraint *variable_value(char *name);
// "left [not] contains|matches pattern": the multi-value test (op bit 1:
// not, 2 contains, 4 matches) as an equality or inequality; consumes pattern.
Constraint *multi_value_test(Constraint *left, int op, char *pattern, int flags);
// A field name ("match") as the left side of a comparison.
Constraint *field_reference(int field);

}  // namespace zel

#endif  // ZEL_FRONT_GRAMMAR_ACTIONS_H_
