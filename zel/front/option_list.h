// The options of the query processor, one line each: the single source of
// the option variables (declared in options.h, defined in options.cc), the
// rows of the table zeloptions and their indexes.
//
// ZEL_OPTION_LIST(INTEGER, BOOLEAN, STRING, ALIAS, CONTEXT) calls the row
// macro of each option's kind, in the order of the table:
//
//   INTEGER(name, abbrev, variable, default, envvar, side_effect, listed)
//   BOOLEAN(name, abbrev, variable, default, envvar, side_effect, listed)
//   STRING(name, abbrev, variable, default, envvar, side_effect, listed)
//   ALIAS(...)             a STRING row bound to the variable of an earlier row
//   CONTEXT(name, abbrev)  one or both sides of the display context CD
//
//   name         the option's name, written as an identifier
//   abbrev       its short name, or NULL
//   variable     the global the option is bound to: int for INTEGER and
//                BOOLEAN, char * (a string the option owns) for STRING
//   default      an int, or for STRING a string or NULL
//   envvar       the environment variable whose value replaces the default,
//                or NULL
//   side_effect  what execute_side_effects does after a change: NO_EFFECT
//                or another code of options.cc
//   listed       1 when every user sees the row in the option listing, 0
//                when only "UserLevel" above 0 shows it
//
// Adding an option is adding its line here; a new side effect also needs
// its code and its action in options.cc.

#ifndef ZEL_FRONT_OPTION_LIST_H_
#define ZEL_FRONT_OPTION_LIST_H_

