#include "tools/shell/session.h"

#include <editline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/shell/completion.h"
#include "tools/shell/line_input.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/traces.h"
#include "zel/results/subcorpus_files.h"

namespace zel::shell {

namespace {

// Lines kept in the history file.
constexpr int kHistoryLines = 1000;

// Set by the prompt's interrupt handler.
volatile sig_atomic_t interrupted_at_prompt = 0;

void prompt_interrupt(int) { interrupted_at_prompt = 1; }

// At the prompt an interrupt must end the read (no SA_RESTART) so that the
// line being typed can be dropped; the interpreter's handler takes over
// while a command runs.
void catch_interrupts_at_prompt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = prompt_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

std::string history_path() {
  const char *home = getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.zel_history" : std::string();
}

// The command as one history line.
std::string one_line(std::string command) {
  while (!command.empty() && (command.back() == '\n' || command.back() == ' ')) command.pop_back();
  for (char &c : command) {
    if (c == '\n') c = ' ';
  }
  return command;
}

void run_line_editing() {
  const std::string history = history_path();
  rl_readline_name = "zel";
  rl_catch_signals = 0;
  using_history();
  stifle_history(kHistoryLines);
  if (!history.empty()) read_history(history.c_str());
  install_completion();

  std::string command;
  while (!exit_zel) {
    std::string prompt = prompt_text();
    if (!command.empty()) prompt = std::string(prompt.size() - 2, ' ') + "> ";
    interrupted_at_prompt = 0;
    catch_interrupts_at_prompt();
    char *line = readline(prompt.c_str());
    if (interrupted_at_prompt) {
      free(line);
      command.clear();
      fputc('\n', stdout);
      continue;
    }
    if (line == nullptr) {  // end of input (Ctrl-D)
      fputc('\n', stdout);
      break;
    }
    command += line;
    command += '\n';
    free(line);
    if (!command_complete(command)) continue;
    std::string entry = one_line(command);
    if (!entry.empty()) {
      add_history(entry.c_str());
      if (!history.empty()) write_history(history.c_str());
    }
    install_signal_handler();
    zel_parse_string(command.c_str());
    command.clear();
  }
  signal(SIGINT, SIG_DFL);
  if (save_on_exit) save_unsaved_subcorpora();
}

}  // namespace

int run_shell(int argc, char **argv) {
  which_app = ZEL_APP_INTERACTIVE;
  quiet_traces_unless_debugging(argc, argv);
  initialize_zel(argc, argv);  // ends the process on a start-up failure
  install_signal_handler();
  if (batchmode && batchfd != nullptr) {
    zel_parse_file(batchfd, 0);
  } else if (use_readline && isatty(STDIN_FILENO)) {
    run_line_editing();
  } else {
    zel_parse_file(stdin, 0);
  }
  fflush(stdout);
  return 0;
}

}  // namespace zel::shell
