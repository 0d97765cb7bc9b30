// Command-line style arguments of the query processor: parse_options and
// the usage text.

#include <getopt.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/globals.h"
#include "cl/progress.h"
#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/front/options_util.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/traces.h"

using zel::copy_or_null;
using zel::replace_string;
using zel::to_int;

namespace {

// The switches that "-d ALL" sets and "-d OFF", -f and -i clear.
int *const kDebugSwitches[] = {
    &snoop,
    &server_log,
    &server_debug,
    &activate_cl_debug,
    &macro_debug,
    &search_debug,
    &debug_simulation,
    &initial_matchlist_debug,
    &eval_debug,
    &parser_debug,
    &tree_debug,
    &symtab_debug,
    &show_compdfa,
    &show_dfa,
    &show_patlist,
    &show_evaltree,
    &show_gconstraints,
    &show_symtab,
    &verbose_parser,
};

// Sets each listed switch to the same value, not to its default: server_log defaults to 1, yet "-d
// OFF", -f and -i turn it to 0. ParseOnly has an option row but is not in the list, so "-d ALL"
// leaves it alone.
void set_debug_switches(int value) {
  for (int *debug_switch : kDebugSwitches) *debug_switch = value;
  // Writing activate_cl_debug through the list bypasses execute_side_effects, so the level in the
  // cl library has to be set here as well.
  cl_set_debug_level(value);
}

// Decides how parsing ends: the interactive program and the query tool may exit the process, while
// the server kind gets a return value instead.
bool is_stand_alone() {
  return which_app == ZEL_APP_INTERACTIVE || which_app == ZEL_APP_QUERY_TOOL;
}

void print_version() {
  printf("zel 0.1.0, the Zel corpus query processor.\n");
  printf("Queries pre-built, read-only corpora in the Zel query language.\n");
}

// Applies "-d mode"; false if mode is neither ALL, OFF nor a boolean option.
bool set_debug_mode(const char *mode) {
  // ALL and OFF are tested before the option table is searched, so they win over any option name.
  if (strcasecmp(mode, "ALL") == 0) {
    set_debug_switches(1);
    return true;
  }
  if (strcasecmp(mode, "OFF") == 0) {
    set_debug_switches(0);
    return true;
  }
  // A single mode gets the negation of its default, not of its current value, so repeating it
  // changes nothing: "-d ShowDFA" gives 1 each time, and "-d ServerLog" gives 0 because its
  // default is 1. Any boolean option will do, so "-d p" turns paging off.
  int opt = find_option(mode);
  if (opt < 0 || zeloptions[opt].type != OPTION_BOOLEAN) return false;
  *static_cast<int *>(zeloptions[opt].address) = !zeloptions[opt].default_int;
  execute_side_effects(opt);
  return true;
}

// Builds the getopt string for each kind of program. The leading '+' stops parsing at the first
// operand, and the ':' after it makes getopt return ':' for a missing argument instead of '?'. A
// letter may differ between kinds: "L:" takes a number in the stand-alone programs, plain "L" is a
// flag in the server. A letter added here also needs a case in apply_option.
const char *option_letters(int app) {
  switch (app) {
    case ZEL_APP_INTERACTIVE:
      return "+:b:cCd:D:ef:FhiI:l:L:mM:pP:r:R:sSvW:x";
    case ZEL_APP_QUERY_TOOL:
      return "+:b:cd:D:E:FhiI:l:L:mM:r:R:sSvW:x";
    case ZEL_APP_SERVER:
      return "+:1b:d:D:FhI:l:LmM:pP:qr:Svx";
    default:
      return nullptr;
  }
}

// A usage error: stand-alone programs end; kind 3 goes on or fails.
enum class Outcome { kGoOn, kStop };

// With true, the server kind skips the bad option and parses on, as for an unknown letter; with
// false, parse_options returns 0, as for a bad debug mode.
Outcome usage_error(bool kind3_continues) {
  if (is_stand_alone()) exit(1);
  return kind3_continues ? Outcome::kGoOn : Outcome::kStop;
}

// Applies one option as soon as getopt delivers it, so order matters and the last of several
// conflicting options wins. Strings are copied with cl_strdup, so the globals do not point into
// argv.
Outcome apply_option(int letter, const char *arg) {
  bool server = which_app == ZEL_APP_SERVER;
  switch (letter) {
    case '1':
      private_server = 1;
      break;
    case 'b':
      hard_boundary = to_int(arg);
      break;
    case 'c':
      child_process = 1;
      // Being silent also makes a later -d do nothing. Switches set by an earlier -d stay on,
      // because -c does not clear them as -f and -i do.
      silent = 1;
      highlighting = 0;
      paging = 0;
      auto_save = 0;
      autoshow = 0;
      progress_bar_child_mode(1);
      break;
    case 'C':
      // Counts repetitions, so "-C -C" gives 2; -F, -x and the server's -L count in the same way.
      use_colour++;
      break;
    case 'd':
      // Skips the argument unchecked, so after -c, -f or -i even an invalid mode raises no error.
      if (silent) break;
      if (!set_debug_mode(arg)) {
        fprintf(stderr, "Invalid debug mode: -d %s\nType '%s -h' for more information.\n", arg,
                progname);
        return usage_error(false);
      }
      break;
    case 'D':
      replace_string(&default_corpus, cl_strdup(arg));
      break;
    case 'e':
      use_readline = 1;
      break;
    case 'E': {
      const char *value = getenv(arg);
      if (!value) {
        fprintf(stderr, "Environment variable %s has no value, exiting\n", arg);
        return usage_error(false);
      }
      // The copy is needed because a later setenv or unsetenv may invalidate the string getenv
      // returned.
      replace_string(&query_string, cl_strdup(value));
      break;
    }
    case 'f': {
      FILE *file = strcmp(arg, "-") == 0 ? stdin : fopen(arg, "r");
      if (!file) {
        perror(arg);
        return usage_error(false);
      }
      // The new file is opened before the old one is closed, so a failed open leaves batchfd as it
      // was. With "-f a -f b" the stream for a is closed here; stdin is never closed.
      if (batchfd && batchfd != stdin) fclose(batchfd);
      batchfd = file;
      batchmode = 1;
      silent = 1;
      set_debug_switches(0);
      break;
    }
    case 'F':
      inhibit_activation++;
      break;
    case 'h':
      zel_usage();
      // Reached in the server kind only, since zel_usage ends stand-alone programs itself.
      return Outcome::kStop;
    case 'i':
      rangeoutput = 1;
      silent = 1;
      set_debug_switches(0);
      break;
    case 'I':
      replace_string(&zel_init_file, cl_strdup(arg));
      break;
    case 'l':
      replace_string(&LOCAL_CORP_PATH, cl_strdup(arg));
      break;
    case 'L':
      // In the server -L restricts connections to localhost; elsewhere it is the left context
      // width.
      if (server)
        localhost++;
      else
        CD.left_width = to_int(arg);
      break;
    case 'm':
      enable_macros = 0;
      break;
    case 'M':
      replace_string(&zel_macro_init_file, cl_strdup(arg));
      break;
    case 'p':
      paging = 0;
      break;
    case 'P':
      if (server)
        server_port = to_int(arg);
      else
        replace_string(&pager, cl_strdup(arg));
      break;
    case 'q':
      server_quit = 1;
      break;
    case 'r':
      replace_string(&registry, cl_strdup(arg));
      break;
    case 'R':
      CD.right_width = to_int(arg);
      break;
    case 's':
      subquery = 1;
      break;
    case 'S':
      // A toggle, so a second -S restores the first state.
      handle_sigpipe = !handle_sigpipe;
      break;
    case 'v':
      print_version();
      if (is_stand_alone()) exit(0);
      return Outcome::kStop;
    case 'W':
      // Sets both sides, and a later -L or -R can still narrow one: "-W 40 -L 10" gives 10 on the
      // left and 40 on the right.
      CD.left_width = CD.right_width = to_int(arg);
      break;
    case 'x':
      insecure++;
      break;
  }
  return Outcome::kGoOn;
}

void print_usage_line(const char *option, const char *text) {
  fprintf(stderr, "    %-13s%s\n", option, text);
}

}  // namespace

