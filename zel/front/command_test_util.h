// Test helpers for the command input: an interpreter set up once per test
// binary, captured diagnostics, and the escapes of the case files.

#ifndef ZEL_FRONT_COMMAND_TEST_UTIL_H_
#define ZEL_FRONT_COMMAND_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/lexer.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "tests/support/output.h"
#include "zel/results/corpuslist.h"

namespace zel::testing {

// Text with \n, \t, \r, \\ and \xHH replaced; other backslashes stay.
inline std::string unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[i + 1];
    if (next == 'n' || next == 't' || next == 'r' || next == '\\') {
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\';
      ++i;
    } else if (next == 'x' && i + 3 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Starts the interpreter once, as a command-line query tool (so that no
// init file is read from $HOME, and -r names the test corpora), then
// resets the state a case may change.  The corpus MINI is current, so
// that queries are built (and checked) against it.
inline void start_interpreter() {
  static bool started = false;
  if (!started) {
    static char zel[] = "zel", r[] = "-r", registry[] = ZEL_BINARY_DIR "/tests/registry";
    static char *argv[] = {zel, r, registry, nullptr};
    setenv("HOME", "/nonexistent-zel-home", 1);
    which_app = ZEL_APP_QUERY_TOOL;
    ASSERT_EQ(initialize_zel(3, argv), 1);
    started = true;
  }
  which_app = ZEL_APP_QUERY_TOOL;
  parseonly = 1;
  query_lock = 0;
  enable_macros = 1;
  macro_debug = 0;
  silent = 0;
  verbose_parser = 0;
  exit_zel = 0;
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
}

}  // namespace zel::testing

#endif  // ZEL_FRONT_COMMAND_TEST_UTIL_H_
