/*
 * Checks RangeSetop in two ways: against small tables and operands worked out by hand, and, for
 * the reductions, against the literal definitions in range_reference.h on random input. Entry
 * builds a CorpusList from vectors and reads its arrays back as vectors, so that results compare
 * as plain values. Most tests number the targets from 0, so the targets left after an operation
 * name the ranges that stayed, even among equal ones. Since an Entry starts out saved, touched()
 * also tells whether the operation marked it as changed.
 */
#include "zel/results/ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "zel/results/range_reference.h"

// Stays outside the unnamed namespace: comparing two std::vector<Range> finds the operator by the
// namespace of Range, not by that of the test.
static bool operator==(const Range &a, const Range &b) {
  return a.start == b.start && a.end == b.end;
}

// GoogleTest finds this by the argument's namespace too and prints [5,10] in a failure instead of
// the raw bytes.
static void PrintTo(const Range &r, std::ostream *os) {
  *os << "[" << r.start << "," << r.end << "]";
}

namespace {

template <typename T>
T *to_array(const std::vector<T> &values) {
  // An empty list becomes a null array, the form an entry without targets or keywords has.
  if (values.empty()) return nullptr;
  T *a = static_cast<T *>(cl_malloc(sizeof(T) * values.size()));
  std::copy(values.begin(), values.end(), a);
  return a;
}

template <typename T>
std::vector<T> to_vector(const T *a, int n) {
  // A null array gives an empty vector whatever n is, because targets() and keywords() pass
  // cl->size even when the entry has no such array.
  return a ? std::vector<T>(a, a + n) : std::vector<T>{};
}

// An unlisted subcorpus entry with the given ranges, freed with the object.
// It starts out saved, so that a touch shows.
struct Entry {
  CorpusList *cl = NewCL();
  explicit Entry(const std::vector<Range> &ranges, const std::vector<int> &targets = {},
                 const std::vector<int> &keywords = {}) {
    cl->name = cl_strdup("Test");
    cl->type = SUB;
    cl->loaded = cl->saved = 1;
    cl->range = to_array(ranges);
    cl->size = static_cast<int>(ranges.size());
    cl->targets = to_array(targets);
    cl->keywords = to_array(keywords);
  }
  ~Entry() {
    initialize_cl(cl, 1);
    std::free(cl);
  }
  // The destructor frees cl, so a copy would free the same entry twice.
  Entry(const Entry &) = delete;
  Entry &operator=(const Entry &) = delete;

  // Gives the entry a reversed display order, 2 1 0 for three ranges. The tests look only at
  // whether the array survives, not at its contents.
  void SetSortIndex() {
    std::vector<int> order(cl->size);
    for (int i = 0; i < cl->size; ++i) order[i] = cl->size - 1 - i;
    cl->sortidx = to_array(order);
  }
  std::vector<Range> ranges() const { return to_vector(cl->range, cl->size); }
  std::vector<int> targets() const { return to_vector(cl->targets, cl->size); }
  std::vector<int> keywords() const { return to_vector(cl->keywords, cl->size); }
  bool touched() const { return cl->needs_update && !cl->saved; }
};

// Targets number the ranges, so the expectations say which of equal ranges
// stays.
std::vector<int> numbered(size_t n) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i);
  return v;
}

// As the targets are numbered from 0, kept serves both as the list of expected ranges and as the
// expected targets.
struct ReductionCase {
  const char *what;
  int op;
  std::vector<Range> ranges;
  std::vector<int> kept;  // indexes of the ranges that remain
};

