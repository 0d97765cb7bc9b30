/*
 * Checks how entries of the global corpus list are found, copied, converted and dropped. Both
 * tests first list the system corpora of the fixture's own registry directory, which fills the
 * list for the lookups that follow. The second test is one running scenario: later expectations
 * rest on the state that earlier copies and assignments left behind.
 */
#include "zel/results/corpuslist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist_test_util.h"

namespace {

using zel::testing::CorpusListTest;
using zel::testing::list_corpora_quietly;
using zel::testing::stderr_of;

TEST_F(CorpusListTest, InaccessibleSystemCorpusIsRemovedWhenFirstSized) {
  std::ofstream(dir_ / "broken") << "NAME \"Broken\"\nID broken\nHOME /nonexistent/data\n"
                                    "ATTRIBUTE word\n";
  list_corpora_quietly(SYSTEM);
  // Listing alone keeps the entry although its HOME does not exist; the lookup below is what drops
  // it.
  ASSERT_EQ(CountEntries(SYSTEM, "BROKEN"), 1);
  user_level = 1;
  stderr_of([] { EXPECT_EQ(findcorpus("BROKEN", SYSTEM, 0), nullptr); });
  user_level = 0;
  EXPECT_STREQ(last_zel_error_message, "Corpus BROKEN registered, but not accessible\n");
  EXPECT_EQ(CountEntries(SYSTEM, "BROKEN"), 0);
}

TEST_F(CorpusListTest, CopiesTemporariesAndDropping) {
  list_corpora_quietly(SYSTEM);
  CorpusList *last = MakeSubcorpus("Last", {{1, 2}, {5, 9}});
  // With 0 as the last argument a taken name is refused with null; with 1, copying an entry onto
  // itself changes nothing and returns it.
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
  // The single range of MINI has replaced the two copied from last.
  EXPECT_EQ(RangesOf(tmp), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(findcorpus("RHS", UNDEF, 0), nullptr);   // UNDEF never finds TEMP
  EXPECT_EQ(assign_temp_to_sub(tmp, "Last"), last);  // takes over the existing entry
  EXPECT_EQ(RangesOf(last), (std::vector<Range>{{0, 22}}));
  EXPECT_EQ(CountEntries(TEMP, "RHS"), 0);
  EXPECT_TRUE(last->needs_update);

  set_current_corpus(last, 0);
  // Worked out before the drop, because last may itself head the list; its successor is then the
  // new head.
  CorpusList *head = FirstCorpusFromList() == last ? last->next : FirstCorpusFromList();
  dropcorpus(last);
  EXPECT_EQ(current_corpus, head);
  EXPECT_EQ(CountEntries(SUB, "Last"), 0);
  set_current_corpus(make_temp_corpus(mini, "T"), 0);
  drop_temp_corpora();
  EXPECT_EQ(current_corpus, FirstCorpusFromList());
  EXPECT_EQ(CountEntries(TEMP, "T"), 0);
}

}  // namespace
