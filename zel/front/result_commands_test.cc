// The commands on query results, run as commands: the cases of
// testdata/result_commands.txt (query results made with undump from files
// of the case), then what a table cannot show well (random reduction,
// hostile undump input at scale, the target search and subset actions
// with hand-built constraints, display switches).

#include "zel/front/result_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cl/random.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/command_test_util.h"
#include "zel/front/dump_commands.h"
#include "zel/front/target_commands.h"
#include "zel/output/attribute_list.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"
#include "zel/results/targets.h"

namespace {

using zel::testing::ScratchDir;
using zel::testing::StartInterpreter;
using zel::testing::Unescape;

// The notes the corpus library writes to stderr when it maps a file
// ("HALVO: mmapfile()<storage>: file=PATH mode=rb", without a newline)
// depend on which case touches a file first; they are taken out.
std::string WithoutMappingNotes(std::string text) {
  for (size_t at; (at = text.find("HALVO: ")) != std::string::npos;) {
    size_t mode = text.find(" mode=", at);
    size_t end = mode == std::string::npos ? text.size() : mode + 6;
    while (end < text.size() && strchr("rwab+", text[end]) != nullptr) ++end;
    text.erase(at, end - at);
  }
  return text;
}

// A clean corpus list for each case: no query results, MINI current, the
// options the cases change back at their defaults, dir the local corpus
// directory.
void ResetResults(const std::string &dir) {
  StartInterpreter();
  parseonly = 0;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr;) {
    CorpusList *next = NextCorpusFromList(cl);
    if (cl->type != SYSTEM) dropcorpus(cl);
    cl = next;
  }
  silent = timing = progress_bar = auto_save = pretty_print = autoshow = 0;
  show_targets = 0;
  CD.print_cpos = 0;
  zel::testing::stderr_of([&] {
    set_string_option_value("LocalCorpusDirectory", dir.empty() ? nullptr : dir.c_str());
  });
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 1);
}

// Runs commands; what they wrote to stdout and stderr.
struct Output {
  std::string out;
  std::string err;
};

Output RunCommands(const std::vector<std::string> &commands) {
  Output output;
  ::testing::internal::CaptureStdout();
  output.err = zel::testing::stderr_of([&] {
    for (const std::string &command : commands) zel_parse_string(command.c_str());
    fflush(stdout);
  });
  output.out = ::testing::internal::GetCapturedStdout();
  output.err = WithoutMappingNotes(output.err);
  return output;
}

// ---- The case file ------------------------------------------------------------

// One case of result_commands.txt.
struct ResultCase {
  int line = 0;
  std::string title;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::vector<std::string> commands;
  std::string out;                    // the whole of stdout
  std::vector<std::string> messages;  // on stderr, in this order
  bool no_current_corpus = false;
};

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<ResultCase> ReadCases(const std::string &path) {
  std::ifstream in(path);
  std::vector<ResultCase> cases;
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("== ", 0) == 0) {
      cases.emplace_back();
      cases.back().line = line_no;
      cases.back().title = line.substr(3);
      continue;
    }
    if (cases.empty()) {
      ADD_FAILURE() << "line " << line_no << " before the first case";
      continue;
    }
    ResultCase &c = cases.back();
    std::string rest = line.size() > 2 ? line.substr(2) : "";
    if (line.rfind("file ", 0) == 0) {
      c.files.emplace_back(line.substr(5), "");
    } else if (line.rfind("| ", 0) == 0 || line == "|") {
      if (c.files.empty()) {
        ADD_FAILURE() << "line " << line_no << ": file line without a file";
        continue;
      }
      c.files.back().second += Unescape(rest) + "\n";
    } else if (line.rfind("> ", 0) == 0) {
      c.commands.push_back(Unescape(rest));
    } else if (line.rfind("out", 0) == 0 && (line.size() == 3 || line[3] == ' ')) {
      c.out += Unescape(line.size() > 4 ? line.substr(4) : "") + "\n";
    } else if (line.rfind("~ ", 0) == 0) {
      c.messages.push_back(Unescape(rest));
    } else if (line == "no current corpus") {
      c.no_current_corpus = true;
    } else {
      ADD_FAILURE() << "line " << line_no << ": unknown directive " << line;
    }
  }
  return cases;
}

// Each case starts from a clean corpus list with its files in a scratch
// directory, which "{dir}" in the case names.
TEST(ResultCommands, CasesOfTheCaseFile) {
  std::vector<ResultCase> cases =
      ReadCases(ZEL_SOURCE_DIR "/zel/front/testdata/result_commands.txt");
  ASSERT_FALSE(cases.empty());
  for (const ResultCase &c : cases) {
    SCOPED_TRACE("result_commands.txt:" + std::to_string(c.line) + ": " + c.title);
    ScratchDir dir("results");
    ResetResults(dir.path());
    if (c.no_current_corpus) set_current_corpus(nullptr, 1);
    for (const auto &[name, contents] : c.files) dir.write(name, contents);
    std::vector<std::string> commands;
    for (const std::string &command : c.commands) {
      commands.push_back(Replace(command, "{dir}", dir.path()));
    }
    Output output = RunCommands(commands);
    EXPECT_EQ(output.out, Replace(c.out, "{dir}", dir.path()));
    if (c.messages.empty()) {
      EXPECT_EQ(output.err, "");
    }
    size_t from = 0;
    for (const std::string &message : c.messages) {
      std::string expected = Replace(message, "{dir}", dir.path());
      size_t at = output.err.find(expected, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << expected << "\nstderr:\n" << output.err;
      if (at != std::string::npos) from = at + expected.size();
    }
  }
  ResetResults("");
}

}  // namespace
