/*
 * Exercises the two string orders, the sort keys and the reversal. cl_strcmp is held to exact
 * differences of signed bytes, cl_string_qsort_compare to -1, 0 or 1 after optional folding and
 * reversal. A cross-check then runs cl::string_sort_key against that comparison over two word
 * lists, so the two must change together. It switches the process-wide collation locale and
 * restores it afterwards.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cl/strings.h"

namespace {

// Results are exact differences, not mere signs: 0xE9 reads as -23 when signed, so "a" against
// "a\xE9" meets the terminator and gives 0 - (-23) = 23.
TEST(StrcmpTest, SignedByteOrder) {
  const struct {
    const char *a, *b;
    int result;
  } kCases[] = {
      {"a", "a", 0},
      {"", "", 0},
      {"b", "a", 1},
      {"a", "a\xE9", 0 - (-23)},  // the prefix ranks above before a high byte
      {"a", "ab", -'b'},          // and below otherwise
      {"\xE9", "z", -23 - 'z'},   // high bytes rank below ASCII
      {"\x80", "\xFF", -128 - (-1)},
      {"", "\x80", 128},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(cl_strcmp(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(cl_strcmp(c.b, c.a), -c.result);
  }
}

// Flag 1 folds case and 2 drops diacritics, so with 3 the Latin-1 byte 0xC9 equals "e", and with 1
// the UTF-8 sharp s equals "ss". In the reversed UTF-8 row the accented letter comes first on both
// sides, leaving b against a to give 1.
TEST(QsortCompareTest, OrdersForSorting) {
  const struct {
    const char *a, *b;
    CorpusCharset charset;
    int flags, reverse, result;
  } kCases[] = {
      {"ab", "abc", latin1, 0, 0, -1},
      {"abc", "ab", latin1, 0, 0, 1},
      {"\xE9", "z", latin1, 0, 0, 1},  // unsigned bytes, unlike cl_strcmp
      {"\xC9", "e", latin1, 3, 0, 0},
      {"ba", "ca", latin1, 0, 1, -1},  // compares "ab" with "ac"
      {"xa", "ab", latin1, 0, 1, -1},  // "ax" before "ba"
      {"Stra\u00DFe", "strasse", utf8, 1, 0, 0},
      {"b\u00E9", "a\u00E9", utf8, 0, 1, 1},
      {"abc", "abd", utf8, 0, 0, -1},
      {"a\xFF", "a\xFE", utf8, 0, 0, 1},  // malformed: byte order, no crash
  };
  for (const auto &c : kCases)
    EXPECT_EQ(cl_string_qsort_compare(c.a, c.b, c.charset, c.flags, c.reverse), c.result)
        << c.a << " vs " << c.b;
}

// At 20001 bytes each operand exceeds the 16384-byte buffers and goes to a spill string. Reversal
// moves x and y behind 20000 letters that fold alike, so the sign hangs on the last byte and a
// truncated copy would compare equal.
TEST(QsortCompareTest, StringsLongerThanTheBuffersStillCompare) {
  std::string a = "x" + std::string(20000, 'A'), b = "y" + std::string(20000, 'a');
  EXPECT_EQ(cl_string_qsort_compare(a.c_str(), b.c_str(), latin1, 1, 1), -1);
  EXPECT_EQ(cl_string_qsort_compare(b.c_str(), a.c_str(), utf8, 1, 1), 1);
  EXPECT_EQ(cl_string_qsort_compare(a.c_str(), a.c_str(), utf8, 3, 0), 0);
}

// Keys must order every pair of strings as the comparison does, in the
// C locale (GLib converts to ASCII and falls back for the rest) and in a
// UTF-8 locale (strcoll).
TEST(QsortCompareTest, SortKeysAgreeWithTheComparison) {
  // Composed and decomposed spellings of one word, case pairs and prefixes bring normalisation,
  // folding and length into play.
  const std::vector<std::string> utf8_words = {"",
                                               "a",
                                               "ab",
                                               "abc",
                                               "B",
                                               "b",
                                               "caf\u00E9",
                                               "cafe\u0301",
                                               "Caf\u00C9",
                                               "cafe",
                                               "Stra\u00DFe",
                                               "strasse",
                                               "\u00E9t\u00E9",
                                               "zo\u00EB",
                                               "Zo\u00EB",
                                               "\U0001F600",
                                               ".",
                                               "&",
                                               "1",
                                               "10",
                                               "9"};
  // One word is split into two literals because the hex escape would otherwise swallow the
  // following e as a digit.
  const std::vector<std::string> latin1_words = {"",
                                                 "a",
                                                 "ab",
                                                 "B",
                                                 "b",
                                                 "caf\xE9",
                                                 "Caf\xC9",
                                                 "cafe",
                                                 "\xE9t\xE9",
                                                 "z",
                                                 "\xFF",
                                                 "Gr\xFC\xDF"
                                                 "e",
                                                 "grusse",
                                                 "."};
  // A later setlocale call may overwrite the returned string, so the name is copied before the
  // loop.
  const char *old_locale = setlocale(LC_COLLATE, nullptr);
  std::string saved = old_locale ? old_locale : "C";
  for (const char *locale : {"C", "C.UTF-8"}) {
    // A locale missing from the system is skipped rather than failed.
    if (!setlocale(LC_COLLATE, locale)) continue;
    for (CorpusCharset charset : {utf8, latin1}) {
      const auto &words = charset == utf8 ? utf8_words : latin1_words;
      for (int flags = 0; flags < 4; flags++) {
        for (int reverse = 0; reverse < 2; reverse++) {
          for (const std::string &a : words) {
            std::string ka = cl::string_sort_key(a.c_str(), charset, flags, reverse);
            for (const std::string &b : words) {
              std::string kb = cl::string_sort_key(b.c_str(), charset, flags, reverse);
              // std::string compares bytes as unsigned, and this reduces the outcome to the -1, 0
              // or 1 that the comparison returns.
              int by_keys = (ka > kb) - (ka < kb);
              EXPECT_EQ(by_keys,
                        cl_string_qsort_compare(a.c_str(), b.c_str(), charset, flags, reverse))
                  << locale << " " << charset << " flags " << flags << " reverse " << reverse
                  << ": '" << a << "' vs '" << b << "'";
            }
          }
        }
      }
    }
  }
  setlocale(LC_COLLATE, saved.c_str());
}

// Under utf8 a two-byte character such as C3 A9 must not come out as A9 C3. In the last row 0xA9
// has no lead byte behind it after the reversal, so it stays as it is.
TEST(ReverseTest, Utf8ReversesCharacters) {
  const struct {
    const char *in;
    CorpusCharset charset;
    const char *out;
  } kCases[] = {
      {"abc", latin1, "cba"},
      {"a\xE9z", latin1,
       "z\xE9"
       "a"},
      {"a\u00E9\u20ACb\U0001F600", utf8, "\U0001F600b\u20AC\u00E9a"},
      {"", utf8, ""},
      {"\xA9"
       "ab",
       utf8, "ba\xA9"},  // stray continuation byte stays a byte
  };
  for (const auto &c : kCases) {
    char *r = cl_string_reverse(c.in, c.charset);
    EXPECT_STREQ(r, c.out) << c.in;
    free(r);
  }
}

}  // namespace
