#include "zel/front/options.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/progress.h"
#include "zel/front/options_util.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

int verbose_parser = 0;
int show_symtab = 0;
int show_gconstraints = 0;
int show_evaltree = 0;
int show_patlist = 0;
int show_dfa = 0;
int show_compdfa = 0;
int symtab_debug = 0;
int parser_debug = 0;
int tree_debug = 0;
int eval_debug = 0;
int initial_matchlist_debug = 0;
int debug_simulation = 0;
int search_debug = 0;
int server_log = 1;
int server_debug = 0;
int snoop = 0;
int parseonly = 0;
int silent = 0;
int child_process = 0;
int macro_debug = 0;
int activate_cl_debug = 0;
int printNrMatches = 0;
int UseExternalGrouping = 0;
char *ExternalGroupingCommand = nullptr;
char *less_charset_variable = nullptr;
int use_readline = 0;
char *default_corpus = nullptr;
int hard_boundary = 100;
int hard_cut = 0;
int query_lock = 0;
int enable_macros = 1;
int user_level = 0;
char *LOCAL_CORP_PATH = nullptr;
char *registry = nullptr;
char *zel_history_file = nullptr;
int write_history_file = 0;
char *matching_strategy_name = nullptr;
int strict_regions = 1;
int paging = 1;
char *pager = nullptr;
int highlighting = 1;
int use_colour = 0;
int progress_bar = 0;
int pretty_print = 1;
char *left_delimiter = nullptr;
char *right_delimiter = nullptr;
char *printModeString = nullptr;
char *printModeOptions = nullptr;
char *printStructure = nullptr;
int show_tag_attributes = 1;
int show_targets = 0;
int autoshow = 1;
int timing = 0;
int query_optimize = 0;
int UseExternalSorting = 0;
char *ExternalSortingCommand = nullptr;
char *def_unbr_attr = nullptr;
int subquery = 0;
int auto_save = 0;
int save_on_exit = 0;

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

using zel::CopyOrNull;
using zel::ReplaceString;
using zel::ToInt;

namespace {

// Side-effect codes of the table.
enum {
  NO_SIDE_EFFECT = 0,
  RELOAD_SYSTEM_CORPORA = 1,
  RELOAD_SUBCORPORA = 2,
  SET_CL_OPTIMIZE = 3,
  SET_CL_DEBUG = 4,
  SET_PRINT_MODE = 6,
  COMPUTE_PRINT_STRUCTURES = 7,
  PARSE_PRINT_OPTIONS = 8,
  SET_MATCHING_STRATEGY = 9,
};

constexpr int kDefaultContextWidth = 25;

}  // namespace

#define INT_ROW(abbrev, name, var, def, effect, flags) \
  { abbrev, name, OPTION_INTEGER, &var, nullptr, def, nullptr, effect, flags }
#define BOOL_ROW(abbrev, name, var, def, effect, flags) \
  { abbrev, name, OPTION_BOOLEAN, &var, nullptr, def, nullptr, effect, flags }
#define STRING_ROW(abbrev, name, var, def, env, effect, flags) \
  { abbrev, name, OPTION_STRING, &var, def, 0, env, effect, flags }
#define CONTEXT_ROW(abbrev, name) \
  { abbrev, name, OPTION_CONTEXT, &CD, nullptr, 0, nullptr, 0, 1 }

