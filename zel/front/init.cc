#include "zel/front/init.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "cl/random.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

int which_app = 0;

namespace {

// Ignores the broken-pipe signal so that a reader that goes away ends the
// printing loops instead of the process. When it was ignored already, the
// stand-alone programs take that as the user's -S toggle and restore the
// default action.
//
// In kind 3 the signal belongs to the host: a JVM handles it itself, and a
// host that ignores it relies on that (a write to a closed socket would
// otherwise kill it). So only the default action, which would end the
// process, is replaced there.
void SetUpBrokenPipeSignal() {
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
  // Reset, seed, options.
  //   To come with the grammar and the evaluation environments: clear
  //   exit_zel and the include-file depth (zel_file_p), mark no evaluation
  //   environment in use.
  // The corpora of a previous start stay loaded: attributes opened through
  // them may still be in use.
  free_corpuslist();
  cl_randomize();
  //   To come with the macros: init_macros().
  // parse_options ends a stand-alone program itself on a usage error, -h or
  // -v; in kind 3 it returns 0 instead, and so does start-up.
  if (!parse_options(argc, argv)) return 0;
  std::fprintf(stderr, "Parse options: done\n");
  std::fflush(stdout);
  if (setvbuf(stdout, nullptr, _IONBF, 0) != 0) perror("unbuffer stdout");
  //   To come with the grammar: copy "ParserDebug" into the parser's debug
  //   switch.

  // To come with the command input (zel_parse_file): the init file, named
  // with -I or else ~/.zelrc (not in kind 3, a child process or batch
  // mode), "Reading init file: %s \n".

  // To come with the macros: the macro init file, named with -M or else
  // ~/.zelmacros (same exceptions).

  std::fprintf(stderr, "Check available corpora.\n");
  if (check_available_corpora(UNDEF) == 0) std::fprintf(stderr, "No corpus loaded.\n");
  std::fprintf(stderr, "Load default corpus if any.\n");
  if (default_corpus != nullptr && !set_current_corpus_name(default_corpus, 0)) {
    std::fprintf(stderr, "Can't set current corpus to default corpus %s, exiting.\n",
                 default_corpus);
    if (which_app == ZEL_APP_SERVER) return 0;
    exit(1);
  }

  SetUpBrokenPipeSignal();
  return 1;
}
