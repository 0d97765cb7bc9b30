// Attributes and components: file name expansion, lazy loading, states.

#include "cl/attributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "cl/huffman.h"
#include "tests/support/environment.h"

namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Fixture that gives each test a corpus of its own in scratch directories: registry_ holds the
// registry file and data_ is the directory named as HOME. A test calls load() once with its
// declarations, writes component files into data_ as it needs them and then queries the
// attributes. Files can be written after load() because component data is fetched on demand. The
// tests and TearDown() share corpus_, so a second load() in one test would lose the pointer to the
// first corpus.
class AttributesTest : public ::testing::Test {
 protected:
  // A corpus "c" whose HOME is data_ and whose attributes come from decls.
  Corpus *load(const std::string &decls) {
    // The registry entry must exist before cl_new_corpus() looks for it. The text of decls is
    // appended as it is, so each declaration has to end in its own newline.
    registry_.write("c", "NAME \"C\"\nHOME " + data_.path() + "\n" + decls);
    // Messages from loading are held back and shown when the corpus turns out to be null.
    CaptureStderr();
    corpus_ = cl_new_corpus(registry_.path().c_str(), "c");
    std::string messages = GetCapturedStderr();
    // EXPECT rather than ASSERT, because the fatal form returns no value and so can't be used in a
    // function that returns a pointer.
    EXPECT_NE(nullptr, corpus_) << messages;
    return corpus_;
  }
  void TearDown() override {
    // The pointer is still null if a test ended before load(). The scratch directories are members
    // and outlive this call, so the files are still there while the corpus is deleted.
    if (corpus_ != nullptr) cl_delete_corpus(corpus_);
  }
  std::string data(const std::string &file) const { return data_.file(file); }

  cl::testing::ScratchDir registry_, data_;
  Corpus *corpus_ = nullptr;
};

// One attribute of each of the four types is declared without explicit paths, and the components
// it gets are compared with a table. No component files are written: the paths come from the
// declarations alone.
TEST_F(AttributesTest, DefaultComponentPaths) {
  load("ATTRIBUTE lemma\nSTRUCTURE s\nALIGNED to_fr\nDYNAMIC d(INT):INT \"x\"\n");
  // Each path is given as a suffix to the data directory, so the empty suffix of CID_DIR stands
  // for the directory itself.
  struct Expected {
    const char *attribute;
    int type;
    std::vector<std::pair<int, std::string>> paths;
  } expected[] = {
      {"lemma",
       ATTYPE_POSITIONAL,
       {{CID_DIR, ""},
        {CID_CORPUS, "/lemma.corpus"},
        {CID_REVCORP, "/lemma.corpus.rev"},
        {CID_REVCIDX, "/lemma.corpus.rdx"},
        {CID_FREQS, "/lemma.corpus.cnt"},
        {CID_LEXICON, "/lemma.lexicon"},
        {CID_LEXIDX, "/lemma.lexicon.idx"},
        {CID_LEXSRT, "/lemma.lexicon.srt"},
        {CID_CIS, "/lemma.huf"},
        {CID_CISCODE, "/lemma.hcd"},
        {CID_CISSYNC, "/lemma.huf.syn"},
        {CID_CRC, "/lemma.crc"},
        {CID_CRCIDX, "/lemma.crx"}}},
      {"s",
       ATTYPE_STRUCTURAL,
       {{CID_DIR, ""}, {CID_STRUC, "/s.rng"}, {CID_STRAVS, "/s.avs"}, {CID_STRAVX, "/s.avx"}}},
      {"to_fr",
       ATTYPE_ALIGNMENT,
       {{CID_DIR, ""}, {CID_ALIGN, "/to_fr.alg"}, {CID_XALIGN, "/to_fr.alx"}}},
      {"d", ATTYPE_DYNAMIC, {{CID_DIR, ""}}},
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.attribute);
    Attribute *attr = cl_new_attribute(corpus_, e.attribute, e.type);
    ASSERT_NE(nullptr, attr);
    int declared = 0;
    // Counting the non-null slots catches components that should not be there. Together with the
    // loop over the expected paths this makes the match exact in both directions.
    for (int cid = 0; cid < CID_COUNT; cid++) declared += attr->components[cid] != nullptr;
    EXPECT_EQ(static_cast<int>(e.paths.size()), declared);
    for (const auto &[cid, suffix] : e.paths) {
      ASSERT_NE(nullptr, attr->components[cid]) << cid_name(cid);
      EXPECT_EQ(data_.path() + suffix, attr->components[cid]->path) << cid_name(cid);
    }
    // DIR has a path but names a directory, and its expected state is ComponentMissing, not
    // ComponentOnDisk.
    EXPECT_EQ(ComponentMissing, component_state(attr, CID_DIR));
  }
}

