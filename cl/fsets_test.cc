/*
 * Exercises construction, counting and intersection of feature sets through their C interface.
 * Tables of cases drive the construction and intersection tests, and a failing row prints its
 * input. Results are compared as whole strings, so element order and duplicates count, and error
 * paths are checked through the shared cl_errno as well as the return value.
 */
#include "cl/fsets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cl/globals.h"

namespace {

// Copies the set into a std::string and frees the C buffer, so the callers own nothing. A NULL
// result becomes "<NULL>", which cannot be mistaken for a set because it does not begin with a
// bar.
std::string make_set(const char *s, int split) {
  char *set = cl_make_set(s, split);
  if (set == nullptr) return "<NULL>";
  std::string result = set;
  free(set);
  return result;
}

TEST(FeatureSetTest, MakeSetSortsInLexiconOrder) {
  const struct {
    const char *input;
    int split;
    const char *set;
  } kCases[] = {
      {"b a c", 1, "|a|b|c|"},
      {"  b\ta\n\nc ", 1, "|a|b|c|"},
      {"z \xE9 a a", 1, "|\xE9|a|a|z|"},  // signed bytes; duplicates stay
      {"", 1, "|"},
      {"|c|a|", 0, "|a|c|"},
      {"|", 0, "|"},
      {"|a", 0, "<NULL>"},
      {"a|", 0, "<NULL>"},
      {"", 0, "<NULL>"},
      {"a|b c", 1, "<NULL>"},
  };
  for (const auto &c : kCases) {
    // Clears a code left by an earlier failing row, so that the check below reflects this call
    // alone.
    cl_errno = CDA_OK;
    EXPECT_EQ(make_set(c.input, c.split), c.set) << c.input;
    EXPECT_EQ(cl_errno, std::string(c.set) == "<NULL>" ? CDA_BAD_FEATURE_SET : CDA_OK);
  }
}

TEST(FeatureSetTest, SizeCountsElements) {
  EXPECT_EQ(cl_set_size("|"), 0);
  EXPECT_EQ(cl_set_size("|a|b|"), 2);
  // Two bars enclose one element, the empty string; only a single bar is the empty set.
  EXPECT_EQ(cl_set_size("||"), 1);
  EXPECT_EQ(cl_set_size("a|"), -1);
  EXPECT_EQ(cl_errno, CDA_BAD_FEATURE_SET);
  EXPECT_EQ(cl_set_size("|a"), -1);
}

TEST(FeatureSetTest, IntersectionMergesSortedSets) {
  const struct {
    const char *a, *b, *result;
  } kCases[] = {
      {"|a|b|d|", "|b|c|d|", "|b|d|"},
      {"|a|", "|b|", "|"},
      {"|", "|a|", "|"},
      {"|\xE9|a|", "|\xE9|b|", "|\xE9|"},
      {"|ab|abc|", "|abc|", "|abc|"},
  };
  for (const auto &c : kCases) {
    char result[64];
    EXPECT_EQ(cl_set_intersection(result, c.a, c.b), 1);
    EXPECT_STREQ(result, c.result) << c.a << " & " << c.b;
    // Nothing resets cl_errno in this test, so a code left by an earlier call would fail here
    // unless success stores CDA_OK.
    EXPECT_EQ(cl_errno, CDA_OK);
  }
}

TEST(FeatureSetTest, IntersectionRejectsBadAndOversizedSets) {
  char result[4096];
  EXPECT_EQ(cl_set_intersection(result, "a|", "|a|"), 0);
  EXPECT_EQ(cl_errno, CDA_BAD_FEATURE_SET);
  EXPECT_EQ(cl_set_intersection(result, "|a|", "|a|b"), 0);
  EXPECT_EQ(cl_errno, CDA_BAD_FEATURE_SET);
  std::string fits = "|" + std::string(2047, 'x') + "|";  // 2048 after the first bar
  EXPECT_EQ(cl_set_intersection(result, fits.c_str(), fits.c_str()), 1);
  EXPECT_EQ(result, fits);
  // One byte more than the set above: 2048 letters and the closing bar make 2049 after the first
  // bar. It is passed second, so the limit is not tested on the first argument alone.
  std::string too_long = "|" + std::string(2048, 'x') + "|";
  EXPECT_EQ(cl_set_intersection(result, "|a|", too_long.c_str()), 0);
  EXPECT_EQ(cl_errno, CDA_BUFFER_OVERFLOW);
}

}  // namespace
