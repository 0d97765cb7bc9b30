#include "tools/encode/encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "tools/encode/files.h"
#include "tools/encode/input.h"
#include "tools/encode/verify.h"

namespace zel::encode {
namespace {

TEST(ParseTag, Table) {
  struct {
    const char *line;
    bool tag;
    char kind;
    const char *element;
    size_t attributes;
    bool malformed;
  } cases[] = {
      {"<s>", true, 's', "s", 0, false},
      {"</s>", true, 'e', "s", 0, false},
      {"<pb n=\"3\"/>", true, 'x', "pb", 1, false},
      {"<text id='a&amp;b' lang=\"en\">  ", true, 's', "text", 2, false},
      {"<s id=\"1>", true, 's', "s", 0, true},
      {"<", false, 0, "", 0, false},
      {"<3", false, 0, "", 0, false},
      {"<=>", false, 0, "", 0, false},
      {"<a+b>", false, 0, "", 0, false},
  };
  for (auto &c : cases) {
    char kind = 0;
    std::string element;
    TagAttributes attrs;
    bool malformed = false;
    ASSERT_EQ(c.tag, ParseTag(c.line, true, &kind, &element, &attrs, &malformed)) << c.line;
    if (!c.tag) continue;
    EXPECT_EQ(c.kind, kind) << c.line;
    EXPECT_EQ(c.element, element) << c.line;
    EXPECT_EQ(c.attributes, attrs.size()) << c.line;
    EXPECT_EQ(c.malformed, malformed) << c.line;
  }
  char kind;
  std::string element;
  TagAttributes attrs;
  bool malformed;
  ParseTag("<text id='a&amp;b'>", true, &kind, &element, &attrs, &malformed);
  EXPECT_EQ("a&b", attrs[0].second);
  ParseTag("<text id='a&amp;b'>", false, &kind, &element, &attrs, &malformed);
  EXPECT_EQ("a&amp;b", attrs[0].second);
}

TEST(DecodeEntities, FiveEntitiesOnly) {
  std::string buf;
  EXPECT_EQ("<a> & \"b\" 'c' &nbsp; &",
            DecodeEntities("&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &nbsp; &", &buf));
  EXPECT_EQ("plain", DecodeEntities("plain", &buf));
}

class CountingSink : public TokenSink {
 public:
  bool Token(const std::vector<std::string_view> &, const Location &) override {
    tokens++;
    return true;
  }
  void StartTag(std::string_view, const TagAttributes &, const Location &) override {}
  void EndTag(std::string_view, const Location &) override {}
  void EndOfInput(const Location &) override {}
  int tokens = 0;
};

TEST(ReadVrt, RejectsInvalidTextInEveryPartOfALine) {
  // NUL bytes and bad sequences in the first eight bytes, in later ones and
  // in the tail; the same lines in latin1, where only NUL is invalid.
  struct {
    std::string line;
    bool utf8_ok, latin1_ok;
  } cases[] = {
      {"plain\tword and more", true, true},
      {"", true, true},
      {std::string("ab\0cdefghij", 11), false, false},
      {std::string("abcdefghij\0", 11), false, false},
      {std::string("abcdefgh\0", 9), false, false},
      {"caf\xC3\xA9 au lait", true, true},
      {"caf\xE9 au lait", false, true},
      {"abcdefghijk\xC3", false, true},
      {"surrogate \xED\xA0\xBF", false, true},
      {"\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", true, true},
  };
  for (auto &c : cases) {
    for (CorpusCharset charset : {utf8, latin1}) {
      std::string text = "first\n" + c.line + "\nlast\n";
      FILE *in = fmemopen(text.data(), text.size(), "rb");
      ASSERT_NE(nullptr, in);
      InputOptions options;
      options.charset = charset;
      CountingSink sink;
      Diagnostics diag;
      int64_t bytes = 0;
      std::string error;
      bool ok = ReadVrt(in, "in.vrt", options, &sink, &diag, &bytes, &error);
      fclose(in);
      bool expected = charset == utf8 ? c.utf8_ok : c.latin1_ok;
      EXPECT_EQ(expected, ok) << c.line << " " << charset;
      if (!expected) {
        EXPECT_NE(std::string::npos, error.find("in.vrt:2: not valid")) << error;
      }
    }
  }
}

TEST(ParseEncodeArgs, Errors) {
  struct {
    std::vector<std::string> args;
    const char *error;  // substring
  } cases[] = {
      {{"--data", "d", "--registry", "r"}, "--corpus ID is required"},
      {{"--corpus", "x y", "--data", "d", "--registry", "r"}, "invalid corpus name"},
      {{"--corpus", "c", "--data", "d", "--registry", "r", "--format", "xml"}, "unknown --format"},
      {{"--corpus", "c", "--data", "d", "--registry", "r", "--structure", "s:a,a"}, "used twice"},
      {{"--corpus", "c", "--data", "d", "--registry", "r", "--property", "k"}, "KEY=VALUE"},
      {{"--corpus", "c", "--data", "d", "--registry", "r", "--format", "conllu", "--attribute",
        "x"},
       "cannot be used with --format conllu"},
  };
  for (auto &c : cases) {
    std::vector<char *> argv = {const_cast<char *>("zel-encode")};
    for (auto &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    EncodeOptions o;
    bool help;
    std::string error = ParseEncodeArgs(static_cast<int>(argv.size()), argv.data(), &o, &help);
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
}

TEST(VerifyCorpus, FindsADamagedFile) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(dir.Create(::testing::TempDir() + "verify_test", "t", &error)) << error;
  std::vector<std::unique_ptr<cl::PositionalBuilder>> positional;
  positional.push_back(std::make_unique<cl::PositionalBuilder>());
  ASSERT_TRUE(positional[0]->Open(dir.path(), "word", &error));
  for (const char *w : {"a", "b", "a", "c", "a"}) positional[0]->Add(w);
  ASSERT_TRUE(positional[0]->Finish(true, &error)) << error;
  cl::StructuralBuilder s(true);
  s.Add(0, 2, "one");
  s.Add(3, 4, "two");
  ASSERT_TRUE(s.Write(dir.path() + "/s_id", &error));
  std::vector<std::pair<std::string, const cl::StructuralBuilder *>> structural = {{"s_id", &s}};
  BuiltCorpus built{"v", dir.path(), "utf8", true, &positional, &structural};
  EXPECT_EQ("", VerifyCorpus(built));

  // Swap two entries of the uncompressed reverse index.
  std::fstream rev(dir.path() + "/word.corpus.rev",
                   std::ios::in | std::ios::out | std::ios::binary);
  rev.seekp(4);
  rev.write("\0\0\0\4", 4);
  rev.close();
  EXPECT_NE(std::string::npos, VerifyCorpus(built).find("wrong occurrence list"));
}

}  // namespace
}  // namespace zel::encode