// Resets the options to their defaults, then applies the arguments from left to right. Returns 1
// to carry on and 0 to stop; options applied before a stop keep their new values.
int parse_options(int argc, char **argv) {
  // insecure has no row in ZEL_OPTION_LIST and -x only adds to it, so the count is cleared before
  // each parse.
  insecure = 0;
  replace_string(&progname, copy_or_null(argc > 0 && argv && argv[0] ? argv[0] : "zel"));
  set_default_option_values();
  zel::trace("Parse options for app mode %d \n", which_app);
  zel::trace("GETOPT...\n");

  const char *letters = option_letters(which_app);
  // For an unknown application zel_usage prints its notice and returns, so this path does not
  // exit.
  if (!letters) {
    zel_usage();
    return 0;
  }
  if (argc < 1 || !argv) return 1;

  // optind 0 makes glibc's getopt start afresh, forgetting the state of an
  // earlier parse in this process.
  optind = 0;
  // Silences getopt's own messages, since the loop below prints its own.
  opterr = 0;
  int letter;
  while ((letter = getopt(argc, argv, letters)) != -1) {
    // For '?' and ':' getopt leaves the offending letter in optopt.
    int shown = letter == '?' || letter == ':' ? optopt : letter;
    zel::trace("OPTION: %c\n", shown);
    Outcome outcome = Outcome::kGoOn;
    if (letter == '?') {
      fprintf(stderr, "Invalid option: %c. Type '%s -h' for more information.\n", optopt, progname);
      outcome = usage_error(true);
    } else if (letter == ':') {
      fprintf(stderr, "Option -%c needs an argument. Type '%s -h' for more information.\n", optopt,
              progname);
      outcome = usage_error(true);
    } else {
      outcome = apply_option(letter, optarg);
    }
    if (outcome == Outcome::kStop) return 0;
  }
  // optind now indexes the first operand: for "zel -r /reg user:pw" it is 3.
  return 1;
}

