// The interactive shell zel (application kind 1).
//
// After the interpreter's start-up (arguments, init files, corpus list) the
// shell reads commands from one of three sources:
// - the batch file of -f, run to its end;
// - the terminal, when standard input is one and the option "Readline" is
//   on (-e, or "set Readline on;" in an init file): lines are edited with
//   libedit's readline interface, completed (completion.h) and kept in the
//   history file ~/.zel_history from one session to the next; a line that
//   does not end its command continues on the next (line_input.h);
// - otherwise standard input as a script, through zel_parse_file, which
//   prompts unless "Silent".
// In every case an interrupt (Ctrl-C) stops the running query and the shell
// goes on; at the line-editing prompt it discards the line being typed.

#ifndef ZEL_TOOLS_SHELL_SESSION_H_
#define ZEL_TOOLS_SHELL_SESSION_H_

namespace zel::shell {

// Runs the shell with the program's arguments; the exit status.
int run_shell(int argc, char **argv);

}  // namespace zel::shell

#endif  // ZEL_TOOLS_SHELL_SESSION_H_
