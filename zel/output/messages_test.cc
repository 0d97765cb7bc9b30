/*
 * Checks how zelmessage() words, filters and stores diagnostics. Each test issues messages while
 * stderr is captured, then compares the captured text and last_zel_error_message with what is
 * expected. The option globals and the stored text are shared by the whole process, so the fixture
 * sets them before each test and clears the options afterwards.
 */
#include "zel/output/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/output.h"
#include "zel/front/options.h"

namespace {

using zel::testing::stderr_of;

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    verbose_parser = 0;
    silent = 0;
    strcpy(last_zel_error_message, "before");
  }
  void TearDown() override {
    verbose_parser = 0;
    silent = 0;
  }
  // The stderr text of one message.
  static std::string Issue(int type, const char *text) {
    // The text goes in as an argument of "%s", so a percent sign in it is not taken as a
    // conversion.
    return stderr_of([&] { zelmessage(type, "%s", text); });
  }
};

TEST_F(MessagesTest, HeadingTextAndStoredMessage) {
  EXPECT_EQ(
      stderr_of([] { zelmessage(ZEL_MSG_ERROR, "Corpus ``%s'' has %d attributes", "DICKENS", 3); }),
      "ZEL Error:\n\tCorpus ``DICKENS'' has 3 attributes\n");
  EXPECT_STREQ(last_zel_error_message, "Corpus ``DICKENS'' has 3 attributes");

  EXPECT_EQ(Issue(ZEL_MSG_WARNING, "w"), "Warning:\n\tw\n");
  EXPECT_EQ(Issue(ZEL_MSG_INFO, "i"), "Information:\n\ti\n");
  EXPECT_EQ(Issue(7, "u"), "<UNKNOWN MESSAGE TYPE>:\n\tu\n");
  EXPECT_STREQ(last_zel_error_message, "u");
}

TEST_F(MessagesTest, FilteringBySilentAndVerboseParser) {
  // Silent outranks VerboseParser: with both set, a ZEL_MSG_MESSAGE is dropped. Type 9 shows that
  // unknown types are silenced too.
  const struct {
    int verbose, quiet, type;
    bool shown;
  } cases[] = {
      {0, 0, ZEL_MSG_MESSAGE, false}, {1, 0, ZEL_MSG_MESSAGE, true}, {1, 1, ZEL_MSG_MESSAGE, false},
      {0, 1, ZEL_MSG_WARNING, false}, {0, 1, ZEL_MSG_INFO, false},   {0, 1, 9, false},
      {0, 1, ZEL_MSG_ERROR, true},    {0, 0, ZEL_MSG_WARNING, true},
  };
  for (const auto &c : cases) {
    verbose_parser = c.verbose;
    silent = c.quiet;
    // Refilled for each case, so a dropped message is recognised by this text surviving.
    strcpy(last_zel_error_message, "last error");
    std::string err = Issue(c.type, "text");
    EXPECT_EQ(!err.empty(), c.shown) << c.verbose << c.quiet << c.type;
    EXPECT_STREQ(last_zel_error_message, c.shown ? "text" : "last error")
        << c.verbose << c.quiet << c.type;
  }
}

TEST_F(MessagesTest, LongMessagesAreStoredCut) {
  std::string text(10000, 'x');
  std::string err = Issue(ZEL_MSG_ERROR, text.c_str());
  // 12 characters of heading, 10000 of text and the newline make 10013, while the stored copy ends
  // at 8191.
  EXPECT_EQ(err.size(), strlen("ZEL Error:\n\t") + 10000 + 1);  // stderr gets it whole
  EXPECT_EQ(strlen(last_zel_error_message), static_cast<size_t>(ZEL_LAST_MESSAGE_SIZE - 1));
}

// The stored text is both argument and destination here, so this fails if zelmessage() writes into
// it before formatting is finished.
TEST_F(MessagesTest, ArgumentsMayBeTheStoredMessage) {
  strcpy(last_zel_error_message, "first");
  stderr_of([] {
    zelmessage(ZEL_MSG_ERROR, "%s, then %s", last_zel_error_message, last_zel_error_message);
  });
  EXPECT_STREQ(last_zel_error_message, "first, then first");
}

}  // namespace
