// The grammar and the command drivers, through whole commands: the cases
// of testdata/commands.txt, then what a table cannot show (files, the
// history, the query buffer, the parser's own limits).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "zel/front/command_test_util.h"
#include "zel/output/messages.h"

namespace {

using zel::testing::start_interpreter;
using zel::testing::stderr_of;
using zel::testing::unescape;

// One case of commands.txt.
struct CommandCase {
  int line = 0;
  std::string text;
  bool accepted = true;
  std::vector<std::string> messages;  // in this order on stderr
  bool server = false;
  bool execute = false;
  int lock = 0;
};

std::vector<CommandCase> read_cases(const std::string &path) {
  std::ifstream in(path);
  std::vector<CommandCase> cases;
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '>') {
      CommandCase c;
      c.line = line_no;
      c.text = unescape(line.substr(line.size() > 1 ? 2 : 1));
      cases.push_back(c);
      continue;
    }
    if (cases.empty()) {
      ADD_FAILURE() << "line " << line_no << " before the first case";
      continue;
    }
    CommandCase &c = cases.back();
    if (line == "accepted" || line == "rejected") {
      c.accepted = line == "accepted";
    } else if (line.rfind("~ ", 0) == 0) {
      c.messages.push_back(unescape(line.substr(2)));
    } else if (line == "server") {
      c.server = true;
    } else if (line == "execute") {
      c.execute = true;
    } else if (line.rfind("lock ", 0) == 0) {
      c.lock = std::stoi(line.substr(5));
    } else {
      ADD_FAILURE() << "line " << line_no << ": unknown directive " << line;
    }
  }
  return cases;
}

