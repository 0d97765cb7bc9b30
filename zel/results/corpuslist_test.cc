#include "zel/results/corpuslist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

// Ranges compare by value (found by lookup for the global Range).
static bool operator==(const Range &a, const Range &b) {
  return a.start == b.start && a.end == b.end;
}

namespace {

namespace fs = std::filesystem;

const fs::path kTestRegistry = ZEL_BINARY_DIR "/tests/registry";

// A registry directory of its own: copies of the test corpora's registry
// files (their HOME paths are absolute) and whatever a test adds.
class CorpusListTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zel-corpuslist-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::copy_file(kTestRegistry / "mini", dir_ / "mini");
    fs::copy_file(kTestRegistry / "latin", dir_ / "latin");
    SetRegistry(dir_.string());
    auto_save = 0;
    pretty_print = 0;
  }
  void TearDown() override {
    release_system_corpora();
    fs::remove_all(dir_);
  }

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

  fs::path dir_;
};

TEST_F(CorpusListTest, FillingListsEachRegistryFileOnceAndSkipsTheRest) {
  fs::copy_file(dir_ / "mini", dir_ / "mini~");
  fs::copy_file(dir_ / "mini", dir_ / "mini.bak");
  fs::create_directory(dir_ / "subdir");
  SetRegistry(dir_.string() + ":?/nonexistent/zel:" + kTestRegistry.string());

  testing::internal::CaptureStderr();
  int found = check_available_corpora(SYSTEM);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("load_corpusnames: ignoring: mini~\n"), std::string::npos);
  EXPECT_NE(messages.find("load_corpusnames: ignoring: subdir\n"), std::string::npos);
  EXPECT_EQ(messages.find("nonexistent"), std::string::npos);  // optional: no complaint
  // The first directory's mini and latin; the second adds the rest.
  EXPECT_EQ(found, 9);
  EXPECT_EQ(CountEntries(SYSTEM, "MINI"), 1);
  CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(mini->registry, dir_.string());
  EXPECT_EQ(mini->mother_size, 23);
  EXPECT_EQ(RangesOf(mini), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(current_corpus, nullptr);

  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountEntries(SYSTEM, "MINI"), 1);
  EXPECT_EQ(CountEntries(SYSTEM, "LATIN"), 1);
  EXPECT_NE(findcorpus("MINI", SYSTEM, 0), nullptr);
}

TEST_F(CorpusListTest, MissingDirectoryIsReportedAndSkipped) {
  SetRegistry("/nonexistent/zel:" + dir_.string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_available_corpora(SYSTEM), 2);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("opendir(/nonexistent/zel)"), std::string::npos);
  EXPECT_STREQ(last_zel_error_message, "Couldn't open directory /nonexistent/zel (continuing)");
}

TEST_F(CorpusListTest, InaccessibleSystemCorpusIsRemovedWhenFirstSized) {
  std::ofstream(dir_ / "broken") << "NAME \"Broken\"\nID broken\nHOME /nonexistent/data\n"
                                    "ATTRIBUTE word\n";
  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(CountEntries(SYSTEM, "BROKEN"), 1);
  user_level = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(findcorpus("BROKEN", SYSTEM, 0), nullptr);
  testing::internal::GetCapturedStderr();
  user_level = 0;
  EXPECT_STREQ(last_zel_error_message, "Corpus BROKEN registered, but not accessible\n");
  EXPECT_EQ(CountEntries(SYSTEM, "BROKEN"), 0);
}