// Checks what a "$" name in a path template turns into: an environment variable, an attribute
// property, the path of another component, or the bare name with a warning when nothing matches.
TEST_F(AttributesTest, TemplateVariables) {
  load("ATTRIBUTE word\n");
  Attribute *word = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
  Attribute *extra = setup_attribute(corpus_, strdup("extra"), ATTYPE_STRUCTURAL, nullptr);
  ASSERT_NE(nullptr, extra);
  zel::testing::SavedEnv saved_home("HOME");
  // HOME gets a fixed value so that the expected paths don't depend on the user who runs the test.
  // The last argument 1 replaces a value that is already set, so saved_home has to be constructed
  // first.
  setenv("HOME", "/home/tester", 1);
  // Here expected is both the returned name and the path recorded in the component. An empty
  // warning means that the messages are not checked for that row.
  struct Case {
    Attribute *attr;
    int cid;
    const char *tmpl;
    std::string expected;
    std::string warning;  // the variable named in the warning, if any
  } cases[] = {
      {extra, CID_STRUC, "$HOME/$ANAME.rng", "/home/tester/extra.rng", ""},
      {extra, CID_STRAVS, "$FOO/x", "FOO/x", "FOO"},
      {extra, CID_STRAVX, "$lower", "lower", ""},  // empty variable name, then text
      {extra, CID_ALIGN, "$APATH/$STRUC", data_.path() + "//home/tester/extra.rng", ""},
      // An existing path is returned unchanged whatever the template says.
      {word, CID_CORPUS, "/elsewhere", data_.path() + "/word.corpus", ""},
  };
  // The order of the rows matters: the "$APATH/$STRUC" row reads the path that the first row
  // recorded for CID_STRUC. That path starts with a slash of its own, hence the double slash in
  // the result.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tmpl);
    CaptureStderr();
    char *name = component_full_name(c.attr, c.cid, c.tmpl);
    std::string messages = GetCapturedStderr();
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(c.expected, name);
    ASSERT_NE(nullptr, c.attr->components[c.cid]) << "the name is recorded";
    EXPECT_EQ(c.expected, c.attr->components[c.cid]->path);
    if (!c.warning.empty()) {
      EXPECT_EQ("attributes:component_full_name(): Warning:\n  Can't reference to the value of " +
                    c.warning + " -- copying\n",
                messages);
    }
  }
}

