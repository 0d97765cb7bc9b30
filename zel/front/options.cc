/*
 * Turns the option list into global variables and a table of rows, and serves lookup, setting and
 * listing from that table. A setter finds the row by name, stores the value through the row's
 * address and then runs the row's side effect, which carries the value on to derived state such as
 * matching_strategy or the cl library's switches. Context rows take another path and write to the
 * shared descriptor CD. String variables are null until set_default_option_values has run, so it
 * has to come before code that relies on their defaults.
 */
#include "zel/front/options.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/paths.h"
#include "cl/progress.h"
#include "zel/front/options_util.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

// The option variables, each starting at its row's default (string rows get
// theirs from set_default_option_values).
#define DEFINE_INT_OPTION(name, abbrev, variable, default_value, ...) int variable = default_value;
// Null instead of the default literal: replace_string releases the old value, and a literal must
// not be freed.
#define DEFINE_STRING_OPTION(name, abbrev, variable, ...) char *variable = nullptr;
#define NO_DEFINITION(...)
ZEL_OPTION_LIST(DEFINE_INT_OPTION, DEFINE_INT_OPTION, DEFINE_STRING_OPTION, NO_DEFINITION,
                NO_DEFINITION)
#undef DEFINE_INT_OPTION
#undef DEFINE_STRING_OPTION
#undef NO_DEFINITION

int matching_strategy = STANDARD_MATCH;

int insecure = 0;
int handle_sigpipe = 1;
int rangeoutput = 0;
int batchmode = 0;
FILE *batchfd = nullptr;
char *zel_init_file = nullptr;
char *zel_macro_init_file = nullptr;
int inhibit_activation = 0;
char *query_string = nullptr;
int private_server = 0;
int server_port = 0;
int server_quit = 0;
int localhost = 0;
char *progname = nullptr;

using zel::copy_or_null;
using zel::replace_string;
using zel::to_int;

namespace {

// Side-effect codes of the rows (field side_effect).
enum {
  NO_EFFECT = 0,
  RELOAD_SYSTEM_CORPORA = 1,
  RELOAD_SUBCORPORA = 2,
  SET_CL_OPTIMIZE = 3,
  SET_CL_DEBUG = 4,
  SET_PRINT_MODE = 6,
  COMPUTE_PRINT_STRUCTURES = 7,
  PARSE_PRINT_OPTIONS = 8,
  SET_MATCH_STRATEGY = 9,
};

// Row indexes: kOptionPaging is the row of "Paging".
#define OPTION_INDEX(name, ...) kOption##name,
// clang-format off
enum OptionIndex {
  // Expands the same list in the same order as zeloptions, so a value serves directly as a row
  // index. kOptionCount falls on the closing row without a name, hence the + 1 in the
  // static_assert below the table.
  ZEL_OPTION_LIST(OPTION_INDEX, OPTION_INDEX, OPTION_INDEX, OPTION_INDEX, OPTION_INDEX)
  kOptionCount
};
// clang-format on
#undef OPTION_INDEX

constexpr int kDefaultContextWidth = 25;

// The string options whose values name files, directories or programs of
// the machine the interpreter runs on.
bool names_server_resource(const ZelOption &row) {
  // Compares variable addresses, not row names, so an alias row bound to one of these variables is
  // caught as well.
  const void *const kResources[] = {&registry, &LOCAL_CORP_PATH,        &zel_history_file,
                                    &pager,    &ExternalSortingCommand, &ExternalGroupingCommand};
  return std::find(std::begin(kResources), std::end(kResources), row.address) !=
         std::end(kResources);
}

}  // namespace

