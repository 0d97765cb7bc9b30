// Fuzz target of query evaluation: the input bytes are the source of one
// corpus command, "Q = <input>;", parsed, built and evaluated on the test
// corpus mini (the build's test registry).  Inputs holding ";" or a zero
// byte are skipped, so that every input is exactly one corpus command and
// no other command (one that writes files, say) can run.
//
// The interpreter is started once, in server mode (one command per
// string); before each input the options a query depends on are reset
// (a small boundary keeps repetitions cheap), MINI is made current and
// the results of the previous input are dropped.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/interpreter_util.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/results/corpuslist.h"

namespace {

void reset_state() {
  zel::fuzz::reset_command_state(0);
  silent = 1;
  autoshow = 0;
  hard_boundary = 20;
  hard_cut = 0;
  set_string_option_value("MatchingStrategy", "standard");
  set_string_option_value("DefaultNonbrackAttr", "word");
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr;) {
    CorpusList *next = NextCorpusFromList(cl);
    if (cl->type == SUB) dropcorpus(cl);
    cl = next;
  }
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = zel::fuzz::start_interpreter(ZEL_BINARY_DIR "/tests/registry");
  if (!started) abort();
  std::string source(reinterpret_cast<const char *>(data), size);
  if (source.find_first_of(std::string(";\0", 2)) != std::string::npos) return 0;
  reset_state();
  const std::string command = "Q = " + source + ";";
  zel_parse_string(command.c_str());
  return 0;
}