TEST_F(AttributesTest, ExpansionEdgeCases) {
  load("ATTRIBUTE word\n");
  Attribute *attr = setup_attribute(corpus_, strdup("x"), ATTYPE_STRUCTURAL, nullptr);
  // A "$" that reaches the name through a directory is not expanded again.
  attr->path = strdup("/d$IR");
  CaptureStderr();
  // If the result were scanned again, "$IR" would be taken for a variable, and an unknown one
  // loses its "$" and causes a warning. The unchanged "$" and the empty stderr show that it was
  // not.
  EXPECT_STREQ("/d$IR/x.rng", component_full_name(attr, CID_STRUC, "$APATH/$ANAME.rng"));
  EXPECT_EQ("", GetCapturedStderr());

  CaptureStderr();
  // No component has the id 19, so the call fails before a name can be built.
  EXPECT_EQ(nullptr, component_full_name(attr, 19, nullptr));
  // The template is a slash and 9000 letters, 9001 bytes in all, which is over the limit of 8191.
  // The name is refused rather than cut off, and no component is recorded for it.
  EXPECT_EQ(nullptr, component_full_name(attr, CID_STRAVS, ("/" + std::string(9000, 'a')).c_str()));
  std::string messages = GetCapturedStderr();
  EXPECT_THAT(messages, HasSubstr("attributes:component_full_name(): Warning:\n"
                                  "  can't find component table entry for Component #19\n"));
  EXPECT_THAT(messages, HasSubstr("longer than 8191 bytes"));
  EXPECT_EQ(nullptr, attr->components[CID_STRAVS]);
}

// Four refused calls run under a single capture, so the expected text also fixes the order of
// their messages.
TEST_F(AttributesTest, DeclarationMessages) {
  load("ATTRIBUTE word\n");
  Attribute *word = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
  CaptureStderr();
  // A second declaration hands back the existing component and ignores the new path "/x"; the
  // check at the end of the test confirms that the old path survived.
  EXPECT_EQ(word->components[CID_CORPUS], declare_component(word, CID_CORPUS, "/x"));
  EXPECT_EQ(nullptr, declare_component(nullptr, CID_LEXICON, nullptr));
  declare_default_components(nullptr);
  EXPECT_EQ(nullptr,
            setup_attribute(corpus_, const_cast<char *>("word"), ATTYPE_POSITIONAL, nullptr));
  EXPECT_EQ(
      "attributes:declare_component(): Warning:\n  Component CORPUS of word declared twice\n"
      "attributes:declare_component(): \n"
      "  NULL attribute passed in declaration of LEXICON component\n"
      "attributes:declare_default_components(): \n"
      "  NULL attribute passed -- can't create defaults\n"
      "attributes:setup_attribute(): Warning: \n"
      "  Attribute word of type Positional Attribute already defined in corpus (null)\n",
      GetCapturedStderr());
  EXPECT_STREQ((data_.path() + "/word.corpus").c_str(), word->components[CID_CORPUS]->path);
}

