#include "zel/front/init.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cl/random.h"
#include "zel/front/input.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/output/traces.h"
#include "zel/results/corpuslist.h"

int which_app = 0;

namespace {

// Init-file paths are formed in a buffer of this size; longer ones are
// refused.
constexpr size_t kMaxInitPath = 256;

// A start-up failure: initialize_zel returns 0 in every application kind;
// the stand-alone programs end themselves when it does.
int start_up_failed() { return 0; }

// The default init files are read except in a child process, in batch mode
// with a command file and in kind 3.
bool reads_default_init_files() {
  return !child_process && !(batchmode && batchfd != nullptr) && which_app != ZEL_APP_SERVER;
}

// Reads the init file named (with -I or -M), or else the default file in
// the home directory, as commands.  False when a named file cannot be read
// (cant_read names it) or a file does not parse.
bool read_init_file(const char *named, const char *default_name, const char *cant_read) {
  std::string path;
  if (named != nullptr) {
    path = named;
  } else if (reads_default_init_files()) {
    const char *home = getenv("HOME");
    if (home != nullptr) path = std::string(home) + "/" + default_name;
  } else {
    return true;
  }
  zel::trace("Reading init file: %s \n", path.c_str());
  FILE *file = path.empty() || path.size() >= kMaxInitPath ? nullptr : fopen(path.c_str(), "r");
  if (file == nullptr) {
    if (named == nullptr) return true;
    fprintf(stderr, cant_read, path.c_str());
    return false;
  }
  reading_zelrc = 1;
  int parsed = zel_parse_file(file, 1);
  reading_zelrc = 0;
  if (!parsed) {
    fprintf(stderr, "Parse errors while reading %s, exiting.\n", path.c_str());
    return false;
  }
  return true;
}

// Ignores the broken-pipe signal so that a reader that goes away ends the
// printing loops instead of the process. When it was ignored already, the
// stand-alone programs take that as the user's -S toggle and restore the
// default action.
//
// In kind 3 the signal belongs to the host: a JVM handles it itself, and a
// host that ignores it relies on that (a write to a closed socket would
// otherwise kill it). So only the default action, which would end the
// process, is replaced there.
void set_up_broken_pipe_signal() {
  if (which_app == ZEL_APP_SERVER) {
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
    return;
  }
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  if (previous == SIG_IGN) signal(SIGPIPE, SIG_DFL);
}

}  // namespace

int initialize_zel(int argc, char **argv) {
  // Reset, seed, macros, options.
  //   To come with the evaluation environments: mark no evaluation
  //   environment in use.
  exit_zel = 0;
  zel_file_p = 0;
  // The corpora of a previous start stay loaded: attributes opened through
  // them may still be in use.
  free_corpuslist();
  cl_randomize();
  init_macros();
  // parse_options ends a stand-alone program itself on a usage error, -h or
  // -v; in kind 3 it returns 0 instead, and so does start-up.
  if (!parse_options(argc, argv)) return 0;
  zel::trace("Parse options: done\n");
  std::fflush(stdout);
  if (setvbuf(stdout, nullptr, _IONBF, 0) != 0) perror("unbuffer stdout");
  yydebug = parser_debug;

  if (!read_init_file(zel_init_file, ".zelrc", "Can't read initialization file %s\n")) {
    return start_up_failed();
  }
  if (!enable_macros) {
    if (zel_macro_init_file != nullptr) {
      zelmessage(ZEL_MSG_WARNING, "Macros not enabled. Ignoring macro init file %s.",
                 zel_macro_init_file);
    }
  } else if (!read_init_file(zel_macro_init_file, ".zelmacros",
                           "Can't read macro initialization file %s\n")) {
    return start_up_failed();
  }

  zel::trace("Check available corpora.\n");
  if (check_available_corpora(UNDEF) == 0) std::fprintf(stderr, "No corpus loaded.\n");
  zel::trace("Load default corpus if any.\n");
  if (default_corpus != nullptr && !set_current_corpus_name(default_corpus, 0)) {
    std::fprintf(stderr, "Can't set current corpus to default corpus %s, exiting.\n",
                 default_corpus);
    return start_up_failed();
  }

  set_up_broken_pipe_signal();
  return 1;
}