// The first three cases share their ranges: [5,12] contains [5,10] and [6,11], so longest keeps
// index 1 and shortest 0 and 2. In "one result per end" the starts leave [1,5] [2,5] [3,4] [4,4];
// of those ending at 5 the first is [1,5], of those ending at 4 it is [3,4], hence 0 and 2.
const ReductionCase kReductions[] = {
    {"longest", range_longest, {{5, 10}, {5, 12}, {6, 11}}, {1}},
    {"shortest", range_shortest, {{5, 10}, {5, 12}, {6, 11}}, {0, 2}},
    {"standard", range_standard, {{5, 10}, {5, 12}, {6, 11}}, {0, 2}},
    {"disjoint", range_disjoint, {{1, 4}, {3, 6}, {5, 8}}, {0, 2}},
    {"unique", range_unique, {{1, 2}, {1, 2}, {1, 3}, {1, 3}}, {0, 2}},
    {"longest keeps the first of equal ranges", range_longest, {{1, 5}, {1, 5}, {2, 3}}, {0}},
    {"shortest keeps the last of equal ranges",
     range_shortest,
     {{1, 5}, {1, 5}, {6, 6}, {6, 6}},
     {1, 3}},
    {"longest: contained in an earlier one",
     range_longest,
     {{1, 9}, {2, 9}, {3, 4}, {8, 12}},
     {0, 3}},
    {"shortest: containing a later one", range_shortest, {{1, 9}, {2, 3}, {2, 8}, {9, 9}}, {1, 3}},
    {"standard: one result per end",
     range_standard,
     {{1, 5}, {2, 5}, {3, 4}, {3, 5}, {4, 4}},
     {0, 2}},
    {"standard: ends out of order", range_standard, {{1, 9}, {2, 3}, {4, 9}, {5, 6}}, {0, 1, 3}},
    {"disjoint: a long range hides the rest",
     range_disjoint,
     {{1, 10}, {2, 3}, {4, 5}, {11, 11}},
     {0, 3}},
};

TEST(RangeSetop, Reductions) {
  for (const ReductionCase &c : kReductions) {
    SCOPED_TRACE(c.what);
    std::vector<int> numbers = numbered(c.ranges.size());
    // Keywords count down while targets count up, 3 2 1 0 against 0 1 2 3, so an operation that
    // mixed up the two arrays or moved only one would fail.
    std::vector<int> keywords(numbers.rbegin(), numbers.rend());
    Entry e(c.ranges, numbers, keywords);
    e.SetSortIndex();
    ASSERT_EQ(RangeSetop(e.cl, c.op, nullptr, nullptr), 1);
    std::vector<Range> expected;
    std::vector<int> expected_keywords;
    for (int k : c.kept) {
      expected.push_back(c.ranges[k]);
      expected_keywords.push_back(keywords[k]);
    }
    EXPECT_EQ(e.ranges(), expected);
    EXPECT_EQ(e.targets(), c.kept);
    EXPECT_EQ(e.keywords(), expected_keywords);
    EXPECT_TRUE(e.touched());
    // The sort index goes with any change in number.
    EXPECT_EQ(e.cl->sortidx == nullptr, c.kept.size() != c.ranges.size());
  }
}

// Random range sets of several shapes: short overlapping ranges, deep
// nesting, many duplicates, wide spans.
std::vector<Range> random_ranges(std::mt19937 &rng) {
  // n may be 0, so empty entries are reduced as well.
  int n = rng() % 60;
  int shape = rng() % 4;
  std::vector<Range> r(n);
  for (int i = 0; i < n; ++i) {
    int start, length;
    switch (shape) {
      case 0:  // short, overlapping
        start = rng() % 40, length = rng() % 5;
        break;
      case 1:  // nested around the middle
        // The end is 40 - start plus 0 to 2: start 0 ends at 40 to 42, start 19 at 21 to 23. A
        // later start thus tends to end earlier, which gives the deep nesting.
        start = rng() % 20, length = 2 * (20 - start) + rng() % 3;
        break;
      case 2:  // few distinct ranges, many copies
        // Four starts and three lengths allow 12 distinct ranges, so more than 12 ranges must
        // contain duplicates.
        start = rng() % 4, length = rng() % 3;
        break;
      default:  // anything
        start = rng() % 30, length = rng() % 30;
        break;
    }
    r[i] = {start, start + length};
  }
  // RangeSetop requires its ranges sorted by start, then end.
  std::sort(r.begin(), r.end(), [](const Range &a, const Range &b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
  });
  return r;
}

