/*
 * Runs the structural attribute accessors against a small corpus whose region, index and string
 * files are written byte by byte, including missing and damaged ones. The fixture opens that
 * corpus once for the whole suite, and each test fetches its attributes by name through S(). The
 * tests check return values together with cl_errno, since several functions report the reason only
 * there. A last test needs no corpus: it compares get_previous_mark() with a linear scan over
 * generated region lists.
 */
#include "cl/structural.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cl/corpus.h"
#include "cl/corpus_test_util.h"
#include "cl/globals.h"

namespace {

using cl::testing::big_endian;
using cl::testing::write_file;

// A corpus "structest" in a temp dir with hand-made region files:
//   s      regions (0,4) (7,7) (10,12); annotations "ab" (region 0) and
//          "cde" (region 2), none for region 1
//   plain  regions (0,4), no annotation files
//   gone   no files at all
//   trunc  a 13-byte .rng: one whole region (0,1), then damage
//   bad    four regions; an index with offsets -1, 4096 (the file size) and
//          3 (a string without NUL up to the end of the 4096-byte .avs)
class StructuralTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new zel::testing::ScratchDir("structural");
    const std::string d = dir_->path();
    // The registry file and the data share one directory: HOME names d, and cl_new_corpus() below
    // is given d as well.
    write_file(d + "/structest",
               "NAME \"structural test\"\nID structest\nHOME " + d +
                   "\nSTRUCTURE s\nSTRUCTURE plain\nSTRUCTURE gone\nSTRUCTURE trunc\n"
                   "STRUCTURE bad\n");
    write_file(d + "/s.rng", big_endian({0, 4, 7, 7, 10, 12}));
    // The pairs are (0,0) and (2,3): "ab" and its NUL take bytes 0 to 2, so "cde" starts at 3.
    // Region 1 has no pair.
    write_file(d + "/s.avx", big_endian({0, 0, 2, 3}));
    write_file(d + "/s.avs", std::string("ab\0cde\0", 7));
    write_file(d + "/plain.rng", big_endian({0, 4}));
    // 13 of 16 bytes leave three whole integers and one stray byte, so only the pair (0,1) is
    // complete.
    write_file(d + "/trunc.rng", big_endian({0, 1, 2, 3}).substr(0, 13));
    write_file(d + "/bad.rng", big_endian({0, 1, 2, 3, 4, 5, 6, 7}));
    write_file(d + "/bad.avx", big_endian({0, 0, 1, -1, 2, 4096, 3, 3}));
    // 3 + 4093 bytes make 4096. The last byte is no NUL, which forces the explicit search for each
    // string's end; "ok" still passes because its NUL is at byte 2.
    write_file(d + "/bad.avs", std::string("ok\0", 3) + std::string(4093, 'x'));
    corpus_ = cl_new_corpus(d.c_str(), "structest");
    ASSERT_NE(corpus_, nullptr);
  }
  static void TearDownTestSuite() {
    // The corpus goes before the directory that holds its files; it is null if setup failed to
    // open it.
    if (corpus_ != nullptr) cl_delete_corpus(corpus_);
    delete dir_;
    dir_ = nullptr;
  }
  static Attribute *S(const char *name) {
    // A fatal ASSERT needs a function returning void, so this helper can only use EXPECT.
    Attribute *a = cl_new_attribute(corpus_, name, ATTYPE_STRUCTURAL);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  static zel::testing::ScratchDir *dir_;
  static Corpus *corpus_;
};
zel::testing::ScratchDir *StructuralTest::dir_ = nullptr;
Corpus *StructuralTest::corpus_ = nullptr;

