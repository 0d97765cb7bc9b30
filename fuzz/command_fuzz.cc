// Fuzz target of the command language: the input bytes are one command
// string, parsed (and only parsed) by the interpreter.
//
// The interpreter is started once, without corpora and in insecure mode
// (no pipes).  Before each input the state a command may change and that
// would make the next input behave differently is reset: "ParseOnly" on,
// the query lock off, macros on, no exit request, no history file.  Every
// input is parsed twice: as a command-line query tool would (any number of
// commands), and in server mode (exactly one).  A zero byte ends the
// string, as it does for every caller.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/interpreter_util.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = zel::fuzz::start_interpreter("/nonexistent-zel-registry");
  if (!started) abort();
  std::string command(reinterpret_cast<const char *>(data), size);
  for (int kind : {ZEL_APP_QUERY_TOOL, ZEL_APP_SERVER}) {
    zel::fuzz::reset_command_state(1);
    which_app = kind;
    zel_parse_string(command.c_str());
  }
  return 0;
}
