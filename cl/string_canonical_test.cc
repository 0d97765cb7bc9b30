#include <glib.h>
#include <gtest/gtest.h>
#include <string.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cl/strings.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string canonical_of(std::string s, CorpusCharset charset, int flags) {
  cl_string_canonical(s.data(), charset, flags);
  return s.c_str();
}

TEST(CanonicalTest, EightBitSetsGoThroughTheTables) {
  EXPECT_EQ(canonical_of("\xC9t\xE9 \xDF\xD7", latin1, 3), "ete s\xD7");
  EXPECT_EQ(canonical_of("\xC9t\xE9", latin1, 1), "\xE9t\xE9");
  EXPECT_EQ(canonical_of("\xC9t\xE9", latin1, 2), "Ete");
  EXPECT_EQ(canonical_of("\xC9t\xE9", latin1, 0), "\xC9t\xE9");
  EXPECT_EQ(canonical_of("\xC9T", ascii, 3), "\xC9t");
  EXPECT_EQ(canonical_of("\xC1\xB6", greek, 1), "\xE1\xDC");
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
  for (const auto &c : kCases) {
    EXPECT_EQ(canonical_of(c.in, utf8, c.flags), c.out) << c.in << " flags " << c.flags;
    char *dup = cl_string_canonical_dup(c.in, utf8, c.flags);
    EXPECT_STREQ(dup, c.out);
    free(dup);
  }
}

TEST(CanonicalTest, InvalidUtf8IsLeftAlone) {
  std::string s = "ab\xFF";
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
std::string utf8_of(gunichar c) {
  char buffer[8];
  return std::string(buffer, g_unichar_to_utf8(c, buffer));
}

bool same_as_reference(const std::string &s, int flags, std::string *why) {
  char fast[2048], ref[2048];  // the tests' strings are at most 160 bytes
  long n = cl::canonical_utf8_simple(s.data(), s.size(), flags, fast, sizeof fast);
  if (n < 0) return true;  // declined: the caller goes through the reference itself
  long r = cl::canonical_utf8_reference(s.c_str(), flags, ref, sizeof ref);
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

bool checkable(gunichar c) { return c < 0xD800 || c > 0xDFFF; }

TEST(CanonicalFastPathTest, EveryCodePointAloneAndBesideInteractingOnes) {
  std::string why;
  int failures = 0;
  for (gunichar c = 1; c < 0x110000 && failures < 5; c++) {
    if (!checkable(c)) continue;
    std::string one = utf8_of(c);
    for (int flags = 0; flags < 4; flags++)
      if (!same_as_reference(one, flags, &why)) ADD_FAILURE() << why, failures++;
    // Pairs for every assigned character (unassigned ones behave alike),
    // with composition alone and with mark removal; case folding works on
    // single characters and so cannot add an interaction.
    if (g_unichar_type(c) == G_UNICODE_UNASSIGNED) continue;
    for (gunichar n : kNeighbours) {
      for (const std::string &pair : {one + utf8_of(n), utf8_of(n) + one}) {
        for (int flags : {1, 2})
          if (!same_as_reference(pair, flags, &why)) ADD_FAILURE() << why, failures++;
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
    std::string one = utf8_of(c);
    for (gunichar m : kMarks) {
      for (const std::string &s : {utf8_of(m) + one + "a", "A" + utf8_of(m) + one,
                                   one + utf8_of(0x0301) + utf8_of(m), "e" + one + utf8_of(m)}) {
        for (int flags = 0; flags < 4; flags++)
          if (!same_as_reference(s, flags, &why)) ADD_FAILURE() << why, failures++;
      }
    }
  }
}

// Short ASCII strings are folded as whole words: every length around the
// word sizes, with the bytes next to 'A' and 'Z' at either end, and with
// one non-ASCII character at each place.
TEST(CanonicalFastPathTest, ShortStringsOfEveryLength) {
  std::string why;
  for (int length = 1; length <= 17; length++) {
    for (const char *ends : {"@[", "AZ", "`{", "az"}) {
      std::string s(length, 'M');
      s.front() = ends[0];
      s.back() = ends[1];
      for (int flags = 0; flags < 4; flags++) EXPECT_TRUE(same_as_reference(s, flags, &why)) << why;
      for (int k = 0; k < length; k++) {
        std::string mixed = s.substr(0, k) + "\xc3\x89" + s.substr(k + 1);
        for (int flags = 0; flags < 4; flags++)
          EXPECT_TRUE(same_as_reference(mixed, flags, &why)) << why;
        char fast[256];
        EXPECT_GE(cl::canonical_utf8_simple(mixed.data(), mixed.size(), 1, fast, sizeof fast), 0)
            << mixed;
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
        s += static_cast<char>(1 + rng() % 0x7F);
        continue;
      }
      if (rng() % 50 == 0) {
        s += static_cast<char>(0x80 + rng() % 0x80);
        continue;
      }
      const auto &range = kRanges[rng() % std::size(kRanges)];
      gunichar c = range.first + rng() % (range.last - range.first + 1);
      if (checkable(c)) s += utf8_of(c);
    }
    int flags = rng() % 4;
    std::string in_place = s;
    std::vector<char> ref(16 * s.size() + 16);
    long r = cl::canonical_utf8_reference(s.c_str(), flags, ref.data(), ref.size());
    int rc = cl_string_canonical_buf(in_place.data(), in_place.size() + 1, utf8, flags);
    bool fits = r >= 0 && size_t(r) <= s.size();
    if (!same_as_reference(s, flags, &why) || rc != fits ||
        std::string(in_place.c_str()) != (fits ? std::string(ref.data()) : s)) {
      ADD_FAILURE() << (why.empty() ? "cl_string_canonical_buf differs on '" + s + "'" : why);
      failures++;
    }
  }
  GetCapturedStderr();
}

}  // namespace
