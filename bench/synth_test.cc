/*
 * Generates small corpora in memory and checks them line by line. The tests share generate, which
 * runs write_vertical on two memory streams, and small, which sets the size. They cover
 * repeatability, nesting and column counts, bead coverage, the glossary and the forms of the
 * vocabulary.
 */
#include "bench/synth.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <sstream>

namespace zel::bench {
namespace {

struct Generated {
  std::string text, beads;
  SynthStats stats;
};

// open_memstream sets the buffer and length when the stream is flushed or closed, so both streams
// are closed before the buffers are read. The buffers then belong to the caller and are freed
// here.
Generated generate(const SynthOptions &o) {
  Generated g;
  char *text = nullptr, *beads = nullptr;
  size_t text_len = 0, beads_len = 0;
  FILE *t = open_memstream(&text, &text_len);
  FILE *b = open_memstream(&beads, &beads_len);
  EXPECT_TRUE(write_vertical(o, t, b, &g.stats));
  fclose(t);
  fclose(b);
  g.text.assign(text, text_len);
  g.beads.assign(beads, beads_len);
  free(text);
  free(beads);
  return g;
}

// With 2000 lemmas instead of the default 400,000, the vocabulary is quick to build and its forms
// fit a modest glossary.
SynthOptions small(int64_t tokens, bool glossary = true) {
  SynthOptions o;
  o.tokens = tokens;
  o.lemmas = 2000;
  o.glossary = glossary;
  return o;
}

TEST(SynthTest, SameSeedSameBytesOtherSeedOtherBytes) {
  SynthOptions o = small(20000);
  EXPECT_EQ(generate(o).text, generate(o).text);
  SynthOptions other = o;
  other.seed = 2;
  EXPECT_NE(generate(o).text, generate(other).text);
}

// The output is well-formed input for the encoder at sizes where the
// glossary is complete, cut short, or absent: exact token count, three
// valid UTF-8 columns, sentences only inside texts, and beads that cover
// every token in order.
TEST(SynthTest, WellFormedVerticalTextAndBeads) {
  // The vocabulary has more than 2000 forms. At 50000 tokens, half is room for all of them; at
  // 3000 the glossary is cut to 1500; at 1 it is empty.
  for (auto [tokens, glossary] :
       {std::pair<int64_t, bool>{50000, true}, {3000, true}, {5000, false}, {1, true}}) {
    SCOPED_TRACE(tokens);
    Generated g = generate(small(tokens, glossary));
    std::istringstream lines(g.text);
    std::string line;
    int64_t count = 0;
    bool in_text = false, in_s = false;
    while (std::getline(lines, line)) {
      ASSERT_TRUE(g_utf8_validate(line.data(), line.size(), nullptr)) << line;
      if (line.rfind("<text ", 0) == 0) {
        ASSERT_FALSE(in_text);
        in_text = true;
      } else if (line == "</text>") {
        ASSERT_TRUE(in_text && !in_s);
        in_text = false;
      } else if (line == "<s>") {
        ASSERT_TRUE(in_text && !in_s);
        in_s = true;
      } else if (line == "</s>") {
        ASSERT_TRUE(in_s);
        in_s = false;
      } else {
        ASSERT_TRUE(in_s) << line;
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        ASSERT_NE(line[0], '\t') << "empty word";
        count++;
      }
    }
    EXPECT_FALSE(in_text || in_s);
    EXPECT_EQ(count, tokens);
    EXPECT_EQ(g.stats.tokens, tokens);

    std::istringstream beads(g.beads);
    // next is the first position not yet covered. Ends are inclusive, so a bead must start at the
    // previous end plus one, which rules out gaps and overlaps.
    int64_t s1, e1, s2, e2, next = 0;
    while (beads >> s1 >> e1 >> s2 >> e2) {
      ASSERT_EQ(s1, next);
      ASSERT_LE(s1, e1);
      ASSERT_EQ(s1, s2);
      ASSERT_EQ(e1, e2);
      next = e1 + 1;
    }
    EXPECT_EQ(next, tokens);
  }
}

// With room for it, the glossary puts every form of the vocabulary into the
// lexicon, each with its own lemma and tag.
TEST(SynthTest, GlossaryCoversTheVocabulary) {
  // The glossary may take 30000 tokens, more than 2000 lemmas with at most four forms each need.
  SynthOptions o = small(60000);
  std::vector<Lemma> vocabulary = build_vocabulary(o);
  std::set<std::string> expected;
  for (const Lemma &l : vocabulary)
    for (const Form &f : l.forms) expected.insert(f.word + "\t" + l.lemma + "\t" + f.tag);
  Generated g = generate(o);
  EXPECT_EQ(g.stats.glossary_tokens, static_cast<int64_t>(expected.size()));
  std::istringstream lines(g.text);
  std::string line;
  std::set<std::string> seen;
  while (std::getline(lines, line))
    if (line[0] != '<') seen.insert(line);
  for (const std::string &e : expected) ASSERT_TRUE(seen.count(e)) << e;
}

TEST(SynthTest, FormsAreDistinctAndSomeAreAccented) {
  // build_vocabulary does not read the token count, so 0 will do.
  std::vector<Lemma> vocabulary = build_vocabulary(small(0));
  std::set<std::string> forms;
  int accented = 0, total = 0;
  for (const Lemma &l : vocabulary)
    for (const Form &f : l.forms) {
      total++;
      EXPECT_TRUE(forms.insert(f.word).second) << f.word;
      // Counts a form with a byte outside ASCII, which includes those with "ß".
      accented += std::any_of(f.word.begin(), f.word.end(), [](char c) { return c & 0x80; });
    }
  EXPECT_GT(accented, total / 50);
  EXPECT_LT(accented, total / 2);
}

}  // namespace
}  // namespace zel::bench
