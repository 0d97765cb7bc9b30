// Test helpers for whole queries: the interpreter set up to run them, the
// engine's result read back, and the reference matcher run on the same
// query and query corpus.

#ifndef ZEL_EVAL_QUERY_TEST_UTIL_H_
#define ZEL_EVAL_QUERY_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "zel/eval/reference_matcher.h"
#include "zel/front/command_test_util.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/results/corpuslist.h"
#include "zel/results/range_reference.h"

namespace zel::testing {

using Matches = std::vector<reference::Match>;

// The interpreter of the command tests (started once, MINI current), with
// the options a query depends on at their defaults: queries run, results
// are counted rather than shown.
inline void StartQueryInterpreter() {
  start_interpreter();
  parseonly = 0;
  autoshow = 0;
  subquery = 0;
  hard_boundary = 100;
  hard_cut = 0;
  strict_regions = 1;
  set_string_option_value("MatchingStrategy", "standard");
  set_string_option_value("DefaultNonbrackAttr", "word");
}

// The matches of an entry, in range order.
inline Matches MatchesOf(const CorpusList *cl) {
  Matches m;
  for (int i = 0; cl != nullptr && i < cl->size; ++i) {
    m.push_back(
        reference::Match{cl->range[i].start, cl->range[i].end, cl->targets ? cl->targets[i] : -1});
  }
  return m;
}

inline std::string Show(const Matches &m, bool targets = true) {
  std::ostringstream out;
  for (const reference::Match &x : m) {
    out << ' ' << x.start << ".." << x.end;
    if (targets && x.target >= 0) out << '@' << x.target;
  }
  return m.empty() ? " none" : out.str();
}

// The ranges a query on cl searches: cl's, overlapping ones removed
// (left to right, as a query does).
inline std::vector<Range> QueryRanges(const CorpusList *cl) {
  std::vector<Range> r(cl->range, cl->range + cl->size);
  reference::mark_disjoint(r.data(), static_cast<int>(r.size()));
  std::vector<Range> kept;
  for (const Range &x : r) {
    if (x.start >= 0) kept.push_back(x);
  }
  return kept;
}

// The reference's result for query (text ending in ";") on corpus entry
// cl under the current options; false when the reference does not read
// the query or (with a budget of backtracking steps) gives up on it.
inline bool ReferenceResult(const std::string &query, const CorpusList *cl, Matches *out,
                            std::string *error = nullptr, long long budget = 0) {
  reference::Query q;
  std::string why;
  if (!reference::Parser(query, def_unbr_attr).Parse(&q, &why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  reference::Matcher matcher(cl->corpus, q, QueryRanges(cl), matching_strategy, hard_boundary,
                             strict_regions != 0);
  *out = matcher.Run(hard_cut, budget);
  if (matcher.exhausted() && error != nullptr) *error = "too many paths";
  return !matcher.exhausted();
}

}  // namespace zel::testing

#endif  // ZEL_EVAL_QUERY_TEST_UTIL_H_
