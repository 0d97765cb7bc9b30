// Test helpers of the output code: the test and sample corpora, subcorpora
// made by hand, display settings written as text, captured output.

#ifndef ZEL_OUTPUT_OUTPUT_TEST_UTIL_H_
#define ZEL_OUTPUT_OUTPUT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/print.h"
#include "zel/output/tabulation.h"
#include "zel/results/corpuslist.h"

namespace zel::testing {

namespace fs = std::filesystem;

// What a subcorpus holds; empty vectors leave the array out.
struct Matches {
  std::vector<Range> ranges;
  std::vector<int> targets = {};
  std::vector<int> keywords = {};
  std::vector<int> sortidx = {};
};

inline int *copy_array(const std::vector<int> &values) {
  if (values.empty()) return nullptr;
  auto *array = static_cast<int *>(cl_malloc(sizeof(int) * values.size()));
  std::copy(values.begin(), values.end(), array);
  return array;
}

// The corpora of the build (tests/data, the markup corpus, the sample
// corpus), fresh options without a pager, and a scratch directory.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    which_app = ZEL_APP_SERVER;
    set_default_option_values();
    const std::string build = ZEL_BINARY_DIR;
    const std::string path =
        build + "/tests/registry:" + build + "/tests/registry-markup:" + build + "/sample/registry";
    const char *error = nullptr;
    stderr_of([&] { error = set_string_option_value("Registry", path.c_str()); });
    ASSERT_EQ(error, nullptr);
    ResetDisplay();
  }
  void TearDown() override {
    free_tabulation_list();
    set_default_option_values();
    set_current_corpus(nullptr, 0);
  }

  // Options and display settings at their defaults, without paging.
  static void ResetDisplay() {
    char *saved_registry = registry ? cl_strdup(registry) : nullptr;
    set_default_option_values();
    std::free(registry);
    registry = saved_registry;
    paging = 0;
    GlobalPrintOptions = PrintOptions{};
  }

  // A new subcorpus `name` of the system corpus with the given matches,
  // made current (which sets up the display context for its corpus).
  static CorpusList *Subcorpus(const char *corpus, const char *name, const Matches &m) {
    CorpusList *system = findcorpus(corpus, SYSTEM, 0);
    EXPECT_NE(system, nullptr) << corpus;
    if (!system) return nullptr;
    set_current_corpus(system, 0);
    CorpusList *sub = duplicate_corpus(system, name, 1);
    std::free(sub->range);
    sub->size = static_cast<int>(m.ranges.size());
    sub->range = nullptr;
    if (!m.ranges.empty()) {
      sub->range = static_cast<Range *>(cl_malloc(sizeof(Range) * m.ranges.size()));
      std::copy(m.ranges.begin(), m.ranges.end(), sub->range);
    }
    std::free(sub->targets);
    std::free(sub->keywords);
    std::free(sub->sortidx);
    sub->targets = copy_array(m.targets);
    sub->keywords = copy_array(m.keywords);
    sub->sortidx = copy_array(m.sortidx);
    set_current_corpus(sub, 1);
    return sub;
  }

  // Applies display settings written as text, separated by ";":
  //   "Option=value"   a string, integer or context option ("lc=10 chars")
  //   "+name" / "-name" selects / deselects an attribute of the display
  //                     context (positional, structural or aligned)
  //   "cpos=0"          corpus positions off
  static void Apply(const std::string &settings) {
    std::stringstream items(settings);
    std::string item;
    while (std::getline(items, item, ';')) {
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      if (item.empty()) continue;
      if (item[0] == '+' || item[0] == '-') {
        Select(item.substr(1), item[0] == '+');
        continue;
      }
      size_t eq = item.find('=');
      ASSERT_NE(eq, std::string::npos) << item;
      std::string option = item.substr(0, eq), value = item.substr(eq + 1);
      if (option == "cpos") {
        CD.print_cpos = std::atoi(value.c_str());
        continue;
      }
      int row = find_option(option.c_str());
      ASSERT_GE(row, 0) << option;
      const char *error = nullptr;
      if (zeloptions[row].type == OPTION_CONTEXT) {
        size_t blank = value.find(' ');
        std::string unit = blank == std::string::npos ? "" : value.substr(blank + 1);
        error = set_context_option_value(option.c_str(), unit.empty() ? nullptr : unit.c_str(),
                                         std::atoi(value.c_str()));
      } else if (zeloptions[row].type == OPTION_STRING) {
        error = set_string_option_value(option.c_str(), value.c_str());
      } else {
        error = set_integer_option_value(option.c_str(), std::atoi(value.c_str()));
      }
      ASSERT_EQ(error, nullptr) << item;
    }
  }

  static void Select(const std::string &name, bool on) {
    for (AttributeList *list : {CD.attributes, CD.structure_attributes, CD.aligned_corpora}) {
      if (AttributeInfo *entry = FindInAL(list, name.c_str())) {
        entry->status = on ? 1 : 0;
        return;
      }
    }
    ADD_FAILURE() << "no attribute " << name << " in the display context";
  }

  // What "cat" writes to a file.
  std::string Cat(CorpusList *cl, int mode, int first = 0, int last = -1) {
    std::string path = scratch_.file("cat.out");
    Redir rd = {path.data(), "w", nullptr, 0, 0};
    catalog_corpus(cl, &rd, first, last, mode);
    return read_file(path);
  }

  ScratchDir scratch_{"output"};
  const fs::path dir_{scratch_.path()};
};

}  // namespace zel::testing

#endif  // ZEL_OUTPUT_OUTPUT_TEST_UTIL_H_