TEST(RangeSetop, ReductionsAgreeWithTheirDefinitions) {
  // A fixed seed makes every run see the same sets, so the round and operator in a failure message
  // are enough to reproduce it.
  std::mt19937 rng(12345);
  for (int round = 0; round < 4000; ++round) {
    std::vector<Range> ranges = random_ranges(rng);
    std::vector<int> numbers = numbered(ranges.size());
    // Relies on the reductions having consecutive values, 3 to 7. range_reduce is left out, since
    // these ranges have no negative positions for it to remove.
    for (int op = range_longest; op <= range_unique; ++op) {
      // Both sides work in place, so each needs an entry of its own.
      Entry fast(ranges, numbers), slow(ranges, numbers);
      ASSERT_EQ(RangeSetop(fast.cl, op, nullptr, nullptr), 1);
      ASSERT_TRUE(zel::reference::reduce_literally(slow.cl, op));
      ASSERT_EQ(fast.ranges(), slow.ranges()) << "round " << round << " op " << op;
      ASSERT_EQ(fast.targets(), slow.targets()) << "round " << round << " op " << op;
    }
  }
}

TEST(RangeSetop, Union) {
  // corp has only targets and other only keywords, so the result must gain both arrays. [1,2] is
  // in both and comes from corp: it keeps target 10 and gets keyword -1, not 20.
  Entry corp({{1, 2}, {5, 6}}, {10, 11});
  Entry other({{1, 2}, {3, 4}, {5, 5}}, {}, {20, 21, 22});
  corp.SetSortIndex();
  ASSERT_EQ(RangeSetop(corp.cl, range_union, other.cl, nullptr), 1);
  EXPECT_EQ(corp.ranges(), (std::vector<Range>{{1, 2}, {3, 4}, {5, 5}, {5, 6}}));
  EXPECT_EQ(corp.targets(), (std::vector<int>{10, -1, -1, 11}));
  EXPECT_EQ(corp.keywords(), (std::vector<int>{-1, 21, 22, -1}));
  EXPECT_EQ(corp.cl->sortidx, nullptr);
  EXPECT_TRUE(corp.touched());

  // Only the selected ranges of other.
  Entry selective({{1, 2}}, {7});
  Bitfield bits = create_bitfield(3);
  set_bit(bits, 0);
  // Bits 0 and 2 select [1,2] and [5,5] and leave out [3,4]; [1,2] is already there and must not
  // appear twice.
  set_bit(bits, 2);
  ASSERT_EQ(RangeSetop(selective.cl, range_union, other.cl, bits), 1);
  EXPECT_EQ(selective.ranges(), (std::vector<Range>{{1, 2}, {5, 5}}));
  EXPECT_EQ(selective.targets(), (std::vector<int>{7, -1}));
  destroy_bitfield(&bits);

  // Into an empty entry; with itself.
  Entry empty({});
  ASSERT_EQ(RangeSetop(empty.cl, range_union, other.cl, nullptr), 1);
  EXPECT_EQ(empty.ranges(), other.ranges());
  // Here both operands are one object; every range is in both, so the result equals the input.
  ASSERT_EQ(RangeSetop(other.cl, range_union, other.cl, nullptr), 1);
  EXPECT_EQ(other.ranges(), (std::vector<Range>{{1, 2}, {3, 4}, {5, 5}}));
}

