/*
 * Tests the flag sets and the sorted insertion through their C interface. The flag tests use 13
 * flags, which gives one full byte and one partial byte, so the handling of unused bits is
 * exercised too. The insertion tests sort ints with compare_ints() and check order, uniqueness and
 * growth.
 */
#include "cl/bitfields.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(BitfieldTest, FlagsMapToBitsAndAreCounted) {
  Bitfield bf = create_bitfield(13);
  EXPECT_EQ(bf->elements, 13);
  EXPECT_EQ(bf->bytes, 2);
  EXPECT_EQ(set_bit(bf, 0), 1);
  EXPECT_EQ(set_bit(bf, 12), 1);
  EXPECT_EQ(set_bit(bf, 12), 1);  // already set: count unchanged
  EXPECT_EQ(nr_bits_set(bf), 2);
  EXPECT_EQ(bf->field[0], 0x01);
  // Flag 12 is bit 12 % 8 = 4 of byte 12 / 8 = 1, hence 0x10.
  EXPECT_EQ(bf->field[1], 0x10);
  EXPECT_EQ(clear_bit(bf, 3), 1);  // already clear
  EXPECT_EQ(toggle_bit(bf, 3), 1);
  EXPECT_EQ(toggle_bit(bf, 0), 1);
  // Flag 3 came on and flag 0 went off, so the total is still 2.
  EXPECT_EQ(nr_bits_set(bf), 2);
  EXPECT_EQ(get_bit(bf, 3), 1);
  EXPECT_EQ(get_bit(bf, 0), 0);
  EXPECT_EQ(clear_bit(bf, 12), 1);
  EXPECT_EQ(nr_bits_set(bf), 1);
  destroy_bitfield(&bf);
  EXPECT_EQ(bf, nullptr);
  EXPECT_EQ(destroy_bitfield(&bf), 1);  // NULL accepted
}

TEST(BitfieldTest, BadOffsetsAreReportedPerOperation) {
  Bitfield bf = create_bitfield(13);
  CaptureStderr();
  // With 13 flags the last valid offset is 12, so 13 is the first one refused.
  EXPECT_EQ(set_bit(bf, 13), 0);
  EXPECT_EQ(clear_bit(bf, -1), 0);
  EXPECT_EQ(toggle_bit(nullptr, 0), 0);
  EXPECT_EQ(get_bit(bf, 100), -1);
  EXPECT_EQ(GetCapturedStderr(),
            "Illegal offset 13 in set_bit\nIllegal offset -1 in clear_bit\n"
            "Illegal offset 0 in toggle_bit\nIllegal offset 100 in get_bit\n");
  EXPECT_EQ(nr_bits_set(bf), 0);
  EXPECT_EQ(set_all_bits(nullptr), 0);
  EXPECT_EQ(clear_all_bits(nullptr), 0);
  EXPECT_EQ(copy_bitfield(nullptr), nullptr);
  destroy_bitfield(&bf);
}

TEST(BitfieldTest, ComparisonIgnoresUnusedBits) {
  Bitfield a = create_bitfield(13);
  set_all_bits(a);
  EXPECT_EQ(nr_bits_set(a), 13);
  EXPECT_EQ(a->field[1], 0xFF);
  Bitfield b = copy_bitfield(a);
  // Writing to the byte directly leaves the count correct here, because these bits belong to no
  // flag.
  b->field[1] &= 0x1F;  // clear the three unused bits
  EXPECT_EQ(bf_equal(a, b), 1);
  EXPECT_EQ(bf_compare(a, b), 0);
  clear_bit(b, 12);
  EXPECT_EQ(bf_equal(a, b), 0);
  // The masked last bytes are 0x1F in a and 0x0F in b, and the first bytes are equal.
  EXPECT_EQ(bf_compare(a, b), 1);
  EXPECT_EQ(bf_compare(b, a), -1);
  clear_bit(a, 0);  // full bytes decide before the partial one
  // The first bytes are now 0xFE and 0xFF, so a is smaller even though its last byte is larger.
  EXPECT_EQ(bf_compare(a, b), -1);
  clear_all_bits(a);
  EXPECT_EQ(nr_bits_set(a), 0);
  EXPECT_EQ(a->field[1], 0);
  destroy_bitfield(&a);
  destroy_bitfield(&b);
}

int compare_ints(const void *element, const void *key) {
  // Comparing instead of subtracting avoids overflow for ints that are far apart.
  int x = *static_cast<const int *>(element), y = *static_cast<const int *>(key);
  return (x > y) - (x < y);
}

TEST(SortedInsertionTest, KeepsRecordsSortedAndUnique) {
  void *base = nullptr;
  size_t count = 0;
  for (int key : {5, 1, 3}) binsert_g(&key, &base, &count, sizeof(int), compare_ints);
  ASSERT_EQ(count, 3u);
  int *records = static_cast<int *>(base);
  EXPECT_EQ(std::vector<int>(records, records + 3), (std::vector<int>{1, 3, 5}));
  int three = 3;
  int *found = static_cast<int *>(binsert_g(&three, &base, &count, sizeof(int), compare_ints));
  EXPECT_EQ(count, 3u);
  // The result points at the existing record at index 1, not at a new copy.
  EXPECT_EQ(found, static_cast<int *>(base) + 1);
  free(base);
}

TEST(SortedInsertionTest, GrowsInBlocksOfSixteen) {
  // Descending keys insert at the front every time; past 16 and 32 records
  // the block must have been enlarged (the sanitizer build checks bounds).
  void *base = nullptr;
  size_t count = 0;
  for (int key = 40; key >= 1; key--) {
    // The record is checked at once, since the next insertion shifts it and may move the whole
    // block.
    int *record = static_cast<int *>(binsert_g(&key, &base, &count, sizeof(int), compare_ints));
    ASSERT_EQ(*record, key);
  }
  ASSERT_EQ(count, 40u);
  int *records = static_cast<int *>(base);
  for (int i = 0; i < 40; i++) EXPECT_EQ(records[i], i + 1);
  int middle = 20;
  binsert_g(&middle, &base, &count, sizeof(int), compare_ints);
  EXPECT_EQ(count, 40u);
  free(base);
}

}  // namespace