TEST_F(CorpusListTest, SubcorpusNamesAreRelativeToTheCurrentMother) {
  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  CorpusList *last = MakeSubcorpus("Last", {{1, 1}});
  ASSERT_TRUE(set_current_corpus_name("LATIN", 0));
  EXPECT_EQ(findcorpus("Last", SUB, 0), nullptr);
  EXPECT_EQ(findcorpus("MINI:Last", SUB, 0), last);
  EXPECT_EQ(findcorpus("LATIN:Last", SUB, 0), nullptr);
  ASSERT_TRUE(change_corpus("MINI"));
  EXPECT_EQ(findcorpus("Last", SUB, 0), last);
  EXPECT_EQ(search_corpus("Last"), last);
  EXPECT_EQ(search_corpus("LATIN")->type, SYSTEM);
  EXPECT_FALSE(valid_subcorpus_id("MINI"));
  EXPECT_TRUE(valid_subcorpus_id("Last"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(change_corpus("NOSUCH"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't access corpus NOSUCH, keep previous corpus\n");
  EXPECT_EQ(current_corpus, findcorpus("MINI", SYSTEM, 0));
}

TEST_F(CorpusListTest, ExpansionToRegionsMakesAMergedSubcorpus) {
  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  // MINI's sentences: 0-4, 5-12, 13-17, 18-22.
  CorpusList *last = MakeSubcorpus("Last", {{1, 1}, {2, 2}, {3, 6}, {7, 8}}, {1, 2, 3, -1});
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  CorpusList *expanded = findcorpus("Last^s", SUB, 1);
  ASSERT_NE(expanded, nullptr);
  EXPECT_NE(expanded, last);
  EXPECT_STREQ(expanded->name, "Last^s");
  EXPECT_STREQ(expanded->mother_name, "MINI");
  EXPECT_EQ(RangesOf(expanded), (std::vector<Range>{{0, 4}, {0, 12}, {5, 12}}));
  EXPECT_EQ(std::vector<int>(expanded->targets, expanded->targets + 3),
            (std::vector<int>{1, 3, -1}));
  EXPECT_TRUE(expanded->needs_update);
  EXPECT_EQ(RangesOf(last).size(), 4u);                    // the base is unchanged
  EXPECT_EQ(findcorpus("MINI:Last^s", SUB, 1), expanded);  // made once
  EXPECT_EQ(findcorpus("Last^p", SUB, 0), nullptr);        // no expansion asked for

  EXPECT_EQ(findcorpus("Last^nosuch", SUB, 1), nullptr);
  EXPECT_STREQ(last_zel_error_message,
               "Can't expand to ``nosuch'' -- \nno such structural attribute in MINI");
}

TEST_F(CorpusListTest, CopiesTemporariesAndDropping) {
  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  CorpusList *last = MakeSubcorpus("Last", {{1, 2}, {5, 9}});
  EXPECT_EQ(duplicate_corpus(last, "Last", 0), nullptr);
  EXPECT_EQ(duplicate_corpus(last, "Last", 1), last);
  EXPECT_STREQ(last_zel_error_message, "LHS and RHS are identical in assignment (ignored)\n");
  EXPECT_EQ(RangesOf(last).size(), 2u);

  // A copy of a system corpus is a subcorpus of it, found again by name.
  CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
  CorpusList *all = duplicate_corpus(mini, "All", 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->type, SUB);
  EXPECT_STREQ(all->mother_name, "MINI");
  EXPECT_EQ(duplicate_corpus(mini, "All", 0), nullptr);
  EXPECT_EQ(duplicate_corpus(last, "All", 1), all);  // overwritten in place
  EXPECT_EQ(RangesOf(all), RangesOf(last));
  EXPECT_EQ(CountEntries(SUB, "All"), 1);

  CorpusList *tmp = make_temp_corpus(last, "RHS");
  EXPECT_EQ(tmp->type, TEMP);
  EXPECT_EQ(make_temp_corpus(mini, "RHS"), tmp);  // reused
  EXPECT_EQ(RangesOf(tmp), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(findcorpus("RHS", UNDEF, 0), nullptr);   // UNDEF never finds TEMP
  EXPECT_EQ(assign_temp_to_sub(tmp, "Last"), last);  // takes over the existing entry
  EXPECT_EQ(RangesOf(last), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(CountEntries(TEMP, "RHS"), 0);
  EXPECT_TRUE(last->needs_update);

  set_current_corpus(last, 0);
  CorpusList *head = FirstCorpusFromList() == last ? last->next : FirstCorpusFromList();
  dropcorpus(last);
  EXPECT_EQ(current_corpus, head);
  EXPECT_EQ(CountEntries(SUB, "Last"), 0);
  set_current_corpus(make_temp_corpus(mini, "T"), 0);
  drop_temp_corpora();
  EXPECT_EQ(current_corpus, FirstCorpusFromList());
  EXPECT_EQ(CountEntries(TEMP, "T"), 0);
}

TEST(CorpusListFields, NamesAndCounts) {
  const struct {
    const char *name;
    FieldType field;
  } names[] = {{"match", MatchField},     {"MatchEnd", MatchEndField},
               {"target", TargetField},   {"collocate", TargetField},
               {"KEYWORD", KeywordField}, {"nofield", NoField},
               {"matches", NoField},      {"", NoField}};
  for (const auto &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_name_to_type(c.name), c.field);
  }
  EXPECT_STREQ(field_type_to_name(TargetField), "target");
  EXPECT_STREQ(field_type_to_name(static_cast<FieldType>(9)), "");

  CorpusList cl{};
  Range ranges[3] = {{0, 1}, {2, 3}, {4, 5}};
  int targets[3] = {-1, 5, 7};
  cl.range = ranges;
  cl.size = 3;
  cl.targets = targets;
  EXPECT_EQ(NrFieldValues(&cl, MatchField), 3);
  EXPECT_EQ(NrFieldValues(&cl, TargetField), 2);
  EXPECT_EQ(NrFieldValues(&cl, KeywordField), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(NrFieldValues(&cl, MatchEndField), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal field type 1\n");
  EXPECT_EQ(NrFieldValues(nullptr, MatchField), 0);
}

TEST(CorpusListNames, SplitSubcorpusName) {
  const struct {
    const char *text;
    const char *sub;  // NULL: malformed
    const char *mother;
  } cases[] = {
      {"Last", "Last", nullptr},         {"MINI:Last", "Last", "MINI"},
      {"MINI:Last^s", "Last^s", "MINI"}, {"a.b-c_d", "a.b-c_d", nullptr},
      {"^s", nullptr, nullptr},          {"A:B:C", nullptr, nullptr},
      {"A B", nullptr, nullptr},         {"", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    char *mother = nullptr;
    char *sub = split_subcorpus_name(c.text, &mother);
    EXPECT_STREQ(sub, c.sub);
    EXPECT_STREQ(mother, c.mother);
    std::free(mother);
  }
  EXPECT_TRUE(is_qualified("A:b"));
  EXPECT_FALSE(is_qualified("Ab"));
}

TEST_F(CorpusListTest, ShowCorporaFiles) {
  testing::internal::CaptureStderr();
  check_available_corpora(SYSTEM);
  testing::internal::GetCapturedStderr();
  MakeSubcorpus("Last", {{1, 2}, {5, 9}});
  testing::internal::CaptureStdout();
  show_corpora_files(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LATIN\nMINI\nm-*\tMINI:Last\t2\n");
  pretty_print = 1;
  testing::internal::CaptureStdout();
  show_corpora_files(SUB);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Named Query Results:\n   m-*  MINI:Last [2]\n");
}

}  // namespace