// clang-format off
#define ZEL_OPTION_LIST(INTEGER, BOOLEAN, STRING, ALIAS, CONTEXT)                                  \
  BOOLEAN(VerboseParser, NULL, verbose_parser, 0, NULL, NO_EFFECT, 0)                              \
  BOOLEAN(ShowSymtab, NULL, show_symtab, 0, NULL, NO_EFFECT, 0)                                    \
  BOOLEAN(ShowGconstraints, NULL, show_gconstraints, 0, NULL, NO_EFFECT, 0)                        \
  BOOLEAN(ShowEvaltree, NULL, show_evaltree, 0, NULL, NO_EFFECT, 0)                                \
  BOOLEAN(ShowPatlist, NULL, show_patlist, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(ShowDFA, NULL, show_dfa, 0, NULL, NO_EFFECT, 0)                                          \
  BOOLEAN(ShowCompDFA, NULL, show_compdfa, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(SymtabDebug, NULL, symtab_debug, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(ParserDebug, NULL, parser_debug, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(TreeDebug, NULL, tree_debug, 0, NULL, NO_EFFECT, 0)                                      \
  BOOLEAN(EvalDebug, NULL, eval_debug, 0, NULL, NO_EFFECT, 0)                                      \
  BOOLEAN(InitialMatchlistDebug, NULL, initial_matchlist_debug, 0, NULL, NO_EFFECT, 0)             \
  BOOLEAN(DebugSimulation, NULL, debug_simulation, 0, NULL, NO_EFFECT, 0)                          \
  BOOLEAN(SearchDebug, NULL, search_debug, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(ServerLog, NULL, server_log, 1, NULL, NO_EFFECT, 0)                                      \
  BOOLEAN(ServerDebug, NULL, server_debug, 0, NULL, NO_EFFECT, 0)                                  \
  BOOLEAN(Snoop, NULL, snoop, 0, NULL, NO_EFFECT, 0)                                               \
  BOOLEAN(ParseOnly, NULL, parseonly, 0, NULL, NO_EFFECT, 0)                                       \
  BOOLEAN(Silent, NULL, silent, 0, NULL, NO_EFFECT, 0)                                             \
  BOOLEAN(ChildProcess, NULL, child_process, 0, NULL, NO_EFFECT, 0)                                \
  BOOLEAN(MacroDebug, NULL, macro_debug, 0, NULL, NO_EFFECT, 0)                                    \
  BOOLEAN(CLDebug, NULL, activate_cl_debug, 0, NULL, SET_CL_DEBUG, 0)                              \
  INTEGER(PrintNrMatches, NULL, printNrMatches, 0, NULL, NO_EFFECT, 0)                             \
  BOOLEAN(ExternalGroup, "eg", UseExternalGrouping, 0, NULL, NO_EFFECT, 0)                         \
  STRING(ExternalGroupCommand, "egc", ExternalGroupingCommand, NULL, NULL, NO_EFFECT, 0)           \
  STRING(LessCharsetVariable, "lcv", less_charset_variable, "LESSCHARSET", NULL, NO_EFFECT, 0)     \
  BOOLEAN(Readline, NULL, use_readline, 0, NULL, NO_EFFECT, 0)                                     \
  STRING(DefaultCorpus, "dc", default_corpus, NULL, NULL, NO_EFFECT, 0)                            \
  INTEGER(HardBoundary, "hb", hard_boundary, 100, NULL, NO_EFFECT, 0)                              \
  INTEGER(HardCut, "hc", hard_cut, 0, NULL, NO_EFFECT, 0)                                          \
  INTEGER(QueryLock, "ql", query_lock, 0, NULL, NO_EFFECT, 0)                                      \
  BOOLEAN(Macros, "m", enable_macros, 1, NULL, NO_EFFECT, 0)                                       \
  INTEGER(UserLevel, NULL, user_level, 0, NULL, NO_EFFECT, 0)                                      \
  STRING(LocalCorpusDirectory, "lcd", LOCAL_CORP_PATH, NULL, NULL, RELOAD_SUBCORPORA, 0)           \
  STRING(Registry, "r", registry, NULL, "CORPUS_REGISTRY", RELOAD_SYSTEM_CORPORA, 1)               \
  ALIAS(DataDirectory, "dd", LOCAL_CORP_PATH, NULL, "ZEL_LOCAL_CORP_DIR", RELOAD_SUBCORPORA, 1)    \
  STRING(HistoryFile, "hf", zel_history_file, NULL, NULL, NO_EFFECT, 1)                            \
  BOOLEAN(WriteHistory, "wh", write_history_file, 0, NULL, NO_EFFECT, 1)                           \
  STRING(MatchingStrategy, "ms", matching_strategy_name, "standard", NULL, SET_MATCH_STRATEGY, 1)  \
  BOOLEAN(StrictRegions, "sr", strict_regions, 1, NULL, NO_EFFECT, 1)                              \
  BOOLEAN(Paging, "p", paging, 1, NULL, NO_EFFECT, 1)                                              \
  STRING(Pager, "pg", pager, "less -FRX -+S", "ZEL_PAGER", NO_EFFECT, 1)                           \
  BOOLEAN(Highlighting, "h", highlighting, 1, NULL, NO_EFFECT, 1)                                  \
  BOOLEAN(Colour, "col", use_colour, 0, NULL, NO_EFFECT, 1)                                        \
  BOOLEAN(ProgressBar, "pb", progress_bar, 0, NULL, NO_EFFECT, 1)                                  \
  BOOLEAN(PrettyPrint, "pp", pretty_print, 1, NULL, NO_EFFECT, 1)                                  \
  CONTEXT(Context, "c")                                                                            \
  CONTEXT(LeftContext, "lc")                                                                       \
  CONTEXT(RightContext, "rc")                                                                      \
  STRING(LeftKWICDelim, "ld", left_delimiter, "<", NULL, NO_EFFECT, 1)                             \
  STRING(RightKWICDelim, "rd", right_delimiter, ">", NULL, NO_EFFECT, 1)                           \
  STRING(PrintMode, "pm", printModeString, "ascii", NULL, SET_PRINT_MODE, 1)                       \
  STRING(PrintOptions, "po", printModeOptions, NULL, NULL, PARSE_PRINT_OPTIONS, 1)                 \
  STRING(PrintStructures, "ps", printStructure, NULL, NULL, COMPUTE_PRINT_STRUCTURES, 1)           \
  BOOLEAN(ShowTagAttributes, "sta", show_tag_attributes, 1, NULL, NO_EFFECT, 1)                    \
  BOOLEAN(ShowTargets, "st", show_targets, 0, NULL, NO_EFFECT, 1)                                  \
  BOOLEAN(AutoShow, "as", autoshow, 1, NULL, NO_EFFECT, 1)                                         \
  BOOLEAN(Timing, NULL, timing, 0, NULL, NO_EFFECT, 1)                                             \
  BOOLEAN(Optimize, "o", query_optimize, 0, NULL, SET_CL_OPTIMIZE, 1)                              \
  BOOLEAN(ExternalSort, "es", UseExternalSorting, 0, NULL, NO_EFFECT, 1)                           \
  STRING(ExternalSortCommand, "esc", ExternalSortingCommand, NULL, NULL, NO_EFFECT, 1)             \
  STRING(DefaultNonbrackAttr, "da", def_unbr_attr, "word", NULL, NO_EFFECT, 1)                     \
  BOOLEAN(AutoSubquery, "sub", subquery, 0, NULL, NO_EFFECT, 1)                                    \
  BOOLEAN(AutoSave, NULL, auto_save, 0, NULL, NO_EFFECT, 1)                                        \
  BOOLEAN(SaveOnExit, NULL, save_on_exit, 0, NULL, NO_EFFECT, 1)                                \
  INTEGER(Threads, NULL, worker_threads, 0, "ZEL_THREADS", NO_EFFECT, 0)
// clang-format on

#endif  // ZEL_FRONT_OPTION_LIST_H_
