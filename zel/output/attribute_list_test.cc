/*
 * Tests the attribute lists in two steps: list editing without a corpus, then resolution against
 * the MINI corpus found through the fixture. names_of turns a list into one string, so that order,
 * selection and resolution are compared in a single expectation.
 */
#include "zel/output/attribute_list.h"

#include <gtest/gtest.h>

#include <string>

#include "zel/output/output_test_util.h"

namespace zel::testing {
namespace {

// The names in order, "*" before selected ones, "?" after unresolved ones;
// checks the back links on the way.
std::string names_of(AttributeList *list) {
  std::string names;
  AttributeInfo *prev = nullptr;
  for (AttributeInfo *entry = list->list; entry; entry = entry->next) {
    EXPECT_EQ(entry->prev, prev) << entry->name;
    prev = entry;
    if (!names.empty()) names += " ";
    names +=
        std::string(entry->status > 0 ? "*" : "") + entry->name + (entry->attribute ? "" : "?");
  }
  return names;
}

TEST(AttributeListTest, InsertRemoveFind) {
  AttributeList *list = NewAttributeList(ATTYPE_POSITIONAL);
  // Each step builds on the list left by the one before. Position 9 exceeds the length and
  // appends; position 3 puts e behind c, the second entry.
  const struct {
    const char *name;
    int position;
    const char *after;
  } steps[] = {
      {"a", 0, "a?"},          {"b", 1, "b? a?"},          {"c", 2, "b? c? a?"},
      {"d", 9, "b? c? a? d?"}, {"e", 3, "b? c? e? a? d?"},
  };
  for (const auto &step : steps) {
    // Forced to 1 so that the check below shows that adding clears it; a new list starts at 0 and
    // would pass regardless.
    list->list_valid = 1;
    ASSERT_NE(AddNameToAL(list, step.name, 0, step.position), nullptr);
    EXPECT_EQ(names_of(list), step.after) << step.name;
    EXPECT_EQ(list->list_valid, 0);
  }
  EXPECT_EQ(AddNameToAL(list, "c", 1, 0), nullptr);
  EXPECT_EQ(NrOfElementsAL(list), 5);
  EXPECT_TRUE(MemberAL(list, "e"));
  EXPECT_EQ(FindInAL(list, "zz"), nullptr);

  EXPECT_EQ(RemoveNameFromAL(list, "b"), 1);
  EXPECT_EQ(RemoveNameFromAL(list, "b"), 0);
  EXPECT_EQ(names_of(list), "c? e? a? d?");

  AttributeList *other = NewAttributeList(ATTYPE_POSITIONAL);
  AttributeInfo *foreign = AddNameToAL(other, "x", 0, 0);
  EXPECT_EQ(Unchain(list, foreign), nullptr);
  AttributeInfo *last = FindInAL(list, "d");
  EXPECT_EQ(Unchain(list, last), last);
  EXPECT_EQ(names_of(list), "c? e? a?");
  // Unchain handed the entry over, so DestroyAttributeList no longer reaches it and the test frees
  // name and entry itself.
  std::free(last->name);
  std::free(last);

  DestroyAttributeList(&list);
  DestroyAttributeList(&other);
  EXPECT_EQ(list, nullptr);
  DestroyAttributeList(&list);  // a second time does nothing
  EXPECT_EQ(AddNameToAL(nullptr, "a", 0, 0), nullptr);
  EXPECT_EQ(NrOfElementsAL(nullptr), 0);
  EXPECT_EQ(VerifyList(nullptr, nullptr, 1), 0);
}

class AttributeListCorpusTest : public OutputTest {};

TEST_F(AttributeListCorpusTest, VerifyAndRecomputeAgainstACorpus) {
  Corpus *mini = findcorpus("MINI", SYSTEM, 0)->corpus;
  AttributeList *list = NewAttributeList(ATTYPE_POSITIONAL);
  AddNameToAL(list, "pos", 1, 0);
  AddNameToAL(list, "nonsense", 1, 0);
  AddNameToAL(list, "s", 0, 0);  // structural, not positional
  // Without remove_bad the two unresolved names stay in the list, and their presence makes the
  // result 0.
  EXPECT_EQ(VerifyList(list, mini, 0), 0);
  EXPECT_EQ(names_of(list), "*pos *nonsense? s?");
  EXPECT_EQ(VerifyList(list, mini, 1), 1);
  EXPECT_EQ(names_of(list), "*pos");
  EXPECT_EQ(list->list_valid, 1);

  // Entries that exist stay first; the rest follow in declaration order.
  AddNameToAL(list, "gone", 1, 0);
  // The name "gone" is dropped, pos keeps its status 1 and its place, and word and lemma arrive
  // with status 0.
  EXPECT_EQ(RecomputeAL(list, mini, 0), 1);
  EXPECT_EQ(names_of(list), "*pos word lemma");
  EXPECT_EQ(list->list_valid, 0);
  RecomputeAL(list, nullptr, 0);
  EXPECT_EQ(NrOfElementsAL(list), 0);
  DestroyAttributeList(&list);

  AttributeList *structures = NewAttributeList(ATTYPE_STRUCTURAL);
  // Starting from an empty list, the structural attributes are all added, selected through
  // init_as_visible 1.
  RecomputeAL(structures, mini, 1);
  EXPECT_EQ(names_of(structures), "*text *text_id *text_lang *p *s *s_id");
  DestroyAttributeList(&structures);
}

}  // namespace
}  // namespace zel::testing
