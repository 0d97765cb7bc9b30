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

void ShowSystemCorpora() { show_corpora_files(SYSTEM); }
void ShowSubcorpora() { show_corpora_files(SUB); }

// The words of "show WHAT", compared without case: by prefix or whole.
struct ShowTarget {
  const char *word;
  bool prefix;
  void (*show)();
};

constexpr ShowTarget kShowTargets[] = {
    {"var", true, do_PrintAllVariables}, {"sys", true, ShowSystemCorpora},
    {"corp", true, ShowSystemCorpora},   {"sub", true, ShowSubcorpora},
    {"named", false, ShowSubcorpora},    {"queries", false, ShowSubcorpora},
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

int FlagBit(char letter) {
  for (const FlagLetter &flag : kFlagLetters) {
    if (flag.letter == letter) return flag.bit;
  }
  return 0;
}

// An error naming one thing (name), which ends the command.
void NameError(const char *format, const char *name) {
  zelmessage(ZEL_MSG_ERROR, format, name);
  generate_code = 0;
}

bool MacrosEnabled() {
  if (enable_macros) return true;
  zelmessage(ZEL_MSG_ERROR, "ZEL macros not enabled.");
  generate_code = 0;
  return false;
}

// Shows a sorted result with "AutoShow".
void AutoShowSorted(CorpusList *cl, int sorted) {
  if (autoshow && sorted && cl->size > 0) catalog_corpus(cl, nullptr, 0, -1, GlobalPrintMode);
}

bool VariableExists(const char *name) {
  if (FindVariable(name) != nullptr) return true;
  NameError("%s: no such variable", name);
  return false;
}

}  // namespace

Anchor MakeAnchor(int field, int offset) { return Anchor{field, offset}; }

AnchorRange MakeRange(Anchor first, Anchor last) { return AnchorRange{first, last}; }

MeetContext TokenWindow(int left, int right) { return MeetContext{0, nullptr, left, right}; }

bool ShouldExecute() { return generate_code && !parseonly; }

void FinishCommand() {
  if (ShouldExecute()) addHistoryLine();
  resetQueryBuffer();
}

void RecoverFromSyntaxError() {
  synchronize();
  resetQueryBuffer();
}

bool QueryLocked() {
  if (!query_lock) return false;
  warn_query_lock_violation();
  resetQueryBuffer();
  return true;
}

bool Unlock(int key) {
  if (key == query_lock) {
    query_lock = 0;
    return true;
  }
  zelmessage(ZEL_MSG_ERROR, "ALERT! Query lock violation.");
  RaiseError();
  return false;
}

void RequestExit() { exit_zel++; }

void PrintEndOfLine() {
  printf("-::-EOL-::-\n");
  fflush(stdout);
}

CorpusList *NamedCorpus(char *name) {
  CorpusList *cl = nullptr;
  zelmessage(ZEL_MSG_MESSAGE, "CID: %s", name);
  if (!parseonly) {
    cl = findcorpus(name, UNDEF, 1);
    if (cl == nullptr) {
      NameError("Corpus ``%s'' is undefined", name);
    } else if (!access_corpus(cl)) {
      zelmessage(ZEL_MSG_WARNING, "Corpus ``%s'' can't be accessed", name);
      cl = nullptr;
    }
  }
  free(name);
  return cl;
}

CorpusList *LastResult() { return parseonly ? nullptr : findcorpus("Last", UNDEF, 0); }

void Discard(CorpusList *cl) {
  if (cl != nullptr && ShouldExecute()) dropcorpus(cl);
}

void CatSetExpression(CorpusList *cl, Redir *redir) {
  if (generate_code) do_cat(cl, redir, 0, -1);
  drop_temp_corpora();
}

void ShowCorpora() {
  if (ShouldExecute()) show_corpora_files(0);
}