ZelOption zeloptions[] = {
    BOOL_ROW(nullptr, "VerboseParser", verbose_parser, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowSymtab", show_symtab, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowGconstraints", show_gconstraints, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowEvaltree", show_evaltree, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowPatlist", show_patlist, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowDFA", show_dfa, 0, 0, 0),
    BOOL_ROW(nullptr, "ShowCompDFA", show_compdfa, 0, 0, 0),
    BOOL_ROW(nullptr, "SymtabDebug", symtab_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "ParserDebug", parser_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "TreeDebug", tree_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "EvalDebug", eval_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "InitialMatchlistDebug", initial_matchlist_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "DebugSimulation", debug_simulation, 0, 0, 0),
    BOOL_ROW(nullptr, "SearchDebug", search_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "ServerLog", server_log, 1, 0, 0),
    BOOL_ROW(nullptr, "ServerDebug", server_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "Snoop", snoop, 0, 0, 0),
    BOOL_ROW(nullptr, "ParseOnly", parseonly, 0, 0, 0),
    BOOL_ROW(nullptr, "Silent", silent, 0, 0, 0),
    BOOL_ROW(nullptr, "ChildProcess", child_process, 0, 0, 0),
    BOOL_ROW(nullptr, "MacroDebug", macro_debug, 0, 0, 0),
    BOOL_ROW(nullptr, "CLDebug", activate_cl_debug, 0, SET_CL_DEBUG, 0),
    INT_ROW(nullptr, "PrintNrMatches", printNrMatches, 0, 0, 0),
    BOOL_ROW("eg", "ExternalGroup", UseExternalGrouping, 0, 0, 0),
    STRING_ROW("egc", "ExternalGroupCommand", ExternalGroupingCommand, nullptr, nullptr, 0, 0),
    STRING_ROW("lcv", "LessCharsetVariable", less_charset_variable, "LESSCHARSET", nullptr, 0, 0),
    BOOL_ROW(nullptr, "Readline", use_readline, 0, 0, 0),
    STRING_ROW("dc", "DefaultCorpus", default_corpus, nullptr, nullptr, 0, 0),
    INT_ROW("hb", "HardBoundary", hard_boundary, 100, 0, 0),
    INT_ROW("hc", "HardCut", hard_cut, 0, 0, 0),
    INT_ROW("ql", "QueryLock", query_lock, 0, 0, 0),
    BOOL_ROW("m", "Macros", enable_macros, 1, 0, 0),
    INT_ROW(nullptr, "UserLevel", user_level, 0, 0, 0),
    STRING_ROW("lcd", "LocalCorpusDirectory", LOCAL_CORP_PATH, nullptr, nullptr, RELOAD_SUBCORPORA,
               0),
    STRING_ROW("r", "Registry", registry, nullptr, "CORPUS_REGISTRY", RELOAD_SYSTEM_CORPORA, 1),
    STRING_ROW("dd", "DataDirectory", LOCAL_CORP_PATH, nullptr, "ZEL_LOCAL_CORP_DIR",
               RELOAD_SUBCORPORA, 1),
    STRING_ROW("hf", "HistoryFile", zel_history_file, nullptr, nullptr, 0, 1),
    BOOL_ROW("wh", "WriteHistory", write_history_file, 0, 0, 1),
    STRING_ROW("ms", "MatchingStrategy", matching_strategy_name, "standard", nullptr,
               SET_MATCHING_STRATEGY, 1),
    BOOL_ROW("sr", "StrictRegions", strict_regions, 1, 0, 1),
    BOOL_ROW("p", "Paging", paging, 1, 0, 1),
    STRING_ROW("pg", "Pager", pager, "less -FRX -+S", "ZEL_PAGER", 0, 1),
    BOOL_ROW("h", "Highlighting", highlighting, 1, 0, 1),
    BOOL_ROW("col", "Colour", use_colour, 0, 0, 1),
    BOOL_ROW("pb", "ProgressBar", progress_bar, 0, 0, 1),
    BOOL_ROW("pp", "PrettyPrint", pretty_print, 1, 0, 1),
    CONTEXT_ROW("c", "Context"),
    CONTEXT_ROW("lc", "LeftContext"),
    CONTEXT_ROW("rc", "RightContext"),
    STRING_ROW("ld", "LeftKWICDelim", left_delimiter, "<", nullptr, 0, 1),
    STRING_ROW("rd", "RightKWICDelim", right_delimiter, ">", nullptr, 0, 1),
    STRING_ROW("pm", "PrintMode", printModeString, "ascii", nullptr, SET_PRINT_MODE, 1),
    STRING_ROW("po", "PrintOptions", printModeOptions, nullptr, nullptr, PARSE_PRINT_OPTIONS, 1),
    STRING_ROW("ps", "PrintStructures", printStructure, nullptr, nullptr, COMPUTE_PRINT_STRUCTURES,
               1),
    BOOL_ROW("sta", "ShowTagAttributes", show_tag_attributes, 1, 0, 1),
    BOOL_ROW("st", "ShowTargets", show_targets, 0, 0, 1),
    BOOL_ROW("as", "AutoShow", autoshow, 1, 0, 1),
    BOOL_ROW(nullptr, "Timing", timing, 0, 0, 1),
    BOOL_ROW("o", "Optimize", query_optimize, 0, SET_CL_OPTIMIZE, 1),
    BOOL_ROW("es", "ExternalSort", UseExternalSorting, 0, 0, 1),
    STRING_ROW("esc", "ExternalSortCommand", ExternalSortingCommand, nullptr, nullptr, 0, 1),
    STRING_ROW("da", "DefaultNonbrackAttr", def_unbr_attr, "word", nullptr, 0, 1),
    BOOL_ROW("sub", "AutoSubquery", subquery, 0, 0, 1),
    BOOL_ROW(nullptr, "AutoSave", auto_save, 0, 0, 1),
    BOOL_ROW(nullptr, "SaveOnExit", save_on_exit, 0, 0, 1),
    {nullptr, nullptr, OPTION_INTEGER, nullptr, nullptr, 0, nullptr, 0, 0},
};

#undef INT_ROW
#undef BOOL_ROW
#undef STRING_ROW
#undef CONTEXT_ROW

namespace {

const char *EnvironmentValue(const char *name) {
  if (!name) return nullptr;
  const char *value = getenv(name);
  return value && *value ? value : nullptr;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Matches a keyword table entry without regard to case; -1 if none fits.
int KeywordIndex(const char *value, const char *const *keywords, int count) {
  if (!value) return -1;
  for (int i = 0; i < count; i++)
    if (strcasecmp(value, keywords[i]) == 0) return i;
  return -1;
}

void SetPrintMode() {
  static const char *const kModes[] = {"ascii", "sgml", "html", "latex"};
  if (!printModeString) {
    GlobalPrintMode = PRINT_MODE_ASCII;
    return;
  }
  int mode = KeywordIndex(printModeString, kModes, 4);
  if (mode < 0) {
    zelmessage(ZEL_MSG_ERROR, "USAGE: set PrintMode (ascii | sgml | html | latex);");
    mode = PRINT_MODE_ASCII;
    ReplaceString(&printModeString, cl_strdup("ascii"));
  }
  GlobalPrintMode = mode;
}

void SetMatchingStrategy() {
  static const char *const kStrategies[] = {"traditional", "shortest", "standard", "longest"};
  int strategy = KeywordIndex(matching_strategy_name, kStrategies, 4);
  if (strategy < 0) {
    zelmessage(ZEL_MSG_ERROR,
               "USAGE: set MatchingStrategy (traditional | shortest | standard | longest);");
    strategy = STANDARD_MATCH;
    ReplaceString(&matching_strategy_name, cl_strdup("standard"));
  }
  matching_strategy = strategy;
}

void ResetDisplayContext() {
  zel::ClearContextDescriptor(&CD);
  CD.left_width = CD.right_width = kDefaultContextWidth;
  CD.print_cpos = 1;
}

void SetContextSide(int width, int type, const char *structure_name, int *side_width,
                    int *side_type, char **side_structure_name, Attribute **side_structure) {
  *side_width = width;
  *side_type = type;
  ReplaceString(side_structure_name, type == STRUC_CONTEXT ? cl_strdup(structure_name) : nullptr);
  *side_structure = nullptr;
}

const char *ContextUnitText(int type, const char *structure_name) {
  switch (type) {
    case CHAR_CONTEXT:
      return "characters";
    case WORD_CONTEXT:
      return "words";
    default:
      return structure_name ? structure_name : "(empty?)";
  }
}

void PrintContextSide(int width, int type, const char *structure_name) {
  printf("%d %s", width, ContextUnitText(type, structure_name));
}

bool IsOption(int opt, const char *name) { return strcmp(zeloptions[opt].name, name) == 0; }

void PrintOptionsFlags() {
  auto sign = [](int flag) { return flag ? '+' : '-'; };
  printf("%ctbl %chdr %cwrap %cbdr %cnum", sign(GlobalPrintOptions.print_tabular),
         sign(GlobalPrintOptions.print_header), sign(GlobalPrintOptions.print_wrap),
         sign(GlobalPrintOptions.print_border), sign(GlobalPrintOptions.number_lines));
}

}  // namespace

void set_default_option_values(void) {
  for (ZelOption *row = zeloptions; row->name; row++) {
    if (!row->address) continue;
    const char *env = EnvironmentValue(row->envvar);
    switch (row->type) {
      case OPTION_INTEGER:
      case OPTION_BOOLEAN:
        *static_cast<int *>(row->address) = env ? ToInt(env) : row->default_int;
        break;
      case OPTION_STRING:
        ReplaceString(static_cast<char **>(row->address),
                      CopyOrNull(env ? env : row->default_string));
        break;
      default:  // context rows: the display context is reset below
        break;
    }
  }

  ReplaceString(&query_string, nullptr);
  ReplaceString(&zel_init_file, nullptr);
  ReplaceString(&zel_macro_init_file, nullptr);
  inhibit_activation = 0;
  handle_sigpipe = 1;
  rangeoutput = 0;
  batchmode = 0;
  if (batchfd && batchfd != stdin) fclose(batchfd);
  batchfd = nullptr;
  ResetDisplayContext();
  ReplaceString(&ExternalSortingCommand, cl_strdup("sort -k 2 -k 1n "));
  ReplaceString(&ExternalGroupingCommand,
                cl_strdup("sort -n %s +0n +1n -2 | uniq -c | sort -n -r +1n +0rn +2n"));
  private_server = 0;
  server_port = 0;
  server_quit = 0;
  localhost = 0;
  matching_strategy = STANDARD_MATCH;
  GlobalPrintMode = PRINT_MODE_ASCII;
  GlobalPrintOptions = PrintOptions{};
  ReplaceString(&tested_pager, nullptr);
  progress_bar_child_mode(0);
  cl_set_debug_level(activate_cl_debug);
  cl_set_optimize(query_optimize);
}

int find_option(const char *name) {
  if (!name) return -1;
  for (int i = 0; zeloptions[i].name; i++)
    if (strcasecmp(zeloptions[i].name, name) == 0) return i;
  for (int i = 0; zeloptions[i].name; i++)
    if (zeloptions[i].abbrev && strcasecmp(zeloptions[i].abbrev, name) == 0) return i;
  return -1;
}

const char *set_integer_option_value(const char *opt_name, int value) {
  int opt = find_option(opt_name);
  if (opt < 0) return "No such option";
  ZelOption &row = zeloptions[opt];
  if (row.type == OPTION_CONTEXT) return set_context_option_value(opt_name, nullptr, value);
  if (row.type == OPTION_STRING)
    return "Wrong option type (tried to set string-valued variable to integer value)";
  if (!validate_integer_option_value(opt, value)) return "Illegal value for this option";
  *static_cast<int *>(row.address) = value;
  execute_side_effects(opt);
  return nullptr;
}

const char *set_string_option_value(const char *opt_name, const char *value) {
  int opt = find_option(opt_name);
  if (opt < 0) return "No such option";
  ZelOption &row = zeloptions[opt];
  if (row.type == OPTION_CONTEXT) return set_context_option_value(opt_name, value, 1);
  if (row.type != OPTION_STRING)
    return "Wrong option type (tried to set integer-valued variable to string value)";
  if (!validate_string_option_value(opt, value)) return "Illegal value for this option";
  // Directories are file names the user typed: "~" and "$VAR" are expanded.
  bool is_directory = row.address == &registry || row.address == &LOCAL_CORP_PATH;
  ReplaceString(static_cast<char **>(row.address),
                is_directory ? expand_filename(value) : CopyOrNull(value));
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
  if (!unit || !*unit || KeywordIndex(unit, kCharUnits, 4) >= 0)
    type = CHAR_CONTEXT;
  else if (KeywordIndex(unit, kWordUnits, 2) >= 0)
    type = WORD_CONTEXT;

  bool left = IsOption(opt, "LeftContext") || IsOption(opt, "Context");
  bool right = IsOption(opt, "RightContext") || IsOption(opt, "Context");
  if (!left && !right) return "Illegal value for this option/??";
  if (left)
    SetContextSide(width, type, unit, &CD.left_width, &CD.left_type, &CD.left_structure_name,
                   &CD.left_structure);
  if (right)
    SetContextSide(width, type, unit, &CD.right_width, &CD.right_type, &CD.right_structure_name,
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
    case NO_SIDE_EFFECT:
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
      SetPrintMode();
      break;
    case COMPUTE_PRINT_STRUCTURES: {
      AttributeList *print_structures = ComputePrintStructures(current_corpus);
      DestroyAttributeList(&CD.print_structures);
      CD.print_structures = print_structures;
      break;
    }
    case PARSE_PRINT_OPTIONS:
      ParsePrintOptions();
      break;
    case SET_MATCHING_STRATEGY:
      SetMatchingStrategy();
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
      if (row.address == &printModeOptions)
        PrintOptionsFlags();
      else
        printf("%s", text ? text : "<no value>");
      break;
    }
    case OPTION_CONTEXT:
      if (IsOption(opt, "Context")) {
        printf("(see below)\n");
        print_option_value(find_option("LeftContext"));
        print_option_value(find_option("RightContext"));
        return;
      }
      if (IsOption(opt, "LeftContext"))
        PrintContextSide(CD.left_width, CD.left_type, CD.left_structure_name);
      else
        PrintContextSide(CD.right_width, CD.right_type, CD.right_structure_name);
      break;
  }
  printf("\n");
}

void print_option_values(void) {
  if (!silent) printf("Variable settings:\n");
  for (int i = 0; zeloptions[i].name; i++) {
    bool visible = (zeloptions[i].flags & OPTION_VISIBLE_IN_LISTING) || user_level > 0;
    if (visible && !IsOption(i, "LeftContext") && !IsOption(i, "RightContext"))
      print_option_value(i);
  }
}

char *expand_filename(const char *text) {
  if (!text) return nullptr;
  std::string result;
  size_t i = 0;
  const char *home = getenv("HOME");
  if (text[0] == '~' && (text[1] == '\0' || text[1] == '/') && home) {
    result = home;
    i = 1;
  }
  while (text[i]) {
    if (text[i] != '$' || !IsNameChar(text[i + 1])) {
      result += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (IsNameChar(text[end])) end++;
    std::string name(text + i + 1, end - i - 1);
    const char *value = getenv(name.c_str());
    if (value) {
      result += value;
    } else {
      fprintf(stderr, "options: can't get value of environment variable ``%s''\n", name.c_str());
      result.append(text + i, end - i);
    }
    i = end;
  }
  return cl_strdup(result.c_str());
}
