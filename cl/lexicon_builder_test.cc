/*
 * Checks the string-to-id table against hand-written file images, a view without data, enough
 * strings to force rehashing, and a reference made of a hash map and a sorted vector. Each test
 * fills its own table through Add. Ids follow first appearance, so the order of the Add calls
 * fixes the expected numbers.
 */
#include "cl/lexicon_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "cl/corpus_test_util.h"
#include "cl/strings.h"

namespace {

using cl::testing::read_file;

TEST(LexiconBuilder, WritesStringsOffsetsAndSignedSortOrder) {
  cl::LexiconBuilder lex;
  // Ids in order of first appearance; bytes above 0x7F sort below ASCII.
  const char *strings[] = {"b", "\xE9", "a", "", "ab", "a\xE9"};
  for (int i = 0; i < 6; i++) EXPECT_EQ(i, lex.Add(strings[i]));
  EXPECT_EQ(2, lex.Add("a"));
  EXPECT_EQ(6, lex.size());
  // The last id has no following offset, so its length comes from the end of the bytes: 13 - 10 -
  // 1 = 2.
  EXPECT_EQ("a\xE9", lex.str(5));
  EXPECT_EQ("", lex.str(3));

  std::string prefix = ::testing::TempDir() + "lexicon_builder_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(lex.Write(prefix, &error)) << error;
  EXPECT_EQ(std::string("b\0\xE9\0a\0\0ab\0a\xE9\0", 13), read_file(prefix + ".lexicon"));
  // Offsets are four-byte big-endian numbers: 0, 2, 4, 6, 7 and 10, the last written as octal 12.
  EXPECT_EQ(std::string("\0\0\0\0\0\0\0\2\0\0\0\4\0\0\0\6\0\0\0\7\0\0\0\12", 24),
            read_file(prefix + ".lexicon.idx"));
  // \xE9 < "" < "a\xE9" < "a" < "ab" < "b" when bytes are signed.
  EXPECT_EQ(std::string("\0\0\0\1\0\0\0\3\0\0\0\5\0\0\0\2\0\0\0\4\0\0\0\0", 24),
            read_file(prefix + ".lexicon.srt"));
  for (const char *s : {".lexicon", ".lexicon.idx", ".lexicon.srt"}) unlink((prefix + s).c_str());
}

TEST(LexiconBuilder, FindsAnEmptyValueWithoutData) {
  // An empty value taken from an empty buffer has no data pointer at all.
  cl::LexiconBuilder lex;
  EXPECT_EQ(0, lex.Add(std::string_view()));
  EXPECT_EQ(0, lex.Add(std::string_view()));
  EXPECT_EQ(0, lex.Add(""));
  EXPECT_EQ(1, lex.size());
}

TEST(LexiconBuilder, KeepsIdsAcrossTableGrowth) {
  cl::LexiconBuilder lex;
  // The table starts with 4096 slots and doubles once more than half are used, first at string
  // 2049, so 20000 strings rehash it four times, up to 65536 slots.
  for (int i = 0; i < 20000; i++) ASSERT_EQ(i, lex.Add("w" + std::to_string(i)));
  for (int i = 0; i < 20000; i += 997) EXPECT_EQ(i, lex.Add("w" + std::to_string(i)));
  EXPECT_EQ(20000, lex.size());
}

TEST(LexiconBuilder, IdsAndSortOrderMatchPlainReferences) {
  // Strings from a small alphabet with high bytes, many sharing prefixes of
  // eight bytes and more (where the prefix keys tie), lengths 0 to 20.
  std::mt19937 rng(11);
  // Holds no NUL, which Add forbids and c_str() below would stop at; its seven entries match the %
  // 7 draws.
  const char alphabet[] = {'a', 'b', '\x7F', '\x80', '\xE9', '\xFF', ' '};
  std::vector<std::string> stems;
  for (int i = 0; i < 50; i++) {
    std::string stem;
    for (int len = static_cast<int>(rng() % 12); len > 0; len--) stem += alphabet[rng() % 7];
    stems.push_back(stem);
  }
  cl::LexiconBuilder lex;
  std::unordered_map<std::string, int32_t> ids;
  std::vector<std::string> by_id;
  for (int i = 0; i < 60000; i++) {
    std::string s = stems[rng() % stems.size()];
    for (int len = static_cast<int>(rng() % 9); len > 0; len--) s += alphabet[rng() % 7];
    // emplace leaves an existing entry alone, so it->second is the id of the first appearance
    // whether s is new or not.
    auto [it, added] = ids.emplace(s, static_cast<int32_t>(by_id.size()));
    if (added) by_id.push_back(s);
    ASSERT_EQ(it->second, lex.Add(s)) << i;
  }
  ASSERT_EQ(static_cast<int32_t>(by_id.size()), lex.size());
  std::vector<int32_t> expected(by_id.size());
  for (size_t i = 0; i < expected.size(); i++) expected[i] = static_cast<int32_t>(i);
  std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
    return cl_strcmp(by_id[a].c_str(), by_id[b].c_str()) < 0;
  });
  EXPECT_TRUE(expected == lex.SortedIds());
}

TEST(LexiconBuilder, WriteReportsTheFailingFile) {
  cl::LexiconBuilder lex;
  lex.Add("x");
  std::string error;
  // Write opens the .lexicon file first and returns on its error, before sorting or writing the
  // other two.
  EXPECT_FALSE(lex.Write("/nonexistent-dir/word", &error));
  EXPECT_NE(std::string::npos, error.find("/nonexistent-dir/word.lexicon")) << error;
}

}  // namespace