void ShowNamed(const char *what) {
  if (!ShouldExecute()) return;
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

void ShowContextDescriptor() {
  if (ShouldExecute()) PrintContextDescriptor(&CD);
}

void SetOption(const char *name, const OptionValue &value) {
  if (!generate_code) return;
  const char *error;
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

void ShowOption(const char *name) {
  if (!ShouldExecute()) return;
  int opt = find_option(name);
  if (opt < 0) {
    zelmessage(ZEL_MSG_WARNING, "Unknown option: ``%s''\n", name);
  } else {
    print_option_value(opt);
  }
}

void ShowOptions() {
  if (ShouldExecute()) print_option_values();
}

int FlagValue(const char *letters) {
  int flags = 0;
  for (const char *p = letters; *p; ++p) {
    int bit = FlagBit(*p);
    if (bit == 0) zelmessage(ZEL_MSG_WARNING, "Unknown flag %s%c (ignored)", "%", *p);
    flags |= bit;
  }
  if ((flags & kLiteral) && (flags & (kIgnoreCase | kIgnoreDiacritics))) {
    zelmessage(ZEL_MSG_WARNING, "%s and %s flags cannot be combined with %s (ignored)", "%c", "%d",
               "%l");
    flags = kLiteral;
  }
  return flags;
}

char *JoinStrings(char *a, char *b) {
  size_t a_length = strlen(a);
  size_t b_length = strlen(b);
  char *joined = static_cast<char *>(cl_malloc(a_length + b_length + 2));
  memcpy(joined, a, a_length);
  joined[a_length] = ' ';
  memcpy(joined + a_length + 1, b, b_length + 1);
  free(a);
  free(b);
  return joined;
}

int UndumpExtension(int first, int second) {
  if (second < 0 && first == TargetField) return 1;
  if ((first == TargetField && second == KeywordField) ||
      (first == KeywordField && second == TargetField)) {
    return 2;
  }
  yyerror("Invalid extension anchor in undump command");
  return -1;
}

void PrintVariableCommand(char *name) {
  if (ShouldExecute()) do_PrintVariableValue(name);
}

void PrintVariableSizeCommand(char *name) {
  if (ShouldExecute()) do_printVariableSize(name);
}

void SetVariableCommand(char *name, VariableSpec value) {
  if (ShouldExecute()) do_SetVariableValue(name, value.op, value.text);
}

void AddSubVariablesCommand(char *target, int add, char *source) {
  if (ShouldExecute()) do_AddSubVariables(target, add, source);
}

void CopyVariable(char *target, char *source) {
  if (!ShouldExecute()) return;
  char empty[] = "";
  do_SetVariableValue(target, '=', empty);
  do_AddSubVariables(target, 1, source);
}

void DefineMacroCommand(const char *name, int args, const char *prototype, const char *body) {
  if (!ShouldExecute() || !MacrosEnabled()) return;
  if (!define_macro(name, args, prototype, body)) generate_code = 0;
}

void LoadMacroFileCommand(const char *path) {
  if (ShouldExecute()) load_macro_file(path);
}

void ListMacrosCommand(const char *prefix) {
  if (ShouldExecute()) list_macros(prefix);
}

void PrintMacroCommand(const char *name, int args) {
  if (ShouldExecute()) print_macro_definition(name, args);
}

void Randomize(bool with_seed, int seed) {
  if (!ShouldExecute()) return;
  if (with_seed) {
    cl_set_seed(static_cast<unsigned int>(seed));
  } else {
    cl_randomize();
  }
}

void SortCommand(CorpusList *cl, SortClause clause) {
  if (cl == nullptr || !ShouldExecute()) {
    FreeSortClause(clause);
    return;
  }
  do_start_timer();
  int sorted = SortSubcorpus(cl, clause, 0, nullptr);
  FreeSortClause(clause);
  do_timing("Query result sorted");
  AutoShowSorted(cl, sorted);
}

void RandomizeCommand(CorpusList *cl, int seed) {
  if (cl == nullptr || !ShouldExecute()) return;
  do_start_timer();
  int sorted = SortSubcorpusRandomize(cl, seed);
  do_timing("Query result randomized");
  AutoShowSorted(cl, sorted);
}

void CountCommand(CorpusList *cl, SortClause clause, int cutoff, Redir *redir) {
  if (cl != nullptr && ShouldExecute()) SortSubcorpus(cl, clause, cutoff > 1 ? cutoff : 1, redir);
  FreeSortClause(clause);
}

void SortQueryResult(CorpusList *cl, SortClause clause) {
  if (cl != nullptr && clause != nullptr && cl->size > 0 && ShouldExecute()) {
    SortSubcorpus(cl, clause, 0, nullptr);
  }
  FreeSortClause(clause);
}

void DeleteLines(CorpusList *cl, FieldType field, int mode) {
  if (cl != nullptr && generate_code) do_delete_lines(cl, field, mode);
}

void DeleteLineRange(CorpusList *cl, const LineRange &lines) {
  if (cl != nullptr && generate_code) do_delete_lines_num(cl, lines.first, lines.last);
}

void CutLines(CorpusList *cl, int n) { do_cut(cl, 0, n > INT_MIN ? n - 1 : INT_MIN); }

int CutValue(int n) { return n >= 0 ? n : (n > INT_MIN ? -n : INT_MAX); }

void TimeIfValid(const char *message) {
  if (generate_code) do_timing(message);
}

void SetExpansion(int direction, const SearchContext &space) {
  expansion = space;
  expansion.direction = direction;
}

void ClearExpansion() { expansion = SearchContext{0, 0, nullptr, 0}; }

void BeginGlobalConstraint() {
  within_gc = 1;
  enter_matchend_label();
}

void EndGlobalConstraint() { within_gc = 0; }

Constraint *VariablePattern(char *name) {
  Constraint *pattern = nullptr;
  if (generate_code && VariableExists(name)) {
    pattern = do_SimpleVariableReference(name);
  } else {
    free(name);
  }
  return pattern;
}

Constraint *VariableValue(char *name) {
  Constraint *value = nullptr;
  if (generate_code && VariableExists(name)) {
    value = make_variable_ref(name);
  } else {
    free(name);
  }
  return value;
}

Constraint *MultiValueTest(Constraint *left, int op, char *pattern, int flags) {
  Constraint *right = do_mval_string(pattern, op, flags);
  return do_RelExpr(left, (op & 1) ? cmp_ne : cmp_eq, right);
}

Constraint *FieldReference(int field) {
  return do_IDReference(cl_strdup(field_type_to_name(static_cast<FieldType>(field))), 0);
}

}  // namespace zel
