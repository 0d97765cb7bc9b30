/*
 * Checks the name lookups and the byte maps of the character sets against tables of expected
 * results. Names are looked up in both directions, including spellings in other cases and unknown
 * names. The maps are sampled with single bytes per set and flag combination, then swept over all
 * byte values for properties that hold in each 8-bit set. The last test captures stderr to tell
 * the set that draws a warning from the one that falls back silently.
 */
#include "cl/charsets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(CharsetNameTest, NamesAndIds) {
  // Two names of one set share an id but keep their own canonical spelling: "ISO-8859-1" gives
  // "iso-8859-1", not "latin1". A null canonical marks a name the table lacks.
  const struct {
    const char *name;
    CorpusCharset id;
    const char *canonical;
  } kCases[] = {
      {"ascii", ascii, "ascii"},
      {"LATIN1", latin1, "latin1"},
      {"ISO-8859-1", latin1, "iso-8859-1"},
      {"iso-8859-13", latin7, "iso-8859-13"},
      {"Cyrillic", cyrillic, "cyrillic"},
      {"latin9", latin9, "latin9"},
      {"UTF8", utf8, "utf8"},
      {"utf-8", unknown_charset, nullptr},
      {"", unknown_charset, nullptr},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(cl_charset_from_name(c.name), c.id) << c.name;
    if (c.canonical)
      EXPECT_STREQ(cl_charset_name_canonical(c.name), c.canonical) << c.name;
    else
      EXPECT_EQ(cl_charset_name_canonical(c.name), nullptr) << c.name;
  }
  EXPECT_EQ(cl_charset_from_name(nullptr), unknown_charset);
  EXPECT_STREQ(cl_charset_name(latin1), "latin1");
  EXPECT_STREQ(cl_charset_name(latin8), "latin8");
  EXPECT_STREQ(cl_charset_name(utf8), "utf8");
  EXPECT_STREQ(cl_charset_name(unknown_charset), "<unsupported>");
  EXPECT_STREQ(cl_charset_name(static_cast<CorpusCharset>(-3)), "<unsupported>");
}

TEST(CharsetNameTest, EveryIdBelowUnknownHasAName) {
  // The loop relies on the ids being consecutive from ascii up to utf8.
  for (int id = ascii; id < unknown_charset; id++)
    EXPECT_NE(std::string(cl_charset_name(static_cast<CorpusCharset>(id))), "<unsupported>");
}

TEST(MapTableTest, TablesAgreeWithTheirCharacterSets) {
  // The three latin1 results for 0xC9 show how the flags combine: 1 gives 0xE9, 2 gives 0x45, and
  // 3 strips the accent to 0x45 and then lowers it to 0x65. The same byte is left alone in ascii.
  const struct {
    CorpusCharset set;
    int flags;
    unsigned char in, out;
  } kCases[] = {
      {latin1, 3, 0xC9, 0x65},                             // E acute -> e
      {latin1, 3, 0xE9, 0x65},   {latin1, 3, 0xDF, 0x73},  // sharp s -> s
      {latin1, 3, 0xD7, 0xD7},                             // multiplication sign
      {latin1, 1, 0xC9, 0xE9},   {latin1, 2, 0xC9, 0x45},   {latin1, 1, 'Q', 'q'},
      {latin1, 0, 'Q', 'Q'},     {ascii, 1, 0xC9, 0xC9},    {ascii, 3, 'Z', 'z'},
      {latin2, 1, 0xA9, 0xB9},   {latin2, 3, 0xA9, 0x73},   {latin3, 2, 0xD5, 0x47},
      {latin4, 2, 0xBD, 0x4E},   {cyrillic, 1, 0xB0, 0xD0}, {cyrillic, 1, 0xA1, 0xF1},
      {cyrillic, 2, 0xF1, 0xD5}, {arabic, 2, 0xC5, 0xC7},   {greek, 1, 0xC1, 0xE1},
      {greek, 3, 0xB6, 0xE1},    {hebrew, 3, 0xE9, 0xE9},   {latin5, 2, 0xDD, 0x49},
      {latin6, 2, 0xFF, 0x71},   {latin7, 3, 0xC0, 0x61},   {latin8, 1, 0xAF, 0xFF},
      {latin8, 2, 0xFD, 0x79},   {latin9, 3, 0xBE, 0x79},  // Y diaeresis -> y
  };
  for (const auto &c : kCases) {
    const unsigned char *map = cl_string_maptable(c.set, c.flags);
    EXPECT_EQ(map[c.in], c.out) << cl_charset_name(c.set) << " flags " << c.flags << " byte "
                                << int(c.in);
  }
}

TEST(MapTableTest, NulMapsToNulAndLettersFold) {
  // utf8 directly follows the last 8-bit set, so it serves as the exclusive bound here as it does
  // for the table sizes.
  for (int set = ascii; set < utf8; set++) {
    for (int flags = 0; flags < 4; flags++) {
      const unsigned char *map = cl_string_maptable(static_cast<CorpusCharset>(set), flags);
      EXPECT_EQ(map[0], 0);
      // A nonzero byte that mapped to 0 would cut a C string short after folding.
      for (int b = 1; b < 256; b++) ASSERT_NE(map[b], 0) << set << " " << b;
      EXPECT_EQ(map['M'], (flags & 1) ? 'm' : 'M');
    }
  }
}

TEST(MapTableTest, Utf8GetsTheAsciiTablesWithAWarning) {
  CaptureStderr();
  const unsigned char *map = cl_string_maptable(utf8, 1);
  std::string err = GetCapturedStderr();
  // Comparing the pointers shows that the very same table is returned, not just one with equal
  // contents.
  EXPECT_EQ(map, cl_string_maptable(ascii, 1));
  // rfind() with position 0 can match only at the start, so a result of 0 means the output begins
  // with this line and more text may follow it.
  EXPECT_EQ(
      err.rfind("CL: major error, cl_string_maptable called with invalid charset (UTF8).\n", 0),
      0u);
  CaptureStderr();
  EXPECT_EQ(cl_string_maptable(unknown_charset, 0), cl_string_maptable(ascii, 0));
  EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
