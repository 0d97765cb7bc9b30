#include "cl/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cl/charsets.h"
#include "cl/globals.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Restores the library switches that the tests change.
class RegexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_debug_ = cl_debug;
    saved_optimize_ = cl_optimize;
    cl_debug = 0;
    cl_optimize = 0;
  }
  void TearDown() override {
    cl_debug = saved_debug_;
    cl_optimize = saved_optimize_;
  }

  // Compiles, matches one subject, releases.
  static int Match(const char *expr, int flags, int charset, const std::string &subject) {
    CL_Regex rx = cl_new_regex(expr, flags, charset);
    EXPECT_NE(rx, nullptr) << expr;
    if (!rx) return -1;
    int result = cl_regex_match(rx, subject.c_str());
    cl_delete_regex(rx);
    return result;
  }

 private:
  int saved_debug_ = 0;
  int saved_optimize_ = 0;
};

TEST_F(RegexTest, MatchesWholeStringsOnly) {
  struct Case {
    const char *expr;
    const char *subject;
    int expected;
  } cases[] = {
      {"the", "the", 1},    {"the", "then", 0},
      {"the", "other", 0},  {"the", "the\n", 0},  // '$' alone would accept a final newline
      {"a|b", "a", 1},      {"a|b", "ab", 0},
      {"th.*", "there", 1}, {"a)|(b", "a", 1},    // closes the wrapping group early ...
      {"a)|(b", "axx", 0},                        // ... but cannot escape the anchoring
      {"a)|(b", "xxb", 0},  {"(a)\\2", "aa", 1},  // the whole expression is group 1
      {"", "", 1},          {"", "x", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Match(c.expr, 0, latin1, c.subject), c.expected) << c.expr << " ~ " << c.subject;
  }
}

TEST_F(RegexTest, FoldsCaseAndDiacriticsPerCharset) {
  struct Case {
    const char *expr;
    int flags;
    int charset;
    const char *subject;
    int expected;
  } cases[] = {
      {"The", 1, latin1, "THE", 1},
      {"The", 0, latin1, "THE", 0},
      {"cafe", 2, latin1, "caf\xE9", 1},
      {"cafe", 0, latin1, "caf\xE9", 0},
      {"CAF\xC9", 3, latin1, "caf\xE9", 1},
      {"caf\xE9", 1, latin1, "CAF\xC9", 1},
      {"caf\xE9", 2, latin1, "CAFE", 0},  // only diacritics folded
      {"\\W+", 1, latin1, "abc", 0},      // the class escape keeps its case
      {"\\W+", 1, latin1, "!?", 1},
      {".", 0, latin1, "\xC3\xA9", 0},  // bytes, not characters
      {"The", 1, utf8, "THE", 1},
      {"cafe", 2, utf8, "caf\xC3\xA9", 1},   // precomposed e acute
      {"cafe", 2, utf8, "cafe\xCC\x81", 1},  // e + combining acute
      {"strasse", 1, utf8,
       "Stra\xC3\x9F"
       "e",
       1},  // sharp s folds to ss
      {"\xC3\x89T\xC3\x89", 1, utf8, "\xC3\xA9t\xC3\xA9", 1},
      {"caf\xC3\xA9", 0, utf8, "caf\xC3\xA9", 1},
      {"cafe\xCC\x81", 0, utf8, "caf\xC3\xA9", 1},  // the expression is brought to NFC
      {"\\W+", 1, utf8, "abc", 0},
      {".", 0, utf8, "\xC3\xA9", 1},  // one character in UTF-8 mode
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Match(c.expr, c.flags, c.charset, c.subject), c.expected)
        << c.expr << " ~ " << c.subject << " flags " << c.flags << " charset " << c.charset;
  }
}

