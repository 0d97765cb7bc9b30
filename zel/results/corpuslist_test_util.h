// Test helpers for the corpus list: a fixture with a registry directory of
// its own, small subcorpora of the test corpus MINI, and quiet filling of
// the list.

#ifndef ZEL_RESULTS_CORPUSLIST_TEST_UTIL_H_
#define ZEL_RESULTS_CORPUSLIST_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

// Ranges compare by value (found by lookup for the global Range).
inline bool operator==(const Range &a, const Range &b) {
  return a.start == b.start && a.end == b.end;
}

namespace zel::testing {

// The registry directory of the test corpora that the build encodes.
inline const std::filesystem::path kTestRegistry = ZEL_BINARY_DIR "/tests/registry";

// check_available_corpora(type) without its report of every file on stderr.
inline int list_corpora_quietly(int type) {
  int found = 0;
  stderr_of([&] { found = check_available_corpora(type); });
  return found;
}

// A registry directory of its own, dir_: copies of the registry files of
// the test corpora mini and latin (their HOME paths are absolute) and
// whatever a test adds.  "AutoSave" and "PrettyPrint" are off.
class CorpusListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(kTestRegistry / "mini", dir_ / "mini");
    std::filesystem::copy_file(kTestRegistry / "latin", dir_ / "latin");
    SetRegistry(dir_.string());
    auto_save = 0;
    pretty_print = 0;
  }
  void TearDown() override { release_system_corpora(); }

  static void SetRegistry(const std::string &path) {
    ASSERT_EQ(set_string_option_value("Registry", path.c_str()), nullptr);
  }

  static int CountEntries(int type, const char *name) {
    int count = 0;
    for (CorpusList *cl = FirstCorpusFromList(); cl; cl = NextCorpusFromList(cl)) {
      if (cl->type == type && !strcmp(cl->name, name)) ++count;
    }
    return count;
  }

  // A subcorpus of MINI called name with the given ranges and targets.
  static CorpusList *MakeSubcorpus(const char *name, std::vector<Range> ranges,
                                   std::vector<int> targets = {}) {
    CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
    EXPECT_NE(mini, nullptr);
    CorpusList *sub = duplicate_corpus(mini, name, 0);
    EXPECT_NE(sub, nullptr);
    std::free(sub->range);
    sub->size = static_cast<int>(ranges.size());
    sub->range = static_cast<Range *>(cl_malloc(sizeof(Range) * ranges.size()));
    std::copy(ranges.begin(), ranges.end(), sub->range);
    if (!targets.empty()) {
      sub->targets = static_cast<int *>(cl_malloc(sizeof(int) * targets.size()));
      std::copy(targets.begin(), targets.end(), sub->targets);
    }
    return sub;
  }

  static std::vector<Range> RangesOf(const CorpusList *cl) {
    return std::vector<Range>(cl->range, cl->range + cl->size);
  }

  ScratchDir scratch_{"corpuslist"};
  const std::filesystem::path dir_{scratch_.path()};
};

}  // namespace zel::testing

#endif  // ZEL_RESULTS_CORPUSLIST_TEST_UTIL_H_
