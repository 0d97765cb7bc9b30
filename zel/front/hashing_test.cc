#include "zel/front/hashing.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FindPrime, SmallestPrimeNotBelow) {
  const struct {
    int n, expected;
  } cases[] = {
      {-7, 0},
      {0, 0},
      {1, 1},
      {2, 2},
      {4, 5},
      {9, 11},
      {25, 29},
      {8000, 8009},
      {16384, 16411},
      {16411, 16411},
      {INT_MAX - 1, INT_MAX},  // must not overflow
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(find_prime(c.n), c.expected);
  }
}

TEST(IsPrime, TrialDivision) {
  for (int n : {0, 1, 2, 3, 5, 7, 13, 8009, 16411}) EXPECT_TRUE(is_prime(n)) << n;
  for (int n : {4, 9, 15, 25, 49, 16384, 16409}) EXPECT_FALSE(is_prime(n)) << n;
}

TEST(HashString, HandComputedValues) {
  // h = (h >> 27) ^ (h * 33) ^ c, starting from the argument count.
  EXPECT_EQ(hash_string(""), 0u);
  EXPECT_EQ(hash_string("a"), 97u);
  EXPECT_EQ(hash_string("ab"), 3299u);  // 97 * 33 = 3201; 3201 ^ 98
  EXPECT_EQ(hash_macro("a", 1), 64u);   // 33 ^ 97
  EXPECT_EQ(hash_macro("", 10), 10u);
  // Arithmetic is modulo 2^32 and the top bits fold back in: from
  // h = 2^31, h >> 27 = 16 and h * 33 = 2^31 (mod 2^32).
  EXPECT_EQ(hash_macro("\x01", 0x80000000u), 0x80000011u);
  // Bytes above 0x7F count as unsigned.
  EXPECT_EQ(hash_string("\xFF"), 255u);
}

}  // namespace