TEST_F(RegexTest, BadPatternsAreReported) {
  struct Case {
    const char *expr;
    int charset;
    const char *message;
  } cases[] = {
      {"(abc", latin1, "missing closing parenthesis"},
      {"abc)", latin1, "unmatched closing parenthesis"},
      {"[a", latin1, "missing terminating ] for character class"},
      {"ab\xFF", utf8, "UTF-8 error"},
  };
  for (const Case &c : cases) {
    cl_errno = CDA_OK;
    ::testing::internal::CaptureStderr();
    CL_Regex rx = cl_new_regex(c.expr, 0, c.charset);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rx, nullptr) << c.expr;
    EXPECT_EQ(cl_errno, CDA_BAD_REGEX) << c.expr;
    EXPECT_THAT(cl_regex_error, HasSubstr(c.message)) << c.expr;
    EXPECT_THAT(err, HasSubstr(std::string("CL: Regex Compile Error: ") + cl_regex_error + "\n"));
  }
  CL_Regex rx = cl_new_regex("ok", 0, latin1);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(cl_errno, CDA_OK);
  cl_delete_regex(rx);
  EXPECT_EQ(cl_regex_match(nullptr, "x"), 0);
  cl_delete_regex(nullptr);
}

TEST_F(RegexTest, InvalidUtf8SubjectsDoNotMatchOrCrash) {
  cl_optimize = 1;
  const char *subjects[] = {"\xFF",
                            "a\xFF"
                            "c",
                            "abc\xC3", "\xC3\xA9\x80", "\xED\xA0\x80"};
  for (int flags : {0, 1, 3}) {
    for (auto [expr, matches_abc] : {std::pair{".*", 1}, {"a.c", 1}, {".*\\x{e9}.*", 0}}) {
      CL_Regex rx = cl_new_regex(expr, flags, utf8);
      ASSERT_NE(rx, nullptr) << expr;
      ::testing::internal::CaptureStderr();  // canonicalisation complains about them
      for (const char *s : subjects) EXPECT_EQ(cl_regex_match(rx, s), 0) << expr << " ~ " << s;
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(cl_regex_match(rx, "abc"), matches_abc) << expr;
      cl_delete_regex(rx);
    }
  }
}

TEST_F(RegexTest, LongSubjectsAreMatchedWhole) {
  const std::string body(20000, 'x');
  EXPECT_EQ(Match(".*ing", 0, latin1, body + "ing"), 1);
  EXPECT_EQ(Match(".*ing", 1, latin1, body + "ING"), 1);
  EXPECT_EQ(Match(".*ing", 1, latin1, body + "INGx"), 0);
  EXPECT_EQ(Match("x*ing", 1, utf8, body + "ING"), 1);
  std::string accents;
  for (int i = 0; i < 10000; i++) accents += "\xC3\x89";  // capital e acute
  EXPECT_EQ(Match("(\xC3\xA9)+", 1, utf8, accents), 1);
  EXPECT_EQ(Match("e+", 3, utf8, accents), 1);
  EXPECT_EQ(Match("e{10000}", 3, utf8, accents), 1);
  EXPECT_EQ(Match("e{9999}", 3, utf8, accents), 0);
  // Full case folding makes this one longer than the subject.
  std::string sharp;
  for (int i = 0; i < 10000; i++) sharp += "\xC3\x9F";
  EXPECT_EQ(Match("(ss)+", 1, utf8, sharp), 1);
  EXPECT_EQ(Match("(ss)+", 1, utf8, sharp + "x"), 0);
}

