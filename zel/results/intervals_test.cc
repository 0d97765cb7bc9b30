/*
 * Exercises deletion and copying of subcorpus ranges on real entries of the corpus list. The
 * fixture points the options at a test registry and a fresh scratch directory, then builds a
 * four-range subcorpus whose targets and keywords hold the original index of their range. After a
 * change the surviving ranges therefore name themselves, and the sort index, the update flags and
 * files in the scratch directory show whether the entry was touched or saved. Tests share the
 * global option auto_save and the corpus list, so set-up and tear-down reset both.
 */
#include "zel/results/intervals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

// Stands outside the unnamed namespace because the vector comparison finds it by
// argument-dependent lookup, which searches the global namespace of Range and would miss an
// operator declared further in.
static bool operator==(const Range &a, const Range &b) {
  return a.start == b.start && a.end == b.end;
}

// Found by GoogleTest through the same lookup; a failing comparison then prints [5,8] instead of
// raw bytes.
static void PrintTo(const Range &r, std::ostream *os) {
  *os << "[" << r.start << "," << r.end << "]";
}

namespace {

namespace fs = std::filesystem;

const std::string kTestRegistry = ZEL_BINARY_DIR "/tests/registry";

// The four ranges of the subcorpus Sub of MINI, and a selection of the
// second and fourth.
const std::vector<Range> kRanges = {{0, 1}, {2, 3}, {5, 8}, {10, 12}};
// Indexes count from 0, so mode 2 acts on {2,3} and {10,12}, mode 3 on {0,1} and {5,8}.
const std::vector<int> kSelected = {1, 3};

// A null array gives an empty vector whatever n is, so null and zero-length arrays compare equal
// here; a test that cares about null must look at the pointer.
template <typename T>
std::vector<T> to_vector(const T *a, int n) {
  return a ? std::vector<T>(a, a + n) : std::vector<T>{};
}

class IntervalsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zel-intervals-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(set_string_option_value("Registry", kTestRegistry.c_str()), nullptr);
    ASSERT_EQ(set_string_option_value("LocalCorpusDirectory", dir_.c_str()), nullptr);
    auto_save = 0;
    // Scanning the registry may print messages; they are captured and dropped to keep the test
    // output readable.
    testing::internal::CaptureStderr();
    check_available_corpora(SYSTEM);
    testing::internal::GetCapturedStderr();
    sub_ = MakeSubcorpus("MINI", "Sub", kRanges);
    selection_ = create_bitfield(static_cast<int>(kRanges.size()));
    for (int i : kSelected) set_bit(selection_, i);
  }
  void TearDown() override {
    destroy_bitfield(&selection_);
    // auto_save is global; left on, it would make the deletions of the next test write files.
    auto_save = 0;
    release_system_corpora();
    set_string_option_value("LocalCorpusDirectory", nullptr);
    fs::remove_all(dir_);
  }

  // A subcorpus of the system corpus mother, numbered by its targets and
  // marked saved, so that a change shows.
  static CorpusList *MakeSubcorpus(const char *mother, const char *name,
                                   const std::vector<Range> &ranges) {
    // The duplicate of the system corpus brings a range array of its own, which is freed and
    // replaced. The new arrays come from cl_malloc because the code under test frees or shrinks
    // them.
    CorpusList *sub = duplicate_corpus(findcorpus(mother, SYSTEM, 0), name, 0);
    EXPECT_NE(sub, nullptr);
    std::free(sub->range);
    sub->size = static_cast<int>(ranges.size());
    sub->range = static_cast<Range *>(cl_malloc(sizeof(Range) * ranges.size()));
    std::copy(ranges.begin(), ranges.end(), sub->range);
    sub->targets = static_cast<int *>(cl_malloc(sizeof(int) * ranges.size()));
    sub->keywords = static_cast<int *>(cl_malloc(sizeof(int) * ranges.size()));
    sub->sortidx = static_cast<int *>(cl_malloc(sizeof(int) * ranges.size()));
    for (int i = 0; i < sub->size; ++i) {
      // For four ranges the targets and keywords become 0 1 2 3 and the sort index 3 2 1 0.
      sub->targets[i] = sub->keywords[i] = i;
      sub->sortidx[i] = sub->size - 1 - i;
    }
    sub->saved = 1;
    sub->needs_update = 0;
    return sub;
  }

  static std::vector<Range> RangesOf(const CorpusList *cl) { return to_vector(cl->range, cl->size); }
  // Builds the expected ranges from original indexes: Pick({0, 2}) is {0,1}, {5,8}.
  static std::vector<Range> Pick(const std::vector<int> &indexes) {
    std::vector<Range> picked;
    for (int i : indexes) picked.push_back(kRanges[i]);
    return picked;
  }

  fs::path dir_;
  // Belongs to the corpus list, so the fixture does not free it itself.
  CorpusList *sub_ = nullptr;
  Bitfield selection_ = nullptr;
};