TEST(RangeSetop, IntersectionAndDifference) {
  // Only equal ranges count as held by other. [0,9] covers everything but matches nothing, [5,7]
  // shares just a start with [5,6], and the single [3,4] matches both copies in corp.
  const std::vector<Range> ranges = {{1, 2}, {3, 4}, {3, 4}, {5, 6}};
  const std::vector<Range> others = {{0, 9}, {3, 4}, {5, 7}};
  const struct {
    int op;
    std::vector<int> kept;
  } cases[] = {{range_intersection, {1, 2}}, {range_difference, {0, 3}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.op);
    Entry corp(ranges, numbered(ranges.size())), other(others);
    ASSERT_EQ(RangeSetop(corp.cl, c.op, other.cl, nullptr), 1);
    EXPECT_EQ(corp.targets(), c.kept);
    EXPECT_EQ(other.ranges(), others);
    EXPECT_TRUE(corp.touched());
  }

  Entry self(ranges);
  // With itself as operand the entry is read and changed at once: intersection keeps all ranges,
  // difference deletes all and leaves a null array.
  ASSERT_EQ(RangeSetop(self.cl, range_intersection, self.cl, nullptr), 1);
  EXPECT_EQ(self.ranges(), ranges);
  ASSERT_EQ(RangeSetop(self.cl, range_difference, self.cl, nullptr), 1);
  EXPECT_EQ(self.ranges(), std::vector<Range>{});
  EXPECT_EQ(self.cl->range, nullptr);
}

TEST(RangeSetop, MissingOrEmptyOperandChangesNothing) {
  // An empty entry must behave like a null one, so each operator is tried with both.
  Entry empty({});
  for (int op : {range_union, range_intersection, range_difference}) {
    for (CorpusList *other : {static_cast<CorpusList *>(nullptr), empty.cl}) {
      SCOPED_TRACE(op);
      Entry corp({{1, 2}});
      ASSERT_EQ(RangeSetop(corp.cl, op, other, nullptr), 1);
      EXPECT_EQ(corp.ranges(), (std::vector<Range>{{1, 2}}));
      EXPECT_FALSE(corp.touched());
    }
  }
}

TEST(RangeSetop, ReduceAndBadOperators) {
  // The first range has a negative start, the second a negative end; either is enough for removal.
  Entry e({{-1, 3}, {2, -1}, {4, 5}, {6, 7}}, {1, 2, 3, 4});
  e.SetSortIndex();
  ASSERT_EQ(RangeSetop(e.cl, range_reduce, nullptr, nullptr), 1);
  EXPECT_EQ(e.ranges(), (std::vector<Range>{{4, 5}, {6, 7}}));
  EXPECT_EQ(e.targets(), (std::vector<int>{3, 4}));
  EXPECT_EQ(e.cl->sortidx, nullptr);
  EXPECT_TRUE(e.touched());

  // Nothing removed: nothing changes, not even the marks.
  Entry clean({{4, 5}});
  clean.SetSortIndex();
  ASSERT_EQ(RangeSetop(clean.cl, range_reduce, nullptr, nullptr), 1);
  EXPECT_NE(clean.cl->sortidx, nullptr);
  EXPECT_FALSE(clean.touched());

  testing::internal::CaptureStderr();
  // 9 is one past range_reduce, the last operator.
  EXPECT_EQ(RangeSetop(clean.cl, 9, nullptr, nullptr), 0);
  std::string messages = testing::internal::GetCapturedStderr();
  // rfind with position 0 tests for a prefix, so further text after this line is allowed.
  EXPECT_EQ(messages.rfind("Operation was 9, ranges from 0 to 8\n", 0), 0u);
  EXPECT_EQ(clean.ranges(), (std::vector<Range>{{4, 5}}));
  EXPECT_EQ(RangeSetop(nullptr, range_unique, nullptr, nullptr), 0);
}

// Only a subcorpus is marked as changed; other entries are reduced all the
// same.
TEST(RangeSetop, TemporaryEntriesAreNotTouched) {
  Entry e({{1, 2}, {1, 2}});
  // The type is changed after construction, because Entry makes a subcorpus.
  e.cl->type = TEMP;
  ASSERT_EQ(RangeSetop(e.cl, range_unique, nullptr, nullptr), 1);
  EXPECT_EQ(e.ranges(), (std::vector<Range>{{1, 2}}));
  EXPECT_TRUE(e.cl->saved);
}

}  // namespace