// Backtracking that runs away is cut short by the engine's limits: the
// subject counts as not matching, or stops a scan with a message naming the
// expression. A scan pays for what a subject needs beyond its free attempt
// (an ordinary pattern pays nothing) until its budget is spent.
TEST_F(RegexTest, RunawayBacktrackingIsCutShort) {
  const char *expr = "((((.*)*)*)*)*[0-9]";
  CL_Regex rx = cl_new_regex(expr, 0, latin1);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(cl_regex_match(rx, "abcdefghij"), 0);
  EXPECT_EQ(cl_regex_match(rx, "abcdefghij7"), 1);
  int64_t budget = cl::kRegexScanBudget;
  EXPECT_EQ(cl::regex_match_in_scan(rx, "abcdefghij7", &budget), 1);
  EXPECT_GT(budget, cl::kRegexScanBudget - cl::regex_match_limit(11));
  EXPECT_EQ(cl::regex_match_in_scan(rx, "abcdefghij", &budget), -1);
  EXPECT_THAT(std::string(cl_regex_error), HasSubstr(expr));
  EXPECT_THAT(std::string(cl_regex_error), HasSubstr("match limit exceeded"));
  cl_delete_regex(rx);

  rx = cl_new_regex("[a-z]+ing", 0, latin1);
  budget = 0;
  EXPECT_EQ(cl::regex_match_in_scan(rx, "walking", &budget), 1);
  cl_delete_regex(rx);
  // (a*)*b tries every split of the a's before it fails at the c.
  rx = cl_new_regex("(a*)*b", 0, latin1);
  budget = 2 * cl::regex_match_limit(14);
  int answered = 0;
  while (cl::regex_match_in_scan(rx, "aaaaaaaaaaaabc", &budget) == 0) answered++;
  EXPECT_GT(answered, 0);
  EXPECT_LT(answered, 100);
  EXPECT_THAT(std::string(cl_regex_error), HasSubstr("'(a*)*b'"));
  EXPECT_THAT(std::string(cl_regex_error), HasSubstr("budget is spent"));
  cl_delete_regex(rx);
}

struct Analysis {
  const char *expr;
  std::vector<std::string> grains;  // empty: the analyser gives up
  int anchor_start;
  int anchor_end;
};

TEST_F(RegexTest, AnalyserChoosesGrains) {
  const Analysis cases[] = {
      {"un.*able", {"able"}, 0, 1},               // replaces the start run "un"
      {"(walk|talk)ed", {"walk", "talk"}, 1, 0},  // "ed" is too weak to replace them
      {"a|b", {}, 0, 0},
      {"the", {"the"}, 1, 0},
      {".*ing", {"ing"}, 0, 1},
      {"[Uu]n.*able", {"able"}, 0, 1},
      {"abc*", {"ab"}, 1, 0},
      {".*ab+", {"ab"}, 0, 0},  // a repeated last character does not end the string
      {"x\\d+yz", {"yz"}, 0, 1},
      {"a\\.b", {"a.b"}, 1, 0},
      {"ab\\Qcd", {}, 0, 0},
      {"(?i)abc", {}, 0, 0},
      {"^abc", {}, 0, 0},
      {"(ab|cd)?xy", {"xy"}, 0, 1},
      {"(a.bc|de)x", {"bc", "de"}, 0, 0},
      {"(ab+|cd)", {"ab", "cd"}, 1, 0},
      {"(xab|c.de)", {"ab", "de"}, 0, 1},  // cut to their last bytes
      {"(a|b|c|d|e|f|g|h|i|j|k|l|m)x", {}, 0, 0},
      {"(aa|bb|cc|dd|ee|ff|gg|hh|ii|jj|kk|ll|mm)xyz", {"xyz"}, 0, 1},
      {"caf\xC3\xA9*", {"caf"}, 1, 0},  // gives back the whole UTF-8 character
      // The replacement rules: longer by one and at most 3 times as many ...
      {"(ab|cd|ef).*xyz", {"xyz"}, 0, 1},
      // ... as long and fewer ...
      {"(ab|cd).*ef", {"ef"}, 0, 1},
      // ... shorter by one and under a third as many.
      {"(abc|def|ghi|jkl).*xy", {"xy"}, 0, 1},
      {"(abc|def|ghi).*xy", {"abc", "def", "ghi"}, 1, 0},
  };
  for (const Analysis &c : cases) {
    int found = cl_regopt_analyse(c.expr);
    EXPECT_EQ(found, c.grains.empty() ? 0 : 1) << c.expr;
    if (!found) continue;
    std::vector<std::string> grains(cl_regopt_grain, cl_regopt_grain + cl_regopt_grains);
    EXPECT_THAT(grains, ElementsAreArray(c.grains)) << c.expr;
    EXPECT_EQ(cl_regopt_anchor_start, c.anchor_start) << c.expr;
    EXPECT_EQ(cl_regopt_anchor_end, c.anchor_end) << c.expr;
  }
}

