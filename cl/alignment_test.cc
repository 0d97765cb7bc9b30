/*
 * Tests the alignment lookups in two ways: the accessors on a small corpus with hand-written
 * files, and the bare search functions on generated data. The corpus is opened once and shared by
 * the fixture's tests, so components loaded by one test may still be loaded in the next. Expected
 * values follow from the numbers written in SetUpTestSuite(), and changing those files means
 * recomputing them.
 */
#include "cl/alignment.h"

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

// A corpus "algtest" with hand-made alignment files:
//   points   ALIGN points (0,0) (5,3) (9,8): two beads
//   extended XALIGN beads (0,4,0,2) (8,9,3,5), and an ALIGN file that must
//            not be used
//   empty    an empty ALIGN file
//   single   one ALIGN point (0,0)
//   gone     no files
class AlignmentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new zel::testing::ScratchDir("alignment");
    const std::string d = dir_->path();
    write_file(d + "/algtest", "NAME \"alignment test\"\nID algtest\nHOME " + d +
                                   "\nSTRUCTURE s\nALIGNED points\nALIGNED extended\n"
                                   "ALIGNED empty\nALIGNED single\nALIGNED gone\n");
    // A structural attribute, needed only as the wrong type in NullAndWrongType.
    write_file(d + "/s.rng", big_endian({0, 4}));
    write_file(d + "/points.alg", big_endian({0, 0, 5, 3, 9, 8}));
    write_file(d + "/extended.alx", big_endian({0, 4, 0, 2, 8, 9, 3, 5}));
    // Chosen to give other answers than the XALIGN file: position 5 would be in bead 0 here but is
    // in none there, so a lookup in the wrong file shows up.
    write_file(d + "/extended.alg", big_endian({0, 0, 100, 100}));
    write_file(d + "/empty.alg", "");
    write_file(d + "/single.alg", big_endian({0, 0}));
    corpus_ = cl_new_corpus(d.c_str(), "algtest");
    ASSERT_NE(corpus_, nullptr);
  }
  static void TearDownTestSuite() {
    // The corpus is still null if opening it failed in the set-up.
    if (corpus_ != nullptr) cl_delete_corpus(corpus_);
    delete dir_;
    dir_ = nullptr;
  }
  // Finds an attribute declared in the registry file and creates none. A missing one is reported
  // as a failure, but the null pointer is still returned and the test goes on.
  static Attribute *A(const char *name) {
    Attribute *a = cl_new_attribute(corpus_, name, ATTYPE_ALIGNMENT);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  static zel::testing::ScratchDir *dir_;
  static Corpus *corpus_;
};
zel::testing::ScratchDir *AlignmentTest::dir_ = nullptr;
Corpus *AlignmentTest::corpus_ = nullptr;

// Collects the four outputs in the order the accessors take them, so that one comparison checks
// them all.
struct Bead {
  int ss, se, ts, te;
  bool operator==(const Bead &) const = default;
};
// Lets GoogleTest print the four numbers when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Bead &b) {
  return os << "(" << b.ss << "," << b.se << "," << b.ts << "," << b.te << ")";
}

