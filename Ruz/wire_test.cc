/*
 * Checks the wire primitives byte by byte, with the test playing the client. The fixture attaches
 * one end of a socket pair as the server's connection; the tests put raw request bytes into the
 * other end or compare the raw response bytes that come out of it. Paths that end the process run
 * as death tests in a child process, so the test program itself goes on. Limits, trace flag and
 * last error text are process-global, so whatever a test changes is put back for the next one.
 */
#include "Ruz/wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Ruz/limits.h"
#include "Ruz/protocol.h"
#include "jni/host_errors.h"
#include "tests/support/output.h"
#include "zel/front/options.h"

namespace {

// The server's primitives on one end of a socket pair; the test is the
// client on the other end.
class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // The stream gets a duplicate descriptor, because fclose closes the one it owns. TearDown can
    // then close fds_[0] separately without closing a descriptor twice.
    output_ = fdopen(dup(fds_[0]), "w");
    zel::ruz::attach_connection(fds_[0], output_);
  }
  void TearDown() override {
    // Detaching comes first, so the globals do not keep pointing to a closed stream.
    zel::ruz::attach_connection(-1, nullptr);
    std::fclose(output_);
    close(fds_[0]);
    close(fds_[1]);
    zel::ruz::limits = zel::ruz::Limits{};
  }

  // What the server sent (after its flush).
  std::string Sent() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      // Without MSG_DONTWAIT the last pass would block, as the server end stays open. Reading what
      // is there suffices because the response was flushed in this same thread beforehand.
      ssize_t got = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }

  void Send(const std::string &bytes) {
    ASSERT_EQ(send(fds_[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  int fds_[2];
  FILE *output_ = nullptr;
};

TEST_F(WireTest, ResponsesHaveTheDocumentedBytes) {
  struct Case {
    const char *what;
    // Lambdas without captures convert to plain function pointers, which lets the table hold the
    // calls.
    void (*send)();
    std::string bytes;
  };
  // The strings carry explicit lengths because they contain zero bytes, at which a plain C string
  // would end. The literal is split before "abc" because a hex escape takes in the hex digits that
  // follow it.
  const std::vector<Case> cases = {
      {"string abc", [] { ruz_data_string("abc"); },
       std::string("\x03\x04\x00\x03"
                   "abc",
                   7)},
      {"null string", [] { ruz_data_string(nullptr); }, std::string("\x03\x04\x00\x00", 4)},
      {"int -1", [] { ruz_data_int(-1); }, std::string("\x03\x03\xFF\xFF\xFF\xFF", 6)},
      {"empty string list", [] { ruz_data_string_list(nullptr, 0); },
       std::string("\x03\x08\x00\x00\x00\x00", 6)},
      {"bool", [] { ruz_data_bool(7); }, std::string("\x03\x02\x01", 3)},
      {"two ints", [] { ruz_data_int_int(1, 258); },
       std::string("\x03\x09\x00\x00\x00\x01\x00\x00\x01\x02", 10)},
      {"int list",
       [] {
         const int list[] = {5, -2};
         ruz_data_int_list(list, 2);
       },
       std::string("\x03\x07\x00\x00\x00\x02\x00\x00\x00\x05\xFF\xFF\xFF\xFE", 14)},
      {"int table",
       [] {
         zel::ruz::send_int_table(1, 2, {3, 4});
       },
       std::string("\x03\x0B\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04", 18)},
      {"status", [] { ruz_command(RUZ_STATUS_PING_OK); }, std::string("\x01\x04", 2)},
  };
  for (const Case &c : cases) {
    // Sent drains the socket, so the next case starts with nothing left over.
    c.send();
    EXPECT_EQ(Sent(), c.bytes) << c.what;
  }
}

TEST_F(WireTest, GeneralErrorKeepsItsMessage) {
  ruz_general_error("no such thing");
  EXPECT_EQ(Sent(), std::string("\x02\x01", 2));
  EXPECT_STREQ(ruz_error_string, "no such thing");
  // Exactly RUZ_ERROR_STRING_SIZE characters is the shortest message refused, since the terminator
  // no longer fits.
  std::string too_long(RUZ_ERROR_STRING_SIZE, 'x');
  EXPECT_EXIT(ruz_general_error(too_long.c_str()), ::testing::ExitedWithCode(1),
              "ERROR ruz_general_error\\(\\) <server>\n"
              "ERROR ''Error message too long.''");
  ruz_set_error_string("No error.");
}

TEST_F(WireTest, CommandsSkipLeadingZeroBytes) {
  // The two zero bytes are skipped, 13 01 forms the first command, and 11 04 follows without
  // padding. The second command must come out of bytes that are already buffered.
  Send(std::string("\x00\x00\x13\x01\x11\x04", 6));
  EXPECT_EQ(ruz_read_command(), RUZ_CORPUS_LIST_CORPORA);
  EXPECT_EQ(ruz_read_command(), RUZ_CTRL_PING);
}

TEST_F(WireTest, ReadsEveryArgumentType) {
  // The parts of the length are 2 + 2 for the STRING, 12 for the INT_LIST, 4 + 3 + 2 for the
  // STRING_LIST and 1 for the BYTE, 26 in total.
  Send(
      std::string("\x00\x02hi"                                        // STRING
                  "\x00\x00\x00\x02\x00\x00\x00\x07\x80\x00\x00\x00"  // INT_LIST
                  "\x00\x00\x00\x02\x00\x01"
                  "a\x00\x00"  // STRING_LIST "a", ""
                  "\x09",      // BYTE
                  2 + 2 + 12 + 4 + 3 + 2 + 1));
  char *text = nullptr;
  EXPECT_EQ(ruz_read_string(&text), 2);
  EXPECT_STREQ(text, "hi");
  std::free(text);
  int *ints = nullptr;
  ASSERT_EQ(ruz_read_int_list(&ints), 2);
  EXPECT_EQ(ints[0], 7);
  // 80 00 00 00 sets only the sign bit, which shows that the top byte is decoded into a negative
  // number.
  EXPECT_EQ(ints[1], INT32_MIN);
  std::free(ints);
  char **strings = nullptr;
  ASSERT_EQ(ruz_read_string_list(&strings), 2);
  EXPECT_STREQ(strings[0], "a");
  EXPECT_STREQ(strings[1], "");
  for (int i = 0; i < 2; ++i) std::free(strings[i]);
  std::free(strings);
  unsigned char byte = 0;
  ruz_read_byte(&byte);
  EXPECT_EQ(byte, 9);
}

// Each announces more than the limits allow; the process ends before
// allocating it.
TEST_F(WireTest, RequestsBeyondTheLimitsEndTheProcess) {
  struct Case {
    const char *what;
    std::string bytes;
    void (*read)();
    const char *message;
  };
  auto read_ints = [] {
    int *list;
    ruz_read_int_list(&list);
  };
  auto read_strings = [] {
    char **list;
    ruz_read_string_list(&list);
  };
  auto read_text = [] {
    char *text;
    ruz_read_string(&text);
  };
  // 0x65 is 101, one more than the limits of 100 set below. 0x64 is exactly 100 and passes the
  // list limit, but its 400 bytes exceed the 294 left after the command and the count.
  const std::vector<Case> cases = {
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4), read_ints, "negative list length"},
      {"huge count", std::string("\x7F\xFF\xFF\xFF", 4), read_ints, "ZEL_SERVER_MAX_LIST"},
      {"count over the limit", std::string("\x00\x00\x00\x65", 4), read_strings,
       "ZEL_SERVER_MAX_LIST"},
      {"string over the limit", std::string("\x00\x65", 2), read_text, "ZEL_SERVER_MAX_STRING"},
      {"list over the request budget", std::string("\x00\x00\x00\x64", 4), read_ints,
       "ZEL_SERVER_MAX_REQUEST"},
  };
  // The limits are lowered before the death tests start, so the child processes run with them;
  // TearDown restores the defaults.
  zel::ruz::limits.max_list_length = 100;
  zel::ruz::limits.max_string_length = 100;
  zel::ruz::limits.max_request_bytes = 300;
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          Send(std::string("\x11\x04", 2) + c.bytes);  // a command starts the budget
          ruz_read_command();
          c.read();
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.what;
  }
}

