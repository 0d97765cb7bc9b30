// zel-bench-queries: times typical queries on a corpus of the synthetic
// generator (synth.h) and checks every result against the brute-force
// reference matcher (zel/eval/reference_matcher.h), which it also times as
// the baseline of the same run.
//
//   zel-bench-queries [--no-check] [--repeat N] REGISTRY CORPUS [QUERY ...]
//
// --no-check runs the engine only (for profiling it); --repeat N runs each
// query N times and reports the fastest run.  The option "Threads"
// (ZEL_THREADS) sets the threads of an evaluation, ZEL_SELECTIVE=0 turns
// the selective path off.
// Without queries it runs the built-in list below.  Output: one line per
// query with its matches, the engine's time, the reference's time, their
// ratio, and whether both gave the same matches; exit status 1 when any
// differ.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "zel/eval/reference_matcher.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace {

const char *const kQueries[] = {
    "\"the\" [pos = \"NN.*\"];",
    "[pos = \"DT\"] [pos = \"JJ.*\"]* [pos = \"NN.*\"];",
    "[lemma = \"be\"] [pos = \"VB.*\"];",
    "[word = \"th.*\"] [pos = \"NN\"];",
    "[word = \".*ing\"] [pos = \"IN\"];",
    "<s> [pos = \"DT\"] [] [pos = \"NN\"] within s;",
    "[pos = \"IN\"] \"the\" [pos != \"NN.*\"];",
    "\"of\" []{0,2} \"the\" cut 100;",
    "@[pos = \"JJ\"] [pos = \"NN.*\"];",
    "a:[pos = \"NN\"] []{1,4} b:[pos = \"NN\"] :: a.word = b.word within s;",
    "[] \"the\" [pos = \"JJ\"];",
    "[pos = \"NN.*\"]+ [pos = \"VBD\"] within s;",
    // A frequent word before a rare one (the last form of the vocabulary,
    // which the glossary holds at every corpus size), the two alone, one
    // token with two attributes, a regular expression over all types.
    "\"the\" \"ziedrotpriengj\u00fcnprocks\";",
    "[pos = \"DT\"] [pos = \"JJ.*\"]* [pos = \"NN.*\"] within s;",
    "[word = \"the\" & pos = \"DT\"];",
    "\"the\";",
    "\"ziedrotpriengj\u00fcnprocks\";",
    "[word = \".*ing\" %c];",
};

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<zel::reference::Match> matches_of(const CorpusList *cl) {
  std::vector<zel::reference::Match> m;
  for (int i = 0; cl != nullptr && i < cl->size; ++i) {
    m.push_back({cl->range[i].start, cl->range[i].end, cl->targets ? cl->targets[i] : -1});
  }
  return m;
}

}  // namespace

int main(int argc, char **argv) {
  const bool check = !(argc > 1 && std::string(argv[1]) == "--no-check");
  if (!check) {
    --argc;
    ++argv;
  }
  int repeat = 1;
  if (argc > 2 && std::string(argv[1]) == "--repeat") {
    repeat = std::max(1, atoi(argv[2]));
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    fprintf(stderr,
            "Usage: zel-bench-queries [--no-check] [--repeat N] REGISTRY CORPUS [QUERY ...]\n");
    return 1;
  }
  static char zel[] = "zel", r[] = "-r";
  char *args[] = {zel, r, argv[1], nullptr};
  which_app = ZEL_APP_QUERY_TOOL;
  if (initialize_zel(3, args) != 1) return 1;
  silent = 1;
  autoshow = 0;
  const std::string activate = std::string(argv[2]) + ";";
  if (!zel_parse_string(activate.c_str())) return 1;
  CorpusList *corpus = current_corpus;
  printf("corpus %s: %d tokens\n", corpus->name, corpus->mother_size);
  printf("%-72s %9s %9s %9s %7s  %s\n", "query", "matches", "engine s", "brute s", "ratio", "same");
  std::vector<std::string> queries(argv + 3, argv + argc);
  if (queries.empty()) queries.assign(std::begin(kQueries), std::end(kQueries));
  bool all_same = true;
  for (const std::string &query : queries) {
    const std::string command = "Bench = " + query;
    int ok = 0;
    double engine = -1;
    for (int run = 0; run < repeat; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      ok = zel_parse_string(command.c_str());
      const double t = seconds(std::chrono::steady_clock::now() - t0);
      if (engine < 0 || t < engine) engine = t;
    }
    const auto got = matches_of(findcorpus("Bench", SUB, 0));
    zel::reference::Query q;
    std::string why;
    bool same = false;
    double brute = 0;
    if (check && ok && zel::reference::Parser(query, def_unbr_attr).Parse(&q, &why)) {
      std::vector<Range> ranges(corpus->range, corpus->range + corpus->size);
      zel::reference::Matcher matcher(corpus->corpus, q, ranges, matching_strategy, hard_boundary,
                                      strict_regions != 0);
      auto t2 = std::chrono::steady_clock::now();
      const auto expected = matcher.Run(hard_cut);
      brute = seconds(std::chrono::steady_clock::now() - t2);
      same = expected == got;
    }
    all_same = all_same && same;
    printf("%-72s %9zu %9.3f %9.3f %7.1f  %s\n", query.c_str(), got.size(), engine, brute,
           engine > 0 ? brute / engine : 0.0, same ? "yes" : "NO");
    fflush(stdout);
  }
  return all_same ? 0 : 1;
}
