// Query tests as data: every file of testdata/queries holds commands with
// the results they must give, hand-computed from the test corpora
// (tests/data/README.md describes them).  Each query the reference matcher
// reads is also run through it, which must give the same matches, so a
// case checks the engine and the reference against the expectation.
//
// Format (one file is one scenario, started with the default options and
// no current corpus):
//
//   > COMMAND           given to zel_parse_string
//   = 0..1 7..8@7       the matches of "Last" afterwards (start..end, a
//                       target after "@"; targets are compared only when
//                       the line shows one); "= none": no match
//   = NAME: 3..4        the matches of the result NAME
//   ! TEXT              the command fails, stderr shows TEXT
//   ~ TEXT              stderr shows TEXT (the command succeeds)
//   # ...               comment

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "zel/eval/matcher.h"
#include "zel/eval/query_test_util.h"
#include "zel/eval/selective.h"
#include "zel/front/command_test_util.h"

namespace zel::testing {
namespace {

struct Expectation {
  std::string name;  // "" for Last
  Matches matches;
  bool targets = false;
};

struct Case {
  std::string file;
  int line = 0;
  std::string command;
  std::vector<Expectation> results;
  std::vector<std::string> messages;
  bool fails = false;
};

bool ParseMatches(std::istringstream &in, Expectation *e) {
  for (std::string item; in >> item;) {
    if (item == "none") continue;
    reference::Match m{0, 0, -1};
    const size_t at = item.find('@');
    if (at != std::string::npos) {
      e->targets = true;
      m.target = item.substr(at + 1) == "-" ? -1 : std::stoi(item.substr(at + 1));
      item = item.substr(0, at);
    }
    const size_t dots = item.find("..");
    m.start = std::stoi(item.substr(0, dots));
    m.end = dots == std::string::npos ? m.start : std::stoi(item.substr(dots + 2));
    e->matches.push_back(m);
  }
  return true;
}

std::vector<Case> ReadCases(const std::string &dir, const std::string &file) {
  std::ifstream in(dir + "/" + file);
  std::vector<Case> cases;
  int line_no = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("> ", 0) == 0) {
      cases.push_back(Case{file, line_no, unescape(line.substr(2)), {}, {}, false});
      continue;
    }
    if (cases.empty() || line.size() < 2) {
      ADD_FAILURE() << file << ":" << line_no << ": unexpected line " << line;
      continue;
    }
    Case &c = cases.back();
    const std::string rest = line.substr(2);
    switch (line[0]) {
      case '=': {
        Expectation e;
        std::istringstream items(rest);
        std::string first;
        items >> first;
        if (!first.empty() && first.back() == ':') {
          e.name = first.substr(0, first.size() - 1);
        } else {
          items.seekg(0);
        }
        ParseMatches(items, &e);
        c.results.push_back(e);
        break;
      }
      case '!':
        c.fails = true;
        c.messages.push_back(unescape(rest));
        break;
      case '~':
        c.messages.push_back(unescape(rest));
        break;
      default:
        ADD_FAILURE() << file << ":" << line_no << ": unknown line " << line;
    }
  }
  return cases;
}

// The query of a corpus command ("NAME = QUERY;" or "QUERY;"), or "".
std::string QueryOf(const std::string &command) {
  std::string text = command;
  const size_t eq = text.find('=');
  size_t p = 0;
  while (p < text.size() && (isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_')) ++p;
  size_t q = p;
  while (q < text.size() && text[q] == ' ') ++q;
  if (p > 0 && eq == q && text.compare(q, 2, "==") != 0) text = text.substr(eq + 1);
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const char c = text[start];
  const bool pattern = c == '[' || c == '"' || c == '\'' || c == '(' || c == '<' || c == '@';
  const size_t colon = text.find(':', start);
  const bool label = isalpha(static_cast<unsigned char>(c)) && colon != std::string::npos &&
                     text.find_first_of(" ;[\"", start) > colon;
  return pattern || label ? text.substr(start) : "";
}

void ResetScenario() {
  StartQueryInterpreter();
  set_current_corpus(nullptr, 0);
  CorpusList *last = findcorpus("Last", SUB, 0);
  while (last != nullptr) {
    dropcorpus(last);
    last = findcorpus("Last", SUB, 0);
  }
}

void CheckResults(const Case &c) {
  for (const Expectation &e : c.results) {
    CorpusList *cl = findcorpus(e.name.empty() ? "Last" : e.name.c_str(), SUB, 0);
    ASSERT_TRUE(cl != nullptr || e.matches.empty()) << "no result " << e.name;
    Matches got = MatchesOf(cl);
    EXPECT_EQ(Show(got, e.targets), Show(e.matches, e.targets)) << e.name;
  }
}

// The other ways the engine evaluates a query (every initial position or
// the selective path, one thread or four), with the threaded path taken
// however few the starts.
struct Mode {
  const char *name;
  int selective, threads;
};

void RunCase(const Case &c) {
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.command);
  int result = -1;
  const std::string messages = stderr_of([&] { result = zel_parse_string(c.command.c_str()); });
  EXPECT_EQ(result, c.fails ? 0 : 1) << messages;
  size_t from = 0;
  for (const std::string &m : c.messages) {
    const size_t at = messages.find(m, from);
    EXPECT_NE(at, std::string::npos) << "missing: " << m << "\nstderr:\n" << messages;
    if (at != std::string::npos) from = at + m.size();
  }
  CheckResults(c);
  const std::string query = QueryOf(c.command);
  if (c.fails || query.empty() || current_corpus == nullptr) return;
  // A query gives the same results in every mode.
  CorpusList *queried = current_corpus;
  for (const Mode &mode : {Mode{"full, 1 thread", 0, 1}, Mode{"selective, 1 thread", 2, 1},
                           Mode{"selective, 4 threads", 2, 4}}) {
    SCOPED_TRACE(mode.name);
    const int selective = selective_evaluation, threads = worker_threads;
    const long long min_candidates = threaded_min_candidates;
    selective_evaluation = mode.selective;
    worker_threads = mode.threads;
    threaded_min_candidates = 0;
    stderr_of([&] { result = zel_parse_string(c.command.c_str()); });
    selective_evaluation = selective;
    worker_threads = threads;
    threaded_min_candidates = min_candidates;
    EXPECT_EQ(result, 1);
    CheckResults(c);
    set_current_corpus(queried, 0);
  }
  // The reference must agree with the engine on every query it reads.
  Matches reference;
  if (!ReferenceResult(query, queried, &reference)) return;
  EXPECT_EQ(Show(reference), Show(MatchesOf(findcorpus("Last", SUB, 0)))) << "reference";
}

std::vector<std::string> CaseFiles(const std::string &dir) {
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) files.push_back(name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(QueryCases, EveryFileOfTheCaseFolder) {
  const std::string dir = ZEL_SOURCE_DIR "/zel/eval/testdata/queries";
  const std::vector<std::string> files = CaseFiles(dir);
  ASSERT_FALSE(files.empty());
  for (const std::string &file : files) {
    ResetScenario();
    const std::vector<Case> cases = ReadCases(dir, file);
    EXPECT_FALSE(cases.empty()) << file;
    for (const Case &c : cases) RunCase(c);
  }
}

}  // namespace
}  // namespace zel::testing
