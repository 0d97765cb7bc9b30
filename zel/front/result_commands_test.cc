// The commands on query results, run as commands: the cases of
// testdata/result_commands.txt (query results made with undump from files
// of the case), then what a table cannot show well (random reduction,
// hostile undump input at scale, the target search and subset actions
// with hand-built constraints, display switches).

#include "zel/front/result_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/eval/tree_test_util.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/command_test_util.h"
#include "zel/front/dump_commands.h"
#include "zel/front/grammar_actions.h"
#include "zel/front/target_commands.h"
#include "zel/output/attribute_list.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"
#include "zel/results/targets.h"

namespace {

using zel::testing::ScratchDir;
using zel::testing::start_interpreter;
using zel::testing::unescape;

// The notes the corpus library writes to stderr when it maps a file
// ("HALVO: mmapfile()<storage>: file=PATH mode=rb", without a newline)
// depend on which case touches a file first; they are taken out.
std::string without_mapping_notes(std::string text) {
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
void reset_results(const std::string &dir) {
  start_interpreter();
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

Output run_commands(const std::vector<std::string> &commands) {
  Output output;
  ::testing::internal::CaptureStdout();
  output.err = zel::testing::stderr_of([&] {
    for (const std::string &command : commands) zel_parse_string(command.c_str());
    fflush(stdout);
  });
  output.out = ::testing::internal::GetCapturedStdout();
  output.err = without_mapping_notes(output.err);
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

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<ResultCase> read_cases(const std::string &path) {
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
      c.files.back().second += unescape(rest) + "\n";
    } else if (line.rfind("> ", 0) == 0) {
      c.commands.push_back(unescape(rest));
    } else if (line.rfind("out", 0) == 0 && (line.size() == 3 || line[3] == ' ')) {
      c.out += unescape(line.size() > 4 ? line.substr(4) : "") + "\n";
    } else if (line.rfind("~ ", 0) == 0) {
      c.messages.push_back(unescape(rest));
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
      read_cases(ZEL_SOURCE_DIR "/zel/front/testdata/result_commands.txt");
  ASSERT_FALSE(cases.empty());
  for (const ResultCase &c : cases) {
    SCOPED_TRACE("result_commands.txt:" + std::to_string(c.line) + ": " + c.title);
    ScratchDir dir("results");
    reset_results(dir.path());
    if (c.no_current_corpus) set_current_corpus(nullptr, 1);
    for (const auto &[name, contents] : c.files) dir.write(name, contents);
    std::vector<std::string> commands;
    for (const std::string &command : c.commands) {
      commands.push_back(replace_all(command, "{dir}", dir.path()));
    }
    Output output = run_commands(commands);
    EXPECT_EQ(output.out, replace_all(c.out, "{dir}", dir.path()));
    if (c.messages.empty()) {
      EXPECT_EQ(output.err, "");
    }
    size_t from = 0;
    for (const std::string &message : c.messages) {
      std::string expected = replace_all(message, "{dir}", dir.path());
      size_t at = output.err.find(expected, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << expected << "\nstderr:\n" << output.err;
      if (at != std::string::npos) from = at + expected.size();
    }
  }
  reset_results("");
}

// ---- What the case file does not show well -----------------------------------------

class ResultCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_results(dir_.path()); }
  void TearDown() override { reset_results(""); }

  // Writes the file name of the scratch directory; its path.
  std::string File(const std::string &name, const std::string &contents) {
    return dir_.write(name, contents);
  }

  static CorpusList *Result(const char *name) { return findcorpus(name, SUB, 0); }

  // The ranges of the result name in display order, as dump writes them.
  static std::string Dump(const char *name) {
    return run_commands({std::string("dump ") + name + ";"}).out;
  }

  // A test that holds at the tokens whose word is w.
  static Constrainttree Word(const char *w) {
    Attribute *word =
        cl_new_attribute(findcorpus("MINI", SYSTEM, 0)->corpus, "word", ATTYPE_POSITIONAL);
    return zel::testing::make_idlist(word, {cl_str2id(word, w)});
  }

  ScratchDir dir_{"results"};
};

// n rows "k k" with k = i % 23 (overlapping where they repeat).
std::string token_rows(int n, bool count_line) {
  std::string rows = count_line ? std::to_string(n) + "\n" : "";
  for (int i = 0; i < n; ++i) rows += std::to_string(i % 23) + " " + std::to_string(i % 23) + "\n";
  return rows;
}

TEST_F(ResultCommandsTest, ReduceKeepsExactlyNAndRepeatsForASeed) {
  std::string file = File("a", token_rows(55, true));
  std::string undump = "undump A < \"" + file + "\";";
  run_commands({undump, "reduce A to 10%;"});
  EXPECT_EQ(Result("A")->size, 5);
  for (int seed = 1; seed <= 30; ++seed) {
    for (int n : {1, 7, 54}) {
      std::string reduce =
          "randomize " + std::to_string(seed) + "; reduce A to " + std::to_string(n) + ";";
      run_commands({undump, reduce});
      ASSERT_EQ(Result("A")->size, n) << "seed " << seed;
      std::string first = Dump("A");
      run_commands({undump, reduce});
      EXPECT_EQ(Dump("A"), first) << "seed " << seed;
    }
  }
}

TEST_F(ResultCommandsTest, UndumpRefusesLinesItCannotHold) {
  struct Case {
    std::string contents;
    const char *message;
  };
  const Case cases[] = {
      {"1\n0" + std::string(9000, ' ') + "1\n", "Format error in undump file (row #1)"},
      {std::string(9000, ' ') + "1\n0 1\n",
       "Format error in undump file: expecting number of rows on first line"},
      {std::string("1\n0\0 1\n", 7), "Format error in undump file (row #1)"},
      {std::string("\0\n0 1\n", 6),
       "Format error in undump file: expecting number of rows on first line"},
      {"1\n\xff\xfe\x01\n", "Format error in undump file (row #1)"},
      {"1\n0 1", ""},  // the last line needs no newline
  };
  for (const Case &c : cases) {
    std::string file = File("a", c.contents);
    Output output = run_commands({"undump A < \"" + file + "\";"});
    EXPECT_EQ(output.err, *c.message ? std::string("ZEL Error:\n\t") + c.message + "\n" : "");
  }
  EXPECT_EQ(Dump("A"), "0\t1\t-1\t-1\n");
}

// Without "asc" and without a count line a file is read twice and sorted;
// a million rows take a fraction of a second.
TEST_F(ResultCommandsTest, UndumpOfAMillionRows) {
  const int n = 1000000;
  std::string file = File("a", token_rows(n, false));
  auto start = std::chrono::steady_clock::now();
  Output output = run_commands({"undump A < \"" + file + "\";"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(output.err, "");
  ASSERT_NE(Result("A"), nullptr);
  EXPECT_EQ(Result("A")->size, n);
  EXPECT_LT(seconds, 30.0);  // generous for sanitizer builds; quadratic would take hours
  // The display order is the order of the file.
  EXPECT_EQ(run_commands({"dump A 999998 999999;"}).out, "4\t4\t-1\t-1\n5\t5\t-1\t-1\n");
  EXPECT_EQ(Result("A")->range[n - 1].start, 22);
}

TEST_F(ResultCommandsTest, UndumpFindsTheMotherOfTheCurrentSubcorpus) {
  std::string file = File("a", "1\n2 3\n");
  run_commands({"undump A < \"" + file + "\";"});
  CorpusList *a = Result("A");
  set_current_corpus(a, 1);
  EXPECT_EQ(run_commands({"undump B < \"" + file + "\"; dump MINI:B;"}).out, "2\t3\t-1\t-1\n");
  free(a->mother_name);
  a->mother_name = cl_strdup("GONE");
  Output output = run_commands({"undump C < \"" + file + "\";"});
  EXPECT_EQ(output.err,
            "ZEL Error:\n\tCan't find implicitly activated corpus GONE. Undump aborted.\n\n");
}

TEST_F(ResultCommandsTest, SaveWithoutALocalCorpusDirectory) {
  std::string file = File("a", "1\n2 3\n");
  run_commands({"undump A < \"" + file + "\";"});
  zel::testing::stderr_of([] { set_string_option_value("LocalCorpusDirectory", nullptr); });
  EXPECT_EQ(run_commands({"save A;"}).err,
            "Warning:\n\tCan't save subcorpus ``A'' (env. var. ZEL_LOCAL_CORP_DIR isn't set)\n");
}

// The grammar's calls around a target search: the searched result is the
// query corpus while the constraint is built, then the old one again.
TEST_F(ResultCommandsTest, TargetSearchAction) {
  std::string file = File("a", "3\n0 1\n5 8\n13 17\n");
  run_commands({"undump A asc < \"" + file + "\";"});
  CorpusList *a = Result("A");
  CorpusList *before = query_corpus;
  begin_target_search(a);
  EXPECT_EQ(query_corpus, a);
  EXPECT_EQ(old_query_corpus, before);
  ASSERT_EQ(eep, 0);
  EXPECT_EQ(CurEnv->query_corpus, a);
  char words[] = "words";
  do_set_complex_target(a, KeywordField, SEARCH_NEAREST, Word("tea"), 2, 10, words, MatchField, 0);
  EXPECT_EQ(query_corpus, before);
  EXPECT_EQ(old_query_corpus, nullptr);
  EXPECT_EQ(eep, -1);
  EXPECT_EQ(Dump("A"), "0\t1\t-1\t11\n5\t8\t-1\t11\n13\t17\t-1\t-1\n");

  // An error ends the command; the query corpus comes back all the same.
  begin_target_search(a);
  std::string err = zel::testing::stderr_of([&] {
    do_set_complex_target(a, TargetField, SEARCH_NEAREST, Word("tea"), 0, 0, words, MatchField, 0);
  });
  EXPECT_EQ(err, "ZEL Error:\n\tInvalid search space (0 units) in 'set target' command.\n");
  EXPECT_EQ(generate_code, 0);
  EXPECT_EQ(query_corpus, before);
  generate_code = 1;

  // Under "ParseOnly" nothing is searched and nothing changes.
  parseonly = 1;
  begin_target_search(a);
  EXPECT_EQ(query_corpus, before);
  do_set_complex_target(a, TargetField, SEARCH_NEAREST, Word("tea"), 0, 3, words, MatchField, 0);
  parseonly = 0;
  EXPECT_EQ(a->targets, nullptr);
}

TEST_F(ResultCommandsTest, SubsetAction) {
  std::string file = File("a", "3\n0 1\n5 8\n13 17\n");
  run_commands({"undump A asc < \"" + file + "\";"});
  CorpusList *a = Result("A");
  prepare_do_subset(a, MatchField);
  next_environment();
  CorpusList *rhs = do_subset(MatchField, Word("The"));
  ASSERT_NE(rhs, nullptr);
  EXPECT_EQ(rhs->type, TEMP);
  EXPECT_STREQ(rhs->name, "RHS");
  EXPECT_EQ(rhs->size, 2);
  EXPECT_EQ(rhs->range[1].start, 13);
  EXPECT_EQ(a->size, 3);
  // A command that is no longer valid gives no result.
  generate_code = 0;
  EXPECT_EQ(do_subset(MatchField, Word("The")), nullptr);
  generate_code = 1;
  drop_temp_corpora();
  free_environments();
}

TEST_F(ResultCommandsTest, ShowSwitchesAndStructures) {
  run_commands({"show +targets +CPOS;"});
  EXPECT_EQ(show_targets, 1);
  EXPECT_EQ(CD.print_cpos, 1);
  run_commands({"show -targets -cpos;"});
  EXPECT_EQ(show_targets, 0);
  EXPECT_EQ(CD.print_cpos, 0);
  // A corpus with a structural attribute "cpos": the name selects it.
  zel::testing::stderr_of([] {
    set_string_option_value(
        "Registry", ZEL_BINARY_DIR "/tests/registry:" ZEL_BINARY_DIR "/tests/registry-cpos");
  });
  set_current_corpus(findcorpus("MINI_CPOS", SYSTEM, 0), 1);
  EXPECT_EQ(run_commands({"show +cpos;"}).err, "");
  EXPECT_EQ(CD.print_cpos, 0);
  AttributeInfo *cpos = FindInAL(CD.structure_attributes, "cpos");
  ASSERT_NE(cpos, nullptr);
  EXPECT_EQ(cpos->status, 1);
  zel::testing::stderr_of(
      [] { set_string_option_value("Registry", ZEL_BINARY_DIR "/tests/registry"); });
}

TEST_F(ResultCommandsTest, TimingAndTheEnvironmentDump) {
  timing = 1;
  do_start_timer();
  std::string err = zel::testing::stderr_of([] { do_timing("Nothing done"); });
  EXPECT_EQ(err.rfind("Information:\n\tNothing done in 0.0", 0), 0u) << err;
  EXPECT_EQ(err.substr(err.size() - 10), " seconds\n\n");
  timing = 0;
  EXPECT_EQ(zel::testing::stderr_of([] { do_timing("Nothing done"); }), "");
  // No environment in use: nothing to show.
  free_environments();
  EXPECT_EQ(zel::testing::stdout_of([] { debug_output(); }), "");
}

}  // namespace
