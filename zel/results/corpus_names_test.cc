/*
 * Checks how names resolve to list entries: plain and qualified subcorpus names, names with a ^
 * suffix that create expanded subcorpora, and the splitter that takes names apart. The two fixture
 * tests list the system corpora, add subcorpora with MakeSubcorpus and look them up again. What a
 * plain name finds depends on the process-wide current corpus, so both set it before such lookups.
 * The table test needs no list at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"
#include "zel/results/corpuslist_test_util.h"

namespace {

using zel::testing::CorpusListTest;
using zel::testing::list_corpora_quietly;
using zel::testing::stderr_of;

TEST_F(CorpusListTest, SubcorpusNamesAreRelativeToTheCurrentMother) {
  list_corpora_quietly(SYSTEM);
  CorpusList *last = MakeSubcorpus("Last", {{1, 1}});
  ASSERT_TRUE(set_current_corpus_name("LATIN", 0));
  // Last belongs to MINI, so with LATIN current only the qualified form finds it.
  EXPECT_EQ(findcorpus("Last", SUB, 0), nullptr);
  EXPECT_EQ(findcorpus("MINI:Last", SUB, 0), last);
  EXPECT_EQ(findcorpus("LATIN:Last", SUB, 0), nullptr);
  ASSERT_TRUE(change_corpus("MINI"));
  EXPECT_EQ(findcorpus("Last", SUB, 0), last);
  EXPECT_EQ(search_corpus("Last"), last);
  EXPECT_EQ(search_corpus("LATIN")->type, SYSTEM);
  EXPECT_FALSE(valid_subcorpus_id("MINI"));
  EXPECT_TRUE(valid_subcorpus_id("Last"));
  EXPECT_EQ(stderr_of([] { EXPECT_FALSE(change_corpus("NOSUCH")); }),
            "Can't access corpus NOSUCH, keep previous corpus\n");
  // The failed change_corpus left MINI current.
  EXPECT_EQ(current_corpus, findcorpus("MINI", SYSTEM, 0));
}

TEST_F(CorpusListTest, ExpansionToRegionsMakesAMergedSubcorpus) {
  list_corpora_quietly(SYSTEM);
  // MINI's sentences: 0-4, 5-12, 13-17, 18-22.
  CorpusList *last = MakeSubcorpus("Last", {{1, 1}, {2, 2}, {3, 6}, {7, 8}}, {1, 2, 3, -1});
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  CorpusList *expanded = findcorpus("Last^s", SUB, 1);
  ASSERT_NE(expanded, nullptr);
  EXPECT_NE(expanded, last);
  EXPECT_STREQ(expanded->name, "Last^s");
  EXPECT_STREQ(expanded->mother_name, "MINI");
  // Ranges 1-1 and 2-2 both grow to 0-4 and merge; 3-6 spans two sentences and becomes 0-12; 7-8
  // becomes 5-12.
  EXPECT_EQ(RangesOf(expanded), (std::vector<Range>{{0, 4}, {0, 12}, {5, 12}}));
  // The merged range keeps the target of the first of its sources, 1 rather than 2.
  EXPECT_EQ(std::vector<int>(expanded->targets, expanded->targets + 3),
            (std::vector<int>{1, 3, -1}));
  EXPECT_TRUE(expanded->needs_update);
  EXPECT_EQ(RangesOf(last).size(), 4u);                    // the base is unchanged
  EXPECT_EQ(findcorpus("MINI:Last^s", SUB, 1), expanded);  // made once
  EXPECT_EQ(findcorpus("Last^p", SUB, 0), nullptr);        // no expansion asked for

  // Expanded ends out of order are sorted again, targets following.
  MakeSubcorpus("Crossed", {{1, 6}, {2, 2}, {2, 3}}, {7, 8, 9});
  CorpusList *crossed = findcorpus("Crossed^s", SUB, 1);
  ASSERT_NE(crossed, nullptr);
  EXPECT_EQ(RangesOf(crossed), (std::vector<Range>{{0, 4}, {0, 12}}));
  // 1-6 (target 7) grows to 0-12, while 2-2 and 2-3 (targets 8 and 9) both grow to 0-4. Sorting
  // puts 0-4 first, and 9 goes with the merged duplicate.
  EXPECT_EQ(std::vector<int>(crossed->targets, crossed->targets + 2), (std::vector<int>{8, 7}));

  EXPECT_EQ(findcorpus("Last^nosuch", SUB, 1), nullptr);
  EXPECT_STREQ(last_zel_error_message,
               "Can't expand to ``nosuch'' -- \nno such structural attribute in MINI");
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
    // EXPECT_STREQ treats two null pointers as equal, so malformed names need no separate branch.
    EXPECT_STREQ(sub, c.sub);
    EXPECT_STREQ(mother, c.mother);
    std::free(mother);
  }
  EXPECT_TRUE(is_qualified("A:b"));
  EXPECT_FALSE(is_qualified("Ab"));
}

}  // namespace
