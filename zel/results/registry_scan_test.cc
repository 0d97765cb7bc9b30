/*
 * Fills the corpus list from registry paths of several directories and checks which files become
 * entries, which are ignored and which problems are reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"
#include "zel/results/corpuslist_test_util.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::CorpusListTest;
using zel::testing::kTestRegistry;
using zel::testing::list_corpora_quietly;
using zel::testing::stderr_of;

TEST_F(CorpusListTest, FillingListsEachRegistryFileOnceAndSkipsTheRest) {
  // A name containing "~" or "." is ignored, and so is a directory, so none of these three adds to
  // the count.
  fs::copy_file(dir_ / "mini", dir_ / "mini~");
  fs::copy_file(dir_ / "mini", dir_ / "mini.bak");
  fs::create_directory(dir_ / "subdir");
  // The leading "?" makes the middle directory optional.
  SetRegistry(dir_.string() + ":?/nonexistent/zel:" + kTestRegistry.string());

  int found = 0;
  std::string messages = stderr_of([&] { found = check_available_corpora(SYSTEM); });
  EXPECT_NE(messages.find("load_corpusnames: ignoring: mini~\n"), std::string::npos);
  EXPECT_NE(messages.find("load_corpusnames: ignoring: subdir\n"), std::string::npos);
  EXPECT_EQ(messages.find("nonexistent"), std::string::npos);  // optional: no complaint
  // The first directory's mini and latin; the second adds the rest.
  int registry_files = 0;
  for (const auto &entry : fs::directory_iterator(kTestRegistry))
    registry_files += entry.is_regular_file();
  // found counts accepted files, not entries: a mini in the second directory counts again although
  // MINI is already listed.
  EXPECT_EQ(found, 2 + registry_files);
  EXPECT_EQ(CountEntries(SYSTEM, "MINI"), 1);
  CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
  ASSERT_NE(mini, nullptr);
  // The first directory on the path wins.
  EXPECT_EQ(mini->registry, dir_.string());
  EXPECT_EQ(mini->mother_size, 23);
  EXPECT_EQ(RangesOf(mini), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(current_corpus, nullptr);

  // Listing again must replace the saved entries, not add to them.
  list_corpora_quietly(SYSTEM);
  EXPECT_EQ(CountEntries(SYSTEM, "MINI"), 1);
  EXPECT_EQ(CountEntries(SYSTEM, "LATIN"), 1);
  EXPECT_NE(findcorpus("MINI", SYSTEM, 0), nullptr);
}

TEST_F(CorpusListTest, MissingDirectoryIsReportedAndSkipped) {
  SetRegistry("/nonexistent/zel:" + dir_.string());
  // The two files of dir_ are still found after the failure.
  std::string messages = stderr_of([] { EXPECT_EQ(check_available_corpora(SYSTEM), 2); });
  EXPECT_NE(messages.find("opendir(/nonexistent/zel)"), std::string::npos);
  EXPECT_STREQ(last_zel_error_message, "Couldn't open directory /nonexistent/zel (continuing)");
}

}  // namespace
