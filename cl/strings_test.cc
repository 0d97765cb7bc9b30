/*
 * Checks the string functions declared in cl/strings.h, along with some path functions, mostly by
 * walking tables of inputs and expected outputs. Functions that work in place get a writable
 * std::string copy, and functions that return new strings have their result released with free().
 * The UTF-8 folding tests instead generate input and compare two implementations through
 * SameAsReference, which builds the failure text. Some cases change process-wide state, namely the
 * collation locale, the LaTeX switch and the stderr capture, and put it back before they end.
 */
#include "cl/strings.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(StrcmpTest, SignedByteOrder) {
  // Expected values are exact differences, not just signs. For "a" against "a\xE9" the terminator
  // 0 meets 0xE9, which is -23 as a signed byte, so the result is 0 - (-23) = 23.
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
    // Swapping the operands must negate the result exactly, so each row also covers the opposite
    // order.
    EXPECT_EQ(cl_strcmp(c.b, c.a), -c.result);
  }
}

// Takes s by value so that literals can be passed and folded in place. Folding may shorten the
// text without changing s.size(), so the result is rebuilt from c_str() and ends at the new
// terminator. The return code is dropped: input whose canonical form does not fit comes back
// unchanged.
std::string Canonical(std::string s, CorpusCharset charset, int flags) {
  cl_string_canonical(s.data(), charset, flags);
  return s.c_str();
}

// An 8-bit fold maps one byte to one byte, so 0xDF becomes a single "s" here, while utf8 folding
// gives "ss". The Greek row needs a real table: 0xC1 moves by 0x20 to 0xE1, but 0xB6 moves by 0x26
// to 0xDC. In ascii the byte 0xC9 stays as it is, even with both flags set.
TEST(CanonicalTest, EightBitSetsGoThroughTheTables) {
  EXPECT_EQ(Canonical("\xC9t\xE9 \xDF\xD7", latin1, 3), "ete s\xD7");
  EXPECT_EQ(Canonical("\xC9t\xE9", latin1, 1), "\xE9t\xE9");
  EXPECT_EQ(Canonical("\xC9t\xE9", latin1, 2), "Ete");
  EXPECT_EQ(Canonical("\xC9t\xE9", latin1, 0), "\xC9t\xE9");
  EXPECT_EQ(Canonical("\xC9T", ascii, 3), "\xC9t");
  EXPECT_EQ(Canonical("\xC1\xB6", greek, 1), "\xE1\xDC");
}

TEST(CanonicalTest, Utf8FoldsThroughUnicode) {
  const struct {
    const char *in;
    int flags;
    const char *out;
  } kCases[] = {
      {"caf\u00E9", 2, "cafe"},        // precomposed e acute
      {"cafe\u0301", 2, "cafe"},       // e + combining acute
      {"cafe\u0301", 0, "caf\u00E9"},  // always composed
      {"Stra\u00DFe", 1, "strasse"},   // full case folding
      {"\u00C9COLE", 3, "ecole"},
      {"\u00C9COLE", 1, "\u00E9cole"},
      {"\u0391\u03B8\u03AE\u03BD\u03B1", 3, "\u03B1\u03B8\u03B7\u03BD\u03B1"},
      {"", 3, ""},
      {"MiXeD-09", 1, "mixed-09"},  // pure ASCII
      {"MiXeD-09", 2, "MiXeD-09"},
  };
  // Each row runs through the in-place form and the allocating form, which must agree. This works
  // because no expected output is longer than its input: sharp s takes two bytes in UTF-8, just as
  // "ss" does, and e plus combining acute shrinks from three bytes to two.
  for (const auto &c : kCases) {
    EXPECT_EQ(Canonical(c.in, utf8, c.flags), c.out) << c.in << " flags " << c.flags;
    char *dup = cl_string_canonical_dup(c.in, utf8, c.flags);
    EXPECT_STREQ(dup, c.out);
    free(dup);
  }
}

