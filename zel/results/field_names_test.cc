/*
 * Checks the mapping between field names and types in both directions, and the value counts per
 * field on a hand-built entry with three ranges.
 */
#include <gtest/gtest.h>

#include "tests/support/output.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::testing::stderr_of;

TEST(CorpusListFields, NamesAndCounts) {
  const struct {
    const char *name;
    FieldType field;
  } names[] = {{"match", MatchField},     {"MatchEnd", MatchEndField},
               {"target", TargetField},   {"collocate", TargetField},
               {"KEYWORD", KeywordField}, {"nofield", NoField},
               {"matches", NoField},      {"", NoField}};
  for (const auto &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_name_to_type(c.name), c.field);
  }
  EXPECT_STREQ(field_type_to_name(TargetField), "target");
  // 9 matches no case of the switch, so the fallback after it answers.
  EXPECT_STREQ(field_type_to_name(static_cast<FieldType>(9)), "");

  // Value initialisation leaves keywords null, hence the KeywordField count of 0 below; the arrays
  // are locals, so nothing needs freeing.
  CorpusList cl{};
  Range ranges[3] = {{0, 1}, {2, 3}, {4, 5}};
  int targets[3] = {-1, 5, 7};
  cl.range = ranges;
  cl.size = 3;
  cl.targets = targets;
  EXPECT_EQ(NrFieldValues(&cl, MatchField), 3);
  EXPECT_EQ(NrFieldValues(&cl, TargetField), 2);
  EXPECT_EQ(NrFieldValues(&cl, KeywordField), 0);
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(NrFieldValues(&cl, MatchEndField), 0); }),
            "Illegal field type 1\n");
  EXPECT_EQ(NrFieldValues(nullptr, MatchField), 0);
}

}  // namespace
