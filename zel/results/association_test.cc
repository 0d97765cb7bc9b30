/*
 * Tests the arithmetic under collocations and keywords on small inputs, without opening a corpus.
 * Window spans are marked in a bitmap, read back as a list of positions and compared with lists
 * written by hand; scores are compared with values worked out from small frequency tables.
 */
#include "zel/results/association.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int> marked_of(const std::vector<uint64_t> &bitmap) {
  std::vector<int> positions;
  zel::for_each_marked(bitmap, [&](int p) { positions.push_back(p); });
  return positions;
}

struct SpanCase {
  const char *name;
  std::vector<int> starts, ends;
  std::vector<std::pair<int, int>> regions;
  int left, right;
  std::vector<int> expected;
};

// A corpus of 100 tokens (so the bitmap has a second word).
TEST(WindowSpanTest, Cases) {
  // In the shared case, match 10 marks 7 to 9 and 11 to 13, and match 13 marks 10 to 12 and 14 to
  // 16. Positions 10 and 13 are then cleared as matches, leaving eight.
  const SpanCase cases[] = {
      {"one match", {10}, {11}, {{0, 99}}, 2, 1, {8, 9, 12}},
      {"clipped to the corpus", {1}, {1}, {{0, 99}}, 3, 0, {0}},
      {"shared positions once, matches never",
       {10, 13},
       {10, 13},
       {{0, 99}, {0, 99}},
       3,
       3,
       {7, 8, 9, 11, 12, 14, 15, 16}},
      {"clipped to the region",
       {62, 70},
       {63, 70},
       {{60, 65}, {66, 99}},
       5,
       5,
       {60, 61, 64, 65, 66, 67, 68, 69, 71, 72, 73, 74, 75}},
      {"outside every region", {40}, {40}, {{-1, -1}}, 5, 5, {}},
      {"at the corpus end", {98}, {99}, {{0, 99}}, 1, 4, {97}},
  };
  for (const SpanCase &c : cases) {
    std::vector<uint64_t> bitmap;
    const int64_t span =
        zel::mark_window_span(c.starts, c.ends, c.regions, c.left, c.right, 100, &bitmap);
    EXPECT_EQ(marked_of(bitmap), c.expected) << c.name;
    // The returned span is the bitmap's bit count, so it must equal the number of positions
    // listed.
    EXPECT_EQ(span, static_cast<int64_t>(c.expected.size())) << c.name;
  }
}

TEST(AssociationScoresTest, HandComputedTables) {
  // O11 2 in a span of 4, f(y) 4, two nodes, N 23.
  zel::CollocationScores s = zel::score_collocation(2, 4, 4, 2, 23);
  EXPECT_NEAR(s.expected, 16.0 / 23, 1e-12);
  EXPECT_NEAR(s.mi, std::log2(2 / (16.0 / 23)), 1e-12);
  EXPECT_NEAR(s.log_dice, 14 + std::log2(2.0 * 2 / (2 + 4)), 1e-12);
  // 2 (2 ln(2 / E11) + 2 ln(2 / E12) + 2 ln(2 / E21) + 17 ln(17 / E22)),
  // E12 = E21 = 4 * 19 / 23, E22 = 19 * 19 / 23.
  EXPECT_NEAR(s.log_likelihood, 2.921682, 1e-6);

  // fa 1 of 5 against fb 2 of 23.
  zel::KeywordScores k = zel::score_keyword(1, 5, 2, 23, 1);
  // The expected value is rounded to six decimals, hence the wider tolerance.
  EXPECT_NEAR(k.log_likelihood, 0.413289, 1e-6);
  // Per million, 1 of 5 is 200000 and 2 of 23 is about 86956.5, which makes the difference 130
  // percent of the latter.
  EXPECT_NEAR(k.percent_diff, 130.0, 1e-9);
  EXPECT_TRUE(std::isinf(zel::score_keyword(1, 5, 0, 23, 1).percent_diff));
}

}  // namespace