// Each case is one zel_parse_string call, in file order and without a
// fresh scanner: a case also shows that what the one before it left
// behind does not disturb it.
TEST(Commands, CasesOfTheCaseFile) {
  start_interpreter();
  std::vector<CommandCase> cases = read_cases(ZEL_SOURCE_DIR "/zel/front/testdata/commands.txt");
  ASSERT_FALSE(cases.empty());
  for (const CommandCase &c : cases) {
    start_interpreter();
    which_app = c.server ? ZEL_APP_SERVER : ZEL_APP_QUERY_TOOL;
    parseonly = !c.execute;
    query_lock = c.lock;
    int result = -1;
    std::string messages = stderr_of([&] { result = zel_parse_string(c.text.c_str()); });
    SCOPED_TRACE("commands.txt:" + std::to_string(c.line) + ": " + c.text.substr(0, 200));
    EXPECT_EQ(result, c.accepted ? 1 : 0) << messages;
    if (c.messages.empty()) {
      EXPECT_EQ(messages, "");
    }
    size_t from = 0;
    for (const std::string &expected : c.messages) {
      size_t at = messages.find(expected, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << expected << "\nstderr:\n" << messages;
      if (at != std::string::npos) from = at + expected.size();
    }
  }
}

// A file of commands in a scratch directory, opened for zel_parse_file.
FILE *command_file(const cl::testing::ScratchDir &dir, const std::string &text) {
  return fopen(dir.write("commands", text).c_str(), "r");
}

TEST(CommandFiles, SyntaxErrorSkipsToTheNextSemicolon) {
  start_interpreter();
  cl::testing::ScratchDir dir;
  // The errors come at a name (the rest up to ";" is skipped), at the ";"
  // itself (nothing is skipped) and inside a macro expansion.
  FILE *file = command_file(dir,
                           "show x y z;\nset hb 41;\n"
                           "cat > ;\nset hb 42;\n"
                           "/in_region[s, ')'];\nset hb 43;\n");
  int result = 0;
  std::string messages = stderr_of([&] { result = zel_parse_file(file, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(hard_boundary, 43);
  EXPECT_NE(messages.find("Synchronizing until next ';'..."), std::string::npos) << messages;
  // The query buffer holds the new line that ended the command before.
  EXPECT_NE(messages.find("unexpected ';', expecting STRING\n\t\ncat > ; <--"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("MACRO STACK TRACE:\nin_region(2): (<s> []* () <--"), std::string::npos);
  EXPECT_EQ(InputBufferList, nullptr);

  // With exit-on-errors the first error ends the file.
  file = command_file(dir, "set hb 50;\nshow x y;\nset hb 51;\n");
  stderr_of([&] { result = zel_parse_file(file, 1); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(hard_boundary, 50);
  // The string input after a file starts clean.
  EXPECT_EQ(stderr_of([] { EXPECT_EQ(zel_parse_string("set hb 100;"), 1); }), "");
  EXPECT_EQ(hard_boundary, 100);
}

TEST(CommandFiles, RefusesTooManyNestedFiles) {
  start_interpreter();
  cl::testing::ScratchDir dir;
  FILE *file = command_file(dir, "set hb 60;\n");
  int saved = zel_file_p;
  zel_file_p = MAX_NESTED_FILES;
  std::string messages = stderr_of([&] { EXPECT_EQ(zel_parse_file(file, 0), 0); });
  zel_file_p = saved;
  EXPECT_EQ(messages, "ZEL: too many nested files (20)\n");
  EXPECT_NE(hard_boundary, 60);
}

TEST(CommandFiles, ExitEndsTheFile) {
  start_interpreter();
  cl::testing::ScratchDir dir;
  FILE *file = command_file(dir, "set hb 70;\nexit\nset hb 71;\n");
  EXPECT_EQ(zel_parse_file(file, 1), 1);
  EXPECT_EQ(exit_zel, 1);
  EXPECT_EQ(hard_boundary, 70);
  // The drivers read nothing while exit is requested.
  EXPECT_EQ(zel_parse_string("set hb 72;"), 1);
  EXPECT_EQ(hard_boundary, 70);
  exit_zel = 0;
}

// The history file gets the typed text of each valid command; a command
// that overflows the query buffer still runs whole but leaves no line.
TEST(QueryBuffer, HistoryAndOverflow) {
  start_interpreter();
  parseonly = 0;
  cl::testing::ScratchDir dir;
  std::string history = dir.file("history");
  ASSERT_EQ(set_string_option_value("HistoryFile", history.c_str()), nullptr);
  write_history_file = 1;
  ASSERT_EQ(define_macro("seven", 0, nullptr, "set hb 7"), 1);
  std::string long_value(3000, 'x');
  std::string messages = stderr_of([&] {
    EXPECT_EQ(zel_parse_string("set hb 5;"), 1);
    EXPECT_EQ(zel_parse_string("/seven[];"), 1);
    EXPECT_EQ(zel_parse_string(("set esc \"" + long_value + "\";").c_str()), 1);
    EXPECT_EQ(zel_parse_string("show x y;"), 0);
    EXPECT_EQ(zel_parse_string("cut MINI 3;"), 1);  // not valid: not a subcorpus
    EXPECT_EQ(zel_parse_string("set hb 100;"), 1);
    parseonly = 1;
    EXPECT_EQ(zel_parse_string("set hb 100;"), 1);
  });
  write_history_file = 0;
  EXPECT_NE(messages.find("Query buffer overflow: Last statement will not be added to query "
                          "history."),
            std::string::npos);
  EXPECT_EQ(ExternalSortingCommand, long_value);
  EXPECT_EQ(cl::testing::read_file(history), "set hb 5;\n/seven[];\nset hb 100;\n");
  EXPECT_EQ(QueryBufferP, 0);
  EXPECT_EQ(QueryBufferOverflow, 0);
}

TEST(Parser, StackExhaustionRejectsTheCommand) {
  start_interpreter();
  std::string deep(20000, '(');
  std::string messages = stderr_of([&] { EXPECT_EQ(zel_parse_string(deep.c_str()), 0); });
  EXPECT_NE(messages.find("ZEL Syntax Error: memory exhausted"), std::string::npos);
  EXPECT_EQ(stderr_of([] { EXPECT_EQ(zel_parse_string("show;"), 1); }), "");
}

TEST(Parser, TraceAndEndOfLineMarker) {
  start_interpreter();
  yydebug = 1;
  ::testing::internal::CaptureStdout();
  std::string trace = stderr_of([] { EXPECT_EQ(zel_parse_string(".EOL.;"), 1); });
  std::string out = ::testing::internal::GetCapturedStdout();
  yydebug = 0;
  EXPECT_EQ(out, "-::-EOL-::-\n");
  for (const char *phrase : {"Starting parse", "Entering state", "Reading a token", "Next token is",
                             "Shifting", "Reducing stack by rule"}) {
    EXPECT_NE(trace.find(phrase), std::string::npos) << phrase;
  }
}

}  // namespace
