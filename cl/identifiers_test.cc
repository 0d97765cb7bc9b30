/*
 * Checks identifier validation, including null and empty input, and that case changes leave
 * non-ASCII bytes alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "cl/strings.h"

namespace {

TEST(IdentifierTest, ValidateAndChangeCase) {
  for (const char *good : {"Word", "_x", "a-b.c", "x9"}) EXPECT_EQ(cl_id_validate(good), 1) << good;
  for (const char *bad : {"wOrd", "1abc", "", "a b", "-a", "\xE9"})
    EXPECT_EQ(cl_id_validate(bad), 0) << bad;
  EXPECT_EQ(cl_id_validate(nullptr), 0);
  // The literal is split because a hex escape would swallow the following C.
  std::string s =
      "Sample_\xC9"
      "Corpus";
  cl_id_tolower(s.data());
  EXPECT_EQ(s,
            "sample_\xC9"
            "corpus");
  cl_id_toupper(s.data());
  EXPECT_EQ(s,
            "SAMPLE_\xC9"
            "CORPUS");
}

}  // namespace
