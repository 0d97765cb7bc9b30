/*
 * Pins the generator's output to fixed numbers and checks seeding, state replay and the range of
 * the floating-point draw. The state is global, so the tests share a fixture that puts it back,
 * and each sets its own state before drawing.
 */
#include "cl/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned> draw(int n) {
  std::vector<unsigned> v;
  for (int i = 0; i < n; i++) v.push_back(cl_random());
  return v;
}

class RandomTest : public testing::Test {
 protected:
  void SetUp() override { cl_get_rng_state(&saved1_, &saved2_); }
  void TearDown() override { cl_set_rng_state(saved1_, saved2_); }
  unsigned saved1_ = 0, saved2_ = 0;
};

TEST_F(RandomTest, InitialStateGivesTheFixedSequence) {
  cl_set_rng_state(1234, 5678);
  EXPECT_EQ(draw(5),
            (std::vector<unsigned>{0x1a228260, 0xdaaa0417, 0x5e77b4ff, 0x2a284acf, 0xffb22c66}));
}

TEST_F(RandomTest, SeedingSetsBothStateWords) {
  const struct {
    unsigned seed, i1, i2;
  } kCases[] = {
      {0, 1, 69070},  // 0 seeds like 1
      {1, 1, 69070},
      {42, 42, 2900899},
      {0x5A1D58FB, 0x5A1D58FB, 1},  // seed * 69069 + 1 wraps to 0
  };
  for (const auto &c : kCases) {
    cl_set_seed(c.seed);
    unsigned i1, i2;
    cl_get_rng_state(&i1, &i2);
    EXPECT_EQ(i1, c.i1) << c.seed;
    EXPECT_EQ(i2, c.i2) << c.seed;
  }
  cl_set_seed(42);
  EXPECT_EQ(draw(3), (std::vector<unsigned>{0xb13ab51c, 0x50e15353, 0x2042edae}));
}

TEST_F(RandomTest, SavedStateReproducesTheSequence) {
  cl_set_rng_state(0, 0);
  EXPECT_EQ(RNG_I1, 1u);
  EXPECT_EQ(RNG_I2, 1u);
  // The clock's seed is unknown here, so the two draws are compared with each other, not with
  // constants.
  cl_randomize();
  unsigned i1, i2;
  cl_get_rng_state(&i1, &i2);
  std::vector<unsigned> first = draw(10);
  cl_set_rng_state(i1, i2);
  EXPECT_EQ(draw(10), first);
}

TEST_F(RandomTest, RunifReachesBothEndsOfTheInterval) {
  // States chosen so that the next low halves of both words are all zeros
  // (result 0) or all ones (result 2^32-1).
  cl_set_rng_state((28567u << 16) | 1, (47536u << 16) | 1);
  // The first word becomes 36969 * 1 + 28567 = 65536, whose low half is 0; the second, 18000 +
  // 47536, gives the same.
  EXPECT_EQ(cl_runif(), 0.0);
  cl_set_rng_state((28566u << 16) | 1, (47535u << 16) | 1);
  // Both sums are now 65535, so the halves join to 0xFFFFFFFF, which equals the divisor.
  EXPECT_EQ(cl_runif(), 1.0);
  cl_set_seed(7);
  for (int i = 0; i < 1000; i++) {
    double x = cl_runif();
    ASSERT_GE(x, 0.0);
    ASSERT_LE(x, 1.0);
  }
}

}  // namespace