TEST_F(StructuralTest, RegionOfEveryPositionAroundTheBoundaries) {
  Attribute *s = S("s");
  ASSERT_EQ(cl_max_struc(s), 3);
  struct Case {
    int cpos, region, boundary, start, end;
  };
  // In the region column -8 is the value of CDA_NO_STRUCTURE. The boundary column is the sum of
  // flags: position 0 gives 1 + 2 = 3, position 12 gives 1 + 4 = 5, and position 7, a region of
  // its own, gives 7.
  const Case cases[] = {
      {INT_MIN, -8, 0, 0, 0}, {-1, -8, 0, 0, 0},      {0, 0, 3, 0, 4},    {2, 0, 1, 0, 4},
      {4, 0, 5, 0, 4},        {5, -8, 0, 0, 0},       {6, -8, 0, 0, 0},   {7, 1, 7, 7, 7},
      {8, -8, 0, 0, 0},       {10, 2, 3, 10, 12},     {11, 2, 1, 10, 12}, {12, 2, 5, 10, 12},
      {13, -8, 0, 0, 0},      {INT_MAX, -8, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpos);
    int expected_errno = c.region < 0 ? CDA_NO_STRUCTURE : CDA_OK;
    EXPECT_EQ(cl_cpos2struc(s, c.cpos), c.region);
    EXPECT_EQ(cl_errno, expected_errno);
    EXPECT_EQ(cl_cpos2boundary(s, c.cpos), c.boundary);
    EXPECT_EQ(cl_errno, expected_errno);

    // The -99 start values show that the zeros expected outside regions are really written by the
    // call.
    int start = -99, end = -99, num = -99;
    EXPECT_EQ(cl_cpos2struc2cpos(s, c.cpos, &start, &end), c.region >= 0);
    EXPECT_EQ(cl_errno, expected_errno);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(cl_cpos2struc_oldstyle(s, c.cpos, &num), c.region >= 0);
    if (c.region >= 0) {
      EXPECT_EQ(num, c.region);
    }
  }
}

TEST_F(StructuralTest, RegionNumberToPositions) {
  Attribute *s = S("s");
  int start = -1, end = -1, n = -1;
  EXPECT_EQ(cl_struc2cpos(s, 2, &start, &end), 1);
  EXPECT_EQ(cl_errno, CDA_OK);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 12);
  // Regions are numbered 0 to 2, so 3 is the first number past the end.
  for (int bad : {-1, 3, INT_MAX}) {
    EXPECT_EQ(cl_struc2cpos(s, bad, &start, &end), 0);
    EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
  }
  EXPECT_EQ(cl_max_struc_oldstyle(s, &n), 1);
  EXPECT_EQ(n, 3);
}

TEST_F(StructuralTest, Annotations) {
  Attribute *s = S("s");
  EXPECT_EQ(cl_struc_values(s), 1);
  EXPECT_STREQ(cl_struc2str(s, 0), "ab");
  EXPECT_EQ(cl_errno, CDA_OK);
  EXPECT_STREQ(cl_struc2str(s, 2), "cde");
  EXPECT_STREQ(cl_cpos2struc2str(s, 11), "cde");
  // Region 1 exists but has no index pair, while 3 and -1 are no regions at all; the index search
  // misses in each case and gives the same code.
  for (int region : {1, 3, -1}) {
    EXPECT_EQ(cl_struc2str(s, region), nullptr);
    EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
  }
  EXPECT_EQ(cl_cpos2struc2str(s, 7), nullptr);
  EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
  // Position 7 lies in unannotated region 1 and fails in the index, but 5 lies in no region, so
  // the lookup stops earlier with a different code.
  EXPECT_EQ(cl_cpos2struc2str(s, 5), nullptr);
  EXPECT_EQ(cl_errno, CDA_NO_STRUCTURE);
}

TEST_F(StructuralTest, NoAnnotationFilesMeansNoValuesAndNoError) {
  Attribute *plain = S("plain");
  EXPECT_EQ(cl_struc_values(plain), 0);
  EXPECT_EQ(cl_struc2str(plain, 0), nullptr);
  EXPECT_EQ(cl_errno, CDA_OK);
  EXPECT_EQ(cl_cpos2struc2str(plain, 1), nullptr);
  EXPECT_EQ(cl_errno, CDA_OK);
  // The flag is computed once: files appearing later do not change it.
  write_file(dir_->file("plain.avx"), big_endian({0, 0}));
  write_file(dir_->file("plain.avs"), std::string("v\0", 2));
  EXPECT_EQ(cl_struc_values(plain), 0);
  EXPECT_EQ(plain->struc.has_attribute_values, 0);
}

TEST_F(StructuralTest, MissingRegionFile) {
  Attribute *gone = S("gone");
  // n keeps -5 if the failed call leaves its output alone, as checked below.
  int start, end, n = -5;
  EXPECT_EQ(cl_max_struc(gone), CDA_NO_DATA);
  EXPECT_EQ(cl_max_struc_oldstyle(gone, &n), 0);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
  EXPECT_EQ(cl_cpos2struc(gone, 0), CDA_NO_DATA);
  // Only CDA_NO_STRUCTURE is turned into 0 here, so a failed load stays visible as a code.
  EXPECT_EQ(cl_cpos2boundary(gone, 0), CDA_NO_DATA);
  EXPECT_EQ(cl_struc2cpos(gone, 0, &start, &end), 0);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
  EXPECT_EQ(cl_cpos2struc2cpos(gone, 0, &start, &end), 0);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
  EXPECT_EQ(cl_cpos2struc2str(gone, 0), nullptr);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
}

