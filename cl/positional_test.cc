#include "cl/positional.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cl/compressed.h"
#include "cl/compressed_test_util.h"
#include "cl/corpus.h"
#include "cl/corpus_test_util.h"
#include "cl/globals.h"
#include "cl/lexicon_index.h"
#include "cl/regex.h"
#include "cl/strings.h"
#include "cl/token_reader.h"

namespace {

using cl::testing::be32_image;
using Bytes = std::vector<unsigned char>;

// A positional attribute given by its lexicon (id order), its token stream
// and the ranks of the lexicon in cl_strcmp order, worked out by hand.
struct Lexicon {
  std::vector<std::string> strings;
  std::vector<int32_t> sorted;  // LEXSRT
};

// The files of one attribute, by suffix (".lexicon", ".huf", ...), so that
// a test can damage any of them before the corpus is opened.
using Files = std::map<std::string, Bytes>;

Files lexicon_files(const Lexicon &lex, const std::vector<int32_t> &tokens) {
  Files f;
  Bytes text;
  std::vector<int32_t> offsets;
  for (const std::string &s : lex.strings) {
    offsets.push_back(static_cast<int32_t>(text.size()));
    text.insert(text.end(), s.begin(), s.end());
    text.push_back(0);
  }
  std::vector<int32_t> freqs(lex.strings.size());
  for (int32_t id : tokens) freqs[id]++;
  f[".lexicon"] = text;
  f[".lexicon.idx"] = be32_image(offsets);
  f[".lexicon.srt"] = be32_image(lex.sorted);
  f[".corpus.cnt"] = be32_image(freqs);
  return f;
}

Files plain_files(const Lexicon &lex, const std::vector<int32_t> &tokens) {
  Files f = lexicon_files(lex, tokens);
  std::vector<int32_t> rev, rdx;
  for (size_t id = 0; id < lex.strings.size(); id++) {
    rdx.push_back(static_cast<int32_t>(rev.size()));
    for (size_t p = 0; p < tokens.size(); p++) {
      if (tokens[p] == static_cast<int32_t>(id)) rev.push_back(static_cast<int32_t>(p));
    }
  }
  f[".corpus"] = be32_image(tokens);
  f[".corpus.rev"] = be32_image(rev);
  f[".corpus.rdx"] = be32_image(rdx);
  return f;
}

Files compressed_files(const Lexicon &lex, const std::vector<int32_t> &tokens) {
  Files f = lexicon_files(lex, tokens);
  int n = static_cast<int>(lex.strings.size());
  cl::testing::HuffmanFiles huff = cl::testing::huffman_files(tokens, n);
  cl::testing::GolombFiles golomb = cl::testing::golomb_files(tokens, n);
  f[".huf"] = huff.huf;
  f[".hcd"] = huff.hcd;
  f[".huf.syn"] = huff.syn;
  f[".crc"] = golomb.crc;
  f[".crx"] = golomb.crx;
  return f;
}

Files merged(Files a, const Files &b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A corpus in a fresh directory: its positional attributes with the given
// files, and a structural attribute "s" without files.
class TestCorpus {
 public:
  explicit TestCorpus(const std::map<std::string, Files> &attributes,
                      const char *charset = nullptr) {
    std::filesystem::create_directory(dir_.file("registry"));
    std::ofstream reg(dir_.file("registry/postest"));
    reg << "NAME \"positional test\"\nID postest\nHOME " << dir_.path() << "\n";
    if (charset != nullptr) reg << "##:: charset = \"" << charset << "\"\n";
    for (const auto &[name, files] : attributes) {
      reg << "ATTRIBUTE " << name << "\n";
      for (const auto &[suffix, bytes] : files) {
        std::ofstream out(dir_.file(name + suffix), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
      }
    }
    reg << "STRUCTURE s\n";
    reg.close();
    corpus_ = cl_new_corpus(dir_.file("registry").c_str(), "postest");
  }
  ~TestCorpus() {
    if (corpus_ != nullptr) cl_delete_corpus(corpus_);
  }
  Attribute *attr(const char *name, int type = ATTYPE_POSITIONAL) {
    return cl_new_attribute(corpus_, name, type);
  }
  Corpus *corpus() { return corpus_; }

 private:
  zel::testing::ScratchDir dir_{"positional"};
  Corpus *corpus_ = nullptr;
};

// Strings with bytes above 0x7F rank below everything else, the empty
// string included (cl_strcmp compares signed bytes): LEXSRT is
// "\xE9t\xE9" < "" < "a\xE9" < "a" < "ab" < "cat" < "the".
const Lexicon kLexicon = {{"the", "cat", "\xE9t\xE9", "", "a", "ab", "a\xE9"},
                          {2, 3, 6, 4, 5, 1, 0}};
const std::vector<int32_t> kTokens = {0, 1, 4, 2, 0, 5, 3, 6, 0, 1};

// n is read once the call that fills it has returned.
std::vector<int> to_vector(int *array, const int &n) {
  std::vector<int> v(array, array + (array != nullptr && n > 0 ? n : 0));
  free(array);
  return v;
}

// Both representations of the same small corpus must answer alike.
class SmallCorpusTest : public ::testing::TestWithParam<const char *> {
 protected:
  SmallCorpusTest()
      : corpus_({{"word", plain_files(kLexicon, kTokens)},
                 {"cword", compressed_files(kLexicon, kTokens)}}) {}
  Attribute *attr() { return corpus_.attr(GetParam()); }
  TestCorpus corpus_;
};

TEST_P(SmallCorpusTest, SizesTokensAndStrings) {
  Attribute *a = attr();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cl_max_cpos(a), 10);
  EXPECT_EQ(cl_max_id(a), 7);
  for (int p = 0; p < 10; p++) {
    EXPECT_EQ(cl_cpos2id(a, p), kTokens[p]);
    EXPECT_STREQ(cl_cpos2str(a, p), kLexicon.strings[kTokens[p]].c_str());
    EXPECT_EQ(cl_errno, CDA_OK);
  }
  for (int p : {-1, 10}) {
    EXPECT_EQ(cl_cpos2id(a, p), CDA_POSITION_OUT_OF_RANGE);
    EXPECT_EQ(cl_errno, CDA_POSITION_OUT_OF_RANGE);
    EXPECT_EQ(cl_cpos2str(a, p), nullptr);
  }
  for (int id = 0; id < 7; id++) {
    EXPECT_STREQ(cl_id2str(a, id), kLexicon.strings[id].c_str());
    EXPECT_EQ(cl_id2strlen(a, id), static_cast<int>(kLexicon.strings[id].size()));
    EXPECT_EQ(cl_sort2id(a, id), kLexicon.sorted[id]);
    EXPECT_EQ(cl_id2sort(a, id), CDA_NOT_IMPLEMENTED);
  }
  for (int id : {-1, 7}) {
    EXPECT_EQ(cl_id2str(a, id), nullptr);
    EXPECT_EQ(cl_errno, CDA_ID_OUT_OF_RANGE);
    EXPECT_EQ(cl_id2strlen(a, id), CDA_ID_OUT_OF_RANGE);
    EXPECT_EQ(cl_id2sort(a, id), CDA_ID_OUT_OF_RANGE);
    EXPECT_EQ(cl_sort2id(a, id), CDA_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(cl_id2freq(a, id), CDA_INDEX_OUT_OF_RANGE);
  }
}

TEST_P(SmallCorpusTest, StringToIdInSignedOrder) {
  Attribute *a = attr();
  for (int id = 0; id < 7; id++) {
    EXPECT_EQ(cl_str2id(a, kLexicon.strings[id].c_str()), id) << id;
    EXPECT_EQ(cl_errno, CDA_OK);
  }
  for (const char *absent : {"b", "\xE9", "\xE9t", "zzz", "a\xE9x", "th", "\x01"}) {
    EXPECT_EQ(cl_str2id(a, absent), CDA_NO_SUCH_STRING) << absent;
    EXPECT_EQ(cl_errno, CDA_NO_SUCH_STRING);
  }
}

TEST_P(SmallCorpusTest, Frequencies) {
  Attribute *a = attr();
  EXPECT_EQ(cl_id2freq(a, 0), 3);
  EXPECT_EQ(cl_id2freq(a, 6), 1);
  const int ids[] = {0, 1, 0};
  EXPECT_EQ(cl_idlist2freq(a, ids, 3), 8);
  EXPECT_EQ(cl_idlist2freq(a, ids, 0), 0);
  EXPECT_EQ(cl_idlist2freq(a, nullptr, 2), CDA_NO_DATA);
  const int bad[] = {0, 7};
  EXPECT_EQ(cl_idlist2freq(a, bad, 2), CDA_INDEX_OUT_OF_RANGE);

  int freq = 0, len = 0;
  EXPECT_STREQ(cl_id2all(a, 2, &freq, &len), "\xE9t\xE9");
  EXPECT_EQ(freq, 1);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(cl_id2all(a, 9, &freq, &len), nullptr);
  EXPECT_EQ(freq, CDA_INDEX_OUT_OF_RANGE);
}

TEST_P(SmallCorpusTest, OccurrenceLists) {
  Attribute *a = attr();
  int freq = -1;
  EXPECT_EQ(to_vector(cl_id2cpos_oldstyle(a, 0, &freq, nullptr, 0), freq),
            (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(freq, 3);

  struct RangeCase {
    std::vector<int> ranges;
    std::vector<int> expected;
  };
  const RangeCase cases[] = {
      {{0, 0, 4, 7}, {0, 4}},  // range ends on and starts at occurrences
      {{1, 3, 5, 7, 9, 9}, {}},
      {{0, 9}, {0, 4, 8}},
      {{8, 100}, {8}},
  };
  for (const RangeCase &c : cases) {
    freq = -1;
    int *p =
        cl_id2cpos_oldstyle(a, 0, &freq, c.ranges.data(), static_cast<int>(c.ranges.size() / 2));
    EXPECT_EQ(cl_errno, CDA_OK);
    EXPECT_EQ(freq, static_cast<int>(c.expected.size()));
    EXPECT_EQ(p == nullptr, c.expected.empty());
    EXPECT_EQ(to_vector(p, freq), c.expected);
  }

  freq = -1;
  EXPECT_EQ(cl_id2cpos_oldstyle(a, 7, &freq, nullptr, 0), nullptr);
  EXPECT_EQ(cl_errno, CDA_ID_OUT_OF_RANGE);
  EXPECT_EQ(freq, 0);

  // Grouped by id in list order, or one ascending array; repeats count twice.
  int size = -1;
  const int ids[] = {1, 0, 1};
  EXPECT_EQ(to_vector(cl_idlist2cpos_oldstyle(a, ids, 3, 0, &size), size),
            (std::vector<int>{1, 9, 0, 4, 8, 1, 9}));
  EXPECT_EQ(to_vector(cl_idlist2cpos_oldstyle(a, ids, 3, 1, &size), size),
            (std::vector<int>{0, 1, 1, 4, 8, 9, 9}));
  EXPECT_EQ(cl_idlist2cpos_oldstyle(a, ids, 0, 1, &size), nullptr);
  EXPECT_EQ(cl_errno, CDA_OK);
  EXPECT_EQ(size, 0);
  const int bad[] = {0, -1};
  EXPECT_EQ(cl_idlist2cpos_oldstyle(a, bad, 2, 1, &size), nullptr);
  EXPECT_EQ(cl_errno, CDA_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(cl_idlist2cpos_oldstyle(a, nullptr, 2, 1, &size), nullptr);
  EXPECT_EQ(cl_errno, CDA_NO_DATA);
}

TEST_P(SmallCorpusTest, PositionStreams) {
  Attribute *a = attr();
  PositionStream ps = cl_new_stream(a, 0);
  ASSERT_NE(ps, nullptr);
  int buf[2];
  ASSERT_EQ(cl_read_stream(ps, buf, 2), 2);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 4);
  ASSERT_EQ(cl_read_stream(ps, buf, 2), 1);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(cl_read_stream(ps, buf, 2), 0);
  EXPECT_EQ(cl_delete_stream(&ps), 1);
  EXPECT_EQ(ps, nullptr);

  EXPECT_EQ(cl_new_stream(a, 7), nullptr);
  EXPECT_EQ(cl_errno, CDA_ID_OUT_OF_RANGE);
}

TEST_P(SmallCorpusTest, RegexLookup) {
  Attribute *a = attr();
  int n = -1;
  EXPECT_EQ(to_vector(cl_regex2id(a, "a.*", 0, &n), n), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(to_vector(cl_regex2id(a, "THE|Cat", 1, &n), n), (std::vector<int>{0, 1}));
  EXPECT_EQ(to_vector(cl_regex2id(a, "", 0, &n), n), (std::vector<int>{3}));

  EXPECT_EQ(cl_regex2id(a, "zz", 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(cl_errno, CDA_OK);

  testing::internal::CaptureStderr();
  EXPECT_EQ(cl_regex2id(a, "(", 0, &n), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cl_errno, CDA_BAD_REGEX);
  EXPECT_EQ(n, 0);
  EXPECT_NE(err.find("Regex Compile Error: "), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Representations, SmallCorpusTest, ::testing::Values("word", "cword"));

// A folding scan keeps the forms it folded, and later scans with the same
// flags match them: every pattern and flag set gives, on the first scan
// and the second, what each
// string gives cl_regex_match (which always folds). The strings take every
// way of folding: ASCII words of every length, characters folded one by
// one, a combining mark (the whole string goes through GLib), invalid
// UTF-8 (matched as it stands) and, in latin1, the byte map.
TEST(PositionalTest, FoldingScansReuseTheirForms) {
  Lexicon lex;
  lex.strings = {"Sing", "SINGING", "a", "Ab", "ABCDEFGHIJ", "\xC3\x89T\xC3\x89",
                 "e\xCC\x81ING", "\xFFING", "Stra\xC3\x9F" "e", "xy", "RUNNING"};
  for (size_t i = 0; i < lex.strings.size(); i++) lex.sorted.push_back(static_cast<int>(i));
  std::sort(lex.sorted.begin(), lex.sorted.end(),
            [&](int a, int b) { return lex.strings[a] < lex.strings[b]; });
  std::vector<int32_t> tokens;
  for (size_t i = 0; i < lex.strings.size(); i++) tokens.push_back(static_cast<int32_t>(i));
  for (const char *charset : {"utf8", "latin1"}) {
    SCOPED_TRACE(charset);
    TestCorpus corpus({{"word", plain_files(lex, tokens)}}, charset);
    Attribute *a = corpus.attr("word");
    const int cs = cl_corpus_charset(corpus.corpus());
    for (const char *pattern : {".*ing", "s.*", "\xC3\xA9t\xC3\xA9", ".*\xC3\xA9.*", "[a-z]+",
                                ".*ss?e", "ab"}) {
      for (int flags = 1; flags <= 3; flags++) {
        SCOPED_TRACE(std::string(pattern) + " flags " + std::to_string(flags));
        std::vector<int> expected;
        CL_Regex rx = cl_new_regex(pattern, flags, cs);
        ASSERT_NE(rx, nullptr);
        testing::internal::CaptureStderr();  // invalid UTF-8 is reported
        for (size_t id = 0; id < lex.strings.size(); id++) {
          if (cl_regex_match(rx, lex.strings[id].c_str())) expected.push_back(static_cast<int>(id));
        }
        cl_delete_regex(rx);
        for (int round = 0; round < 2; round++) {
          int n = -1;
          EXPECT_EQ(to_vector(cl_regex2id(a, pattern, flags, &n), n), expected)
              << "round " << round;
          EXPECT_EQ(cl_errno, CDA_OK);
        }
        testing::internal::GetCapturedStderr();
      }
    }
    // Forms outlive no lexicon.
    drop_component(a, CID_LEXICON);
    int n = -1;
    EXPECT_EQ(cl_regex2id(a, ".*ing", 1, &n), nullptr);
    EXPECT_EQ(cl_errno, CDA_NO_DATA);
  }
}

// A pattern whose backtracking runs away is refused with CDA_BAD_REGEX and
// a message naming it, never answered with a silent partial list: at the
// first string beyond the engine's limits for it, or once the scan's budget
// is spent on strings that each need more than a cheap attempt.
TEST(PositionalTest, RegexLookupRefusesRunawayPatterns) {
  // (a*)*b tries every split of the a's before it fails at the "c", more
  // than a free attempt allows: each string is charged at least the limit of
  // the next attempt, four times as high.
  const std::string costly = "aaaaaaaaaaaabc";
  const int64_t charge = 4 * (cl::regex_match_limit(costly.size() + 5) / cl::kRegexFreeFraction);
  const int enough = static_cast<int>(cl::kRegexScanBudget / charge) + 2;
  auto lexicon = [&](int n) {
    Lexicon lex;
    for (int i = 0; i < n; i++) lex.strings.push_back(costly + std::to_string(10000 + i));
    lex.strings.push_back("aab");
    for (int i = 0; i <= n; i++) lex.sorted.push_back(i);
    return lex;
  };
  TestCorpus corpus({{"word", plain_files(kLexicon, kTokens)},
                     {"costly", plain_files(lexicon(enough), {0, enough})},
                     {"few", plain_files(lexicon(10), {0, 10})}});
  struct Case {
    const char *attribute;
    const char *pattern;
  };
  for (const Case &c : {Case{"word", "((((.*)*)*)*)*[0-9]"}, Case{"costly", "(a*)*b"}}) {
    SCOPED_TRACE(c.pattern);
    int n = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cl_regex2id(corpus.attr(c.attribute), c.pattern, 0, &n), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cl_errno, CDA_BAD_REGEX);
    EXPECT_EQ(n, 0);
    EXPECT_NE(std::string(cl_regex_error).find(c.pattern), std::string::npos) << cl_regex_error;
    EXPECT_NE(err.find("Regex Execute Error: "), std::string::npos) << err;
  }
  // Within the budget the same pattern is answered in full.
  int n = -1;
  EXPECT_EQ(to_vector(cl_regex2id(corpus.attr("few"), "(a*)*b(c1000[0-4])?", 0, &n), n),
            (std::vector<int>{0, 1, 2, 3, 4, 10}));
  EXPECT_EQ(cl_errno, CDA_OK);
}

TEST(PositionalTest, ArgumentAndMissingDataErrors) {
  TestCorpus corpus({{"word", plain_files(kLexicon, kTokens)}, {"bare", {}}});
  Attribute *s = corpus.attr("s", ATTYPE_STRUCTURAL);
  Attribute *bare = corpus.attr("bare");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(bare, nullptr);
  int freq, len, n;
  int ids[] = {0};
  int buf[4];
  // Every accessor, as an int: the result, or cl_errno when it returns a
  // pointer.
  const std::vector<std::pair<const char *, std::function<int(Attribute *)>>> calls = {
      {"cl_max_cpos", [](Attribute *a) { return cl_max_cpos(a); }},
      {"cl_max_id", [](Attribute *a) { return cl_max_id(a); }},
      {"cl_cpos2id", [](Attribute *a) { return cl_cpos2id(a, 0); }},
      {"cl_id2str", [](Attribute *a) { return cl_id2str(a, 0) ? 0 : cl_errno; }},
      {"cl_cpos2str", [](Attribute *a) { return cl_cpos2str(a, 0) ? 0 : cl_errno; }},
      {"cl_str2id", [](Attribute *a) { return cl_str2id(a, "the"); }},
      {"cl_id2strlen", [](Attribute *a) { return cl_id2strlen(a, 0); }},
      {"cl_id2freq", [](Attribute *a) { return cl_id2freq(a, 0); }},
      {"cl_idlist2freq", [&](Attribute *a) { return cl_idlist2freq(a, ids, 1); }},
      {"cl_id2all", [&](Attribute *a) { return cl_id2all(a, 0, &freq, &len) ? 0 : cl_errno; }},
      {"cl_sort2id", [](Attribute *a) { return cl_sort2id(a, 0); }},
      {"cl_id2sort", [](Attribute *a) { return cl_id2sort(a, 0); }},
      {"cl_id2cpos_oldstyle",
       [&](Attribute *a) { return cl_id2cpos_oldstyle(a, 0, &freq, nullptr, 0) ? 0 : cl_errno; }},
      {"cl_idlist2cpos_oldstyle",
       [&](Attribute *a) { return cl_idlist2cpos_oldstyle(a, ids, 1, 0, &n) ? 0 : cl_errno; }},
      {"cl_regex2id", [&](Attribute *a) { return cl_regex2id(a, "t.*", 0, &n) ? 0 : cl_errno; }},
      {"cl_new_stream", [&](Attribute *a) {
         PositionStream ps = cl_new_stream(a, 0);
         if (ps == nullptr) return cl_errno;
         cl_read_stream(ps, buf, 4);
         cl_delete_stream(&ps);
         return 0;
       }}};
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(nullptr), CDA_NULL_ATTRIBUTE);
    EXPECT_EQ(cl_errno, CDA_NULL_ATTRIBUTE);
    EXPECT_EQ(call(s), CDA_WRONG_ATTRIBUTE_TYPE);
    EXPECT_EQ(cl_errno, CDA_WRONG_ATTRIBUTE_TYPE);
    EXPECT_EQ(call(bare), CDA_NO_DATA);
    EXPECT_EQ(cl_errno, CDA_NO_DATA);
  }
  EXPECT_EQ(cl_sequence_compressed(nullptr), -1);
  EXPECT_EQ(cl_index_compressed(s), -2);
  EXPECT_EQ(cl_errno, CDA_WRONG_ATTRIBUTE_TYPE);
}

TEST(PositionalTest, RepresentationChoice) {
  Files both = merged(plain_files(kLexicon, kTokens), compressed_files(kLexicon, kTokens));
  TestCorpus corpus({{"both", both},
                     {"both2", both},
                     {"word", plain_files(kLexicon, kTokens)},
                     {"cword", compressed_files(kLexicon, kTokens)}});
  EXPECT_EQ(cl_sequence_compressed(corpus.attr("word")), 0);
  EXPECT_EQ(cl_index_compressed(corpus.attr("word")), 0);
  EXPECT_EQ(cl_sequence_compressed(corpus.attr("cword")), 1);
  EXPECT_EQ(cl_index_compressed(corpus.attr("cword")), 1);

  // Both on disk: the compressed files win while the plain ones are not
  // loaded, and the compressed stream stays in use once its descriptor is.
  Attribute *a = corpus.attr("both");
  EXPECT_EQ(cl_sequence_compressed(a), 1);
  EXPECT_EQ(cl_index_compressed(a), 1);
  EXPECT_EQ(cl_cpos2id(a, 9), 1);
  EXPECT_NE(a->pos.hc, nullptr);
  ASSERT_NE(ensure_component(a, CID_CORPUS, 0), nullptr);
  EXPECT_EQ(cl_sequence_compressed(a), 1);
  ASSERT_NE(ensure_component(a, CID_REVCORP, 0), nullptr);
  EXPECT_EQ(cl_index_compressed(a), 1);  // REVCIDX is not loaded yet
  ASSERT_NE(ensure_component(a, CID_REVCIDX, 0), nullptr);
  EXPECT_EQ(cl_index_compressed(a), 0);

  // A loaded plain stream is used from then on.
  Attribute *b = corpus.attr("both2");
  ASSERT_NE(ensure_component(b, CID_CORPUS, 0), nullptr);
  EXPECT_EQ(cl_sequence_compressed(b), 0);
  EXPECT_EQ(cl_cpos2id(b, 9), 1);
  EXPECT_EQ(b->pos.hc, nullptr);
}

// Writes v big-endian over item `item` of file.
void be32_at(Bytes *file, size_t item, int32_t v) {
  Bytes b = be32_image({v});
  std::copy(b.begin(), b.end(), file->begin() + 4 * item);
}

// An access to the word attribute of the small corpus with damaged files.
struct DamageCase {
  const char *what;
  bool compressed;
  std::function<void(Files *)> damage;
  std::function<int(Attribute *)> access;  // the result, or cl_errno for pointers
  int expected;
};

// Calls check for each case with the word attribute of a fresh corpus over
// the case's damaged files.
void for_each_damaged_corpus(const std::vector<DamageCase> &cases,
                             const std::function<void(const DamageCase &, Attribute *)> &check) {
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.what);
    Files files =
        c.compressed ? compressed_files(kLexicon, kTokens) : plain_files(kLexicon, kTokens);
    c.damage(&files);
    TestCorpus corpus({{"word", files}});
    Attribute *a = corpus.attr("word");
    ASSERT_NE(a, nullptr);
    check(c, a);
  }
}

// Damaged files: every access that would leave a file, or hand out an id
// outside the lexicon, ends in an error instead.
TEST(PositionalTest, DamagedFilesGiveErrors) {
  auto id2str = [](int id) {
    return [id](Attribute *a) { return cl_id2str(a, id) ? 0 : cl_errno; };
  };
  auto id2cpos = [](int id) {
    return [id](Attribute *a) {
      int f;
      int *p = cl_id2cpos_oldstyle(a, id, &f, nullptr, 0);
      free(p);
      return p ? 0 : cl_errno;
    };
  };
  auto stream = [](int id) {
    return [id](Attribute *a) {
      PositionStream ps = cl_new_stream(a, id);
      if (ps == nullptr) return cl_errno;
      int buf[16];
      int rc = cl_read_stream(ps, buf, 16);
      cl_delete_stream(&ps);
      return rc < 0 ? rc : 0;
    };
  };
  const std::vector<DamageCase> cases = {
      {"string offset past the lexicon", false,
       [&](Files *f) { be32_at(&(*f)[".lexicon.idx"], 6, 1000); }, id2str(6),
       CDA_INCONSISTENT_DATA},
      {"negative string offset", false, [&](Files *f) { be32_at(&(*f)[".lexicon.idx"], 0, -4); },
       id2str(0), CDA_INCONSISTENT_DATA},
      {"lexicon without its last NUL", false, [](Files *f) { (*f)[".lexicon"].pop_back(); },
       id2str(6), CDA_INCONSISTENT_DATA},
      {"sorted index names an id outside the lexicon", false,
       [&](Files *f) { be32_at(&(*f)[".lexicon.srt"], 3, 77); },
       [](Attribute *a) { return cl_str2id(a, "a"); }, CDA_INCONSISTENT_DATA},
      {"sorted index shorter than the lexicon", false,
       [](Files *f) { (*f)[".lexicon.srt"].resize(8); },
       [](Attribute *a) { return cl_str2id(a, "the"); }, CDA_INCONSISTENT_DATA},
      {"token outside the lexicon", false, [&](Files *f) { be32_at(&(*f)[".corpus"], 3, 7); },
       [](Attribute *a) {
         cl_max_id(a);  // loads the lexicon index
         return cl_cpos2id(a, 3);
       },
       CDA_INCONSISTENT_DATA},
      {"negative frequency", false, [&](Files *f) { be32_at(&(*f)[".corpus.cnt"], 1, -2); },
       id2cpos(1), CDA_INCONSISTENT_DATA},
      {"frequency above the corpus size", false,
       [&](Files *f) { be32_at(&(*f)[".corpus.cnt"], 1, 11); }, id2cpos(1), CDA_INCONSISTENT_DATA},
      {"group runs past the reverse index", false,
       [&](Files *f) { be32_at(&(*f)[".corpus.rdx"], 6, 10); }, id2cpos(6), CDA_INCONSISTENT_DATA},
      {"position beyond the corpus", false, [&](Files *f) { be32_at(&(*f)[".corpus.rev"], 2, 10); },
       id2cpos(0), CDA_INCONSISTENT_DATA},
      {"stream over a position beyond the corpus", false,
       [&](Files *f) { be32_at(&(*f)[".corpus.rev"], 2, 10); }, stream(0), CDA_INCONSISTENT_DATA},
      {"descriptor shorter than its header", true, [](Files *f) { (*f)[".hcd"].resize(399); },
       [](Attribute *a) { return cl_cpos2id(a, 0); }, CDA_NO_DATA},
      {"block offset past the stream", true, [&](Files *f) { be32_at(&(*f)[".huf.syn"], 0, 99); },
       [](Attribute *a) { return cl_cpos2id(a, 0); }, CDA_INCONSISTENT_DATA},
      {"sync file shorter than the blocks", true, [](Files *f) { (*f)[".huf.syn"].clear(); },
       [](Attribute *a) { return cl_cpos2id(a, 0); }, CDA_INCONSISTENT_DATA},
      {"truncated token stream", true, [](Files *f) { (*f)[".huf"].resize(1); },
       [](Attribute *a) { return cl_cpos2id(a, 9); }, CDA_INCONSISTENT_DATA},
      {"descriptor claims more tokens than coded", true,
       [&](Files *f) { be32_at(&(*f)[".hcd"], 1, 1000); },
       [](Attribute *a) { return cl_cpos2id(a, 500); }, CDA_INCONSISTENT_DATA},
      {"symbol table names an id outside the lexicon", true,
       [&](Files *f) {
         for (size_t i = 100; i < (*f)[".hcd"].size() / 4; i++) be32_at(&(*f)[".hcd"], i, 7);
       },
       [](Attribute *a) { return cl_cpos2id(a, 0); }, CDA_INCONSISTENT_DATA},
      {"index offset past the Golomb codes", true,
       [&](Files *f) { be32_at(&(*f)[".crx"], 0, 1 << 20); }, id2cpos(0), CDA_INCONSISTENT_DATA},
      {"truncated Golomb codes", true, [](Files *f) { (*f)[".crc"].resize(1); }, id2cpos(6),
       CDA_INCONSISTENT_DATA},
      {"stream over truncated Golomb codes", true, [](Files *f) { (*f)[".crc"].resize(1); },
       stream(6), CDA_INCONSISTENT_DATA},
  };
  for_each_damaged_corpus(cases, [](const DamageCase &c, Attribute *a) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.access(a), c.expected);
    EXPECT_EQ(cl_errno, c.expected);
    testing::internal::GetCapturedStderr();
  });
}

// A damaged frequency is caught before anything is allocated for it: no
// count may ask for more memory than the files that would fill it can
// justify (under a memory limit cl_malloc ends the process). Each access
// runs in a child that may allocate 256 MB at most; a repeated id is no
// damage, even when the repeats add up beyond the corpus size.
TEST(PositionalTest, DamagedFrequenciesAskForNoMemory) {
  auto huge_corpus = [&](Files *f) { be32_at(&(*f)[".hcd"], 1, INT32_MAX); };
  // Token stream compressed, reverse index plain.
  auto mixed = [](Files *f) {
    Files plain = plain_files(kLexicon, kTokens);
    for (const char *suffix : {".corpus.rev", ".corpus.rdx"}) (*f)[suffix] = plain[suffix];
    f->erase(".crc");
    f->erase(".crx");
  };
  auto list = [](std::vector<int> ids) {
    return [ids](Attribute *a) {
      int n = -1;
      int *p = cl_idlist2cpos_oldstyle(a, ids.data(), static_cast<int>(ids.size()), 1, &n);
      free(p);
      return p != nullptr ? n : cl_errno;
    };
  };
  auto one = [](int id) {
    return [id](Attribute *a) {
      int n = -1;
      int *p = cl_id2cpos_oldstyle(a, id, &n, nullptr, 0);
      free(p);
      return p != nullptr ? n : cl_errno;
    };
  };
  // The access gives the number of positions found, or cl_errno.
  const std::vector<DamageCase> cases = {
      {"a list with a count of 2^30", false,
       [&](Files *f) { be32_at(&(*f)[".corpus.cnt"], 1, 1 << 30); }, list({0, 1}),
       CDA_INCONSISTENT_DATA},
      {"counts of distinct ids adding up beyond the corpus", false,
       [&](Files *f) { be32_at(&(*f)[".corpus.cnt"], 1, 9); }, list({0, 1}), CDA_INCONSISTENT_DATA},
      {"an id repeated beyond the corpus size", false, [](Files *) {}, list({0, 0, 0, 0}), 12},
      {"2^30 positions in a compressed index of a few bytes", true,
       [&](Files *f) {
         huge_corpus(f);
         be32_at(&(*f)[".corpus.cnt"], 0, 1 << 30);
       },
       one(0), CDA_INCONSISTENT_DATA},
      {"a list with 2^30 positions in a compressed index", true,
       [&](Files *f) {
         huge_corpus(f);
         be32_at(&(*f)[".corpus.cnt"], 0, 1 << 30);
       },
       list({0}), CDA_INCONSISTENT_DATA},
      {"2^30 positions in a plain index of 10", true,
       [&](Files *f) {
         mixed(f);
         huge_corpus(f);
         be32_at(&(*f)[".corpus.cnt"], 0, 1 << 30);
       },
       one(0), CDA_INCONSISTENT_DATA},
  };
  for_each_damaged_corpus(cases, [](const DamageCase &c, Attribute *a) {
    std::optional<int> result =
        cl::testing::run_with_memory_limit(256 << 20, [&] { return c.access(a); });
    ASSERT_TRUE(result.has_value()) << "the access asked for more memory than the limit";
    EXPECT_EQ(*result, c.expected);
  });
}

// cl_str2id answers from a hash index once an attribute has seen enough
// lookups. Its answers (result and cl_errno) must never change when the
// index takes over, on a sound lexicon and on damaged ones, where the index
// must stand aside and leave the binary search its own results.
TEST(PositionalTest, StringIndexAnswersLikeTheBinarySearch) {
  auto be32_at = [](Bytes *file, size_t item, int32_t v) {
    Bytes b = be32_image({v});
    std::copy(b.begin(), b.end(), file->begin() + 4 * item);
  };
  struct Case {
    const char *what;
    std::function<void(Files *)> damage;
  };
  const Case cases[] = {
      {"sound lexicon", [](Files *) {}},
      // "a" and "ab" swapped: the search misses some strings.
      {"sorted index out of order",
       [&](Files *f) {
         be32_at(&(*f)[".lexicon.srt"], 3, 5);
         be32_at(&(*f)[".lexicon.srt"], 4, 4);
       }},
      {"an id listed twice", [&](Files *f) { be32_at(&(*f)[".lexicon.srt"], 4, 4); }},
      {"an id outside the lexicon", [&](Files *f) { be32_at(&(*f)[".lexicon.srt"], 6, 99); }},
      {"sorted index too short", [](Files *f) { (*f)[".lexicon.srt"].resize(20); }},
      {"string offset past the lexicon", [&](Files *f) { be32_at(&(*f)[".lexicon.idx"], 1, 999); }},
  };
  // Fewer queries than the smallest threshold: the first round is all
  // binary search, the later rounds use the index where there is one.
  std::vector<std::string> queries(kLexicon.strings.begin(), kLexicon.strings.end());
  for (const char *absent : {"b", "th", "thee", "\xE9"}) queries.push_back(absent);
  ASSERT_LT(static_cast<int64_t>(queries.size()), cl::lexicon_index_threshold(7));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Files files = plain_files(kLexicon, kTokens);
    c.damage(&files);
    TestCorpus corpus({{"word", files}});
    Attribute *a = corpus.attr("word");
    std::vector<std::pair<int, int>> first;
    for (int round = 0; round < 4; round++) {
      for (size_t q = 0; q < queries.size(); q++) {
        int id = cl_str2id(a, queries[q].c_str());
        if (round == 0) {
          first.emplace_back(id, cl_errno);
        } else {
          ASSERT_EQ(std::make_pair(id, cl_errno), first[q]) << "round " << round << ", " << q;
        }
      }
    }
  }
}

// Thousands of random strings: probing past colliding slots, absent strings
// that share a hash slot with present ones, and a lookup after the lexicon
// index has been dropped.
TEST(PositionalTest, StringIndexOnALargeLexicon) {
  std::mt19937 rng(11);
  Lexicon lex;
  std::set<std::string> seen;
  while (lex.strings.size() < 5000) {
    std::string s;
    for (int k = 1 + static_cast<int>(rng() % 14); k > 0; k--) s += "abcdefgh\xC3\xA9"[rng() % 10];
    if (seen.insert(s).second) lex.strings.push_back(s);
  }
  for (int32_t id = 0; id < static_cast<int32_t>(lex.strings.size()); id++) {
    lex.sorted.push_back(id);
  }
  std::sort(lex.sorted.begin(), lex.sorted.end(), [&](int32_t x, int32_t y) {
    return cl_strcmp(lex.strings[x].c_str(), lex.strings[y].c_str()) < 0;
  });
  TestCorpus corpus({{"word", plain_files(lex, {0, 1, 2})}});
  Attribute *a = corpus.attr("word");
  for (int round = 0; round < 3; round++) {
    for (int id = 0; id < static_cast<int>(lex.strings.size()); id++) {
      ASSERT_EQ(cl_str2id(a, lex.strings[id].c_str()), id);
      std::string absent = lex.strings[id] + "z";
      ASSERT_EQ(cl_str2id(a, absent.c_str()), CDA_NO_SUCH_STRING);
    }
  }
  drop_component(a, CID_LEXSRT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cl_str2id(a, lex.strings[0].c_str()), CDA_NO_DATA);
  testing::internal::GetCapturedStderr();
}

// A scan decodes the next block along with the current one. A damaged
// block must fail only where it is read, and a block kept aside must be
// forgotten with the stream it came from.
TEST(PositionalTest, ScanLooksAheadWithoutChangingResults) {
  Lexicon lex;
  for (int i = 0; i < 50; i++) lex.strings.push_back("w" + std::to_string(i));
  for (int i = 0; i < 50; i++) lex.sorted.push_back(i);
  std::sort(lex.sorted.begin(), lex.sorted.end(), [&](int x, int y) {
    return cl_strcmp(lex.strings[x].c_str(), lex.strings[y].c_str()) < 0;
  });
  std::vector<int32_t> tokens(CL_HUFF_SYNC * 20);
  for (size_t i = 0; i < tokens.size(); i++) tokens[i] = static_cast<int32_t>((i * i + i / 7) % 50);
  Files files = compressed_files(lex, tokens);
  Bytes bad = be32_image({1 << 30});
  std::copy(bad.begin(), bad.end(), files[".huf.syn"].begin() + 4 * 5);  // block 5
  TestCorpus corpus({{"cword", files}});
  Attribute *a = corpus.attr("cword");
  for (int p = 0; p < static_cast<int>(tokens.size()); p++) {
    int expected = p / CL_HUFF_SYNC == 5 ? CDA_INCONSISTENT_DATA : tokens[p];
    ASSERT_EQ(cl_cpos2id(a, p), expected) << p;
  }
  // Reading into block 8 keeps block 9 aside; without the stream it is gone.
  for (int p = 7 * CL_HUFF_SYNC; p < 8 * CL_HUFF_SYNC + 3; p++)
    ASSERT_EQ(cl_cpos2id(a, p), tokens[p]);
  drop_component(a, CID_CIS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cl_cpos2id(a, 9 * CL_HUFF_SYNC), CDA_NO_DATA);
  testing::internal::GetCapturedStderr();
}

TEST(PositionalTest, LastStringLengthIgnoresPaddingAfterIt) {
  Files files = plain_files(kLexicon, kTokens);
  files[".lexicon"].insert(files[".lexicon"].end(), 5, 0);
  TestCorpus corpus({{"word", files}});
  Attribute *a = corpus.attr("word");
  EXPECT_EQ(cl_id2strlen(a, 6), 2);
  EXPECT_EQ(cl_id2strlen(a, 5), 2);
}

TEST(PositionalTest, EmptyCorpus) {
  TestCorpus corpus({{"word", plain_files({{}, {}}, {})}});
  Attribute *a = corpus.attr("word");
  EXPECT_EQ(cl_max_cpos(a), 0);
  EXPECT_EQ(cl_max_id(a), 0);
  EXPECT_EQ(cl_cpos2id(a, 0), CDA_POSITION_OUT_OF_RANGE);
  int freq = 42;
  EXPECT_EQ(cl_id2cpos_oldstyle(a, 0, &freq, nullptr, 0), nullptr);
  EXPECT_EQ(cl_errno, CDA_OK);
  EXPECT_EQ(freq, 42);
  EXPECT_EQ(cl_str2id(a, ""), CDA_NO_SUCH_STRING);
}

// 300 tokens: blocks 0 and 1 hold 128 tokens, block 2 the last 44.
class BlockCacheTest : public ::testing::Test {
 protected:
  static std::vector<int32_t> tokens() {
    std::vector<int32_t> t(300);
    for (int i = 0; i < 300; i++) t[i] = (i * 7 + i / 13) % 5;
    return t;
  }
  BlockCacheTest()
      : corpus_(
            {{"cword", compressed_files({{"a", "b", "c", "d", "e"}, {0, 1, 2, 3, 4}}, tokens())}}) {
  }
  TestCorpus corpus_;
};

TEST_F(BlockCacheTest, DecodesEachBlockOnlyWhenNeeded) {
  Attribute *a = corpus_.attr("cword");
  std::vector<int32_t> t = tokens();
  EXPECT_EQ(cl_max_cpos(a), 300);
  EXPECT_EQ(a->pos.this_block_nr, -1);

  uint64_t before = cl::huff_blocks_decoded;
  EXPECT_EQ(cl_cpos2id(a, 299), t[299]);
  EXPECT_EQ(a->pos.this_block_nr, 2);
  EXPECT_EQ(cl::huff_blocks_decoded - before, 1u);
  for (int p = 256; p < 300; p++) EXPECT_EQ(cl_cpos2id(a, p), t[p]);
  EXPECT_EQ(cl::huff_blocks_decoded - before, 1u);
  EXPECT_EQ(cl_cpos2id(a, 300), CDA_POSITION_OUT_OF_RANGE);
  EXPECT_EQ(a->pos.this_block_nr, 2);

  before = cl::huff_blocks_decoded;
  for (int p = 0; p < 128; p++) EXPECT_EQ(cl_cpos2id(a, p), t[p]);
  EXPECT_EQ(cl::huff_blocks_decoded - before, 1u);

  before = cl::huff_blocks_decoded;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(cl_cpos2id(a, 200), t[200]);
    EXPECT_EQ(cl_cpos2id(a, 5), t[5]);
  }
  EXPECT_EQ(cl::huff_blocks_decoded - before, 6u);
}

