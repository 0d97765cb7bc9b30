/*
 * Calls completion_candidates directly, without readline, with chosen pairs of preceding text and
 * word. The results depend on the interpreter's corpus list, current corpus and macro table, so
 * the fixture starts the interpreter before each test. Tests that need other state set it
 * themselves, by defining macros or changing the current corpus.
 */
#include "tools/shell/completion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zel/front/command_test_util.h"
#include "zel/front/macros.h"
#include "zel/results/corpuslist.h"

namespace zel::shell {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override { zel::testing::start_interpreter(); }
};

TEST_F(CompletionTest, NamesCorporaKeywordsAndAttributesOfTheCurrentCorpus) {
  // Corpus names match without regard to case; keywords and attributes
  // with it.
  EXPECT_THAT(completion_candidates("", "mini"), ElementsAre("MINI", "MINI_C", "MINI_Z"));
  EXPECT_THAT(completion_candidates("cat A; ", "par_"), ElementsAre("PAR_DE", "PAR_EN"));
  // Two keywords and one attribute come back in a single sorted list.
  EXPECT_THAT(completion_candidates("[", "le"), ElementsAre("left", "leftmost", "lemma"));
  EXPECT_THAT(completion_candidates("[", "text_"), ElementsAre("text_id", "text_lang"));
  EXPECT_THAT(completion_candidates("", "grou"), ElementsAre("group"));
  EXPECT_THAT(completion_candidates("", "zzz"), IsEmpty());

  // The attributes follow the current corpus.
  set_current_corpus(findcorpus("RAND", SYSTEM, 0), 0);
  EXPECT_THAT(completion_candidates("[", "text_"), ElementsAre("text_genre", "text_id"));
}

TEST_F(CompletionTest, MacroNamesAfterASlash) {
  ASSERT_EQ(define_macro("nounphrase", 0, nullptr, "[pos=\"N.*\"]+"), 1);
  ASSERT_EQ(define_macro("nounpair", 2, nullptr, "[lemma=\"$0\"] [lemma=\"$1\"]"), 1);
  EXPECT_THAT(completion_candidates("A = ", "/noun"), ElementsAre("/nounpair[", "/nounphrase["));
  EXPECT_THAT(completion_candidates("", "/nounph"), ElementsAre("/nounphrase["));
  // A bare slash has an empty prefix and matches every macro, so the test asks only that this one
  // be present.
  EXPECT_THAT(completion_candidates("", "/"), Contains("/nounphrase["));
  EXPECT_THAT(completion_candidates("", "noun"), IsEmpty());  // no slash, no macro
}

TEST_F(CompletionTest, OptionNamesRightAfterSet) {
  // In the last text the ";" on the line before makes "set" the start of a new command.
  for (const char *before : {"set ", "  set\t", "cat A;\nset "}) {
    EXPECT_THAT(completion_candidates(before, "printst"), ElementsAre("PrintStructures")) << before;
  }
  EXPECT_THAT(completion_candidates("set ", "con"), Contains("Context"));
  EXPECT_THAT(completion_candidates("set ", "con"), Not(Contains("contains")));
  // "set" must be the command's word: not the end of another word, and
  // not the value after an option name.
  EXPECT_THAT(completion_candidates("reset ", "con"), ElementsAre("contains"));
  // The text before the word ends in "ext", not "set", so the ordinary names are offered and the
  // keyword matches.
  EXPECT_THAT(completion_candidates("set Context ", "con"), ElementsAre("contains"));
}

}  // namespace
}  // namespace zel::shell