TEST(CanonicalTest, InvalidUtf8IsLeftAlone) {
  std::string s = "ab\xFF";
  // Capturing starts before the call because the message is part of the expected behaviour and is
  // compared word for word below.
  CaptureStderr();
  EXPECT_EQ(cl_string_canonical(s.data(), utf8, 3), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "CL: major error, invalid UTF8 string passed to cl_string_canonical...\n");
  EXPECT_EQ(s, "ab\xFF");
}

TEST(CanonicalTest, GrowingResultNeedsRoom) {
  // Capital I with dot folds to i + combining dot: 2 bytes become 3.
  std::string s = "\u0130";
  EXPECT_EQ(cl_string_canonical(s.data(), utf8, 1), 0);  // never written past the input
  EXPECT_EQ(s, "\u0130");
  // The result needs three bytes plus the terminator, which fits in eight. The same input fails
  // above only because the room there ends at the original two bytes.
  char buffer[8] = "\u0130";
  EXPECT_EQ(cl_string_canonical_buf(buffer, sizeof buffer, utf8, 1), 1);
  EXPECT_STREQ(buffer, "i\u0307");
  char *dup = cl_string_canonical_dup("\u0130", utf8, 1);
  EXPECT_STREQ(dup, "i\u0307");
  free(dup);
}

// The character-by-character fold must give exactly what the GLib pipeline
// gives.  Compare returns false (and describes the first difference in
// *why) when the fast path accepts s and disagrees with the reference.
std::string Utf8(gunichar c) {
  // g_unichar_to_utf8 writes at most six bytes and no terminator, so the string is built from the
  // length it returns.
  char buffer[8];
  return std::string(buffer, g_unichar_to_utf8(c, buffer));
}

// True means that the fast path did not contradict the reference, which includes the case where it
// declined the string. *why is written only when the result is false.
bool SameAsReference(const std::string &s, int flags, std::string *why) {
  // The fast path declines when the buffer is smaller than 7 * n + 1 bytes. For 160 bytes that is
  // 1121, so 2048 keeps it from declining for lack of room.
  char fast[2048], ref[2048];  // the tests' strings are at most 160 bytes
  long n = cl::CanonicalUtf8Simple(s.data(), s.size(), flags, fast, sizeof fast);
  if (n < 0) return true;  // declined: the caller goes through the reference itself
  long r = cl::CanonicalUtf8Reference(s.c_str(), flags, ref, sizeof ref);
  // The length test comes first for a reason: n is not negative here, so a failed reference (r <
  // 0) stops the chain before strcmp reads ref, whose content is then not meaningful. The strlen
  // test catches a returned length that does not match where the terminator stands.
  if (n == r && strcmp(fast, ref) == 0 && strlen(fast) == size_t(n)) return true;
  *why = "flags " + std::to_string(flags) + ": '" + s + "' folds to '" + fast + "', GLib gives '" +
         (r >= 0 ? ref : "(error)") + "'";
  return false;
}

// Code points that interact with their neighbours in normalisation and
// folding, or lie next to those that do: marks of several combining
// classes (acute 230, cedilla 202, Greek ypogegrammeni 240 which case-folds
// to iota, nukta 7, kana voicing 8, a musical stem 216), spacing vowel
// signs that compose backwards (Tamil, Bengali), Hangul jamo and
// syllables, letters with and without decompositions.
const gunichar kNeighbours[] = {'a',    'A',     0x00E9, 0x0301, 0x0308, 0x0327, 0x0345, 0x093C,
                                0x3099, 0x1D165, 0x0BBE, 0x09BE, 0x0BC6, 0x1100, 0x1161, 0x11A8,
                                0x3131, 0xAC00,  0xAC01, 0x0399, 0x0130, 0x00DF, 0x212B, 0x0F71};

// Excludes the surrogates 0xD800 to 0xDFFF, which have no valid UTF-8 form. There is no upper
// limit here, so callers must stay below 0x110000 themselves.
bool Checkable(gunichar c) { return c < 0xD800 || c > 0xDFFF; }

