/*
 * Feeds text to the scanner and compares the tokens it returns, written out as one string, with
 * expected strings from a case file or from the test itself. ScannerInput points the scanner at a
 * string, and tokens_to_end calls yylex until it returns 0. The scanner's input is global state,
 * so only one ScannerInput can be in use at a time, and the tests that read tokens call
 * start_interpreter first.
 */
#include "zel/front/lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zel/front/command_test_util.h"
#include "zel/front/grammar.h"

namespace {

using zel::testing::unescape;

// The tokens the scanner reads up to the next end of input, written as in
// tokens.txt.
std::string tokens_to_end() {
  std::string out;
  for (int token; (token = yylex()) != 0;) {
    if (!out.empty()) out += ' ';
    out += zel::token_name(token);
    char number[32];
    if (zel::token_has_string(token)) {
      out += "(" + std::string(yylval.strval) + ")";
      // The string in yylval belongs to the caller, who frees it here once it is copied into out.
      free(yylval.strval);
    } else if (token == DOUBLEFLOAT) {
      snprintf(number, sizeof number, "(%g)", yylval.fval);
      out += number;
    } else if (token == INTEGER || token == FIELD || token == FIELDLABEL || token == ANCHORTAG ||
               token == ANCHORENDTAG || token == SEARCH_STRATEGY) {
      snprintf(number, sizeof number, "(%d)", yylval.ival);
      out += number;
    }
  }
  return out;
}

// The scanner reading text as its input file.
class ScannerInput {
 public:
  explicit ScannerInput(const std::string &text) : text_(text) {
    // The stream reads text_ in place, so text_ has to live as long as file_.
    file_ = fmemopen(text_.data(), text_.size(), "r");
    yyrestart(file_);
  }
  ~ScannerInput() {
    // Comes before fclose, so that the scanner no longer refers to a closed stream.
    yyrestart(nullptr);
    fclose(file_);
  }

 private:
  std::string text_;
  FILE *file_;
};

std::string tokens_of(const std::string &text) {
  ScannerInput input(text);
  return tokens_to_end();
}

TEST(Scanner, TokensOfTheCaseFile) {
  zel::testing::start_interpreter();
  enable_macros = 0;  // the last case shows what a call is without them
  std::ifstream cases(ZEL_SOURCE_DIR "/zel/front/testdata/tokens.txt");
  ASSERT_TRUE(cases.is_open());
  int count = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t arrow = line.find(" => ");
    ASSERT_NE(arrow, std::string::npos) << line;
    std::string text = unescape(line.substr(0, arrow));
    std::string actual;
    zel::testing::stderr_of([&] { actual = tokens_of(text); });
    // arrow + 4 skips " => ", which is 4 characters long.
    EXPECT_EQ(actual, unescape(line.substr(arrow + 4))) << "input: " << line.substr(0, arrow);
    ++count;
  }
  // A case file without cases would otherwise pass.
  EXPECT_GT(count, 0);
}

TEST(Scanner, TokenCodesFollowTheDeclaredOrder) {
  EXPECT_EQ(ID, 258);
  EXPECT_EQ(SEARCH_STRATEGY, 274);
  EXPECT_EQ(TAB_SYM, 275);
  EXPECT_EQ(NULL_SYM, 353);
  EXPECT_STREQ(zel::token_name(0), "$end");
  EXPECT_STREQ(zel::token_name(';'), "';'");
  EXPECT_STREQ(zel::token_name('/'), "$undefined");
}

// Flex rescans an unfinished token at every character, so these two long
// tokens take a moment.
TEST(Scanner, RefusesOverlongTokensAndSkipsTheirLine) {
  zel::testing::start_interpreter();
  std::string longest(ZEL_MAX_TOKEN_LENGTH, 'a');
  ScannerInput input(longest + " " + longest + "b c;\ny;");
  std::string first_line;
  std::string messages = zel::testing::stderr_of([&] { first_line = tokens_to_end(); });
  // The first name has just the allowed length and is accepted; the second is one character longer
  // and gives $undefined. The "c;" after it is dropped, and the next call starts at "y".
  EXPECT_EQ(first_line, "ID(" + longest + ") $undefined");
  EXPECT_NE(messages.find("Token longer than 16383 characters"), std::string::npos) << messages;
  EXPECT_EQ(generate_code, 0);
  EXPECT_EQ(tokens_to_end(), "ID(y) ';'");
}

TEST(StripQuotes, UnquotesOrRefuses) {
  struct Case {
    const char *text;
    const char *value;  // NULL: refused
  } cases[] = {
      {"\"abc\"", "abc"}, {"'it''s'", "it's"},  {"\"a\\\"b\"", "a\\\"b"},
      {"\"\"", ""},       {"\"a\\\"", nullptr}, {"\"a'", nullptr},
      {"'", nullptr},     {"abc", nullptr},     {"\"\\\\\"", "\\\\"},
  };
  // A doubled quote inside becomes one, but a backslash and the character after it both stay. A
  // text whose last quote is escaped has no closing quote and is refused.
  for (const Case &c : cases) {
    char *value = strip_quotes(c.text);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.text;
    } else {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_STREQ(value, c.value) << c.text;
    }
    free(value);
  }
}

}  // namespace
