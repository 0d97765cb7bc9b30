/*
 * Checks the growth arithmetic, zero filling, range handling and sort order of both list kinds.
 * The tests read size, allocated and lumpsize straight from the structs, so a change to the
 * minimum lump or the growth rule changes the expected numbers here.
 */
#include "cl/lists.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cl/memory.h"

namespace {

TEST(IntListTest, GrowsByLumpOrToTheRequestedSize) {
  cl_int_list l = cl_new_int_list();
  EXPECT_EQ(l->size, 0);
  EXPECT_EQ(l->allocated, 64);
  EXPECT_EQ(l->lumpsize, 64);
  for (int i = 0; i < 64; i++) cl_int_list_append(l, i);
  EXPECT_EQ(l->allocated, 64);
  cl_int_list_append(l, 64);  // the 65th element adds one lump
  EXPECT_EQ(l->allocated, 128);
  EXPECT_EQ(l->data[100], 0);  // new slots are zeroed
  cl_int_list_set(l, 999, 7);  // far beyond: exactly the new size
  EXPECT_EQ(cl_int_list_size(l), 1000);
  EXPECT_EQ(l->allocated, 1000);
  EXPECT_EQ(cl_int_list_get(l, 500), 0);
  EXPECT_EQ(cl_int_list_get(l, 999), 7);
  cl_delete_int_list(l);
}

// Index 199 needs 200 slots, 136 more than the initial 64; that is no less than a lump, so the
// allocation is exact.
TEST(IntListTest, SetOnNewListFillsWithZeros) {
  cl_int_list l = cl_new_int_list();
  cl_int_list_set(l, 199, -3);
  EXPECT_EQ(l->size, 200);
  EXPECT_EQ(l->allocated, 200);
  for (int i = 0; i < 199; i++) ASSERT_EQ(cl_int_list_get(l, i), 0) << i;
  cl_delete_int_list(l);
}

TEST(IntListTest, OutOfRangeAccessIsHarmless) {
  cl_int_list l = cl_new_int_list();
  cl_int_list_append(l, 5);
  cl_int_list_set(l, -1, 9);  // ignored
  EXPECT_EQ(cl_int_list_size(l), 1);
  EXPECT_EQ(cl_int_list_get(l, -1), 0);
  EXPECT_EQ(cl_int_list_get(l, 1), 0);
  cl_int_list_lumpsize(l, 10);  // below the minimum: ignored
  EXPECT_EQ(l->lumpsize, 64);
  cl_int_list_lumpsize(l, 1000);
  EXPECT_EQ(l->lumpsize, 1000);
  // Still fits the 64 slots, so the new lump size has no effect until the next call needs a 65th.
  cl_int_list_append(l, 6);
  cl_int_list_set(l, 64, 1);  // 65 elements: one lump of 1000 more
  EXPECT_EQ(l->allocated, 1064);
  cl_delete_int_list(l);
}

TEST(IntListTest, SortsNumerically) {
  cl_int_list l = cl_new_int_list();
  for (int v : {3, -7, 10, 0, -7}) cl_int_list_append(l, v);
  cl_int_list_qsort(l);
  std::vector<int> sorted(l->data, l->data + l->size);
  EXPECT_EQ(sorted, (std::vector<int>{-7, -7, 0, 3, 10}));
  cl_delete_int_list(l);
}

TEST(StringListTest, SortsInLexiconOrderAndFreesStrings) {
  cl_string_list l = cl_new_string_list();
  // The list stores the pointers as given, so literals are duplicated to make them valid for
  // free() later.
  for (const char *s : {"z", "\xE9", "ab", "a", "a\xE9"}) cl_string_list_append(l, cl_strdup(s));
  cl_string_list_qsort(l);
  std::vector<std::string> sorted;
  for (int i = 0; i < cl_string_list_size(l); i++) sorted.push_back(cl_string_list_get(l, i));
  // Signed bytes: high bytes first, and "a" after "a\xE9" but before "ab".
  EXPECT_EQ(sorted, (std::vector<std::string>{"\xE9", "a\xE9", "a", "ab", "z"}));
  EXPECT_EQ(cl_string_list_get(l, 5), nullptr);
  // Needs 71 slots, 7 more than 64, so one lump is added. Slots 5 to 70 are NULL, which the
  // freeing loop passes to free() without effect.
  cl_string_list_set(l, 70, nullptr);
  EXPECT_EQ(l->size, 71);
  EXPECT_EQ(l->allocated, 128);
  cl_free_string_list(l);
  EXPECT_EQ(l->size, 71);
  EXPECT_EQ(cl_string_list_get(l, 0), nullptr);
  cl_delete_string_list(l);
}

TEST(StringListTest, StrcmpAdapterWorksWithQsort) {
  const char *words[] = {"b", "\xFF", "a"};
  // Only the pointers are swapped, never the literals they point to; \xFF is -1 as a signed byte
  // and so comes first.
  qsort(words, 3, sizeof(words[0]), cl_string_list_strcmp);
  EXPECT_STREQ(words[0], "\xFF");
  EXPECT_STREQ(words[1], "a");
  EXPECT_STREQ(words[2], "b");
}

}  // namespace
