// The interpreter as the command and query fuzz targets run it: started
// once in server mode (no init files, one command per string), and the
// state a command may change reset before each input, so that one input
// cannot make the next behave differently.

#ifndef ZEL_FUZZ_INTERPRETER_UTIL_H_
#define ZEL_FUZZ_INTERPRETER_UTIL_H_

#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"

namespace zel::fuzz {

// Starts the interpreter on the registry directory; true when it started.
inline bool start_interpreter(const char *registry_directory) {
  static char zel[] = "zel", r[] = "-r";
  static char *argv[] = {zel, r, const_cast<char *>(registry_directory), nullptr};
  which_app = ZEL_APP_SERVER;
  return initialize_zel(3, argv) == 1;
}

// "ParseOnly" as given, the query lock off, macros on, no exit request, no
// history file, insecure mode (no pipes).
inline void reset_command_state(int parse_only) {
  parseonly = parse_only;
  query_lock = 0;
  enable_macros = 1;
  exit_zel = 0;
  write_history_file = 0;
  insecure = 1;
}

}  // namespace zel::fuzz

#endif  // ZEL_FUZZ_INTERPRETER_UTIL_H_
