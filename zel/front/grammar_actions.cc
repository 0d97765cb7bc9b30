/*
 * Carries out the parser's small actions, handing the real work to the corpus, option, variable,
 * macro and sorting modules. The actions are tied together by shared globals: an error clears
 * generate_code, and later actions of the same command then see it cleared and do nothing. Actions
 * that get an owned string or sort clause must release it or pass it on even when the command is
 * not executed, so cleanup stands outside the execution test. A command normally ends in
 * finish_command, and after a syntax error in recover_from_syntax_error; both empty the query
 * buffer.
 */
#include "zel/front/grammar_actions.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/memory.h"
#include "cl/random.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/constraint_builders.h"
#include "zel/front/input.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/front/result_commands.h"
#include "zel/front/variable_commands.h"
#include "zel/front/variables.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"

namespace zel {

namespace {

// These wrappers fix the argument of show_corpora_files, so that the table below can hold plain
// functions without parameters.
void show_system_corpora() { show_corpora_files(SYSTEM); }
void show_subcorpora() { show_corpora_files(SUB); }

// The words of "show WHAT", compared without case: by prefix or whole.
struct ShowTarget {
  const char *word;
  // When set, the typed word only has to begin with the table word: "variables" matches "var", but
  // "va" does not.
  bool prefix;
  void (*show)();
};

// The first match wins. No entry is the beginning of another, so the order does not matter now; a
// new entry such as "s" would have to follow "sys" and "sub".
constexpr ShowTarget kShowTargets[] = {
    {"var", true, do_PrintAllVariables}, {"sys", true, show_system_corpora},
    {"corp", true, show_system_corpora},   {"sub", true, show_subcorpora},
    {"named", false, show_subcorpora},    {"queries", false, show_subcorpora},
};

// The letters of a flag ("%cd") and their bits.
struct FlagLetter {
  char letter;
  int bit;
};

constexpr int kIgnoreCase = 1;
constexpr int kIgnoreDiacritics = 2;
constexpr int kLiteral = 4;
constexpr FlagLetter kFlagLetters[] = {
    {'c', kIgnoreCase}, {'d', kIgnoreDiacritics}, {'l', kLiteral}};

// Returns 0 for an unknown letter, which is unambiguous because each flag has a nonzero bit.
// Upper-case letters are unknown.
int flag_bit(char letter) {
  for (const FlagLetter &flag : kFlagLetters) {
    if (flag.letter == letter) return flag.bit;
  }
  return 0;
}

// An error naming one thing (name), which ends the command.
void name_error(const char *format, const char *name) {
  // The format must take exactly one string argument.
  zelmessage(ZEL_MSG_ERROR, format, name);
  generate_code = 0;
}

bool macros_enabled() {
  if (enable_macros) return true;
  zelmessage(ZEL_MSG_ERROR, "ZEL macros not enabled.");
  generate_code = 0;
  return false;
}

// Shows a sorted result with "AutoShow".
void auto_show_sorted(CorpusList *cl, int sorted) {
  if (autoshow && sorted && cl->size > 0) catalog_corpus(cl, nullptr, 0, -1, GlobalPrintMode);
}

// Besides answering, a failed lookup reports the error and invalidates the command, so callers
// need no message of their own.
bool variable_exists(const char *name) {
  if (FindVariable(name) != nullptr) return true;
  name_error("%s: no such variable", name);
  return false;
}

}  // namespace

Anchor make_anchor(int field, int offset) { return Anchor{field, offset}; }

AnchorRange make_range(Anchor first, Anchor last) { return AnchorRange{first, last}; }

MeetContext token_window(int left, int right) { return MeetContext{0, nullptr, left, right}; }

bool should_execute() { return generate_code && !parseonly; }

// The history line is added before the reset, because the reset discards the text of the command.
void finish_command() {
  if (should_execute()) addHistoryLine();
  resetQueryBuffer();
}

void recover_from_syntax_error() {
  synchronize();
  resetQueryBuffer();
}

bool query_locked() {
  if (!query_lock) return false;
  warn_query_lock_violation();
  resetQueryBuffer();
  return true;
}

// The comparison is with the current lock value, so with no lock set (0) only key 0 succeeds.
bool unlock(int key) {
  if (key == query_lock) {
    query_lock = 0;
    return true;
  }
  zelmessage(ZEL_MSG_ERROR, "ALERT! Query lock violation.");
  RaiseError();
  return false;
}

void request_exit() { exit_zel++; }

void print_end_of_line() {
  printf("-::-EOL-::-\n");
  // Without the flush the marker could stay in the stdio buffer when stdout is a pipe, and a
  // program waiting for it would hang.
  fflush(stdout);
}

CorpusList *named_corpus(char *name) {
  CorpusList *cl = nullptr;
  zelmessage(ZEL_MSG_MESSAGE, "CID: %s", name);
  if (!parseonly) {
    cl = findcorpus(name, UNDEF, 1);
    if (cl == nullptr) {
      name_error("Corpus ``%s'' is undefined", name);
    } else if (!access_corpus(cl)) {
      // Unlike an undefined name, an inaccessible corpus leaves generate_code set, so callers have
      // to test the returned pointer as well.
      zelmessage(ZEL_MSG_WARNING, "Corpus ``%s'' can't be accessed", name);
      cl = nullptr;
    }
  }
  // Freed last because the messages above still print the name; this line is reached on every
  // path.
  free(name);
  return cl;
}

CorpusList *last_result() { return parseonly ? nullptr : findcorpus("Last", UNDEF, 0); }

void discard(CorpusList *cl) {
  if (cl != nullptr && should_execute()) dropcorpus(cl);
}

void cat_set_expression(CorpusList *cl, Redir *redir) {
  if (generate_code) do_cat(cl, redir, 0, -1);
  // Runs even when the command has failed, so that temporary corpora do not outlive it.
  drop_temp_corpora();
}

void show_corpora() {
  if (should_execute()) show_corpora_files(0);
}

void show_named(const char *what) {
  if (!should_execute()) return;
  for (const ShowTarget &target : kShowTargets) {
    bool matches = target.prefix ? strncasecmp(what, target.word, strlen(target.word)) == 0
                                 : strcasecmp(what, target.word) == 0;
    if (matches) {
      target.show();
      return;
    }
  }
  zelmessage(ZEL_MSG_ERROR, "show what?");
  generate_code = 0;
}

void show_context_descriptor() {
  if (should_execute()) PrintContextDescriptor(&CD);
}

void set_option(const char *name, const OptionValue &value) {
  if (!generate_code) return;
  const char *error;
  // with_unit is tested first because such a value has a text too: "5 words" would otherwise go to
  // the string setter and lose its 5.
  if (value.with_unit) {
    error = set_context_option_value(name, value.text, value.number);
  } else if (value.text != nullptr) {
    error = set_string_option_value(name, value.text);
  } else {
    error = set_integer_option_value(name, value.number);
  }
  if (error != nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Can't set option ``%s'': %s", name, error);
    generate_code = 0;
  }
}

void show_option(const char *name) {
  if (!should_execute()) return;
  int opt = find_option(name);
  if (opt < 0) {
    zelmessage(ZEL_MSG_WARNING, "Unknown option: ``%s''\n", name);
  } else {
    print_option_value(opt);
  }
}

void show_options() {
  if (should_execute()) print_option_values();
}

// ORs the bits together, so repeated letters are harmless and unknown ones add nothing. "cd" gives
// 1 | 2 = 3; "cl" gives 1 | 4 = 5, which the check at the end reduces to 4.
int flag_value(const char *letters) {
  int flags = 0;
  for (const char *p = letters; *p; ++p) {
    int bit = flag_bit(*p);
    if (bit == 0) zelmessage(ZEL_MSG_WARNING, "Unknown flag %s%c (ignored)", "%", *p);
    flags |= bit;
  }
  if ((flags & kLiteral) && (flags & (kIgnoreCase | kIgnoreDiacritics))) {
    // The flag names are passed as arguments because "%c" or "%d" within the format itself would
    // be taken as a conversion.
    zelmessage(ZEL_MSG_WARNING, "%s and %s flags cannot be combined with %s (ignored)", "%c", "%d",
               "%l");
    flags = kLiteral;
  }
  return flags;
}

char *join_strings(char *a, char *b) {
  size_t a_length = strlen(a);
  size_t b_length = strlen(b);
  // The 2 extra bytes are for the blank and the terminating NUL, which the second memcpy brings
  // along with b. For "ab" and "cde" that makes 7 bytes. Since both inputs are freed, a and b must
  // be different allocations.
  char *joined = static_cast<char *>(cl_malloc(a_length + b_length + 2));
  memcpy(joined, a, a_length);
  joined[a_length] = ' ';
  memcpy(joined + a_length + 1, b, b_length + 1);
  free(a);
  free(b);
  return joined;
}

// Both orders of the two fields give 2, so the order in the command does not change the order of
// the columns in the file. The keyword field alone is an error.
int undump_extension(int first, int second) {
  if (second < 0 && first == TargetField) return 1;
  if ((first == TargetField && second == KeywordField) ||
      (first == KeywordField && second == TargetField)) {
    return 2;
  }
  yyerror("Invalid extension anchor in undump command");
  return -1;
}

void print_variable_command(char *name) {
  if (should_execute()) do_PrintVariableValue(name);
}

void print_variable_size_command(char *name) {
  if (should_execute()) do_printVariableSize(name);
}

void set_variable_command(char *name, VariableSpec value) {
  if (should_execute()) do_SetVariableValue(name, value.op, value.text);
}

void add_sub_variables_command(char *target, int add, char *source) {
  if (should_execute()) do_AddSubVariables(target, add, source);
}

void copy_variable(char *target, char *source) {
  if (!should_execute()) return;
  char empty[] = "";
  // The assignment has to come first; after the addition it would replace the words just added.
  do_SetVariableValue(target, '=', empty);
  do_AddSubVariables(target, 1, source);
}

void define_macro_command(const char *name, int args, const char *prototype, const char *body) {
  // should_execute comes first, so that under "ParseOnly" no complaint about disabled macros
  // appears.
  if (!should_execute() || !macros_enabled()) return;
  if (!define_macro(name, args, prototype, body)) generate_code = 0;
}

void load_macro_file_command(const char *path) {
  if (should_execute()) load_macro_file(path);
}

void list_macros_command(const char *prefix) {
  if (should_execute()) list_macros(prefix);
}

void print_macro_command(const char *name, int args) {
  if (should_execute()) print_macro_definition(name, args);
}

void randomize(bool with_seed, int seed) {
  if (!should_execute()) return;
  if (with_seed) {
    // A negative seed wraps around modulo the range of unsigned int; with 32 bits, -1 becomes
    // 4294967295.
    cl_set_seed(static_cast<unsigned int>(seed));
  } else {
    cl_randomize();
  }
}

// The clause is freed on both paths, and only after SortSubcorpus has used it. The result is shown
// after do_timing, so the time reported does not include the output.
void sort_command(CorpusList *cl, SortClause clause) {
  if (cl == nullptr || !should_execute()) {
    FreeSortClause(clause);
    return;
  }
  do_start_timer();
  int sorted = SortSubcorpus(cl, clause, 0, nullptr);
  FreeSortClause(clause);
  do_timing("Query result sorted");
  auto_show_sorted(cl, sorted);
}

void randomize_command(CorpusList *cl, int seed) {
  if (cl == nullptr || !should_execute()) return;
  do_start_timer();
  int sorted = SortSubcorpusRandomize(cl, seed);
  do_timing("Query result randomized");
  auto_show_sorted(cl, sorted);
}

void count_command(CorpusList *cl, SortClause clause, int cutoff, Redir *redir) {
  // Cutoffs below 1 are raised to 1, so a count never passes the 0 that the sort commands pass in
  // this place.
  if (cl != nullptr && should_execute()) SortSubcorpus(cl, clause, cutoff > 1 ? cutoff : 1, redir);
  FreeSortClause(clause);
}

// An empty result is left alone, but its clause is still freed.
void sort_query_result(CorpusList *cl, SortClause clause) {
  if (cl != nullptr && clause != nullptr && cl->size > 0 && should_execute()) {
    SortSubcorpus(cl, clause, 0, nullptr);
  }
  FreeSortClause(clause);
}

void delete_lines(CorpusList *cl, FieldType field, int mode) {
  // The null test also covers "ParseOnly" for corpora from named_corpus or last_result, since both
  // return null in that mode.
  if (cl != nullptr && generate_code) do_delete_lines(cl, field, mode);
}

void delete_line_range(CorpusList *cl, const LineRange &lines) {
  if (cl != nullptr && generate_code) do_delete_lines_num(cl, lines.first, lines.last);
}

// Turns a number of lines into the last line number: 10 gives 0 .. 9, and 0 gives a last line of
// -1. INT_MIN is passed on unchanged because subtracting 1 would overflow.
void cut_lines(CorpusList *cl, int n) { do_cut(cl, 0, n > INT_MIN ? n - 1 : INT_MIN); }

// -5 gives 5. The magnitude of INT_MIN does not fit an int, so INT_MAX stands in for it.
int cut_value(int n) { return n >= 0 ? n : (n > INT_MIN ? -n : INT_MAX); }

void time_if_valid(const char *message) {
  if (generate_code) do_timing(message);
}

// The direction argument overrides whatever direction space holds. The setting is global and stays
// until the next call or clear_expansion.
void set_expansion(int direction, const SearchContext &space) {
  expansion = space;
  expansion.direction = direction;
}

void clear_expansion() { expansion = SearchContext{0, 0, nullptr, 0}; }

// within_gc stays set until end_global_constraint, so the two calls belong together around the
// constraint.
void begin_global_constraint() {
  within_gc = 1;
  enter_matchend_label();
}

void end_global_constraint() { within_gc = 0; }

Constraint *variable_pattern(char *name) {
  Constraint *pattern = nullptr;
  // With generate_code already cleared the lookup is skipped, so a failed command gets no second
  // message. The name goes to the builder on success and is freed here otherwise; the error
  // message needs it before that.
  if (generate_code && variable_exists(name)) {
    pattern = do_SimpleVariableReference(name);
  } else {
    free(name);
  }
  return pattern;
}

Constraint *variable_value(char *name) {
  Constraint *value = nullptr;
  if (generate_code && variable_exists(name)) {
    value = make_variable_ref(name);
  } else {
    free(name);
  }
  return value;
}

// do_mval_string gets the whole operator, while bit 1 alone selects the comparison: contains (2)
// gives cmp_eq, not contains (2 | 1 = 3) gives cmp_ne.
Constraint *multi_value_test(Constraint *left, int op, char *pattern, int flags) {
  Constraint *right = do_mval_string(pattern, op, flags);
  return do_RelExpr(left, (op & 1) ? cmp_ne : cmp_eq, right);
}

Constraint *field_reference(int field) {
  // do_IDReference is given a fresh heap copy, not the string that field_type_to_name returns.
  return do_IDReference(cl_strdup(field_type_to_name(static_cast<FieldType>(field))), 0);
}

}  // namespace zel
