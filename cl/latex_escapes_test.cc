/*
 * Runs cl_string_latex2iso with the switch off, where text is only copied or cut to the buffer,
 * then on, with allocated and in-place output.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cl/strings.h"

namespace {

TEST(Latex2IsoTest, CopiesUnlessSwitchedOn) {
  char *copy = cl_string_latex2iso("M\\\"uller", nullptr, 0);
  EXPECT_STREQ(copy, "M\\\"uller");
  free(copy);
  char small[4];
  // Four bytes hold three characters and the terminator.
  EXPECT_EQ(cl_string_latex2iso("abcdef", small, sizeof small), small);
  EXPECT_STREQ(small, "abc");

  cl_allow_latex2iso = 1;
  const struct {
    const char *in, *out;
  } kCases[] = {
      {"M\\\"uller", "M\xFCller"},
      {"Stra\\\"se",
       "Stra\xDF"
       "e"},
      {"caf\\'e", "caf\xE9"},
      {"\\^o\\`A", "\xF4\xC0"},
      {"\\,c\\,C", "\xE7\xC7"},
      {"ma\\~nana",
       "ma\xF1"
       "ana"},
      {"\\101\\351", "A\xE9"},
      {"\\989", "A"},
      {"\\'z \\x \\12", "\\'z \\x \\12"},
      {"end\\", "end\\"},
  };
  // Incomplete or unknown escapes, such as \12 or a final backslash, must come out unchanged.
  for (const auto &c : kCases) {
    char *out = cl_string_latex2iso(c.in, nullptr, 0);
    EXPECT_STREQ(out, c.out) << c.in;
    free(out);
  }
  std::string in_place = "caf\\'e";
  cl_string_latex2iso(in_place.c_str(), in_place.data(), in_place.size() + 1);
  EXPECT_STREQ(in_place.c_str(), "caf\xE9");
  // The switch is global, so it is reset for tests that run later.
  cl_allow_latex2iso = 0;
}

}  // namespace
