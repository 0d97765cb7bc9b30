// zel-query: runs one query on a corpus and prints its concordance
// (application kind 2).
//
//   zel-query [options] -D CORPUS '<query>'
//   zel-query [options] -D CORPUS -E VARIABLE   (the query in $VARIABLE)
//
// The options are the interpreter's for kind 2 (zel-query -h lists them).
// The query's result is printed with "cat" to standard output, never through
// a pager.  Exit status 0 on success; 1, with one line "zel-query: ..." on
// standard error, when the arguments are bad, there is no corpus or the
// query fails.  The interpreter's own diagnostics of a failing query are
// folded into that line; those of a successful one are passed on as they are.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/traces.h"
#include "zel/results/corpuslist.h"

namespace {

constexpr char kResult[] = "Result";

[[noreturn]] void fail(const std::string &message) {
  std::string line = message;
  // The interpreter's messages span lines ("...\n\t..."); one line here.
  for (size_t at = 0; (at = line.find_first_of("\n\t", at)) != std::string::npos;) {
    size_t end = line.find_first_not_of("\n\t ", at);
    line.replace(at, (end == std::string::npos ? line.size() : end) - at, " ");
    ++at;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  fprintf(stderr, "%s: %s\n", progname != nullptr ? progname : "zel-query", line.c_str());
  exit(1);
}

// Captures what the interpreter writes to stderr while one command runs,
// so that a failure can be reported in one line and a success passes the
// warnings on.
class StderrCapture {
 public:
  StderrCapture() : file_(tmpfile()), saved_(-1) {
    if (file_ == nullptr) return;
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) Restore();
  }
  ~StderrCapture() {
    Restore();
    if (file_ != nullptr) fclose(file_);
  }
  // Ends the capture; with pass_on the captured text goes to stderr.
  void Finish(bool pass_on) {
    Restore();
    if (!pass_on || file_ == nullptr) return;
    rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) fwrite(buffer, 1, n, stderr);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  FILE *file_;
  int saved_;
};

// The query without blanks and the final ";" at its end.
std::string trimmed_query(std::string query) {
  while (!query.empty() && strchr(" \t\n;", query.back()) != nullptr) query.pop_back();
  size_t start = query.find_first_not_of(" \t\n");
  return start == std::string::npos ? std::string() : query.substr(start);
}

// Runs command; a failure ends the program with the interpreter's message.
void run(const std::string &command) {
  strcpy(last_zel_error_message, "No error.");
  StderrCapture capture;
  bool parsed = zel_parse_string(command.c_str()) != 0;
  bool failed = !parsed || strcmp(last_zel_error_message, "No error.") != 0;
  // Warnings also replace the last message; only a missing result or a
  // parse failure counts as an error.
  if (failed && parsed && findcorpus(kResult, SUB, 0) != nullptr) failed = false;
  capture.Finish(!failed);
  if (failed) fail(last_zel_error_message);
}

}  // namespace

int main(int argc, char **argv) {
  which_app = ZEL_APP_QUERY_TOOL;
  zel::quiet_traces_unless_debugging(argc, argv);
  initialize_zel(argc, argv);  // ends the process on bad arguments

  std::string query;
  if (query_string != nullptr) {
    if (optind < argc) zel_usage();
    query = query_string;
  } else {
    if (optind + 1 != argc) zel_usage();
    query = argv[optind];
  }
  query = trimmed_query(query);
  if (query.empty()) fail("empty query");
  if (current_corpus == nullptr) fail("no corpus to query (give one with -D corpus)");

  paging = 0;    // the concordance goes to standard output as it is
  autoshow = 0;  // printed once, by the "cat" below
  run(std::string(kResult) + " = " + query + ";");
  if (findcorpus(kResult, SUB, 0) == nullptr) fail("the query gave no result");
  run(std::string("cat ") + kResult + ";");
  fflush(stdout);
  return 0;
}
