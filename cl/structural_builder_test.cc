/*
 * Writes small region and alignment files into the test temp directory and compares them byte for
 * byte with hand-computed big-endian contents. The process id in each prefix keeps parallel runs
 * apart, and the files are unlinked at the end. A table of bead lists also checks the fault
 * messages.
 */
#include "cl/structural_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cl/alignment_builder.h"
#include "cl/corpus_test_util.h"

namespace {

using cl::testing::read_file;
std::string ints(const std::vector<int> &values) { return cl::testing::big_endian(values); }

TEST(StructuralBuilder, AnnotatedRegionsShareEqualStrings) {
  cl::StructuralBuilder b(true);
  ASSERT_TRUE(b.Add(0, 1, "x"));
  ASSERT_TRUE(b.Add(2, 4, "y\xC3\xA9"));
  ASSERT_TRUE(b.Add(5, 5, "x"));
  std::string prefix = ::testing::TempDir() + "struc_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(b.Write(prefix, &error)) << error;
  EXPECT_EQ(ints({0, 1, 2, 4, 5, 5}), read_file(prefix + ".rng"));
  // "x" and its NUL fill bytes 0 and 1, so the second string starts at 2; the third region reuses
  // offset 0. The explicit length keeps the embedded NULs.
  EXPECT_EQ(std::string("x\0y\xC3\xA9\0", 6), read_file(prefix + ".avs"));
  EXPECT_EQ(ints({0, 0, 1, 2, 2, 0}), read_file(prefix + ".avx"));
  for (const char *s : {".rng", ".avs", ".avx"}) unlink((prefix + s).c_str());

  cl::StructuralBuilder plain(false);
  plain.Add(3, 7);
  ASSERT_TRUE(plain.Write(prefix, &error));
  EXPECT_EQ(ints({3, 7}), read_file(prefix + ".rng"));
  // This relies on the unlink loop above, because the same prefix is used again.
  EXPECT_NE(0, access((prefix + ".avs").c_str(), F_OK));
  unlink((prefix + ".rng").c_str());
}

TEST(AlignmentBuilder, WritesQuadruplesAndPoints) {
  std::vector<cl::Bead> beads = {{0, 4, 0, 2}, {5, 8, 3, 7}};
  std::string prefix = ::testing::TempDir() + "align_" + std::to_string(getpid());
  std::string error;
  ASSERT_EQ("", cl::check_beads(beads, 9, 8));
  ASSERT_TRUE(cl::write_alignment(prefix, beads, &error)) << error;
  EXPECT_EQ(ints({0, 4, 0, 2, 5, 8, 3, 7}), read_file(prefix + ".alx"));
  // The last point is one past the final bead's ends: 8 + 1 and 7 + 1.
  EXPECT_EQ(ints({0, 0, 5, 3, 9, 8}), read_file(prefix + ".alg"));
  unlink((prefix + ".alx").c_str());
  unlink((prefix + ".alg").c_str());
}

TEST(AlignmentBuilder, CheckBeadsNamesTheFault) {
  struct {
    std::vector<cl::Bead> beads;
    const char *fault;  // substring; "" for none
  } cases[] = {
      {{{0, 1, 0, 1}}, ""},
      {{{0, 9, 0, 1}}, "bead 1 (0 9 0 1): source range not inside"},
      {{{0, 1, 2, 1}}, "target range not inside"},
      {{{0, 1, 0, 1}, {1, 2, 2, 3}}, "bead 2 (1 2 2 3): overlaps"},
      {{{2, 3, 0, 1}, {0, 1, 2, 3}}, "overlaps or precedes"},
      {{{0, 1, 2, 3}, {2, 3, 0, 1}}, "overlaps or precedes"},
  };
  for (auto &c : cases) {
    // With both sizes 5 the valid positions are 0 to 4, so only the 9 lies outside.
    std::string fault = cl::check_beads(c.beads, 5, 5);
    if (*c.fault == '\0')
      EXPECT_EQ("", fault);
    else
      EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
  }
}

}  // namespace
