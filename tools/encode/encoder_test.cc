/*
 * Runs the encoder's input parsing, option parsing, directory replacement and corpus verification
 * on small inputs built in place, often as a table of cases checked in a loop. Reader tests go
 * through read_vrt_text, which hands text to read_vrt as an in-memory file, while a RecordingSink
 * keeps the tokens and line numbers that come back. The last two tests work on real directories,
 * since they check what is on disk after a failed step or a damaged entry.
 */
#include "tools/encode/encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tools/encode/files.h"
#include "tools/encode/input.h"
#include "tools/encode/verify.h"

namespace zel::encode {
namespace {

TEST(parse_tag, Table) {
  struct {
    const char *line;
    bool tag;
    // For a tag, 's' marks a start tag, 'e' an end tag and 'x' an element closed in itself, like
    // the pb case.
    char kind;
    const char *element;
    size_t attributes;
    // An unclosed quote still counts as a tag: the case with id="1 yields a start tag with no
    // attributes and this flag set.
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
    ASSERT_EQ(c.tag, parse_tag(c.line, true, &kind, &element, &attrs, &malformed)) << c.line;
    // For a line that is no tag only the return value counts, so the outputs are not compared.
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
  parse_tag("<text id='a&amp;b'>", true, &kind, &element, &attrs, &malformed);
  EXPECT_EQ("a&b", attrs[0].second);
  // attrs still holds the decoded pair from the call above, so the next check passes only if
  // parse_tag replaces old attributes instead of appending to them.
  parse_tag("<text id='a&amp;b'>", false, &kind, &element, &attrs, &malformed);
  EXPECT_EQ("a&amp;b", attrs[0].second);
}

TEST(decode_xml_entities, FiveEntitiesOnly) {
  std::string buf;
  EXPECT_EQ("<a> & \"b\" 'c' &nbsp; &",
            decode_xml_entities("&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &nbsp; &", &buf));
  // buf was already used by the first call, and nothing of that text may show up here.
  EXPECT_EQ("plain", decode_xml_entities("plain", &buf));
}

// Records tokens as their columns joined with '|', and their lines.
class RecordingSink : public TokenSink {
 public:
  bool Token(const std::vector<std::string_view> &values, const Location &where) override {
    std::string t;
    // The bar goes in only when t already has text: "c" and "" give "c|", but "" and "b" give just
    // "b". Copying the views into strings keeps the record independent of the reader's memory.
    for (std::string_view v : values) t += (t.empty() ? "" : "|") + std::string(v);
    tokens.push_back(t);
    lines.push_back(where.line);
    return true;
  }
  // Tags are not recorded, so a test sees them only through the line numbers of later tokens.
  void StartTag(std::string_view, const TagAttributes &, const Location &) override {}
  void EndTag(std::string_view, const Location &) override {}
  void EndOfInput(const Location &) override {}
  std::vector<std::string> tokens;
  std::vector<int64_t> lines;
};

// Reads |text| as the VRT file "in.vrt"; false with *error.
bool read_vrt_text(std::string text, const InputOptions &options, RecordingSink *sink,
                   std::string *error) {
  // text is taken by value, so its buffer is writable and lives until fclose. Passing the size
  // lets NUL bytes inside it reach the reader.
  FILE *in = fmemopen(text.data(), text.size(), "rb");
  if (in == nullptr) return *error = "fmemopen failed", false;
  Diagnostics diag;
  int64_t bytes = 0;
  bool ok = read_vrt(in, "in.vrt", options, sink, &diag, &bytes, error);
  fclose(in);
  return ok;
}

TEST(read_vrt, RejectsInvalidTextInEveryPartOfALine) {
  // NUL bytes and bad sequences in the first eight bytes, in later ones and
  // in the tail; the same lines in latin1, where only NUL is invalid.
  struct {
    // Cases with a NUL give their length, since a plain literal would end there. In the 9-byte
    // case the NUL is the first byte after a full group of eight.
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
      InputOptions options;
      options.charset = charset;
      RecordingSink sink;
      std::string error;
      bool ok = read_vrt_text("first\n" + c.line + "\nlast\n", options, &sink, &error);
      bool expected = charset == utf8 ? c.utf8_ok : c.latin1_ok;
      EXPECT_EQ(expected, ok) << c.line << " " << charset;
      if (!expected) {
        EXPECT_NE(std::string::npos, error.find("in.vrt:2: not valid")) << error;
      }
    }
  }
}

TEST(read_vrt, EndsLinesAtLfCrLfAndLoneCr) {
  // The reader's first block is 1 MB: |block| ends with the CR of a CR LF.
  std::string block((1 << 20) - 1, 'x');
  struct {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<int64_t> lines;
  } cases[] = {
      {"a\tb\nc\n", {"a|b", "c|"}, {1, 2}},
      {"a\tb\r\nc\r\n", {"a|b", "c|"}, {1, 2}},
      {"a\tb\rc\r", {"a|b", "c|"}, {1, 2}},
      {"a\rb\r\r\nc\n\rd", {"a|", "b|", "c|", "d|"}, {1, 2, 4, 6}},
      {"<s>\r<!-- x\r-->\rw\r</s>\r", {"w|"}, {4}},
      {block + "\r\nb\r", {block + "|", "b|"}, {1, 2}},
  };
  InputOptions options;
  // With two columns expected, a line with one value gets an empty second one, hence "c|".
  options.columns = 2;
  for (auto &c : cases) {
    RecordingSink sink;
    std::string error;
    ASSERT_TRUE(read_vrt_text(c.text, options, &sink, &error)) << error;
    EXPECT_EQ(c.tokens, sink.tokens) << c.text.substr(0, 20);
    EXPECT_EQ(c.lines, sink.lines) << c.text.substr(0, 20);
  }
}

TEST(read_vrt, RefusesAnUnclosedComment) {
  InputOptions options;
  RecordingSink sink;
  std::string error;
  ASSERT_TRUE(read_vrt_text("a\n<!-- one\n--> b\n<!-- two -->\nc\n", options, &sink, &error));
  // The "b" after the closing mark is dropped with the rest of its line. This check must precede
  // the next read, which uses the same sink.
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), sink.tokens);
  EXPECT_FALSE(read_vrt_text("a\n<!-- one -->\n<!-- two\nb\nc\n", options, &sink, &error));
  EXPECT_EQ("in.vrt:3: the comment \"<!--\" is not closed by \"-->\"", error);
}

