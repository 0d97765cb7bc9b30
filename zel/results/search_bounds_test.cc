/*
 * Checks the boundaries computed around positions of the small MINI corpus, for token and sentence
 * contexts, at the edges of the corpus and for contexts that have no boundaries. The fixture opens
 * the corpus for its sentence attribute, while the entry is a bare CorpusList.
 */
#include "zel/results/search_bounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "cl/attributes.h"
#include "cl/corpus.h"

namespace {

const std::string kTestRegistry = ZEL_BINARY_DIR "/tests/registry";

// MINI: 23 tokens; sentences 0-4, 5-12, 13-17, 18-22.
class SearchBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    corpus_ = cl_new_corpus(kTestRegistry.c_str(), "mini");
    ASSERT_NE(corpus_, nullptr);
    s_ = cl_new_attribute(corpus_, "s", ATTYPE_STRUCTURAL);
    ASSERT_NE(s_, nullptr);
    // The only field the successful cases need; the others stay zero or null.
    entry_.mother_size = 23;
  }
  void TearDown() override { cl_delete_corpus(corpus_); }

  static SearchContext Tokens(int size) { return {0, 0, nullptr, size}; }
  // Unit type 1 counts regions of the attribute, here sentences.
  SearchContext Sentences(int size) const { return {0, 1, s_, size}; }

  Corpus *corpus_ = nullptr;
  Attribute *s_ = nullptr;
  CorpusList entry_{};
};

TEST_F(SearchBoundsTest, Boundaries) {
  // Two sentences around position 7: it lies in 5-12, and one neighbour on each side adds 0-4 and
  // 13-17, which gives 0-17. Position 23 is one past the last token and so in no sentence.
  const struct {
    const char *what;
    SearchContext context;
    int cpos;
    int left, right;  // -1: no boundary
  } cases[] = {
      {"3 tokens near the start", Tokens(3), 1, 0, 4},
      {"3 tokens near the end", Tokens(3), 21, 18, 22},
      {"0 tokens", Tokens(0), 7, 7, 7},
      {"huge context", Tokens(INT_MAX), 7, 0, 22},
      {"negative token count", Tokens(-1), 7, -1, -1},
      {"1 sentence", Sentences(1), 7, 5, 12},
      {"2 sentences", Sentences(2), 7, 0, 17},
      {"2 sentences at the first", Sentences(2), 0, 0, 12},
      {"more sentences than there are", Sentences(INT_MAX), 20, 0, 22},
      {"0 sentences", Sentences(0), 7, -1, -1},
      {"outside every sentence", Sentences(2), 23, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(calculate_leftboundary(&entry_, c.cpos, c.context), c.left);
    EXPECT_EQ(calculate_rightboundary(&entry_, c.cpos, c.context), c.right);
    // 99 is outside the corpus, so a value written by mistake would show.
    int left = 99, right = 99;
    EXPECT_EQ(calculate_ranges(&entry_, c.cpos, c.context, &left, &right), c.left >= 0);
    if (c.left < 0) {
      EXPECT_EQ(left, 99);  // untouched on failure
    }
  }
}

TEST_F(SearchBoundsTest, BadContextsFailWithAMessage) {
  const struct {
    const char *what;
    SearchContext context;
    int mother_size;
    const char *message;
  } cases[] = {
      {"unknown unit",
       {0, 5, nullptr, 3},
       23,
       "calculate_ranges: undefined space type 5 detected\n"},
      {"regions without attribute",
       {0, 1, nullptr, 3},
       23,
       "calculate_ranges: internal error: region context without attribute\n"},
      {"corpus size unknown", Tokens(3), 0,
       "calculate_ranges: internal error: size of (unnamed) unknown\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    entry_.mother_size = c.mother_size;
    int left, right;
    testing::internal::CaptureStderr();
    EXPECT_EQ(calculate_ranges(&entry_, 7, c.context, &left, &right), 0);
    // Compares the whole output, so a second message would fail too. The zeroed entry has no name,
    // hence "(unnamed)".
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  // A null entry fails before anything is read from it.
  EXPECT_EQ(calculate_rightboundary(nullptr, 7, Tokens(3)), -1);
}

}  // namespace