// Starts at 1 because a NUL would end the string for the reference, which takes a C string. The
// limit of five failures is tested once per code point, so a single bad character can report more
// than five before the loop stops.
TEST(CanonicalFastPathTest, EveryCodePointAloneAndBesideInteractingOnes) {
  std::string why;
  int failures = 0;
  for (gunichar c = 1; c < 0x110000 && failures < 5; c++) {
    if (!Checkable(c)) continue;
    std::string one = Utf8(c);
    for (int flags = 0; flags < 4; flags++)
      if (!SameAsReference(one, flags, &why)) ADD_FAILURE() << why, failures++;
    // Pairs for every assigned character (unassigned ones behave alike),
    // with composition alone and with mark removal; case folding works on
    // single characters and so cannot add an interaction.
    if (g_unichar_type(c) == G_UNICODE_UNASSIGNED) continue;
    // With 24 neighbours, two orders and two flag values, this makes 96 checks for an assigned
    // character. Both orders matter because a character may attach to what precedes it or be the
    // base for what follows.
    for (gunichar n : kNeighbours) {
      for (const std::string &pair : {one + Utf8(n), Utf8(n) + one}) {
        for (int flags : {1, 2})
          if (!SameAsReference(pair, flags, &why)) ADD_FAILURE() << why, failures++;
      }
    }
  }
}

TEST(CanonicalFastPathTest, TriplesAroundMarks) {
  // Every character of the scripts with most decompositions, between a mark
  // and a base, and after a base with two marks in non-canonical order.
  std::string why;
  int failures = 0;
  const gunichar kMarks[] = {0x0301, 0x0327, 0x0345, 0x093C, 0x3099};
  for (gunichar c = 0x80; c < 0x3100 && failures < 5; c++) {
    std::string one = Utf8(c);
    for (gunichar m : kMarks) {
      // The four shapes are a mark with no base before it, a character following a marked base,
      // two marks after the character, and a mark after a base and the character. In the third,
      // acute (class 230) followed by cedilla (class 202) has to be reordered before composition.
      for (const std::string &s : {Utf8(m) + one + "a", "A" + Utf8(m) + one,
                                   one + Utf8(0x0301) + Utf8(m), "e" + one + Utf8(m)}) {
        for (int flags = 0; flags < 4; flags++)
          if (!SameAsReference(s, flags, &why)) ADD_FAILURE() << why, failures++;
      }
    }
  }
}