#define INTEGER_ROW(name, abbrev, variable, default_value, envvar, effect, listed) \
  {abbrev, #name, OPTION_INTEGER, &variable, nullptr, default_value, envvar, effect, listed},
#define BOOLEAN_ROW(name, abbrev, variable, default_value, envvar, effect, listed) \
  {abbrev, #name, OPTION_BOOLEAN, &variable, nullptr, default_value, envvar, effect, listed},
#define STRING_ROW(name, abbrev, variable, default_value, envvar, effect, listed) \
  {abbrev, #name, OPTION_STRING, &variable, default_value, 0, envvar, effect, listed},
// The address is that of CD, neither an int nor a char pointer, so code must test the type for
// OPTION_CONTEXT before it casts the address.
#define CONTEXT_ROW(name, abbrev) \
  {abbrev, #name, OPTION_CONTEXT, &CD, nullptr, 0, nullptr, NO_EFFECT, OPTION_VISIBLE_IN_LISTING},

// clang-format off
ZelOption zeloptions[] = {
    ZEL_OPTION_LIST(INTEGER_ROW, BOOLEAN_ROW, STRING_ROW, STRING_ROW, CONTEXT_ROW)
    {nullptr, nullptr, OPTION_INTEGER, nullptr, nullptr, 0, nullptr, NO_EFFECT, 0},
};
// clang-format on
static_assert(std::size(zeloptions) == kOptionCount + 1);

#undef INTEGER_ROW
#undef BOOLEAN_ROW
#undef STRING_ROW
#undef CONTEXT_ROW

namespace {

// An empty variable counts as unset, so NAME= in the environment leaves the table default in
// place. Rows without a variable pass null here.
const char *environment_value(const char *name) {
  if (!name) return nullptr;
  const char *value = getenv(name);
  return value && *value ? value : nullptr;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Matches a keyword table entry without regard to case; -1 if none fits.
int keyword_index(const char *value, const char *const *keywords, int count) {
  if (!value) return -1;
  for (int i = 0; i < count; i++)
    if (strcasecmp(value, keywords[i]) == 0) return i;
  return -1;
}

void set_print_mode() {
  // The index found becomes GlobalPrintMode, so the order of the words has to follow the
  // PRINT_MODE_ constants.
  static const char *const kModes[] = {"ascii", "sgml", "html", "latex"};
  if (!printModeString) {
    GlobalPrintMode = PRINT_MODE_ASCII;
    return;
  }
  int mode = keyword_index(printModeString, kModes, 4);
  if (mode < 0) {
    zelmessage(ZEL_MSG_ERROR, "USAGE: set PrintMode (ascii | sgml | html | latex);");
    mode = PRINT_MODE_ASCII;
    // The stored text is corrected too, so the listing agrees with the mode in force: after pdf
    // the option reads ascii.
    replace_string(&printModeString, cl_strdup("ascii"));
  }
  GlobalPrintMode = mode;
}

void set_matching_strategy() {
  // The positions equal the enum in options.h: shortest is 1 and SHORTEST_MATCH is 1. A reordering
  // here would silently select another strategy.
  static const char *const kStrategies[] = {"traditional", "shortest", "standard", "longest"};
  int strategy = keyword_index(matching_strategy_name, kStrategies, 4);
  // Null lands here too and gives the message, whereas set_print_mode takes null quietly as ASCII.
  if (strategy < 0) {
    zelmessage(ZEL_MSG_ERROR,
               "USAGE: set MatchingStrategy (traditional | shortest | standard | longest);");
    strategy = STANDARD_MATCH;
    replace_string(&matching_strategy_name, cl_strdup("standard"));
  }
  matching_strategy = strategy;
}

// Widths, units and the position flag of CD to their defaults; its names
// and attribute lists are released.
void reset_display_context() {
  zel::clear_context_descriptor(&CD);
  CD.left_width = CD.right_width = kDefaultContextWidth;
  CD.print_cpos = 1;
}

void set_context_side(int width, int type, const char *structure_name, int *side_width,
                      int *side_type, char **side_structure_name, Attribute **side_structure) {
  *side_width = width;
  *side_type = type;
  // Changing from a structure to words or characters drops the old name. The attribute pointer is
  // cleared as well, since one kept from before could belong to another structure.
  replace_string(side_structure_name, type == STRUC_CONTEXT ? cl_strdup(structure_name) : nullptr);
  *side_structure = nullptr;
}

const char *context_unit_text(int type, const char *structure_name) {
  switch (type) {
    case CHAR_CONTEXT:
      return "characters";
    case WORD_CONTEXT:
      return "words";
    default:
      return structure_name ? structure_name : "(empty?)";
  }
}

void print_context_side(int width, int type, const char *structure_name) {
  printf("%d %s", width, context_unit_text(type, structure_name));
}

void print_options_flags() {
  auto sign = [](int flag) { return flag ? '+' : '-'; };
  printf("%ctbl %chdr %cwrap %cbdr %cnum", sign(GlobalPrintOptions.print_tabular),
         sign(GlobalPrintOptions.print_header), sign(GlobalPrintOptions.print_wrap),
         sign(GlobalPrintOptions.print_border), sign(GlobalPrintOptions.number_lines));
}

}  // namespace

// The loop fills the variables of the rows; the statements after it set the remaining settings and
// the derived state by hand, because the loop runs no side effects.
void set_default_option_values(void) {
  for (ZelOption *row = zeloptions; row->name; row++) {
    if (!row->address) continue;
    const char *env = environment_value(row->envvar);
    switch (row->type) {
      case OPTION_INTEGER:
      case OPTION_BOOLEAN:
        *static_cast<int *>(row->address) = env ? to_int(env) : row->default_int;
        break;
      case OPTION_STRING:
        // Where an alias shares a variable, the loop writes it once per row and the later row's
        // default stays; replace_string releases the earlier copy.
        replace_string(static_cast<char **>(row->address),
                       copy_or_null(env ? env : row->default_string));
        break;
      default:  // context rows: the display context is reset below
        break;
    }
  }

  replace_string(&query_string, nullptr);
  replace_string(&zel_init_file, nullptr);
  replace_string(&zel_macro_init_file, nullptr);
  inhibit_activation = 0;
  handle_sigpipe = 1;
  rangeoutput = 0;
  batchmode = 0;
  // The old batch file is closed before its pointer is lost, so repeated calls leak no descriptor.
  // stdin belongs to the whole process and stays open.
  if (batchfd && batchfd != stdin) fclose(batchfd);
  batchfd = nullptr;
  reset_display_context();
  replace_string(&ExternalSortingCommand, cl_strdup("sort -k 2 -k 1n "));
  replace_string(&ExternalGroupingCommand,
                 cl_strdup("sort -n %s +0n +1n -2 | uniq -c | sort -n -r +1n +0rn +2n"));
  private_server = 0;
  server_port = 0;
  server_quit = 0;
  localhost = 0;
  matching_strategy = STANDARD_MATCH;
  GlobalPrintMode = PRINT_MODE_ASCII;
  GlobalPrintOptions = PrintOptions{};
  replace_string(&tested_pager, nullptr);
  progress_bar_child_mode(0);
  // Passes on what the loop stored, including a value from the environment, as the loop itself
  // tells the library nothing.
  cl_set_debug_level(activate_cl_debug);
  cl_set_optimize(query_optimize);
}

int find_option(const char *name) {
  if (!name) return -1;
  for (int i = 0; zeloptions[i].name; i++)
    if (strcasecmp(zeloptions[i].name, name) == 0) return i;
  // A second pass, so that a full name wins over an equal abbreviation even when the abbreviation
  // stands in an earlier row.
  for (int i = 0; zeloptions[i].name; i++)
    if (zeloptions[i].abbrev && strcasecmp(zeloptions[i].abbrev, name) == 0) return i;
  return -1;
}

const char *set_integer_option_value(const char *opt_name, int value) {
  int opt = find_option(opt_name);
  if (opt < 0) return "No such option";
  ZelOption &row = zeloptions[opt];
  // A bare number is a width in characters, as no unit is given: rc with 3 makes the right side 3
  // characters.
  if (row.type == OPTION_CONTEXT) return set_context_option_value(opt_name, nullptr, value);
  if (row.type == OPTION_STRING)
    return "Wrong option type (tried to set string-valued variable to integer value)";
  if (!validate_integer_option_value(opt, value)) return "Illegal value for this option";
  *static_cast<int *>(row.address) = value;
  // Must follow the assignment, because the side effects read the variable instead of receiving
  // the value.
  execute_side_effects(opt);
  return nullptr;
}

const char *set_string_option_value(const char *opt_name, const char *value) {
  int opt = find_option(opt_name);
  if (opt < 0) return "No such option";
  ZelOption &row = zeloptions[opt];
  // Here the text is the unit and the width is 1, so c with words gives one word on both sides.
  if (row.type == OPTION_CONTEXT) return set_context_option_value(opt_name, value, 1);
  if (row.type != OPTION_STRING)
    return "Wrong option type (tried to set integer-valued variable to string value)";
  if (!validate_string_option_value(opt, value)) return "Illegal value for this option";
  // Decided before the assignment, so a refused call leaves the old value and triggers no side
  // effect.
  if (zel::remote_session && names_server_resource(row)) {
    return "Option can't be set by a remote client";
  }
  // Directories are file names the user typed: "~" and "$VAR" are expanded.
  bool is_directory = row.address == &registry || row.address == &LOCAL_CORP_PATH;
  // The new text is built before the old one is released, so a caller may pass the option's
  // current string. expand_filename returns a fresh string whose ownership goes to the option.
  replace_string(static_cast<char **>(row.address),
                 is_directory ? expand_filename(value) : copy_or_null(value));
  execute_side_effects(opt);
  return nullptr;
}

const char *set_context_option_value(const char *opt_name, const char *unit, int width) {
  int opt = find_option(opt_name);
  if (opt < 0) return "No such option";
  if (zeloptions[opt].type != OPTION_CONTEXT) return "Illegal value for this option";

  static const char *const kCharUnits[] = {"character", "char", "chars", "characters"};
  static const char *const kWordUnits[] = {"word", "words"};
  int type = STRUC_CONTEXT;
  // An absent or empty unit means characters. Text outside both word lists becomes a structure
  // name without a check that such a structure exists.
  if (!unit || !*unit || keyword_index(unit, kCharUnits, 4) >= 0)
    type = CHAR_CONTEXT;
  else if (keyword_index(unit, kWordUnits, 2) >= 0)
    type = WORD_CONTEXT;

  bool left = opt == kOptionLeftContext || opt == kOptionContext;
  bool right = opt == kOptionRightContext || opt == kOptionContext;
  if (!left && !right) return "Illegal value for this option/??";
  if (left)
    set_context_side(width, type, unit, &CD.left_width, &CD.left_type, &CD.left_structure_name,
                     &CD.left_structure);
  if (right)
    set_context_side(width, type, unit, &CD.right_width, &CD.right_type, &CD.right_structure_name,
                     &CD.right_structure);
  return nullptr;
}

int validate_string_option_value(int opt, const char *value) {
  (void)opt;
  (void)value;
  return 1;
}

int validate_integer_option_value(int opt, int value) {
  (void)opt;
  (void)value;
  return 1;
}

void execute_side_effects(int opt) {
  switch (zeloptions[opt].side_effect) {
    case NO_EFFECT:
      break;
    case RELOAD_SYSTEM_CORPORA:
      check_available_corpora(SYSTEM);
      break;
    case RELOAD_SUBCORPORA:
      check_available_corpora(SUB);
      break;
    case SET_CL_OPTIMIZE:
      cl_set_optimize(query_optimize);
      break;
    case SET_CL_DEBUG:
      cl_set_debug_level(activate_cl_debug);
      break;
    case SET_PRINT_MODE:
      set_print_mode();
      break;
    case COMPUTE_PRINT_STRUCTURES: {
      // Built while CD still holds the old list, which is then destroyed before the pointer is
      // overwritten; CD owns the list it ends up with.
      AttributeList *print_structures = ComputePrintStructures(current_corpus);
      DestroyAttributeList(&CD.print_structures);
      CD.print_structures = print_structures;
      break;
    }
    case PARSE_PRINT_OPTIONS:
      ParsePrintOptions();
      break;
    case SET_MATCH_STRATEGY:
      set_matching_strategy();
      break;
    default:
      fprintf(stderr, "Unknown side-effect #%d invoked by option %s.\n",
              zeloptions[opt].side_effect, zeloptions[opt].name);
      break;
  }
}

void print_option_value(int opt) {
  const ZelOption &row = zeloptions[opt];
  if (row.abbrev)
    printf("[%s]\t", row.abbrev);
  else
    printf("\t");
  printf("%-22s=  ", row.name);

  if (!row.address) {
    printf("<not bound to variable>\n");
    return;
  }
  switch (row.type) {
    case OPTION_INTEGER:
      printf("%d", *static_cast<int *>(row.address));
      break;
    case OPTION_BOOLEAN:
      printf("%s", *static_cast<int *>(row.address) ? "yes" : "no");
      break;
    case OPTION_STRING: {
      const char *text = *static_cast<char **>(row.address);
      if (opt == kOptionPrintOptions)
        print_options_flags();
      else
        printf("%s", text ? text : "<no value>");
      break;
    }
    case OPTION_CONTEXT:
      // The two nested calls print complete lines of their own, so this branch returns instead of
      // reaching the final newline.
      if (opt == kOptionContext) {
        printf("(see below)\n");
        print_option_value(kOptionLeftContext);
        print_option_value(kOptionRightContext);
        return;
      }
      if (opt == kOptionLeftContext)
        print_context_side(CD.left_width, CD.left_type, CD.left_structure_name);
      else
        print_context_side(CD.right_width, CD.right_type, CD.right_structure_name);
      break;
  }
  printf("\n");
}

void print_option_values(void) {
  if (!silent) printf("Variable settings:\n");
  for (int i = 0; zeloptions[i].name; i++) {
    bool visible = (zeloptions[i].flags & OPTION_VISIBLE_IN_LISTING) || user_level > 0;
    // Left and right are skipped because the Context row prints them; otherwise they would appear
    // twice.
    if (visible && i != kOptionLeftContext && i != kOptionRightContext) print_option_value(i);
  }
}

char *expand_filename(const char *text) {
  if (!text) return nullptr;
  std::string result;
  size_t i = 0;
  // The home directory's own text is not searched for variables.
  const char *home = cl::has_home_prefix(text) ? cl::home_directory() : nullptr;
  if (home) {
    result = home;
    i = 1;
  }
  while (text[i]) {
    // A dollar sign without a name after it is ordinary text, as in "cost$ and $-". Reading one
    // character ahead stays within the string, since the worst case is its closing zero.
    if (text[i] != '$' || !is_name_char(text[i + 1])) {
      result += text[i++];
      continue;
    }
    // The longest run of name characters is the name: $HOME/data asks for HOME, but $HOMEdata asks
    // for HOMEdata.
    size_t end = i + 1;
    while (is_name_char(text[end])) end++;
    std::string name(text + i + 1, end - i - 1);
    const char *value = getenv(name.c_str());
    if (value) {
      result += value;
    } else {
      fprintf(stderr, "options: can't get value of environment variable ``%s''\n", name.c_str());
      result.append(text + i, end - i);
    }
    // Scanning resumes in the input after the name, so a dollar sign inside an inserted value is
    // not expanded again.
    i = end;
  }
  return cl_strdup(result.c_str());
}