TEST_F(WireTest, ALostConnectionEndsTheProcess) {
  // The string announces 5 bytes but only 2 arrive before the client's side is shut down, so the
  // end of the connection falls in the middle of a value.
  EXPECT_EXIT(
      {
        Send(
            std::string("\x00\x05"
                        "ab",
                        4));
        shutdown(fds_[1], SHUT_WR);
        char *text;
        ruz_read_string(&text);
      },
      ::testing::ExitedWithCode(1), "connection closed by the client");
  // Here the end falls between requests, and the message expected is that of ruz_read_command.
  EXPECT_EXIT(
      {
        shutdown(fds_[1], SHUT_WR);
        ruz_read_command();
      },
      ::testing::ExitedWithCode(1), "connection lost");
}

TEST_F(WireTest, SnoopTracesValuesButNeverASecret) {
  snoop = 1;
  // The second text is the very word searched for below, so a leak into the trace would be found.
  // The length is 2 + 3 + 2 + 6 = 13.
  Send(
      std::string("\x00\x03"
                  "abc"
                  "\x00\x06"
                  "secret",
                  13));
  std::string trace = zel::testing::stderr_of([] {
    char *text;
    ruz_read_string(&text);
    std::free(text);
    zel::ruz::read_secret_string(&text);
    std::free(text);
    ruz_data_int(-1);
  });
  snoop = 0;
  EXPECT_NE(trace.find("Ruz READ CHAR[] 'abc'\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
  // The expected lines also fix the order of a response: the code 0x0303, which is 771, then the
  // value, then the flush.
  EXPECT_NE(trace.find("Ruz SEND WORD   0303      [= 771]\n"
                       "Ruz SEND INT    FFFFFFFF  [= -1]\n"
                       "Ruz FLUSH\n"),
            std::string::npos)
      << trace;
}

}  // namespace