// Follows components of one attribute through their states: declared without a file, on disk,
// loaded and finally dropped. Captured stderr serves as the evidence of when a file is really
// mapped.
TEST_F(AttributesTest, LazyLoadingAndStates) {
  load("ATTRIBUTE word\n");
  Attribute *word = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
  // These are the start offsets of the three strings in the lexicon below: "a" at 0, "bc" at 2 and
  // "def" at 5, each string taking one more byte for its NUL.
  data_.write_ints("word.lexicon.idx", {0, 2, 5});
  // The length 9 must be given, since a std::string built from the bare literal would end at the
  // first NUL.
  data_.write("word.lexicon", std::string("a\0bc\0def\0", 9));

  EXPECT_EQ(ComponentOnDisk, component_state(word, CID_LEXIDX));
  EXPECT_EQ(ComponentMissing, component_state(word, CID_LEXSRT));
  // Invalid covers two cases: a component that this attribute type doesn't have, and an id such as
  // 18 that belongs to no component.
  EXPECT_EQ(ComponentInvalid, component_state(word, CID_STRUC));
  EXPECT_EQ(ComponentInvalid, component_state(word, 18));
  EXPECT_EQ(nullptr, word->components[CID_LEXIDX]->data.data) << "nothing mapped at load time";

  CaptureStderr();
  // The last argument says whether a missing component may be created; 0 asks for loading alone.
  Component *idx = ensure_component(word, CID_LEXIDX, 0);
  EXPECT_EQ("HALVO: mmapfile()<storage>: file=" + data("word.lexicon.idx") + " mode=rb",
            GetCapturedStderr());
  ASSERT_NE(nullptr, idx);
  // The size is a number of ints, not bytes: three offsets in a file of 12 bytes.
  EXPECT_EQ(3, idx->size);
  EXPECT_EQ(5, cl::blob_int(idx->data, 2));
  EXPECT_EQ(ComponentLoaded, component_state(word, CID_LEXIDX));
  CaptureStderr();
  EXPECT_EQ(idx, ensure_component(word, CID_LEXIDX, 0));
  EXPECT_EQ("", GetCapturedStderr()) << "mapped once";

  // The lexicon is 9 bytes: two whole items.
  CaptureStderr();
  Component *lex = load_component(word, CID_LEXICON);
  GetCapturedStderr();
  // Size is again counted in 4-byte items, so 9 / 4 gives 2 even for this text file. Code that
  // needs the true length of the lexicon has to use data.size.
  EXPECT_EQ(2, lex->size);
  EXPECT_EQ(9, lex->data.size);

  CaptureStderr();
  // A missing file is no error as long as creation isn't requested: the result is null without a
  // message. The same call with 1 prints the refusal below.
  EXPECT_EQ(nullptr, ensure_component(word, CID_LEXSRT, 0));
  EXPECT_EQ("", GetCapturedStderr());
  CaptureStderr();
  EXPECT_EQ(nullptr, ensure_component(word, CID_LEXSRT, 1));
  EXPECT_EQ(
      "Sorry, but this program is not set up to allow the\ncreation of corpus components. Please "
      "refer to the manuals\nor use the ''makeall'' tool.\n",
      GetCapturedStderr());
  CaptureStderr();
  // Three requests but two messages: DIR yields null silently, while the two components that a
  // positional attribute doesn't have are reported.
  EXPECT_EQ(nullptr, ensure_component(word, CID_DIR, 0));
  EXPECT_EQ(nullptr, ensure_component(word, CID_STRUC, 0));
  EXPECT_EQ(nullptr, load_component(word, CID_ALIGN));
  EXPECT_EQ(
      "attributes:ensure_component(): Warning:\n  Undeclared component: STRUC\n"
      "attributes:load_component(): Warning:\n"
      "  Component ALIGN is not declared for Positional Attribute attribute\n",
      GetCapturedStderr());

  // Dropping removes the declaration as well as the data. The state therefore becomes Invalid and
  // not OnDisk, although the file is still there.
  EXPECT_EQ(1, drop_component(word, CID_LEXIDX));
  EXPECT_EQ(nullptr, word->components[CID_LEXIDX]);
  EXPECT_EQ(ComponentInvalid, component_state(word, CID_LEXIDX));
  EXPECT_EQ(1, drop_component(word, CID_LEXIDX)) << "dropping twice is harmless";
}

TEST_F(AttributesTest, UnmappableFileIsReportedAndStaysUnloaded) {
  load("ATTRIBUTE word\n");
  Attribute *word = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
  // A directory under the component's file name passes the existence check and then fails to map,
  // which separates the two steps.
  std::filesystem::create_directory(data("word.corpus"));  // exists, but can't be mapped
  CaptureStderr();
  EXPECT_EQ(nullptr, ensure_component(word, CID_CORPUS, 0));
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("attributes:load_component(): Warning:\n"
                        "  Data of CORPUS component of attribute word can't be loaded\n"));
  // The failed attempt leaves the component declared and unloaded, so its state is the same as
  // before the call.
  EXPECT_EQ(ComponentOnDisk, component_state(word, CID_CORPUS));
}

