// zel-collocates: the collocates of a query's matches, scored by the
// association measures of zel/results/association.h (application kind 2).
//
//   zel-collocates [options] -D CORPUS '<query>'
//
// Options of its own (the rest are the interpreter's, as for zel-query):
//   --attribute A          attribute counted (default word)
//   --window N             tokens on each side (default 5)
//   --left N, --right N    one side only
//   --within S             windows stay inside the region of structure S
//   --min-freq N           seen at least N times in the windows (default 1)
//   --min-collocate-freq N at least N times in the corpus (default 1)
//   --sort MEASURE         observed, expected, frequency, log_likelihood
//                          (default), mi, mi3, t_score, z_score, dice, log_dice
//   --top N                the first N rows only (default: all)
//
// Prints a tab-separated table with a header line, largest values of the
// sort measure first (ties in lexicon order). Exit status 0 on success; 1
// with one line "zel-collocates: ..." on standard error otherwise.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/positional.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/output/traces.h"
#include "zel/results/association.h"
#include "zel/results/corpuslist.h"

namespace {

constexpr char kProgram[] = "zel-collocates";
constexpr char kNode[] = "Node";

[[noreturn]] void fail_with(const std::string &message) {
  std::string line = message;
  for (char &c : line) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
  std::exit(1);
}

int parse_number(const char *option, const char *text) {
  char *end = nullptr;
  long value = text != nullptr ? std::strtol(text, &end, 10) : -1;
  if (text == nullptr || *text == '\0' || *end != '\0' || value < 0 || value > 1000000000) {
    fail_with(std::string(option) + " needs a number");
  }
  return static_cast<int>(value);
}

// The measures, in column order after the value.
const char *const kColumns[] = {"observed", "expected", "frequency", "log_likelihood", "mi",
                                "mi3",      "t_score",  "z_score",   "dice",           "log_dice"};

double column_value(const zel::CollocationTable &t, size_t row, int column) {
  const zel::CollocationScores &s = t.scores[row];
  const double values[] = {static_cast<double>(t.observed[row]),
                           s.expected,
                           static_cast<double>(t.frequency[row]),
                           s.log_likelihood,
                           s.mi,
                           s.mi3,
                           s.t_score,
                           s.z_score,
                           s.dice,
                           s.log_dice};
  return values[column];
}

}  // namespace

int main(int argc, char **argv) {
  zel::CollocationRequest request;
  int sort_column = 3;
  size_t top = 0;
  // Our options out, the interpreter's left in place.
  std::vector<char *> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--attribute" || option == "--within" || option == "--sort") {
      if (value == nullptr) fail_with(option + " needs a value");
      if (option == "--attribute") request.attribute = value;
      if (option == "--within") request.within = value;
      if (option == "--sort") {
        const auto *end = std::end(kColumns);
        const auto *found = std::find_if(std::begin(kColumns), end,
                                         [&](const char *c) { return std::strcmp(c, value) == 0; });
        if (found == end) fail_with(std::string("no measure ") + value);
        sort_column = static_cast<int>(found - std::begin(kColumns));
      }
    } else if (option == "--window") {
      request.left = request.right = parse_number(argv[i], value);
    } else if (option == "--left") {
      request.left = parse_number(argv[i], value);
    } else if (option == "--right") {
      request.right = parse_number(argv[i], value);
    } else if (option == "--min-freq") {
      request.min_freq = parse_number(argv[i], value);
    } else if (option == "--min-collocate-freq") {
      request.min_collocate_freq = parse_number(argv[i], value);
    } else if (option == "--top") {
      top = parse_number(argv[i], value);
    } else {
      rest.push_back(argv[i]);
      continue;
    }
    ++i;
  }
  int rest_count = static_cast<int>(rest.size());
  rest.push_back(nullptr);

  which_app = ZEL_APP_QUERY_TOOL;
  zel::quiet_traces_unless_debugging(rest_count, rest.data());
  if (!initialize_zel(rest_count, rest.data())) return 1;
  if (optind + 1 != rest_count) zel_usage();
  if (current_corpus == nullptr) fail_with("no corpus to query (give one with -D corpus)");
  std::string query = rest[optind];
  while (!query.empty() && std::strchr(" \t\n;", query.back()) != nullptr) query.pop_back();
  if (query.empty()) fail_with("empty query");

  autoshow = 0;
  std::strcpy(last_zel_error_message, "No error.");
  generate_code = 1;
  const std::string command = std::string(kNode) + " = " + query + ";";
  const bool ran = zel_parse_string(command.c_str()) && generate_code;
  CorpusList *node = findcorpus(kNode, SUB, 0);
  if (!ran || node == nullptr || !access_corpus(node)) fail_with(last_zel_error_message);

  zel::CollocationTable table;
  std::string error;
  if (zel::compute_collocations(node, request, &table, &error) != zel::AssociationStatus::kOk) {
    fail_with(error);
  }
  std::vector<size_t> order(table.ids.size());
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](size_t row) {
    double v = column_value(table, row, sort_column);
    return std::isnan(v) ? -HUGE_VAL : v;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return key(x) > key(y); });
  if (top > 0 && top < order.size()) order.resize(top);

  Attribute *a = cl_new_attribute(node->corpus, request.attribute, ATTYPE_POSITIONAL);
  std::printf("%s", request.attribute);
  for (const char *c : kColumns) std::printf("\t%s", c);
  std::printf("\n");
  for (size_t row : order) {
    std::printf("%s\t%d\t%.6g\t%d", cl_id2str(a, table.ids[row]), table.observed[row],
                table.scores[row].expected, table.frequency[row]);
    for (int c = 3; c < static_cast<int>(std::size(kColumns)); ++c) {
      std::printf("\t%.6g", column_value(table, row, c));
    }
    std::printf("\n");
  }
  std::printf(
      "# window span %lld, %lld matches, %lld tokens\n", static_cast<long long>(table.window_size),
      static_cast<long long>(table.node_frequency), static_cast<long long>(table.corpus_size));
  return 0;
}
