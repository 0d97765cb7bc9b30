/*
 * Runs command_complete over a table of texts and expected answers, with blanks, comments, strings
 * and "exit" among them.
 */
#include "tools/shell/line_input.h"

#include <gtest/gtest.h>

namespace zel::shell {
namespace {

TEST(CommandComplete, FollowsTheScannerWhereACommandEnds) {
  // In 'it''s;' the doubled quote closes the string and opens it again at once, so the ";" still
  // lies inside.
  struct Case {
    const char *text;
    bool complete;
  } cases[] = {
      {"", true},
      {"   \n\t", true},
      {"# only a comment", true},
      {"show corpora;", true},
      {"show corpora;  \n", true},
      {"A = [word=\"x\"]", false},
      {"A = [word=\"x\"]\n  within s;", true},
      {"A = [word=\"x\"]; # done", true},
      {"A = [word=\"x\"] # ; not here", false},
      {"A = [word=\";\"]", false},
      {"A = [word='it''s;']", false},
      {"A = [word=\"a\\\";\"]", false},
      {"A = [word=\"open\n;", true},  // a string ends with its line
      {"exit", true},
      {"  exit  ", true},
      {"cat A; exit", true},
      {"exits", false},
      {"cat A; cat", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(command_complete(c.text), c.complete) << c.text;
  }
}

}  // namespace
}  // namespace zel::shell
