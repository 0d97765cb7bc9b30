/*
 * Compares composed concordance lines, their byte offsets and their field markers with exact
 * expected text from a small corpus, and checks the two string helpers. The compose tests first
 * change the global CD through Apply and then hand it to compose_kwic_line, so the settings have
 * to come before the call. Expected strings and lengths depend on the tokens of MINI, and every
 * length or offset counts bytes, not characters.
 */
#include "zel/output/concordance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zel/output/output_test_util.h"
#include "zel/output/print_formats.h"

namespace zel::testing {
namespace {

class ComposeTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    mini_ = findcorpus("MINI", SYSTEM, 0);
    // A fatal failure here ends SetUp and makes the framework skip the test body, so the tests can
    // use mini_ without checking it.
    ASSERT_NE(mini_, nullptr);
    set_current_corpus(mini_, 1);
  }
  static const PrintDescriptionRecord *Plain() { return find_print_mode(PRINT_MODE_ASCII)->record; }
  // The plain line of start..end with "<" ">" around the match, or "NULL".
  std::string Line(int start, int end, bool one_token_per_line = false, int *length = nullptr) {
    // The returned line belongs to the caller, so it is copied into a std::string and freed here.
    // A NULL result turns into the text "NULL", which lets tests compare both outcomes the same
    // way.
    char *line =
        compose_kwic_line(mini_->corpus, start, end, &CD, length, nullptr, nullptr, "<", ">",
                          nullptr, 0, nullptr, nullptr, 0, one_token_per_line, Plain());
    std::string text = line ? line : "NULL";
    std::free(line);
    return text;
  }

  CorpusList *mini_ = nullptr;
};

TEST_F(ComposeTest, OffsetsOfTheMatchAndOfListedPositions) {
  Apply("c=1 words; cpos=0");
  // The "<" is byte 2, so token 5 starts at 3; "ë" takes two bytes, so it ends at 7. The match
  // part includes both markers and ends at 15. Position 20 lies outside the one-word context and
  // gets -1, -1.
  const int positions[] = {4, 5, 7, 20};
  int returned[8];
  int length, s_mp, e_mp;
  char *line = compose_kwic_line(mini_->corpus, 5, 6, &CD, &length, &s_mp, &e_mp, "<", ">",
                                 positions, 4, returned, nullptr, 0, 0, Plain());
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, ". <Zoë drinks> a");
  EXPECT_EQ(length, 17);
  EXPECT_EQ(s_mp, 2);
  EXPECT_EQ(e_mp, 15);
  const int expected[] = {0, 1, 3, 7, 16, 17, -1, -1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(returned[i], expected[i]) << i;
  std::free(line);
}

TEST_F(ComposeTest, OneTokenPerLine) {
  Apply("c=0; +s");
  // Token 4 ends one s region and token 5 begins the next, so both tags stand between the two
  // token lines. The match markers go outside the printed positions.
  EXPECT_EQ(Line(4, 5, true), "<        4: .\n</s>\n<s>\n        5: Zoë>");
}

TEST_F(ComposeTest, LinesAreCutAtTheBufferEndOnACharacterBoundary) {
  // The left context pads to its width; "é" is two bytes.
  const struct {
    const char *settings;
    int length;
  } cases[] = {{"lc=65529; rc=0; cpos=0", 65534},
               {"lc=65530; rc=0; cpos=0", 65535},
               {"lc=100000; rc=0; cpos=0", 65535},
               // Contexts wider than any line cost no more than a full line.
               {"lc=2000000000; rc=2000000000; cpos=0", 65535},
               {"lc=0; rc=2000000000; cpos=0", 65535},
               {"c=2000000000 words; cpos=0", 102}};  // the whole corpus
  for (const auto &c : cases) {
    Apply(c.settings);
    int length = 0;
    std::string line = Line(1, 1, false, &length);
    EXPECT_EQ(length, c.length) << c.settings;
    EXPECT_EQ(line.size(), static_cast<size_t>(c.length));
    // With lc=65529 the text up to "caf" takes 65534 bytes. The two bytes of "é" would pass the
    // limit of 65535, so the character is dropped whole and one byte stays unused. One more
    // character of context makes "caf" end exactly at 65535.
    if (c.length == 65534) {
      EXPECT_EQ(line.substr(line.size() - 6), "e <caf");  // nothing after the cut
    }
  }
}

TEST_F(ComposeTest, MatchesOutsideTheCorpusAndMissingAttributes) {
  Apply("c=2 words");
  EXPECT_EQ(Line(-1, 0), "NULL");
  EXPECT_EQ(Line(3, 2), "NULL");
  EXPECT_EQ(Line(22, 23), "NULL");
  EXPECT_EQ(compose_kwic_line(nullptr, 0, 0, &CD, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, nullptr, nullptr, 0, 0, Plain()),
            nullptr);

  // No positional attributes: "word" is shown.
  DestroyAttributeList(&CD.attributes);
  EXPECT_EQ(Line(22, 22), "       22: est fermé <.>");
  ASSERT_NE(FindInAL(CD.attributes, "word"), nullptr);

  // Nothing selected and no "word" to fall back on.
  DestroyAttributeList(&CD.attributes);
  CD.attributes = NewAttributeList(ATTYPE_POSITIONAL);
  AddNameToAL(CD.attributes, "lemma", 0, 0);
  std::string line;
  EXPECT_EQ(stderr_of([&] { line = Line(0, 0); }),
            "ERROR: Can't select default attribute in attribute list\n");
  EXPECT_EQ(line, "NULL");
}

TEST_F(ComposeTest, FieldSeparators) {
  // All three real fields end at position 6, so their closing markers come in reverse field order
  // and nest properly. The entry with -1, -1 checks that asking for position -1 still yields
  // nothing.
  const ConcLineField fields[] = {
      {5, 6, MatchField}, {-1, -1, MatchEndField}, {6, 6, TargetField}, {6, 6, KeywordField}};
  const PrintDescriptionRecord *sgml = find_print_mode(PRINT_MODE_SGML)->record;
  EXPECT_STREQ(get_field_separators(5, fields, 4, 0, sgml), "<MATCH>");
  EXPECT_STREQ(get_field_separators(6, fields, 4, 0, sgml), "<COLLOCATE><KEYWORD>");
  EXPECT_STREQ(get_field_separators(6, fields, 4, 1, sgml), "</KEYWORD></COLLOCATE></MATCH>");
  EXPECT_EQ(get_field_separators(7, fields, 4, 0, sgml), nullptr);
  EXPECT_EQ(get_field_separators(-1, fields, 4, 1, sgml), nullptr);
  EXPECT_EQ(get_field_separators(5, fields, 4, 0, Plain()), nullptr);
}

TEST(StringHelpersTest, AddToStringAndSrev) {
  char *text = nullptr;
  int length = 0, capacity = 0;
  add_to_string(&text, &length, &capacity, "ab");
  EXPECT_EQ(capacity, 1024);
  std::string long_suffix(2000, 'x');
  add_to_string(&text, &length, &capacity, long_suffix.c_str());
  EXPECT_EQ(length, 2002);
  // The 2002 bytes and their terminating NUL no longer fit in 1024, and one further step of 1024
  // is enough.
  EXPECT_EQ(capacity, 2048);
  EXPECT_EQ(std::string(text, 3), "abx");
  std::free(text);
  char word[] = "abc";
  EXPECT_STREQ(srev(word), "cba");
  EXPECT_EQ(srev(nullptr), nullptr);
}

}  // namespace
}  // namespace zel::testing