// A corpus big enough for many blocks and long codes, with both
// representations side by side: every accessor must give identical results.
TEST(PositionalTest, CompressedAndPlainAgree) {
  std::mt19937 rng(7);
  Lexicon lex;
  const int types = 600;
  for (int i = 0; i < types; i++) {
    std::string s = "w" + std::to_string(i);
    if (i % 7 == 0) s += "\xE4";
    lex.strings.push_back(s);
  }
  for (int i = 0; i < types; i++) lex.sorted.push_back(i);
  std::sort(lex.sorted.begin(), lex.sorted.end(), [&](int x, int y) {
    return cl_strcmp(lex.strings[x].c_str(), lex.strings[y].c_str()) < 0;
  });
  std::vector<int32_t> tokens(20000);
  for (int32_t &t : tokens) {
    // Roughly Zipfian: small ids dominate, the rare ones get long codes.
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    t = std::min(types - 1, static_cast<int>(std::pow(types, u * u * u)) - 1);
  }
  tokens[tokens.size() - 1] = types - 1;
  TestCorpus corpus({{"word", plain_files(lex, tokens)}, {"cword", compressed_files(lex, tokens)}});
  Attribute *w = corpus.attr("word");
  Attribute *c = corpus.attr("cword");
  ASSERT_EQ(cl_max_cpos(c), cl_max_cpos(w));
  ASSERT_EQ(cl_max_id(c), cl_max_id(w));
  for (int p = 0; p < static_cast<int>(tokens.size()); p++) ASSERT_EQ(cl_cpos2id(c, p), tokens[p]);
  for (int i = 0; i < 2000; i++) {
    int p = static_cast<int>(rng() % tokens.size());
    ASSERT_EQ(cl_cpos2id(c, p), cl_cpos2id(w, p));
  }
  for (int id = 0; id < types; id++) {
    SCOPED_TRACE(id);
    ASSERT_EQ(cl_str2id(c, lex.strings[id].c_str()), id);
    int fw = -1, fc = -1;
    std::vector<int> pw = to_vector(cl_id2cpos_oldstyle(w, id, &fw, nullptr, 0), fw);
    ASSERT_EQ(cl_errno, CDA_OK);
    std::vector<int> pc = to_vector(cl_id2cpos_oldstyle(c, id, &fc, nullptr, 0), fc);
    ASSERT_EQ(cl_errno, CDA_OK);
    ASSERT_EQ(pc, pw);
    ASSERT_EQ(fc, cl_id2freq(w, id));
    // Streams in odd chunk sizes cross code and byte boundaries.
    PositionStream ps = cl_new_stream(c, id);
    ASSERT_NE(ps, nullptr);
    std::vector<int> streamed;
    int buf[7];
    int chunk = 1 + id % 7;
    for (int n; (n = cl_read_stream(ps, buf, chunk)) > 0;)
      streamed.insert(streamed.end(), buf, buf + n);
    cl_delete_stream(&ps);
    ASSERT_EQ(streamed, pw);
  }
  int nw = 0, nc = 0;
  std::vector<int> rw = to_vector(cl_regex2id(w, "w1.*", 0, &nw), nw);
  std::vector<int> rc = to_vector(cl_regex2id(c, "w1.*", 0, &nc), nc);
  EXPECT_EQ(rc, rw);
  const int ids[] = {3, 0, 599, 3};
  int sw = 0, sc = 0;
  EXPECT_EQ(to_vector(cl_idlist2cpos_oldstyle(c, ids, 4, 1, &sc), sc),
            to_vector(cl_idlist2cpos_oldstyle(w, ids, 4, 1, &sw), sw));
}

}  // namespace

