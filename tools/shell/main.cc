// zel: the interactive shell of the query processor (session.h).
//
//   zel [options]
//
// zel -h lists the options; without a terminal on standard input the shell
// reads its commands as a script, e.g. zel -r REGISTRY < commands.zel.

#include "tools/shell/session.h"

int main(int argc, char **argv) { return zel::shell::run_shell(argc, argv); }
