/*
 * Checks the text handling and the lock holder on their own, without running a command.
 */
#include "jni/query_commands.h"

#include <gtest/gtest.h>

#include "zel/front/options.h"

namespace {

TEST(assignment_command, EndsWithExactlyOneSemicolonAndNothingBehindIt) {
  // The row with the quoted ";" must still gain a terminator, and an empty query still becomes a
  // complete command.
  struct Case {
    const char *query;
    const char *command;
  } cases[] = {
      {R"([word="the"])", R"(Last = [word="the"];)"},
      {R"([word="the"];)", R"(Last = [word="the"];)"},
      {"[word=\"the\"];  \t", R"(Last = [word="the"];)"},
      {"[word=\"the\"]\r\n", R"(Last = [word="the"];)"},
      {"[word=\";\"] ", R"(Last = [word=";"];)"},
      {"", "Last = ;"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zel::host::assignment_command("Last", c.query), c.command) << c.query;
  }
}

TEST(trim_command_end, KeepsLeadingWhiteSpace) {
  EXPECT_EQ(zel::host::trim_command_end("  show; \n"), "  show;");
  EXPECT_EQ(zel::host::trim_command_end(" \t\r\n"), "");
}

TEST(QueryLockHolder, DrawsAKeyAndResetsItWhenLeft) {
  query_lock = 0;
  {
    // The inner block ends the holder's life before the final check reads the lock.
    zel::host::QueryLockHolder held;
    EXPECT_GE(query_lock, 1);
    EXPECT_LE(query_lock, 1000000001);
  }
  EXPECT_EQ(query_lock, 0);
}

}  // namespace