TEST_F(AttributesTest, CodeDescriptorIsCopiedOnLoad) {
  load("ATTRIBUTE word\nATTRIBUTE plain\n");
  std::vector<int32_t> header(CL_HCD_HEADER_ITEMS, 0);
  header[0] = 1;
  // Item 1 of the header is the length, which the test later expects in both the descriptor and
  // the component size.
  header[1] = 300;
  std::string hcd;
  for (int32_t v : header) {
    // The ints are stored with the most significant byte first: 300 is 0x12C and is written as 00
    // 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) hcd += static_cast<char>((v >> shift) & 0xFF);
  }
  hcd += std::string("\0\0\0\0", 4);  // symbol table: id 0
  data_.write("word.hcd", hcd);
  // The descriptor is loaded only when the compressed stream and its sync file are present too.
  // Their contents play no part in what this test checks.
  data_.write("word.huf", "x");
  data_.write("word.huf.syn", std::string(12, '\0'));

  Attribute *word = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
  CaptureStderr();
  Component *comp = ensure_component(word, CID_CISCODE, 0);
  GetCapturedStderr();
  ASSERT_NE(nullptr, comp);
  ASSERT_NE(nullptr, word->pos.hc);
  EXPECT_EQ(300, word->pos.hc->length);
  EXPECT_EQ(300, comp->size);
  // The descriptor goes away with its component, so hc must not be used after the drop.
  drop_component(word, CID_CISCODE);
  EXPECT_EQ(nullptr, word->pos.hc);

  // Without the rest of the compressed stream the descriptor is not loaded.
  data_.write("plain.hcd", hcd);
  Attribute *plain = cl_new_attribute(corpus_, "plain", ATTYPE_POSITIONAL);
  CaptureStderr();
  // At this point "plain" has its .hcd file alone, so the load stops at the check for the other
  // two files.
  EXPECT_EQ(nullptr, ensure_component(plain, CID_CISCODE, 0));
  EXPECT_EQ(
      "attributes/load_component: missing files of compressed PA,\n"
      "\tcomponent CompHuffCodes not loaded\n",
      GetCapturedStderr());

  // A descriptor shorter than its header is damaged.
  data_.write("plain.huf", "x");
  data_.write("plain.huf.syn", std::string(12, '\0'));
  // The companion files now exist, so the load gets as far as the descriptor itself. Its 40 bytes
  // hold no more than ten ints.
  data_.write("plain.hcd", hcd.substr(0, 40));
  CaptureStderr();
  EXPECT_EQ(nullptr, ensure_component(plain, CID_CISCODE, 0));
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("Data of CISCODE component of attribute plain can't be loaded"));
  EXPECT_EQ(nullptr, plain->pos.hc);
}

TEST_F(AttributesTest, NumberingLookupAndIteration) {
  load("ATTRIBUTE word\nATTRIBUTE pos\nSTRUCTURE s\n");
  std::vector<std::string> names;
  std::vector<int> numbers;
  // The iterator functions keep their position inside the library, as next_corpus_attribute()
  // takes no argument. Two interleaved loops would therefore disturb each other.
  for (Attribute *a = first_corpus_attribute(corpus_); a != nullptr; a = next_corpus_attribute()) {
    names.push_back(a->name);
    numbers.push_back(a->attr_number);
  }
  EXPECT_EQ((std::vector<std::string>{"word", "pos", "s"}), names);
  // Numbers follow the order of declaration and run on across attribute types, so the structure
  // "s" gets 2.
  EXPECT_EQ((std::vector<int>{0, 1, 2}), numbers);
  EXPECT_EQ(nullptr, next_corpus_attribute());

  // An attribute is found by name and type together, and the name is case-sensitive: "s" as
  // positional and "S" as structural both fail.
  EXPECT_NE(nullptr, cl_new_attribute_oldstyle(corpus_, "s", ATTYPE_STRUCTURAL, nullptr));
  EXPECT_EQ(nullptr, cl_new_attribute_oldstyle(corpus_, "s", ATTYPE_POSITIONAL, nullptr));
  EXPECT_EQ(nullptr, cl_new_attribute(corpus_, "S", ATTYPE_STRUCTURAL));
  CaptureStderr();
  EXPECT_EQ(nullptr, cl_new_attribute(nullptr, "s", ATTYPE_STRUCTURAL));
  EXPECT_EQ(0, drop_attribute(nullptr, "s", ATTYPE_STRUCTURAL));
  EXPECT_EQ(
      "attributes:find_attribute(): called with NULL corpus\n"
      "attributes:drop_attribute(): called with NULL corpus\n",
      GetCapturedStderr());

  // The first drop unlinks "pos" and the second finds nothing to remove. The list closes up, so
  // "s" now follows "word" directly.
  EXPECT_EQ(1, drop_attribute(corpus_, "pos", ATTYPE_POSITIONAL));
  EXPECT_EQ(0, drop_attribute(corpus_, "pos", ATTYPE_POSITIONAL));
  EXPECT_EQ(nullptr, cl_new_attribute(corpus_, "pos", ATTYPE_POSITIONAL));
  EXPECT_STREQ("s", corpus_->attributes->next->name);
  EXPECT_EQ(0, cl_delete_attribute(nullptr));
}

