/*
 * Checks the UTF-8 decoder against a table of sound and malformed sequences, then sends code
 * points through UTF-16 and back.
 */
#include "cl/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, DecodesOnlyWellFormedSequences) {
  struct Case {
    const char *bytes;
    int length;
    char32_t code_point;
  } cases[] = {
      {"a", 1, U'a'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\x80", 0, 0},              // lone continuation byte
      {"\xE2\x82", 0, 0},          // cut short by the NUL
      {"\xE2\x82x", 0, 0},         // broken continuation
  };
  for (const Case &c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(c.length, cl::decode_utf8(reinterpret_cast<const unsigned char *>(c.bytes), &cp))
        << c.bytes;
    // A rejected sequence leaves cp unwritten, so only accepted ones are compared.
    if (c.length > 0) {
      EXPECT_EQ(c.code_point, cp) << c.bytes;
    }
  }
  char32_t cp;
  const unsigned char *euro = reinterpret_cast<const unsigned char *>("\xE2\x82\xAC");
  // The lead byte announces three bytes, so a limit of 2 fails before any continuation byte is
  // read.
  EXPECT_EQ(0, cl::decode_utf8(euro, &cp, 2));
  EXPECT_EQ(3, cl::decode_utf8(euro, &cp, 3));
  EXPECT_EQ(0, cl::decode_utf8(euro, &cp, 0));
}

TEST(Utf8Test, SurrogatePairsRoundTrip) {
  std::u16string units;
  // The values straddle the change from one unit to two. U+1F600 less 0x10000 is 0xF600, giving
  // the pair D83D DE00.
  for (char32_t c : {U'a', U'\uFFFF', U'\U00010000', U'\U0001F600', U'\U0010FFFF'})
    cl::append_utf16(c, &units);
  EXPECT_EQ(u"a\uFFFF\U00010000\U0001F600\U0010FFFF", units);
  std::u32string back;
  // next_utf16 stops on a pair's second unit; the loop's own increment then steps past it.
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c;
    ASSERT_TRUE(cl::next_utf16(units.data(), units.size(), &i, &c));
    back.push_back(c);
  }
  EXPECT_EQ(U"a\uFFFF\U00010000\U0001F600\U0010FFFF", back);

  // A high surrogate at the end, a low one first, and a high one before a letter.
  for (std::u16string unpaired : {u"\xD800", u"\xDC00\xD800", u"\xD800x"}) {
    size_t i = 0;
    char32_t c;
    EXPECT_FALSE(cl::next_utf16(unpaired.data(), unpaired.size(), &i, &c));
  }
}

}  // namespace