TEST(CanonicalFastPathTest, RandomStringsAgreeWithGlib) {
  // Strings mixing ASCII, Latin, Greek, Cyrillic, combining marks, Indic
  // scripts, jamo and syllables, anything else, and stray bytes.
  const struct {
    gunichar first, last;
  } kRanges[] = {{'A', 'z'},       {0xC0, 0x24F},    {0x300, 0x36F},   {0x370, 0x3FF},
                 {0x400, 0x4FF},   {0x900, 0x97F},   {0xB80, 0xBFF},   {0x1100, 0x11FF},
                 {0x1E00, 0x1FFF}, {0x3040, 0x30FF}, {0xAC00, 0xD7A3}, {1, 0x10FFFF}};
  // The fixed seed, with plain remainders instead of library distributions, gives the same strings
  // on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::string why;
  int failures = 0;
  CaptureStderr();  // invalid strings are reported by both paths
  for (int i = 0; i < 300000 && failures < 5; i++) {
    std::string s;
    // Every third string is long and mostly ASCII, which is folded eight
    // bytes at a time.
    bool ascii = i % 3 == 0;
    int length = ascii ? 1 + rng() % 40 : 1 + rng() % 8;
    for (int k = 0; k < length; k++) {
      if (ascii && rng() % 20 != 0) {
        // Yields 1 to 0x7F and never NUL, so s.size() equals strlen(s) and the functions taking a
        // length and those taking a C string see the same text.
        s += static_cast<char>(1 + rng() % 0x7F);
        continue;
      }
      if (rng() % 50 == 0) {
        // A lone byte from 0x80 to 0xFF usually makes the string invalid UTF-8, which exercises
        // the path where the input must stay untouched.
        s += static_cast<char>(0x80 + rng() % 0x80);
        continue;
      }
      const auto &range = kRanges[rng() % std::size(kRanges)];
      gunichar c = range.first + rng() % (range.last - range.first + 1);
      // The last range spans the surrogates, which are skipped, so a string can turn out shorter
      // than length or even empty.
      if (Checkable(c)) s += Utf8(c);
    }
    int flags = rng() % 4;
    std::string in_place = s;
    // Much larger than the input, so the reference can deliver forms that outgrow s. The extra 16
    // bytes leave room when s is empty.
    std::vector<char> ref(16 * s.size() + 16);
    long r = cl::CanonicalUtf8Reference(s.c_str(), flags, ref.data(), ref.size());
    int rc = cl_string_canonical_buf(in_place.data(), in_place.size() + 1, utf8, flags);
    // Predicts the in-place result from the reference: success exactly when the string is valid
    // and its canonical form is no longer than s. For U+0130 with flag 1, r is 3 and s.size() is
    // 2, so rc must be 0 and in_place must still equal s.
    bool fits = r >= 0 && size_t(r) <= s.size();
    if (!SameAsReference(s, flags, &why) || rc != fits ||
        std::string(in_place.c_str()) != (fits ? std::string(ref.data()) : s)) {
      ADD_FAILURE() << (why.empty() ? "cl_string_canonical_buf differs on '" + s + "'" : why);
      failures++;
    }
  }
  // Ends the capture and discards the text. Google Test permits one stderr capture at a time, so
  // leaving it open would break the next test that starts one.
  GetCapturedStderr();
}

// Results are compared exactly with -1, 0 or 1. In the reversed utf8 row the common last character
// comes first after reversal, so b against a decides and gives 1.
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

TEST(QsortCompareTest, StringsLongerThanTheBuffersStillCompare) {
  // Reversal moves x and y behind 20000 letters that are equal once case is folded. Only the final
  // byte differs, so a comparison that cut its input short would return 0 instead of -1 or 1.
  std::string a = "x" + std::string(20000, 'A'), b = "y" + std::string(20000, 'a');
  EXPECT_EQ(cl_string_qsort_compare(a.c_str(), b.c_str(), latin1, 1, 1), -1);
  EXPECT_EQ(cl_string_qsort_compare(b.c_str(), a.c_str(), utf8, 1, 1), 1);
  EXPECT_EQ(cl_string_qsort_compare(a.c_str(), a.c_str(), utf8, 3, 0), 0);
}