// The lookup tables need no corpus, hence a plain TEST. Unknown ids yield a placeholder text from
// the name functions but null from find_cid_id().
TEST(AttributeTablesTest, Names) {
  EXPECT_EQ(CID_LEXSRT, component_id("LEXSRT"));
  EXPECT_EQ(CID_INVALID, component_id("lexsrt"));
  EXPECT_EQ(CID_INVALID, component_id("INVALID"));
  EXPECT_STREQ("CRCIDX", cid_name(CID_CRCIDX));
  EXPECT_STREQ("((NULL))", cid_name(18));
  EXPECT_EQ(nullptr, find_cid_id(18));
  EXPECT_EQ(CID_STRAVS, find_cid_name("STRAVS")->id);
  EXPECT_TRUE(MayHaveComponent(ATTYPE_DYNAMIC, CID_DIR));
  EXPECT_TRUE(MayHaveComponent(ATTYPE_STRUCTURAL, CID_STRAVX));
  EXPECT_FALSE(MayHaveComponent(ATTYPE_STRUCTURAL, CID_CORPUS));
  EXPECT_FALSE(MayHaveComponent(ATTYPE_POSITIONAL, 18));
  EXPECT_STREQ("Dynamic Attribute", aid_name(ATTYPE_DYNAMIC));
  EXPECT_STREQ("ILLEGAL ATTRIBUTE TYPE", aid_name(3));
  EXPECT_STREQ("Variable[StringList]", argid_name(ATTAT_VAR));
  EXPECT_STREQ("ILLEGAL*ARGUMENT*TYPE", argid_name(7));
  for (const char *word : {"STRING", "POS", "INT", "VARARG", "FLOAT"}) {
    // Each accepted type word returns a newly allocated argument that the caller frees.
    DynArg *arg = makearg(word);
    ASSERT_NE(nullptr, arg) << word;
    free(arg);
  }
  EXPECT_EQ(nullptr, makearg("PAREF"));
  EXPECT_EQ(nullptr, makearg("string"));
}

// Compares the whole printed description of a dynamic attribute, spacing included. The "..." of
// the declaration comes out as Variable[StringList].
TEST_F(AttributesTest, Describe) {
  load("DYNAMIC d(STRING, ...):INT \"run $1\"\n");
  Attribute *d = cl_new_attribute(corpus_, "d", ATTYPE_DYNAMIC);
  CaptureStdout();
  describe_attribute(d);
  EXPECT_EQ(
      "Attribute d:\n  Type:        Dynamic Attribute\n"
      "  Arguments:   (String, Variable[StringList]):Integer\n               by \"run $1\"\n"
      "\n  Component DIR:\n    Attribute:   d\n    Path/Value:  " +
          data_.path() + "\n    State:       defined  (valid, but not on disk)\n\n\n\n",
      GetCapturedStdout());
}

}  // namespace
