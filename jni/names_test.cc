/*
 * Runs the name functions over tables of accepted and refused texts and compares return values,
 * output texts and ruz_errno with the expected ones. The splitting tests share SplitCase and
 * or_none, and they free the returned parts themselves, as a caller has to. Null input is tested
 * apart from the tables.
 */
#include "jni/names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jni/host_errors.h"

namespace {

// One text goes through three checks, since a name can fit several kinds: SAMPLE is both a corpus
// and a subcorpus name, _pos-2 both a subcorpus and an attribute name.
struct NameCase {
  const char *name;
  int corpus, subcorpus, attribute;  // expected results of the three checks
};

TEST(NameChecks, SyntaxOfEachKindAndErrorCode) {
  const NameCase cases[] = {
      {"SAMPLE", 1, 1, 0}, {"_X-1", 1, 1, 0},        {"Last", 0, 1, 0}, {"word", 0, 0, 1},
      {"_pos-2", 0, 1, 1}, {"last", 0, 0, 1},        {"1ABC", 0, 0, 0}, {"-A", 0, 0, 0},
      {"", 0, 0, 0},       {"SAMPLE.word", 0, 0, 0}, {"A B", 0, 0, 0},  {"Wörd", 0, 0, 0},
      {"wOrd", 0, 0, 0},   {"A:B", 0, 0, 0},
  };
  for (const NameCase &c : cases) {
    // Names the row in a failure message, as the expectations below are the same for all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_corpus_name(c.name), c.corpus);
    // ruz_errno has to be read before the next check, which overwrites it.
    EXPECT_EQ(ruz_errno, c.corpus ? RUZ_OK : RUZ_SYNTAX_ERROR);
    EXPECT_EQ(check_subcorpus_name(c.name), c.subcorpus);
    EXPECT_EQ(ruz_errno, c.subcorpus ? RUZ_OK : RUZ_SYNTAX_ERROR);
    EXPECT_EQ(check_attribute_name(c.name), c.attribute);
    EXPECT_EQ(ruz_errno, c.attribute ? RUZ_OK : RUZ_SYNTAX_ERROR);
  }
  EXPECT_EQ(check_corpus_name(nullptr), 0);
  EXPECT_EQ(ruz_errno, RUZ_SYNTAX_ERROR);
}

// Rows for both splitting tests. With ok false, left and right are null, which is also what the
// outputs must hold after a refusal.
struct SplitCase {
  const char *spec;
  bool ok;
  const char *left;  // expected parts when ok (right may be null)
  const char *right;
};

std::string or_none(const char *text) { return text ? text : "<none>"; }

TEST(SplitAttributeSpec, SplitsAtFirstDotAndChecksBothParts) {
  const SplitCase cases[] = {
      {"SAMPLE.word", true, "SAMPLE", "word"},
      {"A_1.x-y", true, "A_1", "x-y"},
      {"sample.word", false, nullptr, nullptr},  // corpus part lower case
      {"SAMPLE", false, nullptr, nullptr},       // no dot
      {"SAMPLE.", false, nullptr, nullptr},      // empty attribute
      {".word", false, nullptr, nullptr},        // empty corpus
      {"SAMPLE.Word", false, nullptr, nullptr},
      {"SAMPLE.word.x", false, nullptr, nullptr},  // only the first dot splits
      {"", false, nullptr, nullptr},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.spec);
    // Both pointers start as a non-null junk value, so a refusal that left an output unwritten
    // would show up instead of passing as null.
    char *corpus = reinterpret_cast<char *>(1);
    char *attribute = reinterpret_cast<char *>(1);
    EXPECT_EQ(split_attribute_spec(c.spec, &corpus, &attribute), c.ok ? 1 : 0);
    EXPECT_EQ(ruz_errno, c.ok ? RUZ_OK : RUZ_SYNTAX_ERROR);
    EXPECT_EQ(or_none(corpus), or_none(c.left));
    EXPECT_EQ(or_none(attribute), or_none(c.right));
    // Refused rows reach this too; free does nothing on null.
    std::free(corpus);
    std::free(attribute);
  }
}

TEST(SplitSubcorpusSpec, CorpusWithOptionalSubcorpus) {
  const SplitCase cases[] = {
      {"SAMPLE", true, "SAMPLE", nullptr},
      {"SAMPLE:Last", true, "SAMPLE", "Last"},
      {"SAMPLE:_x-Y9", true, "SAMPLE", "_x-Y9"},
      {"SAMPLE:last", false, nullptr, nullptr},  // subcorpus starts lower case
      {"SAMPLE:", false, nullptr, nullptr},
      {":Last", false, nullptr, nullptr},
      {"Sample:Last", false, nullptr, nullptr},
      {"SAMPLE:A:B", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.spec);
    // Junk start values matter doubly here: SAMPLE succeeds and must still store null for the
    // absent subcorpus.
    char *corpus = reinterpret_cast<char *>(1);
    char *subcorpus = reinterpret_cast<char *>(1);
    EXPECT_EQ(split_subcorpus_spec(c.spec, &corpus, &subcorpus), c.ok ? 1 : 0);
    EXPECT_EQ(ruz_errno, c.ok ? RUZ_OK : RUZ_SYNTAX_ERROR);
    EXPECT_EQ(or_none(corpus), or_none(c.left));
    EXPECT_EQ(or_none(subcorpus), or_none(c.right));
    std::free(corpus);
    std::free(subcorpus);
  }
  // Left uninitialised, so the null check on corpus relies on split_spec clearing its outputs
  // before it looks at spec.
  char *corpus;
  char *subcorpus;
  EXPECT_EQ(split_subcorpus_spec(nullptr, &corpus, &subcorpus), 0);
  EXPECT_EQ(corpus, nullptr);
}

TEST(CombineSubcorpusSpec, JoinsWithColonOrCopiesCorpus) {
  char *combined = combine_subcorpus_spec("SAMPLE", "Last");
  EXPECT_STREQ(combined, "SAMPLE:Last");
  std::free(combined);
  // The first text is freed before the pointer is reused, as both forms of the result are new
  // allocations, the plain copy of the corpus included.
  combined = combine_subcorpus_spec("SAMPLE", nullptr);
  EXPECT_STREQ(combined, "SAMPLE");
  std::free(combined);
}

TEST(QueryHasSemicolon, LastNonBlankCharacterDecides) {
  // The rows separate position from presence: "a; b" contains a semicolon but ends in b, giving 0,
  // while "a;" followed by blanks and tabs gives 1.
  const struct {
    const char *text;
    int expected;
  } cases[] = {
      {"[word=\"the\"];", 1},
      {"[word=\"the\"];  ", 1},
      {"a;\t \t", 1},
      {";", 1},
      {"[word=\"the\"]", 0},
      {"a; b", 0},
      {"a;\n", 0},
      {"", 0},
      {"  \t", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(query_has_semicolon(c.text), c.expected);
  }
  EXPECT_EQ(query_has_semicolon(nullptr), 0);
}

}  // namespace