// The test corpora built by zel-encode: the compressed copies of mini
// (mini_c with both representations, mini_z with the compressed ones only)
// must answer every accessor as the plain corpus does.
TEST(EncodedCorporaTest, CompressedCopiesAnswerLikeThePlainCorpus) {
  const std::string registry = std::string(ZEL_BINARY_DIR) + "/tests/registry";
  if (!std::filesystem::exists(registry + "/mini_z")) GTEST_SKIP() << "no test corpora";
  testing::internal::CaptureStderr();  // mapping traces
  Corpus *plain = cl_new_corpus(registry.c_str(), "mini");
  ASSERT_NE(plain, nullptr);
  for (const char *copy : {"mini_c", "mini_z"}) {
    Corpus *packed = cl_new_corpus(registry.c_str(), copy);
    ASSERT_NE(packed, nullptr);
    for (const char *name : {"word", "lemma", "pos"}) {
      SCOPED_TRACE(std::string(copy) + "." + name);
      Attribute *p = cl_new_attribute(plain, name, ATTYPE_POSITIONAL);
      Attribute *c = cl_new_attribute(packed, name, ATTYPE_POSITIONAL);
      ASSERT_NE(p, nullptr);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(cl_sequence_compressed(p), 0);
      EXPECT_EQ(cl_sequence_compressed(c), 1);
      EXPECT_EQ(cl_index_compressed(c), 1);
      int size = cl_max_cpos(p);
      int types = cl_max_id(p);
      ASSERT_GT(size, 0);
      ASSERT_EQ(cl_max_cpos(c), size);
      ASSERT_EQ(cl_max_id(c), types);
      for (int pos = 0; pos < size; pos++) {
        ASSERT_EQ(cl_cpos2id(c, pos), cl_cpos2id(p, pos)) << pos;
      }
      // The thread-safe reader decodes the same blocks, the last one short.
      cl::TokenStream plain_stream, stream;
      ASSERT_TRUE(plain_stream.Open(p));
      EXPECT_FALSE(plain_stream.compressed());
      ASSERT_TRUE(stream.Open(c));
      ASSERT_TRUE(stream.compressed());
      int32_t block_ids[CL_HUFF_SYNC];
      const int blocks = (size + CL_HUFF_SYNC - 1) / CL_HUFF_SYNC;
      for (int b = 0; b < blocks; b++) {
        ASSERT_EQ(stream.DecodeBlock(b, block_ids), CDA_OK);
        for (int pos = b * CL_HUFF_SYNC; pos < std::min(size, (b + 1) * CL_HUFF_SYNC); pos++) {
          ASSERT_EQ(block_ids[pos % CL_HUFF_SYNC], cl_cpos2id(p, pos)) << pos;
        }
      }
      EXPECT_EQ(stream.DecodeBlock(blocks, block_ids), CDA_POSITION_OUT_OF_RANGE);
      EXPECT_EQ(stream.DecodeBlock(-1, block_ids), CDA_POSITION_OUT_OF_RANGE);
      for (int pos = size - 1; pos >= 0; pos -= 37) {
        ASSERT_STREQ(cl_cpos2str(c, pos), cl_cpos2str(p, pos)) << pos;
      }
      for (int id = 0; id < types; id++) {
        ASSERT_STREQ(cl_id2str(c, id), cl_id2str(p, id));
        ASSERT_EQ(cl_str2id(c, cl_id2str(p, id)), id);
        ASSERT_EQ(cl_id2strlen(c, id), cl_id2strlen(p, id));
        ASSERT_EQ(cl_id2freq(c, id), cl_id2freq(p, id));
        ASSERT_EQ(cl_sort2id(c, id), cl_sort2id(p, id));
        int fp = -1, fc = -1;
        std::vector<int> lp = to_vector(cl_id2cpos_oldstyle(p, id, &fp, nullptr, 0), fp);
        std::vector<int> lc = to_vector(cl_id2cpos_oldstyle(c, id, &fc, nullptr, 0), fc);
        ASSERT_EQ(lc, lp) << id;
        ASSERT_EQ(static_cast<int>(lp.size()), cl_id2freq(p, id));
        PositionStream ps = cl_new_stream(c, id);
        ASSERT_NE(ps, nullptr);
        std::vector<int> streamed;
        int buf[3];
        for (int n; (n = cl_read_stream(ps, buf, 3)) > 0;)
          streamed.insert(streamed.end(), buf, buf + n);
        cl_delete_stream(&ps);
        ASSERT_EQ(streamed, lp) << id;
      }
      int np = 0, nc = 0;
      EXPECT_EQ(to_vector(cl_regex2id(c, "[a-m].*", 1, &nc), nc),
                to_vector(cl_regex2id(p, "[a-m].*", 1, &np), np));
      std::vector<int> all(types);
      for (int id = 0; id < types; id++) all[id] = id;
      int sp = 0, sc = 0;
      std::vector<int> every = to_vector(cl_idlist2cpos_oldstyle(c, all.data(), types, 1, &sc), sc);
      EXPECT_EQ(every, to_vector(cl_idlist2cpos_oldstyle(p, all.data(), types, 1, &sp), sp));
      EXPECT_EQ(static_cast<int>(every.size()), size);
    }
    cl_delete_corpus(packed);
  }
  cl_delete_corpus(plain);
  testing::internal::GetCapturedStderr();
}