// Keys must order every pair of strings as the comparison does, in the
// C locale (GLib converts to ASCII and falls back for the rest) and in a
// UTF-8 locale (strcoll).
TEST(QsortCompareTest, SortKeysAgreeWithTheComparison) {
  // All of these are well-formed. Malformed utf8 must stay out of the list, because for it the key
  // order and the direct comparison are allowed to differ.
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
  // The split literal is needed because e is a hexadecimal digit: written together, \xDFe would be
  // read as one escape. Other literals in these tests are split for the same reason.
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
  // A null locale only queries the current setting. The text is copied into saved because later
  // setlocale calls may overwrite the returned string.
  const char *old_locale = setlocale(LC_COLLATE, nullptr);
  std::string saved = old_locale ? old_locale : "C";
  for (const char *locale : {"C", "C.UTF-8"}) {
    // A system may lack C.UTF-8. setlocale then returns null and changes nothing, so that round is
    // skipped.
    if (!setlocale(LC_COLLATE, locale)) continue;
    for (CorpusCharset charset : {utf8, latin1}) {
      const auto &words = charset == utf8 ? utf8_words : latin1_words;
      for (int flags = 0; flags < 4; flags++) {
        for (int reverse = 0; reverse < 2; reverse++) {
          for (const std::string &a : words) {
            std::string ka = cl::string_sort_key(a.c_str(), charset, flags, reverse);
            for (const std::string &b : words) {
              std::string kb = cl::string_sort_key(b.c_str(), charset, flags, reverse);
              // std::string compares as unsigned bytes with a proper prefix first, which is the
              // order the keys are made for. The two tests reduce it to -1, 0 or 1, so it can be
              // matched directly with the comparison's result.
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
  // Reached even after mismatches, since EXPECT_EQ does not leave the function. Otherwise later
  // tests would collate under the last locale tried.
  setlocale(LC_COLLATE, saved.c_str());
}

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

// Validity depends on the set and not just on the high bit: 0xA4 is assigned in latin3 while 0xA5
// is not, and latin1 rejects 0x85 from the control range 0x80 to 0x9F. In the last row 0xE9 opens
// a three-byte utf8 sequence that never continues.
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
    // Without repair the function must only inspect, so the text is compared with the original
    // even for invalid input.
    EXPECT_EQ(s, c.s);
  }
}

TEST(ValidateEncodingTest, RepairReplacesInvalidBytes) {
  std::string s =
      "a\x85"
      "b\x9F";
  EXPECT_EQ(cl_string_validate_encoding(s.data(), latin1, 1), 1);
  EXPECT_EQ(s, "a?b?");
  std::string u = "caf\xE9";
  EXPECT_EQ(cl_string_validate_encoding(u.data(), utf8, 1), 0);
  EXPECT_EQ(u, "caf\xE9");
  CaptureStderr();
  EXPECT_EQ(cl_string_validate_encoding(u.data(), unknown_charset, 0), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "CL: Error, unrecognised CorpusCharset in cl_string_validate_encoding.\n");
}

TEST(ZapControlsTest, RemovesOrReplacesControls) {
  // A replacement of 0 deletes, and the count covers deleted and replaced characters alike. In the
  // second row 0x01, tab, line feed and carriage return all go, giving 4. 0x7F lies outside the
  // treated range and stays.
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
    EXPECT_STREQ(s.c_str(), c.out);
  }
}

TEST(EntityDecodeTest, DecodesOneLevelOfTheFiveEntities) {
  // The second row shows that output is not scanned again: "&amp;" becomes "&", and the "lt;"
  // after it stays plain text. An entity without its semicolon is left as it is.
  const struct {
    const char *in, *out;
  } kCases[] = {
      {"a&lt;b&gt;&quot;&apos;&amp;", "a<b>\"'&"},
      {"&amp;lt;", "&lt;"},
      {"&foo; & &amp", "&foo; & &amp"},
      {"", ""},
  };
  for (const auto &c : kCases) {
    std::string s = c.in;
    EXPECT_EQ(cl_xml_entity_decode(s.data()), s.data());
    EXPECT_STREQ(s.c_str(), c.out);
  }
  EXPECT_EQ(cl_xml_entity_decode(nullptr), nullptr);
}

TEST(Latex2IsoTest, CopiesUnlessSwitchedOn) {
  // This first part relies on cl_allow_latex2iso still being 0. The size of 0 does not matter when
  // the result pointer is null.
  char *copy = cl_string_latex2iso("M\\\"uller", nullptr, 0);
  EXPECT_STREQ(copy, "M\\\"uller");
  free(copy);
  // Four bytes hold three characters and the terminator, so the copy is cut to "abc".
  char small[4];
  EXPECT_EQ(cl_string_latex2iso("abcdef", small, sizeof small), small);
  EXPECT_STREQ(small, "abc");

  cl_allow_latex2iso = 1;
  // Three digits are read as octal: 351 is 3 * 64 + 5 * 8 + 1 = 233, or 0xE9. The digits 8 and 9
  // are accepted too, and 989 gives the same byte as 101. An unknown accent pair, a two-digit
  // number and a final backslash are copied unchanged.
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
  for (const auto &c : kCases) {
    char *out = cl_string_latex2iso(c.in, nullptr, 0);
    EXPECT_STREQ(out, c.out) << c.in;
    free(out);
  }
  // Source and destination are the same buffer here. The six input bytes shrink to four, and the
  // size passed includes the terminator.
  std::string in_place = "caf\\'e";
  cl_string_latex2iso(in_place.c_str(), in_place.data(), in_place.size() + 1);
  EXPECT_STREQ(in_place.c_str(), "caf\xE9");
  // The switch is process-global, so it is reset for whatever runs next.
  cl_allow_latex2iso = 0;
}

TEST(IdentifierTest, ValidateAndChangeCase) {
  for (const char *good : {"Word", "_x", "a-b.c", "x9"}) EXPECT_EQ(cl_id_validate(good), 1) << good;
  // Capitals are accepted only in first position, which is why "wOrd" fails while "Word" passes.
  for (const char *bad : {"wOrd", "1abc", "", "a b", "-a", "\xE9"})
    EXPECT_EQ(cl_id_validate(bad), 0) << bad;
  EXPECT_EQ(cl_id_validate(nullptr), 0);
  // The 0xE9 byte checks that only ASCII letters change: upper-casing must not turn it into 0xC9.
  std::string s =
      "Sample_\xC9"
      "Corpus";
  cl_id_tolower(s.data());
  EXPECT_EQ(s,
            "sample_\xC9"
            "corpus");
  cl_id_toupper(s.data());
  EXPECT_EQ(s,
            "SAMPLE_\xC9"
            "CORPUS");
}

TEST(PathTest, AdjustAndIterate) {
  std::string p = "a\\b\\c";
  cl_path_adjust_os(p.data());
  EXPECT_EQ(p, "a/b/c");
  cl_path_adjust_independent(p.data());
  EXPECT_EQ(p, "a/b/c");

  // Leading, trailing and doubled colons produce no empty components, and the question mark stays
  // part of its component.
  std::string list = ":/reg/a::?/opt/reg:";
  std::vector<std::string> parts;
  // The first call hands over the list and later calls pass null to continue, so the position is
  // kept between calls and two walks cannot be interleaved. Each component is copied into parts at
  // once.
  for (char *c = cl_path_get_component(list.data()); c; c = cl_path_get_component(nullptr))
    parts.push_back(c);
  EXPECT_EQ(parts, (std::vector<std::string>{"/reg/a", "?/opt/reg"}));
  // Asking again after the end keeps returning null, and passing a new list below starts a fresh
  // walk.
  EXPECT_EQ(cl_path_get_component(nullptr), nullptr);
  std::string empty = "::";
  EXPECT_EQ(cl_path_get_component(empty.data()), nullptr);
}

TEST(PathTest, RegistryQuoteOnlyWhenNeeded) {
  // A backslash alone does not force quotes and is then kept single, as in the second row. Once
  // quotes are needed, for example because of a space or a quote character, backslashes and inner
  // quotes are escaped.
  const struct {
    const char *in, *out;
  } kCases[] = {
      {"/data/corpora/sample", "/data/corpora/sample"},
      {"rel/v1.2\\x", "rel/v1.2\\x"},
      {"/data/my corpus", "\"/data/my corpus\""},
      {".hidden", "\".hidden\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"007", "\"007\""},  // a bare number would lose its leading zeros
      {"", "\"\""},
  };
  for (const auto &c : kCases) {
    char *q = cl_path_registry_quote(c.in);
    EXPECT_STREQ(q, c.out) << c.in;
    free(q);
  }
}

TEST(PathTest, StrcpyIsBounded) {
  std::string longer(10000, 'x');
  // Satisfies the size requirement: with a source of 10000 bytes, min(10000, 8191) + 1 = 8192
  // bytes are needed.
  std::string dst(10000, '\0');
  EXPECT_EQ(cl_strcpy(dst.data(), longer.c_str()), dst.data());
  EXPECT_EQ(strlen(dst.c_str()), 8191u);
  cl_strcpy(dst.data(), "short");
  // Read through c_str() because dst keeps its size of 10000 and still holds old x bytes behind
  // the new terminator.
  EXPECT_STREQ(dst.c_str(), "short");
}

}  // namespace