TEST_F(RegexTest, OptimisedRegexCarriesGrainsAndJumpTable) {
  CL_Regex plain = cl_new_regex("un.*able", 0, latin1);
  EXPECT_EQ(cl_regex_optimised(plain), 0);  // optimiser switched off
  cl_delete_regex(plain);

  cl_optimize = 1;
  cl_debug = 1;
  ::testing::internal::CaptureStderr();
  CL_Regex rx = cl_new_regex("un.*able", 0, latin1);
  std::string err = ::testing::internal::GetCapturedStderr();
  cl_debug = 0;
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(cl_regex_optimised(rx), 1 + 4 * 3 / 1);
  EXPECT_EQ(rx->grain_len, 4);
  EXPECT_EQ(rx->anchor_end, 1);
  EXPECT_EQ(rx->jumptable['e'], 0);
  EXPECT_EQ(rx->jumptable['l'], 1);
  EXPECT_EQ(rx->jumptable['b'], 2);
  EXPECT_EQ(rx->jumptable['a'], 3);
  EXPECT_EQ(rx->jumptable['u'], 4);
  EXPECT_THAT(err, HasSubstr("CL: cl_regopt_analyse('un.*able')\n"));
  EXPECT_THAT(err, HasSubstr("CL: Regex optimised, 1 grain(s) of length 4\n"
                             "CL: grain set is [able] (anchored at end of string)\n"
                             "CL: cl_regopt_jumptable for Boyer-Moore search is\n"));
  EXPECT_THAT(err, HasSubstr("CL: using 1 grain(s) for optimised regex matching\n"));
  cl_delete_regex(rx);

  rx = cl_new_regex("(walk|talk)ed", 0, latin1);
  EXPECT_EQ(cl_regex_optimised(rx), 1 + 4 * 3 / 2);
  EXPECT_EQ(rx->anchor_start, 1);
  EXPECT_EQ(rx->jumptable['k'], 0);
  EXPECT_EQ(rx->jumptable['w'], 3);
  EXPECT_EQ(rx->jumptable['t'], 3);
  cl_delete_regex(rx);
}

TEST_F(RegexTest, GrainSearchCountsRejectionsAndAgreesWithEngine) {
  cl_optimize = 1;
  CL_Regex rx = cl_new_regex("un.*able", 0, latin1);
  ASSERT_GT(cl_regex_optimised(rx), 0);
  cl_regopt_count_reset();
  struct Case {
    const char *subject;
    int expected;
  } cases[] = {{"unable", 1}, {"unstable", 1}, {"able", 0}, {"undo", 0}, {"unablex", 0}, {"", 0}};
  for (const Case &c : cases) EXPECT_EQ(cl_regex_match(rx, c.subject), c.expected) << c.subject;
  EXPECT_EQ(cl_regopt_count_get(), 3);  // undo, unablex and the empty string
  cl_delete_regex(rx);
}