TEST(parse_encode_args, Errors) {
  // Apart from the fault under test, each case gives the required options, so no other error can
  // come first.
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
    // The pointers refer to the strings in c.args, which outlive the call.
    for (auto &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    EncodeOptions o;
    bool help;
    std::string error = parse_encode_args(static_cast<int>(argv.size()), argv.data(), &o, &help);
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
}

TEST(replace_dir, PutsTheOldDirectoryBackWhenPublishingFails) {
  namespace fs = std::filesystem;
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next step.
  auto write = [](const fs::path &p, const char *text) { std::ofstream(p) << text; };
  auto read = [](const fs::path &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (bool had_old : {false, true}) {
    for (bool published : {false, true}) {
      SCOPED_TRACE(std::string(had_old ? "old corpus" : "no old corpus") +
                   (published ? ", published" : ", not published"));
      // The process id keeps test runs that share a temporary directory apart.
      fs::path target = ::testing::TempDir() + "replace_dir_" + std::to_string(getpid());
      fs::remove_all(target);
      if (had_old) {
        fs::create_directory(target);
        write(target / "word.lexicon", "old");
      }
      std::string error, built;
      {
        ScratchDir scratch;
        ASSERT_TRUE(scratch.Create(target, "zel-tmp", &error)) << error;
        // Copied because the path is checked after the scratch object is gone.
        built = scratch.path();
        write(fs::path(built) / "word.lexicon", "new");
        bool ok = replace_dir(
            &scratch, target,
            [&](std::string *e) { return published || (*e = "cannot publish", false); }, &error);
        EXPECT_EQ(published, ok);
        if (!published) {
          EXPECT_EQ("cannot publish", error);
          // Undoing the move must bring the new files back to the scratch directory, not just
          // restore the target.
          EXPECT_EQ("new", read(fs::path(scratch.path()) / "word.lexicon"));
        }
      }
      EXPECT_FALSE(fs::exists(built));  // the scratch directory is gone either way
      if (published || had_old)
        EXPECT_EQ(published ? "new" : "old", read(target / "word.lexicon"));
      else
        EXPECT_FALSE(fs::exists(target));
      fs::remove_all(target);
    }
  }
}

TEST(verify_corpus, FindsADamagedFile) {
  zel::testing::ScratchDir dir("verify");
  std::string error;
  std::vector<std::unique_ptr<cl::PositionalBuilder>> positional;
  positional.push_back(std::make_unique<cl::PositionalBuilder>());
  ASSERT_TRUE(positional[0]->Open(dir.path(), "word", &error));
  // Five tokens at positions 0 to 4, with "a" at 0, 2 and 4, so one word has a list of several
  // occurrences.
  for (const char *w : {"a", "b", "a", "c", "a"}) positional[0]->Add(w);
  ASSERT_TRUE(positional[0]->Finish(true, &error)) << error;
  cl::StructuralBuilder s(true);
  s.Add(0, 2, "one");
  s.Add(3, 4, "two");
  ASSERT_TRUE(s.Write(dir.path() + "/s_id", &error));
  std::vector<std::pair<std::string, const cl::StructuralBuilder *>> structural = {{"s_id", &s}};
  BuiltCorpus built{"v", dir.path(), "utf8", true, &positional, &structural};
  // The intact corpus must pass first, so that the later message can only come from the edit.
  EXPECT_EQ("", verify_corpus(built));

  // Swap two entries of the uncompressed reverse index.
  std::fstream rev(dir.path() + "/word.corpus.rev",
                   std::ios::in | std::ios::out | std::ios::binary);
  // Offset 4 is the second four-byte entry, which becomes 4, high byte first. That is still a
  // valid position in this corpus, so a range check alone would not notice it.
  rev.seekp(4);
  rev.write("\0\0\0\4", 4);
  // Closing flushes the bytes, so verify_corpus finds them in the file.
  rev.close();
  EXPECT_NE(std::string::npos, verify_corpus(built).find("wrong occurrence list"));
}

}  // namespace
}  // namespace zel::encode
