/*
 * Captures stdout to pin the exact listing: first the plain tab-separated form of both sections,
 * then the pretty form of the subcorpora, switched on through the global pretty_print.
 */
#include <gtest/gtest.h>

#include "zel/front/options.h"
#include "zel/results/corpuslist.h"
#include "zel/results/corpuslist_test_util.h"

namespace {

using zel::testing::CorpusListTest;
using zel::testing::list_corpora_quietly;
using zel::testing::stdout_of;

TEST_F(CorpusListTest, ShowCorporaFiles) {
  list_corpora_quietly(SYSTEM);
  MakeSubcorpus("Last", {{1, 2}, {5, 9}});
  EXPECT_EQ(stdout_of([] { show_corpora_files(0); }), "LATIN\nMINI\nm-*\tMINI:Last\t2\n");
  pretty_print = 1;
  EXPECT_EQ(stdout_of([] { show_corpora_files(SUB); }),
            "Named Query Results:\n   m-*  MINI:Last [2]\n");
}

}  // namespace