// Whatever grains the analyser picks, the optimised regex must give the
// engine's answer; under cl_debug the engine checks every rejection.
TEST_F(RegexTest, OptimiserNeverRejectsAMatch) {
  const char *patterns[] = {
      "un.*able",
      "(walk|talk)ed",
      ".*ing",
      "[Uu]n.*able",
      "abc*",
      ".*ab+",
      "ab+",
      "x\\d+yz",
      "a\\.b",
      "(ab|cd)?xy",
      "(a.bc|de)x",
      "(ab+|cd)",
      "(xab|c.de)",
      "(ab|cd)+",
      "ab{0}c",
      "ab{2}c",
      "(abc|def|ghi).*xy",
      "caf\xC3\xA9*",
      "\\w+ing",
      ".*(ing|ed)",
  };
  const char *subjects[] = {
      "unable",  "unstable", "walked", "talked", "sing", "Unthinkable",
      "ab",      "abccc",    "xab",    "xabbb",  "abbb", "x12yz",
      "a.b",     "xy",       "cdxy",   "abxy",   "abcx", "xdex",
      "ab",      "abbbb",    "cd",     "xab",    "cxde", "abcdab",
      "ac",      "abbc",     "abcxy",  "ghiqxy", "caf",  "caf\xC3\xA9\xC3\xA9",
      "running", "walked",   "ed",     "",
  };
  for (int charset : {latin1, utf8}) {
    for (const char *p : patterns) {
      cl_optimize = 0;
      CL_Regex plain = cl_new_regex(p, 1, charset);
      cl_optimize = 1;
      CL_Regex optimised = cl_new_regex(p, 1, charset);
      ASSERT_NE(plain, nullptr);
      ASSERT_NE(optimised, nullptr);
      for (const char *s : subjects) {
        int expected = cl_regex_match(plain, s);
        cl_debug = 1;
        ::testing::internal::CaptureStderr();
        int got = cl_regex_match(optimised, s);
        std::string err = ::testing::internal::GetCapturedStderr();
        cl_debug = 0;
        EXPECT_EQ(got, expected) << p << " ~ " << s;
        EXPECT_THAT(err, Not(HasSubstr("CL ERROR"))) << p << " ~ " << s;
        EXPECT_EQ(cl_regex_match(optimised, s), expected) << p << " ~ " << s;
      }
      cl_delete_regex(plain);
      cl_delete_regex(optimised);
    }
  }
}

// The grain search as first designed: a Boyer-Moore-Horspool loop over the
// public jump table.  The search in the library may differ in method but
// must reject exactly the subjects this one rejects.
bool skip_loop_finds_grain(CL_Regex rx, const std::string &subject) {
  const long n = subject.size(), g = rx->grain_len;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(subject.data());
  long i = (rx->anchor_end && n >= g) ? n - g : 0;
  if (i > n - g) return false;
  for (;;) {
    int skip = rx->jumptable[s[i + g - 1]];
    if (skip > 0) {
      i += skip;
    } else {
      for (int k = 0; k < rx->grains; k++)
        if (subject.compare(i, g, rx->grain[k]) == 0) return true;
      i++;
    }
    if (rx->anchor_start || i > n - g) return false;
  }
}

TEST_F(RegexTest, GrainSearchRejectsWhatTheSkipLoopRejects) {
  // Anchored at either end, unanchored, one or several grains, short and
  // long grains; subjects short and long (past the window-by-window
  // search), made of grain pieces so that grains occur near misses.
  const char *patterns[] = {"un.*able",   ".*ing",        "(walk|talk)ed",
                            ".*ab.*",     ".*\xC3\xB6.*", ".*(abc|bcd|cab).*",
                            ".*abcabd.*", "x.*(ba|ab)",   "(ab|ba).*y"};
  const char kAlphabet[] = "abcdegiklnstuwxy\xC3\xB6";
  std::mt19937 rng(11);
  cl_optimize = 1;
  for (const char *p : patterns) {
    CL_Regex rx = cl_new_regex(p, 0, utf8);
    ASSERT_GT(cl_regex_optimised(rx), 0) << p;
    for (int i = 0; i < 20000; i++) {
      std::string subject;
      size_t length = rng() % 2 ? rng() % 12 : rng() % 120;
      while (subject.size() < length) {
        if (rng() % 4 == 0) {
          const char *grain = rx->grain[rng() % rx->grains];
          subject.append(grain, rng() % (rx->grain_len + 1));
        } else {
          subject += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        }
      }
      cl_regopt_count_reset();
      cl_regex_match(rx, subject.c_str());
      ASSERT_EQ(cl_regopt_count_get(), skip_loop_finds_grain(rx, subject) ? 0 : 1)
          << p << " ~ " << subject;
    }
    cl_delete_regex(rx);
  }
}

}  // namespace
