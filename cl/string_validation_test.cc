/*
 * Covers cl_string_validate_encoding with and without repair, and cl_string_zap_controls with its
 * tab, newline and replacement options. Both functions write into their argument, so each case
 * works on a std::string copy of the literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "cl/strings.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(ValidateEncodingTest, InvalidBytesPerSet) {
  const struct {
    const char *s;
    CorpusCharset charset;
    int valid;
  } kCases[] = {
      {"plain", ascii, 1},    {"\x80", ascii, 0},   {"\xE9t\xE9", latin1, 1},
      {"a\x85", latin1, 0},   {"\xA5", latin3, 0},  {"\xA4", latin3, 1},
      {"\xC1", arabic, 1},    {"\xC0", arabic, 0},  {"\xFF", greek, 0},
      {"\xE0", hebrew, 1},    {"\xFB", hebrew, 0},  {"\xA0\xFF", latin9, 1},
      {"caf\u00E9", utf8, 1}, {"caf\xE9", utf8, 0},
  };
  for (const auto &c : kCases) {
    std::string s = c.s;
    EXPECT_EQ(cl_string_validate_encoding(s.data(), c.charset, 0), c.valid) << c.s;
    // Without repair the string must come back untouched, even when it is invalid.
    EXPECT_EQ(s, c.s);
  }
}

TEST(ValidateEncodingTest, RepairReplacesInvalidBytes) {
  std::string s =
      "a\x85"
      "b\x9F";
  EXPECT_EQ(cl_string_validate_encoding(s.data(), latin1, 1), 1);
  EXPECT_EQ(s, "a?b?");
  // Repair applies to 8-bit sets alone: bad UTF-8 still returns 0 and keeps its bytes.
  std::string u = "caf\xE9";
  EXPECT_EQ(cl_string_validate_encoding(u.data(), utf8, 1), 0);
  EXPECT_EQ(u, "caf\xE9");
  CaptureStderr();
  EXPECT_EQ(cl_string_validate_encoding(u.data(), unknown_charset, 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "CL: Error, unrecognised CorpusCharset in cl_string_validate_encoding.\n");
}

// With a space as replacement and tabs zapped, 0x01 and the tab become spaces, so the count is 2.
// 0x7F is kept, as only bytes below 0x20 are zapped.
TEST(ZapControlsTest, RemovesOrReplacesControls) {
  const struct {
    const char *in;
    char replacement;
    int tabs, newlines, count;
    const char *out;
  } kCases[] = {
      {"a\x01"
       "b\tc\nd\re",
       0, 0, 0, 1, "ab\tc\nd\re"},
      {"a\x01"
       "b\tc\nd\re",
       0, 1, 1, 4, "abcde"},
      {"a\x01"
       "b\tc\nd\re",
       ' ', 1, 0, 2, "a b c\nd\re"},
      {"\x1F\x7F", '_', 0, 0, 1, "_\x7F"},
  };
  for (const auto &c : kCases) {
    std::string s = c.in;
    EXPECT_EQ(cl_string_zap_controls(s.data(), latin1, c.replacement, c.tabs, c.newlines), c.count);
    // Removal moves the terminator but not s.size(), hence the comparison as C strings.
    EXPECT_STREQ(s.c_str(), c.out);
  }
}

}  // namespace