TEST_F(IntervalsTest, DeleteIntervalsByMode) {
  const struct {
    int mode;
    std::vector<int> kept;
  } cases[] = {{1, {}}, {2, {0, 2}}, {3, {1, 3}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    // Deletion alters the entry, so each mode starts from a new one; dropping it at the end of the
    // round frees the name for the next.
    CorpusList *sub = MakeSubcorpus("MINI", "Victim", kRanges);
    ASSERT_EQ(delete_intervals(sub, selection_, c.mode), 1);
    EXPECT_EQ(RangesOf(sub), Pick(c.kept));
    // The targets were the original indexes, so equality with kept proves that they were compacted
    // in step with the ranges. For mode 1 both sides are empty.
    EXPECT_EQ(to_vector(sub->targets, sub->size), c.kept);
    EXPECT_EQ(to_vector(sub->keywords, sub->size), c.kept);
    EXPECT_EQ(sub->sortidx, nullptr);
    EXPECT_TRUE(sub->needs_update);
    EXPECT_FALSE(sub->saved);
    dropcorpus(sub);
  }
}

TEST_F(IntervalsTest, DeletingEverythingOrNothing) {
  // Nothing chosen: nothing changes.
  Bitfield none = create_bitfield(sub_->size);
  // This call removes nothing, so the same four-flag field still fits the entry in the second
  // call.
  ASSERT_EQ(delete_intervals(sub_, none, 2), 1);
  EXPECT_EQ(RangesOf(sub_), kRanges);
  EXPECT_NE(sub_->sortidx, nullptr);
  EXPECT_FALSE(sub_->needs_update);

  // Mode 3 without a flag set chooses every range.
  ASSERT_EQ(delete_intervals(sub_, none, 3), 1);
  EXPECT_EQ(sub_->size, 0);
  // The pointers are tested directly because to_vector would not tell a freed array from an empty
  // one.
  EXPECT_EQ(sub_->range, nullptr);
  EXPECT_EQ(sub_->targets, nullptr);
  EXPECT_EQ(sub_->keywords, nullptr);
  EXPECT_EQ(sub_->sortidx, nullptr);
  EXPECT_TRUE(sub_->needs_update);
  destroy_bitfield(&none);
}

TEST_F(IntervalsTest, DeleteIntervalsRefusals) {
  Bitfield wrong_size = create_bitfield(3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(delete_intervals(sub_, wrong_size, 2), 0);
  // Mode 1 needs no flags to choose its ranges, yet a null selection is still refused.
  EXPECT_EQ(delete_intervals(sub_, nullptr, 1), 0);
  EXPECT_EQ(delete_intervals(sub_, selection_, 4), 0);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("delete_intervals: internal error: the selection does not have one "
                          "flag per range of Sub\n"),
            std::string::npos);
  EXPECT_NE(messages.find("unsupported deletion mode 4"), std::string::npos);
  destroy_bitfield(&wrong_size);

  Bitfield one = create_bitfield(1);
  EXPECT_EQ(delete_intervals(findcorpus("MINI", SYSTEM, 0), one, 1), 0);
  Bitfield empty = create_bitfield(0);
  // A field of zero flags fits an entry of size 0, so the refusal comes from the lack of ranges
  // and not from a size mismatch.
  EXPECT_EQ(delete_intervals(MakeSubcorpus("MINI", "Empty", {}), empty, 1), 0);
  EXPECT_EQ(delete_intervals(nullptr, one, 1), 0);
  destroy_bitfield(&one);
  destroy_bitfield(&empty);
  EXPECT_EQ(RangesOf(sub_), kRanges);
  EXPECT_FALSE(sub_->needs_update);
}

TEST_F(IntervalsTest, AutoSaveWritesTheChangedSubcorpus) {
  auto_save = 1;
  ASSERT_EQ(delete_intervals(sub_, selection_, 2), 1);
  // Saving sets the flag that the deletion had cleared, and the file is named after the mother
  // corpus and the subcorpus.
  EXPECT_TRUE(sub_->saved);
  EXPECT_FALSE(sub_->needs_update);
  EXPECT_TRUE(fs::exists(dir_ / "MINI:Sub"));

  // A temporary corpus is changed but never saved.
  CorpusList *tmp = make_temp_corpus(sub_, "Tmp");
  Bitfield bits = create_bitfield(tmp->size);
  ASSERT_EQ(delete_intervals(tmp, bits, 1), 1);
  EXPECT_EQ(tmp->size, 0);
  EXPECT_FALSE(fs::exists(dir_ / "MINI:Tmp"));
  destroy_bitfield(&bits);
}

TEST_F(IntervalsTest, CopyIntervalsToANewSubcorpus) {
  ASSERT_EQ(copy_intervals(sub_, selection_, 2, "Selected"), 1);
  ASSERT_EQ(copy_intervals(sub_, selection_, 3, "Others"), 1);
  CorpusList *selected = findcorpus("Selected", SUB, 0);
  CorpusList *others = findcorpus("Others", SUB, 0);
  ASSERT_NE(selected, nullptr);
  ASSERT_NE(others, nullptr);
  EXPECT_EQ(RangesOf(selected), Pick({1, 3}));
  EXPECT_EQ(to_vector(selected->targets, selected->size), (std::vector<int>{1, 3}));
  EXPECT_EQ(RangesOf(others), Pick({0, 2}));
  EXPECT_STREQ(others->mother_name, "MINI");
  EXPECT_EQ(RangesOf(sub_), kRanges);
  EXPECT_EQ(nr_bits_set(selection_), 2);

  testing::internal::CaptureStderr();
  // The mode is checked before an entry is made, so the failed call leaves no "Bad" behind.
  EXPECT_EQ(copy_intervals(sub_, selection_, 1, "Bad"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal copy_intervals mode 1\n");
  EXPECT_EQ(findcorpus("Bad", SUB, 0), nullptr);
}

TEST_F(IntervalsTest, CopyIntervalsIntoAnExistingSubcorpus) {
  CorpusList *into = MakeSubcorpus("MINI", "Into", {{2, 3}, {20, 22}});
  // Flags 1 and 3 are set, so mode 3 adds {0,1} and {5,8}, which end up in corpus order between
  // the old ranges.
  ASSERT_EQ(copy_intervals(sub_, selection_, 3, "Into"), 1);
  EXPECT_EQ(RangesOf(into), (std::vector<Range>{{0, 1}, {2, 3}, {5, 8}, {20, 22}}));
  // The caller's selection is left inverted.
  EXPECT_EQ(nr_bits_set(selection_), 2);
  // Two of four flags are set before and after inversion, so the count alone cannot show it;
  // single flags can.
  EXPECT_EQ(get_bit(selection_, 0), 1);
  EXPECT_EQ(get_bit(selection_, 1), 0);

  // The inverted selection now names ranges 0 and 2, which the target already holds, and
  // duplicates are taken once.
  ASSERT_EQ(copy_intervals(sub_, selection_, 2, "Into"), 1);
  EXPECT_EQ(RangesOf(into), (std::vector<Range>{{0, 1}, {2, 3}, {5, 8}, {20, 22}}));

  auto_save = 1;
  ASSERT_EQ(copy_intervals(sub_, selection_, 1, "Into"), 1);  // any mode but 3 adds the selection
  EXPECT_TRUE(into->saved);
  EXPECT_TRUE(fs::exists(dir_ / "MINI:Into"));
}

TEST_F(IntervalsTest, CopyIntervalsRefusals) {
  MakeSubcorpus("LATIN", "Latin", {{0, 1}});
  const struct {
    const char *target;
    const char *message;
  } cases[] = {
      {"Sub", "Can't add/copy to myself!"},
      {"MINI", "Can't add/copy intervals to a system corpus"},
      {"Latin",
       "Underlying corpus of source (MINI) and\nunderlying corpus of target (LATIN)\ndiffer"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    testing::internal::CaptureStderr();
    // Mode 3 is the one that inverts the flags, so an unchanged selection shows that the refusal
    // comes first.
    EXPECT_EQ(copy_intervals(sub_, selection_, 3, c.target), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(last_zel_error_message, c.message);
    EXPECT_EQ(nr_bits_set(selection_), 2);
    EXPECT_EQ(get_bit(selection_, 1), 1);  // not inverted
  }
  EXPECT_EQ(copy_intervals(findcorpus("MINI", SYSTEM, 0), selection_, 2, "X"), 0);
  EXPECT_EQ(copy_intervals(nullptr, selection_, 2, "X"), 0);
  EXPECT_EQ(findcorpus("X", SUB, 0), nullptr);
}

TEST_F(IntervalsTest, DeleteInterval) {
  // -1 and 4 lie just outside the valid indexes 0 to 3.
  EXPECT_EQ(delete_interval(sub_, -1), 0);
  EXPECT_EQ(delete_interval(sub_, 4), 0);
  EXPECT_EQ(RangesOf(sub_), kRanges);
  ASSERT_EQ(delete_interval(sub_, 1), 1);
  EXPECT_EQ(RangesOf(sub_), Pick({0, 2, 3}));
  EXPECT_EQ(to_vector(sub_->targets, sub_->size), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(sub_->sortidx, nullptr);
  EXPECT_TRUE(sub_->needs_update);
  EXPECT_EQ(delete_interval(findcorpus("MINI", SYSTEM, 0), 0), 0);
}

}  // namespace