// The -4 in the table is the value expected for CDA_POSITION_OUT_OF_RANGE. Position 8 is still in
// bead 1 because the next point starts at 9.
TEST_F(AlignmentTest, AlignmentPoints) {
  Attribute *a = A("points");
  EXPECT_EQ(cl_has_extended_alignment(a), 0);
  EXPECT_EQ(cl_max_alg(a), 2);
  EXPECT_EQ(cl_errno, CDA_OK);
  struct Case {
    int cpos, bead;
  };
  // Position 9 is the last point's own start: it names "bead" 2, which has
  // no end.
  for (Case c : {Case{INT_MIN, -4}, Case{-1, -4}, Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{7, 1},
                 Case{8, 1}, Case{9, 2}, Case{10, -4}, Case{INT_MAX, -4}}) {
    SCOPED_TRACE(c.cpos);
    EXPECT_EQ(cl_cpos2alg(a, c.cpos), c.bead);
    EXPECT_EQ(cl_errno, c.bead < 0 ? CDA_POSITION_OUT_OF_RANGE : CDA_OK);
  }
  Bead b{};
  EXPECT_EQ(cl_alg2cpos(a, 1, &b.ss, &b.se, &b.ts, &b.te), 1);
  EXPECT_EQ(b, (Bead{5, 8, 3, 7}));
  EXPECT_EQ(cl_alg2cpos(a, 0, &b.ss, &b.se, &b.ts, &b.te), 1);
  EXPECT_EQ(b, (Bead{0, 4, 0, 2}));
  // 2 is refused here although cl_cpos2alg() returns it for position 9: as a bead number it lies
  // outside the count. On entry b still holds the bead read before, so the -1 values show that the
  // outputs were reset.
  for (int bad : {-1, 2}) {
    EXPECT_EQ(cl_alg2cpos(a, bad, &b.ss, &b.se, &b.ts, &b.te), 0);
    EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(b, (Bead{-1, -1, -1, -1}));
  }

  EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(a, 7, &b.ss, &b.se, &b.ts, &b.te), 1);
  EXPECT_EQ(b, (Bead{5, 8, 3, 7}));
  // The same last point is accepted by the old-style lookup, which reports its two starts, 9 and
  // 8, and leaves the ends unknown.
  EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(a, 9, &b.ss, &b.se, &b.ts, &b.te), 1);
  EXPECT_EQ(b, (Bead{9, -1, 8, -1}));
  EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(a, 10, &b.ss, &b.se, &b.ts, &b.te), 0);
  EXPECT_EQ(cl_errno, CDA_POSITION_OUT_OF_RANGE);
  EXPECT_EQ(b, (Bead{-1, -1, -1, -1}));
}

// Positions 5 to 7 fall in the gap between the two beads and must give -9, the value of
// CDA_NO_ALIGNMENT. An ALIGN lookup would have put them in bead 0.
TEST_F(AlignmentTest, ExtendedAlignmentIsPreferred) {
  Attribute *a = A("extended");
  EXPECT_EQ(cl_has_extended_alignment(a), 1);
  EXPECT_EQ(cl_max_alg(a), 2);
  struct Case {
    int cpos, bead;
  };
  for (Case c : {Case{-1, -9}, Case{0, 0}, Case{4, 0}, Case{5, -9}, Case{7, -9}, Case{8, 1},
                 Case{9, 1}, Case{10, -9}, Case{100, -9}}) {
    SCOPED_TRACE(c.cpos);
    EXPECT_EQ(cl_cpos2alg(a, c.cpos), c.bead);
    EXPECT_EQ(cl_errno, c.bead < 0 ? CDA_NO_ALIGNMENT : CDA_OK);
  }
  Bead b{};
  EXPECT_EQ(cl_alg2cpos(a, 1, &b.ss, &b.se, &b.ts, &b.te), 1);
  EXPECT_EQ(b, (Bead{8, 9, 3, 5}));
  EXPECT_EQ(cl_alg2cpos(a, 2, &b.ss, &b.se, &b.ts, &b.te), 0);
  EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
  // The old-style lookup reads the ALIGN points only.
  EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(a, 50, &b.ss, &b.se, &b.ts, &b.te), 1);
  // From the points (0,0) (100,100): both ends are 100 - 1.
  EXPECT_EQ(b, (Bead{0, 99, 0, 99}));
}

TEST_F(AlignmentTest, DegenerateAndMissingFiles) {
  Bead b{};
  // An empty file counts as present data: there are no beads, yet no CDA_NO_DATA either.
  Attribute *empty = A("empty");
  EXPECT_EQ(cl_max_alg(empty), 0);
  EXPECT_EQ(cl_cpos2alg(empty, 0), CDA_POSITION_OUT_OF_RANGE);
  EXPECT_EQ(cl_alg2cpos(empty, 0, &b.ss, &b.se, &b.ts, &b.te), 0);
  EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);

  // One point makes no bead, but its own start position still maps to number 0, while the position
  // after it maps to nothing.
  Attribute *single = A("single");
  EXPECT_EQ(cl_max_alg(single), 0);
  EXPECT_EQ(cl_cpos2alg(single, 0), 0);
  EXPECT_EQ(cl_cpos2alg(single, 1), CDA_POSITION_OUT_OF_RANGE);

  // Declared in the registry without a file. Asking for the representation still gives a plain 0;
  // the calls that need data report CDA_NO_DATA.
  Attribute *gone = A("gone");
  EXPECT_EQ(cl_has_extended_alignment(gone), 0);
  EXPECT_EQ(cl_max_alg(gone), CDA_NO_DATA);
  EXPECT_EQ(cl_cpos2alg(gone, 0), CDA_NO_DATA);
  EXPECT_EQ(cl_alg2cpos(gone, 0, &b.ss, &b.se, &b.ts, &b.te), 0);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
  EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(gone, 0, &b.ss, &b.se, &b.ts, &b.te), 0);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
}

