// Test helpers: system corpora listed quietly, subcorpora made directly
// from ranges, without a query.
#ifndef ZEL_RESULTS_SUBCORPUS_TEST_UTIL_H_
#define ZEL_RESULTS_SUBCORPUS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cl/memory.h"
#include "tests/support/output.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace zel::testing {

// Lists the system corpora of the registry path without the report of
// every file; "AutoSave" and "PrettyPrint" off.
inline void list_system_corpora(const char *registry_path) {
  ASSERT_EQ(set_string_option_value("Registry", registry_path), nullptr);
  stderr_of([] { load_corpusnames(SYSTEM); });
  auto_save = 0;
  pretty_print = 0;
}

// The subcorpus name of the listed system corpus with the given ranges and,
// unless empty, targets (one per range); an existing one is replaced.
inline CorpusList *make_subcorpus(const char *corpus, const char *name,
                                  const std::vector<Range> &ranges,
                                  const std::vector<int> &targets = {}) {
  CorpusList *mother = findcorpus(corpus, SYSTEM, 0);
  EXPECT_NE(mother, nullptr) << corpus;
  if (mother == nullptr) return nullptr;
  CorpusList *sub = duplicate_corpus(mother, name, 1);
  std::free(sub->range);
  sub->size = static_cast<int>(ranges.size());
  sub->range = static_cast<Range *>(cl_malloc(sizeof(Range) * std::max<size_t>(ranges.size(), 1)));
  std::copy(ranges.begin(), ranges.end(), sub->range);
  if (!targets.empty()) {
    sub->targets = static_cast<int *>(cl_malloc(sizeof(int) * targets.size()));
    std::copy(targets.begin(), targets.end(), sub->targets);
  }
  return sub;
}

}  // namespace zel::testing

#endif  // ZEL_RESULTS_SUBCORPUS_TEST_UTIL_H_