TEST_F(StructuralTest, DamagedFilesGiveErrorCodes) {
  Attribute *trunc = S("trunc");
  EXPECT_EQ(cl_max_struc(trunc), 1);
  EXPECT_EQ(cl_cpos2struc(trunc, 1), 0);
  // Start 2 survives in the file, but without its end it forms no region.
  EXPECT_EQ(cl_cpos2struc(trunc, 2), CDA_NO_STRUCTURE);

  Attribute *bad = S("bad");
  EXPECT_STREQ(cl_struc2str(bad, 0), "ok");
  // Each region fails a different test: offset -1 is negative, 4096 equals the file size, and 3 is
  // inside but no NUL follows it.
  for (int region : {1, 2, 3}) {
    SCOPED_TRACE(region);
    EXPECT_EQ(cl_struc2str(bad, region), nullptr);
    EXPECT_EQ(cl_errno, CDA_INCONSISTENT_DATA);
  }
}

TEST_F(StructuralTest, NullAndWrongType) {
  // Setting the type is enough, because the attribute check fails before any component is touched.
  Attribute other{};
  other.type = ATTYPE_POSITIONAL;
  int a, b;
  struct Case {
    Attribute *attr;
    int code;
  };
  for (Case c : {Case{nullptr, CDA_NULL_ATTRIBUTE}, Case{&other, CDA_WRONG_ATTRIBUTE_TYPE}}) {
    EXPECT_EQ(cl_max_struc(c.attr), c.code);
    EXPECT_EQ(cl_max_struc_oldstyle(c.attr, &a), c.code);
    EXPECT_EQ(cl_cpos2struc(c.attr, 0), c.code);
    EXPECT_EQ(cl_cpos2struc_oldstyle(c.attr, 0, &a), c.code);
    EXPECT_EQ(cl_cpos2struc2cpos(c.attr, 0, &a, &b), c.code);
    EXPECT_EQ(cl_struc2cpos(c.attr, 0, &a, &b), c.code);
    EXPECT_EQ(cl_cpos2boundary(c.attr, 0), c.code);
    EXPECT_EQ(cl_struc_values(c.attr), c.code);
    EXPECT_EQ(cl_struc2str(c.attr, 0), nullptr);
    // A null pointer carries no code, so the reason is read from cl_errno.
    EXPECT_EQ(cl_errno, c.code);
    EXPECT_EQ(cl_cpos2struc2str(c.attr, 0), nullptr);
    EXPECT_EQ(cl_errno, c.code);
  }
}

// The fast search against a linear scan, over region lists of every small
// size (odd and even) and random gaps, for every position near them.
TEST(GetPreviousMark, AgreesWithLinearScan) {
  // The fixed seed gives the same lists on each run.
  std::mt19937 rng(7);
  // Sizes up to 40 cover both search paths: interpolation starts only when the bracket is wider
  // than 16 records, that is from 18 regions on.
  for (int n = 0; n <= 40; ++n) {
    std::vector<int32_t> ints;
    int32_t pos = static_cast<int32_t>(rng() % 3);
    for (int i = 0; i < n; ++i) {
      // Gaps of 0 to 2 and lengths of 1 to 3 keep the list sorted without overlap, yet let regions
      // touch. From pos 5, a gap of 1 and an extension of 2 give (6,8) and the next pos 9.
      int32_t start = pos + static_cast<int32_t>(rng() % 3);
      int32_t end = start + static_cast<int32_t>(rng() % 3);
      ints.push_back(start);
      ints.push_back(end);
      pos = end + 1;
    }
    std::string bytes = big_endian(ints);
    bytes.resize(bytes.size() + 1);  // a valid pointer even when n == 0
    for (int cpos = -2; cpos <= pos + 2; ++cpos) {
      // Regions do not overlap, so at most one matches and the scan needs no early exit.
      int expected = -1;
      for (int i = 0; i < n; ++i)
        if (ints[2 * i] <= cpos && cpos <= ints[2 * i + 1]) expected = i;
      ASSERT_EQ(get_previous_mark(reinterpret_cast<const int *>(bytes.data()), 2 * n, cpos),
                expected)
          << "n=" << n << " cpos=" << cpos;
    }
  }
}

}  // namespace