// Scans the arguments without applying them, just to see whether -d occurs, whatever its mode. It
// needs the same letters as parse_options to tell options from arguments: in "-r -d" the "-d" is
// the directory for -r and does not count. Because of the '+', getopt does not reorder argv.
void zel::quiet_traces_unless_debugging(int argc, char **argv) {
  const char *letters = option_letters(which_app);
  bool debugging = false;
  if (letters != nullptr && argc > 0 && argv != nullptr) {
    optind = 0;
    opterr = 0;
    int letter;
    while ((letter = getopt(argc, argv, letters)) != -1) debugging |= letter == 'd';
    optind = 0;
  }
  cl_quiet_traces = !debugging;
}

void zel_usage(void) {
  const int app = which_app;
  // progname may still be null when usage is asked for before parse_options has set it.
  const char *program = progname ? progname : "zel";
  switch (app) {
    case ZEL_APP_INTERACTIVE:
      fprintf(stderr, "Usage: %s [options]\n", program);
      break;
    case ZEL_APP_QUERY_TOOL:
      fprintf(stderr, "Usage: %s [options] '<query>'\n", program);
      break;
    case ZEL_APP_SERVER:
      fprintf(stderr, "Usage: %s [options] [<user>:<password> ...]\n", program);
      break;
    default:
      fprintf(stderr, "??? Unknown application ???\n");
      return;
  }
  const bool interactive = app == ZEL_APP_INTERACTIVE;
  const bool query_tool = app == ZEL_APP_QUERY_TOOL;
  const bool server = app == ZEL_APP_SERVER;

  fprintf(stderr, "Options:\n");
  print_usage_line("-h", "help");
  print_usage_line("-v", "print version information and exit");
  print_usage_line("-r dir", "use <dir> as default registry");
  print_usage_line("-l dir", "store/load subcorpora in <dir>");
  print_usage_line("-I file", "read <file> as init file");
  print_usage_line("-M file", "read macro definitions from <file>");
  print_usage_line("-m", "disable macro expansion");
  if (query_tool) print_usage_line("-E variable", "execute query in $(<variable>)");
  if (interactive) {
    print_usage_line("-e", "enable input line editing");
    print_usage_line("-C", "enable ANSI colours (experimental)");
    print_usage_line("-f filename", "execute commands from file (batch mode)");
    print_usage_line("-p", "turn pager off");
    print_usage_line("-P pager", "use program <pager> to display query results");
  }
  if (interactive || query_tool) {
    print_usage_line("-s", "auto subquery mode");
    print_usage_line("-c", "child process mode");
    print_usage_line("-i", "print matching ranges only (binary output)");
    print_usage_line("-W num", "show <num> chars to the left & right of match");
    print_usage_line("-L num", "show <num> chars to the left of match");
    print_usage_line("-R num", "show <num> chars to the right of match");
  }
  print_usage_line("-D corpus", "set default corpus to <corpus>");
  print_usage_line("-b num", "set hard boundary for kleene star to <num> tokens");
  print_usage_line("-S", "SIG_PIPE handler toggle");
  print_usage_line("-x", "insecure mode (when run SETUID)");
  if (server) {
    print_usage_line("-1", "single client server (exits after 1 connection)");
    print_usage_line("-P  port", "listen on port #<port> [default=RUZ_PORT]");
    print_usage_line("-L", "accept connections from localhost only (loopback)");
    print_usage_line("-q", "fork() and quit before accepting connections");
  }
  print_usage_line("-d mode", "activate/deactivate debug mode, where <mode> is one of: ");
  const char *indent = "                 ";
  fprintf(stderr, "%s[ShowSymtab, ShowPatList, ShowEvaltree, ShowDFA, ShowCompDFA, ]\n", indent);
  fprintf(stderr, "%s[ShowGConstraints, SymtabDebug, TreeDebug, CLDebug, EvalDebug, ]\n", indent);
  fprintf(stderr, "%s[InitialMatchlistDebug, DebugSimulation, VerboseParser, ]\n", indent);
  fprintf(stderr, "%s[ParserDebug, ParseOnly, SearchDebug, MacroDebug]\n", indent);
  if (server)
    fprintf(stderr, "%s[ServerLog [on], ServerDebug, Snoop (log all network traffic)]\n", indent);
  fprintf(stderr, "%s[ALL (activate all modes except ParseOnly)]\n", indent);
  fprintf(stderr, "\n");
  // Stand-alone programs end with status 1 even when the user asked for help with -h; the server
  // kind returns to its caller.
  if (is_stand_alone()) exit(1);
}