TEST_F(AlignmentTest, NullAndWrongType) {
  Attribute *s = cl_new_attribute(corpus_, "s", ATTYPE_STRUCTURAL);
  ASSERT_NE(s, nullptr);
  struct Case {
    Attribute *attr;
    int code;
  };
  // cl_alg2cpos() alone returns 0 for both errors and leaves the code to cl_errno; the other
  // accessors return the code itself.
  for (Case c : {Case{nullptr, CDA_NULL_ATTRIBUTE}, Case{s, CDA_WRONG_ATTRIBUTE_TYPE}}) {
    // Starts as zeros, so the -1 values expected below must come from the call.
    Bead b{};
    EXPECT_EQ(cl_has_extended_alignment(c.attr), c.code);
    EXPECT_EQ(cl_max_alg(c.attr), c.code);
    EXPECT_EQ(cl_cpos2alg(c.attr, 0), c.code);
    EXPECT_EQ(cl_alg2cpos(c.attr, 0, &b.ss, &b.se, &b.ts, &b.te), 0);
    EXPECT_EQ(cl_errno, c.code);
    EXPECT_EQ(b, (Bead{-1, -1, -1, -1}));
    EXPECT_EQ(cl_cpos2alg2cpos_oldstyle(c.attr, 0, &b.ss, &b.se, &b.ts, &b.te), c.code);
  }
}

// Both searches against a linear scan over every small size.
TEST(AlignmentSearch, AgreesWithLinearScan) {
  // The fixed seed makes each run test the same data.
  std::mt19937 rng(11);
  for (int n = 0; n <= 40; ++n) {
    std::vector<int32_t> points, quads;
    int32_t pos = 0;
    for (int i = 0; i < n; ++i) {
      // Each range starts 0 to 2 positions after the previous one's end + 1 and is 1 to 3
      // positions long. Source starts therefore rise strictly, with gaps and one-position ranges
      // mixed in.
      int32_t start = pos + static_cast<int32_t>(rng() % 3);
      int32_t end = start + static_cast<int32_t>(rng() % 3);
      points.insert(points.end(), {start, 2 * start});
      quads.insert(quads.end(), {start, end, 2 * start, 2 * end});
      pos = end + 1;
    }
    // The extra byte is not part of the data: the item counts passed below, 2 * n and 4 * n, leave
    // it out.
    std::string p = big_endian(points) + '\0', q = big_endian(quads) + '\0';
    // pos is one past the last range, so the loop also covers positions before the first record
    // and beyond the last.
    for (int cpos = -2; cpos <= pos + 2; ++cpos) {
      int bead = -1, xbead = CDA_NO_ALIGNMENT;
      for (int i = 0; i < n; ++i) {
        bool last = i == n - 1;
        // The test on last comes before the next point is read, as the final record has none.
        // Ranges do not overlap, so at most one i matches.
        if (points[2 * i] == cpos || (points[2 * i] < cpos && !last && cpos < points[2 * i + 2]))
          bead = i;
        if (quads[4 * i] <= cpos && cpos <= quads[4 * i + 1]) xbead = i;
      }
      ASSERT_EQ(get_alignment(reinterpret_cast<const int *>(p.data()), 2 * n, cpos), bead)
          << "n=" << n << " cpos=" << cpos;
      ASSERT_EQ(get_extended_alignment(reinterpret_cast<const int *>(q.data()), 4 * n, cpos), xbead)
          << "n=" << n << " cpos=" << cpos;
    }
  }
}

}  // namespace
