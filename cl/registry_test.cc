// The registry file format: tokens, clause order, values and messages.

#include "cl/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/corpus.h"
#include "cl/corpus_test_util.h"

namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Keeps one registry file named "c" in a scratch directory and remembers each corpus that load()
// returns. TearDown() runs before the members are destroyed, so the corpora go while the directory
// object still exists.
class RegistryTest : public ::testing::Test {
 protected:
  // Loads registry text as corpus "c"; stderr goes to messages_.
  Corpus *load(const std::string &text) {
    dir_.write("c", text);
    CaptureStderr();
    Corpus *corpus = cl_new_corpus(dir_.path().c_str(), "c");
    messages_ = GetCapturedStderr();
    // A test that deletes a corpus itself must also clear loaded_, or TearDown() would delete the
    // same pointer again.
    if (corpus != nullptr) loaded_.push_back(corpus);
    return corpus;
  }
  // Builds the complete line with path and line end, so that two results can be joined to demand
  // two messages in direct succession.
  std::string error(const std::string &text) const {
    return "REGISTRY ERROR (" + dir_.path() + "/c): " + text + "\n";
  }
  void TearDown() override {
    for (Corpus *c : loaded_) cl_delete_corpus(c);
  }

  cl::testing::ScratchDir dir_;
  std::string messages_;
  std::vector<Corpus *> loaded_;
};

// Each text breaks one rule of the format. Those that break the grammar give "syntax error"; those
// that parse but declare something twice, name a bad type or declare no attribute give a message
// of their own. Both kinds then end in "Parse Error." and a NULL corpus.
TEST_F(RegistryTest, RejectedFilesGiveTheirMessageThenParseError) {
  struct Case {
    const char *why;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty file", "", "syntax error"},
      {"NAME needs a quoted string", "NAME sample\nATTRIBUTE word\n", "syntax error"},
      {"a string glued to a keyword is an identifier", "NAME\"x\"\nATTRIBUTE word\n",
       "syntax error"},
      {"keywords are case-sensitive", "name \"x\"\nATTRIBUTE word\n", "syntax error"},
      {"clauses in the wrong order", "NAME \"x\"\nHOME /d\nID x\nATTRIBUTE word\n", "syntax error"},
      {"ACCESS is reserved", "NAME \"x\"\nACCESS\nATTRIBUTE word\n", "syntax error"},
      {"ASSERT is reserved", "NAME \"x\"\nATTRIBUTE word\nASSERT x\n", "syntax error"},
      {"property name must not be a number", "NAME \"x\"\n##:: 12 = a\nATTRIBUTE word\n",
       "syntax error"},
      {"= glued to a property name", "NAME \"x\"\n##:: a= b\nATTRIBUTE word\n", "syntax error"},
      {"property after a declaration", "NAME \"x\"\nATTRIBUTE word\n##:: a = b\n", "syntax error"},
      {"{ glued to a name", "NAME \"x\"\nATTRIBUTE word{ CORPUS /a }\n", "syntax error"},
      {"unknown field keyword", "NAME \"x\"\nATTRIBUTE word { STRUC /a }\n", "syntax error"},
      {"dynamic call must be a string", "NAME \"x\"\nDYNAMIC d(INT):INT cmd\n", "syntax error"},
      {"NUL byte", "NAME \"x\"\nATTRIBUTE word\n\0ATTRIBUTE pos\n"s, "syntax error"},
      {"garbage at the end", "NAME \"x\"\nATTRIBUTE word\n)\n", "syntax error"},
      {"header only", "NAME \"x\"\nID c\nHOME /d\n",
       "Illegal corpus declaration -- no attributes defined"},
      {"positional twice", "NAME \"x\"\nATTRIBUTE word\nATTRIBUTE word\n",
       "Positional attribute word declared twice -- semantic error"},
      {"structure twice", "NAME \"x\"\nSTRUCTURE s\nATTRIBUTE word\nSTRUCTURE s /d\n",
       "Structure attribute s declared twice -- semantic error"},
      {"alignment twice", "NAME \"x\"\nALIGNED c_fr\nALIGNED c_fr\n",
       "Alignment attribute c_fr declared twice -- semantic error"},
      {"dynamic twice", "NAME \"x\"\nDYNAMIC d(INT):INT \"a\"\nDYNAMIC d(INT):INT \"b\"\n",
       "Dynamic attribute d declared twice -- semantic error"},
      {"component twice", "NAME \"x\"\nATTRIBUTE word { CORPUS /a CORPUS /b }\n",
       "Component CORPUS with path /b declared twice (or internal error)"},
      {"bad argument type", "NAME \"x\"\nDYNAMIC d(STRING, BOGUS):INT \"a\"\n",
       "Illegal argument type BOGUS or not enough memory -- FATAL ERROR"},
      {"bad result type", "NAME \"x\"\nDYNAMIC d(STRING):7 \"a\"\n",
       "Illegal argument type 7 or not enough memory -- FATAL ERROR"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(nullptr, load(c.text));
    // Joining the two lines checks their order and that nothing is printed between them.
    EXPECT_THAT(messages_, HasSubstr(error(c.message) + error("Parse Error.")));
    EXPECT_EQ(nullptr, loaded_corpora) << "a failed load must not enter the list";
  }
}

// An ID that differs from the file name only causes a warning: the file is "c", the ID reads as
// "7", and the load still succeeds. Numbers lose their leading zeros, an empty HOST block leaves
// the host list NULL, and without a charset property the corpus is latin1.
TEST_F(RegistryTest, HeaderClausesAndValues) {
  // In the quoted name, backslash-quote becomes a quote and a double backslash becomes one, while
  // the backslash before x stays because that pair is no escape.
  Corpus *c = load(
      "# a comment line\n"
      "NAME \"The \\\"Sample\\\" corpus \\\\ C:\\x\"  # trailing comment\n"
      "ID 007\n"
      "HOME \"/data/with space\"\n"
      "INFO /data/info.txt\n"
      "ADMIN root\n"
      "HOST { }\n"
      "USER { }\n"
      "GROUP {}\n"
      "##:: language = \"en\"\n"
      "##:: version = 3\n"
      "##:: x#y = a=b\n"
      "ATTRIBUTE word\n");
  ASSERT_NE(nullptr, c) << messages_;
  EXPECT_STREQ("The \"Sample\" corpus \\ C:\\x", c->name);
  EXPECT_STREQ("7", c->id);
  EXPECT_STREQ("/data/with space", c->path);
  EXPECT_STREQ("/data/info.txt", c->info);
  EXPECT_STREQ("root", c->admin);
  EXPECT_EQ(nullptr, c->hosts);
  EXPECT_STREQ("en", cl_corpus_property(c, "language"));
  EXPECT_STREQ("3", cl_corpus_property(c, "version"));
  EXPECT_STREQ("a=b", cl_corpus_property(c, "x#y"));
  EXPECT_EQ(latin1, cl_corpus_charset(c));
  EXPECT_EQ("CL warning: ID field '7' does not match name of registry file " + dir_.path() + "/c\n",
            messages_);
}

// The last quote on the NAME line is escaped and so does not close the string. The line end closes
// it instead, and the ATTRIBUTE clause on the next line is still read as a declaration.
TEST_F(RegistryTest, UnterminatedStringEndsAtLineEnd) {
  Corpus *c = load("NAME \"runs to the end \\\"\nATTRIBUTE word\n");
  ASSERT_NE(nullptr, c) << messages_;
  EXPECT_STREQ("runs to the end \"", c->name);
}

// NAMES starts with a keyword and name differs from one only in case, yet both are ordinary
// identifiers. Bytes above 127 may appear inside a name, and a number with a point can name a
// structure.
TEST_F(RegistryTest, KeywordsOnlyAsWholeWords) {
  Corpus *c = load(
      "NAME \"x\"\n"
      "ATTRIBUTE NAMES\n"
      "ATTRIBUTE name\n"
      "ATTRIBUTE w\xC3\xB6rd\n"
      "STRUCTURE 12.5\n");
  ASSERT_NE(nullptr, c) << messages_;
  cl_string_list names = cl_corpus_list_attributes(c, ATTYPE_ALL);
  ASSERT_EQ(4, cl_string_list_size(names));
  EXPECT_STREQ("NAMES", cl_string_list_get(names, 0));
  EXPECT_STREQ("name", cl_string_list_get(names, 1));
  EXPECT_STREQ("w\xC3\xB6rd", cl_string_list_get(names, 2));
  EXPECT_STREQ("12.5", cl_string_list_get(names, 3));
  cl_free_string_list(names);
  cl_delete_string_list(names);
}

// Seven declarations give five attributes: MAPTABLE and NGRAM are accepted by the grammar but add
// nothing to the list. An attribute without a path of its own takes the one from HOME, as word
// gets /corp while lemma keeps /lemmas.
TEST_F(RegistryTest, DeclarationsInFileOrder) {
  Corpus *c = load(
      "NAME \"x\"\n"
      "HOME /corp\n"
      "STRUCTURE s\n"
      "ATTRIBUTE word\n"
      "MAPTABLE m1 m2 /tab\n"
      "ALIGNED c_fr /align\n"
      "NGRAM n1 n2\n"
      "DYNAMIC dyn(STRING, INT, POS, FLOAT, ...):STRING \"/bin/echo $1\"\n"
      "ATTRIBUTE lemma /lemmas\n");
  ASSERT_NE(nullptr, c) << messages_;
  struct Expected {
    const char *name;
    int type;
    const char *path;
  } expected[] = {
      {"s", ATTYPE_STRUCTURAL, "/corp"},       {"word", ATTYPE_POSITIONAL, "/corp"},
      {"c_fr", ATTYPE_ALIGNMENT, "/align"},    {"dyn", ATTYPE_DYNAMIC, "/corp"},
      {"lemma", ATTYPE_POSITIONAL, "/lemmas"},
  };
  Attribute *a = c->attributes;
  for (const Expected &e : expected) {
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ(e.name, a->name);
    EXPECT_EQ(e.type, a->type);
    EXPECT_STREQ(e.path, a->path);
    a = a->next;
  }
  // The list must end here, which shows that the two skipped declarations left no entry behind.
  EXPECT_EQ(nullptr, a);

  // The attribute is already declared, so this call is used to fetch it. The argument list keeps
  // the order of the declaration, with the "..." as a last entry of type ATTAT_VAR.
  Attribute *dyn = cl_new_attribute(c, "dyn", ATTYPE_DYNAMIC);
  ASSERT_NE(nullptr, dyn);
  std::vector<int> args;
  for (DynArg *arg = dyn->dyn.arglist; arg != nullptr; arg = arg->next) args.push_back(arg->type);
  EXPECT_EQ((std::vector<int>{ATTAT_STRING, ATTAT_INT, ATTAT_POS, ATTAT_FLOAT, ATTAT_VAR}), args);
  EXPECT_EQ(ATTAT_STRING, dyn->dyn.res_type);
  EXPECT_STREQ("/bin/echo $1", dyn->dyn.call);
}

// Declarations are checked against all that came before, however many.
TEST_F(RegistryTest, ManyDeclarations) {
  const int n = 5000;
  std::string text = "NAME \"x\"\n";
  for (int i = 0; i < n; i++) text += "##:: p" + std::to_string(i) + " = v\n";
  // A repeated property is only a warning and the first value stays, unlike a repeated attribute,
  // which makes the load fail.
  text += "##:: p0 = again\n";
  for (int i = 0; i < n; i++) text += "ATTRIBUTE a" + std::to_string(i) + "\n";
  // The structures reuse the names of the positional attributes, which is allowed because
  // duplicates are looked for within one attribute type.
  for (int i = 0; i < n; i++) text += "STRUCTURE a" + std::to_string(i) + "\n";
  Corpus *c = load(text);
  ASSERT_NE(nullptr, c) << messages_;
  EXPECT_STREQ("v", cl_corpus_property(c, "p0"));
  EXPECT_THAT(messages_, HasSubstr("re-defintion of property 'p0' (ignored)"));
  Attribute *last = cl_new_attribute(c, ("a" + std::to_string(n - 1)).c_str(), ATTYPE_STRUCTURAL);
  ASSERT_NE(nullptr, last);
  // Numbers run on across the types: with 5000 of each, the positional attributes take 0 to 4999
  // and the structures 5000 to 9999, so the last one has 9999.
  EXPECT_EQ(2 * n - 1, last->attr_number);
  cl_delete_corpus(c);
  loaded_.clear();

  // The clash is with the first of the 5000 positional attributes, so a check against only the
  // latest declarations would miss it.
  EXPECT_EQ(nullptr, load(text + "ATTRIBUTE a0\n"));
  EXPECT_THAT(messages_,
              HasSubstr(error("Positional attribute a0 declared twice -- semantic error")));
}

// A file above the size limit is refused unread, with a message naming it;
// up to the limit anything goes, a single token of nearly that size too.
TEST_F(RegistryTest, OversizedFilesAreRefused) {
  // The head ends in "#", which turns all the filler into one long comment that does not affect
  // the parse.
  const std::string head = "NAME \"x\"\nATTRIBUTE word\n#";
  const std::string at_limit =
      head + std::string(cl::kMaxRegistryBytes - head.size() - 1, 'x') + "\n";
  Corpus *c = load(at_limit);
  EXPECT_NE(nullptr, c) << messages_;
  if (c != nullptr) cl_delete_corpus(c);
  loaded_.clear();
  EXPECT_EQ(nullptr, load(at_limit + "\n"));
  EXPECT_THAT(messages_,
              HasSubstr(error("the file is larger than " + std::to_string(cl::kMaxRegistryBytes) +
                              " bytes -- not a registry file") +
                        error("Parse Error.")));

  // The 100 bytes held back cover the rest of the text, which needs 23: six before the name, two
  // after it and 15 for the ATTRIBUTE line.
  const std::string name(cl::kMaxRegistryBytes - 100, 'n');
  c = load("NAME \"" + name + "\"\nATTRIBUTE word\n");
  ASSERT_NE(nullptr, c) << messages_;
  EXPECT_EQ(name, c->name);
}

// A field block sets paths for single components, and the others are derived from them. DIR moves
// the components that have no path of their own to /other, but lemma->path stays /corp. The
// lexicon index follows the lexicon file rather than DIR, and an empty block behaves like no
// block.
TEST_F(RegistryTest, FieldBlockSetsComponentPaths) {
  Corpus *c = load(
      "NAME \"x\"\n"
      "HOME /corp\n"
      "ATTRIBUTE lemma {\n"
      "  DIR /other\n"
      "  LEXICON \"/lex/lemma.strings\"\n"
      "  FREQS $APATH/$ANAME.freq\n"
      "}\n"
      "ATTRIBUTE pos { }\n");
  ASSERT_NE(nullptr, c) << messages_;
  Attribute *lemma = cl_new_attribute(c, "lemma", ATTYPE_POSITIONAL);
  ASSERT_NE(nullptr, lemma);
  EXPECT_STREQ("/corp", lemma->path);
  EXPECT_STREQ("/other", lemma->components[CID_DIR]->path);
  EXPECT_STREQ("/other/lemma.corpus", lemma->components[CID_CORPUS]->path);
  EXPECT_STREQ("/other/lemma.corpus.rev", lemma->components[CID_REVCORP]->path);
  // $APATH stands for the attribute's own path, here /corp, and not for the directory given by
  // DIR.
  EXPECT_STREQ("/corp/lemma.freq", lemma->components[CID_FREQS]->path);
  EXPECT_STREQ("/lex/lemma.strings", lemma->components[CID_LEXICON]->path);
  EXPECT_STREQ("/lex/lemma.strings.idx", lemma->components[CID_LEXIDX]->path);
  EXPECT_STREQ("/other/lemma.huf.syn", lemma->components[CID_CISSYNC]->path);
  Attribute *pos = cl_new_attribute(c, "pos", ATTYPE_POSITIONAL);
  ASSERT_NE(nullptr, pos);
  EXPECT_STREQ("/corp/pos.corpus", pos->components[CID_CORPUS]->path);
}

// Each file sets charset twice, and the first value must win, so the later latin1 has no effect.
// Names match in either case and under more than one spelling, while the property keeps the text
// as written. An unknown name still loads, as unknown_charset.
TEST_F(RegistryTest, CharsetProperty) {
  struct Case {
    const char *value;
    int charset;
  } cases[] = {
      {"UTF8", utf8}, {"iso-8859-2", latin2}, {"Latin9", latin9}, {"klingon", unknown_charset}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.value);
    Corpus *c = load(std::string("NAME \"x\"\nHOME /d\n##:: charset = \"") + k.value +
                     "\"\n##:: charset = latin1\nATTRIBUTE word\n");
    ASSERT_NE(nullptr, c) << messages_;
    EXPECT_EQ(k.charset, cl_corpus_charset(c));
    EXPECT_STREQ(k.value, cl_corpus_property(c, "charset"));
    // The comparison covers all of stderr, so it also shows that the unknown charset brings no
    // warning of its own.
    EXPECT_EQ(
        "REGISTRY WARNING (" + dir_.path() + "/c): re-defintion of property 'charset' (ignored)\n",
        messages_);
    cl_delete_corpus(c);
    loaded_.clear();
  }
}

// A USER or GROUP block with any name in it refuses the corpus. A HOST block refuses it unless
// this machine's name is in the list, so the last load adds that name and succeeds.
TEST_F(RegistryTest, AccessClauses) {
  EXPECT_EQ(nullptr, load("NAME \"Secret\"\nUSER { alice }\nATTRIBUTE word\n"));
  EXPECT_THAT(messages_,
              HasSubstr("CL Error: Sorry, user/group access restrictions are disabled due to "
                        "incompatibilities.\ngetpwuid(getuid()): can't get user information: "));
  EXPECT_THAT(messages_,
              HasSubstr("User ``(unknown)'' is not authorized to access corpus ``Secret''\n"));
  EXPECT_EQ(nullptr, load("NAME \"Secret\"\nGROUP { staff }\nATTRIBUTE word\n"));
  EXPECT_EQ(nullptr,
            load("NAME \"Secret\"\nHOME /d\nHOST { no-such-host.invalid }\nATTRIBUTE word\n"));
  // The full comparison shows that a refusal by host does not print the user lookup message that a
  // USER block causes.
  EXPECT_EQ("User ``(unknown)'' is not authorized to access corpus ``Secret''\n", messages_);
  EXPECT_EQ(nullptr, loaded_corpora);

  // gethostname() need not end a truncated name with a NUL, so the buffer starts zeroed and its
  // last byte is never offered.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  Corpus *c = load(std::string("NAME \"Open\"\nHOST { elsewhere ") + host + " }\nATTRIBUTE word\n");
  ASSERT_NE(nullptr, c) << messages_;
  EXPECT_TRUE(memberIDList(host, c->hosts));
  EXPECT_FALSE(memberIDList("nowhere", c->hosts));
}

}  // namespace

namespace {

// Damaged files: every truncation and many byte changes of a full registry
// file must give a corpus or NULL with messages, never a crash or a leak.
TEST_F(RegistryTest, DamagedFilesNeverCrash) {
  const std::string full =
      "NAME \"Full \\\"corpus\\\"\"\nID c\nHOME /corp\nINFO \"/corp/info\"\nADMIN me\n"
      "HOST { a b }\nUSER { }\nGROUP { }\n##:: charset = utf8\n##:: k = 1\n"
      "ATTRIBUTE word\nATTRIBUTE lemma { DIR /x LEXICON $DIR/l.lex }\nSTRUCTURE s /s\n"
      "ALIGNED c_fr\nDYNAMIC d(STRING, ...):INT \"cmd $1\"\nMAPTABLE a b\nNGRAM a b /n\n";
  // Many of these bytes have a meaning in the format, such as quotes, braces and line ends, so a
  // change tends to alter the structure. The braced list adds no closing NUL, so sizeof gives the
  // exact number of choices.
  const char replacements[] = {'\0', '"', '{', '}',  '(', ')', ':', ',',
                               '=',  '#', ' ', '\n', 'x', '$', '.', '\\'};
  // The fixed seed gives the same variants on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, which the generator relies on.
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  std::vector<std::string> variants;
  // The lengths run from 0 to one less than the full text, so the first variant is an empty file
  // and the intact text is not among the truncations.
  for (size_t n = 0; n < full.size(); n++) variants.push_back(full.substr(0, n));
  for (int i = 0; i < 1500; i++) {
    std::string v = full;
    // Positions may repeat and a byte may be replaced by itself, so a variant differs from the
    // full text in at most three places.
    for (int k = 0; k < 3; k++) v[next() % v.size()] = replacements[next() % sizeof replacements];
    variants.push_back(v);
  }
  for (const std::string &v : variants) {
    Corpus *c = load(v);
    if (c != nullptr) {
      EXPECT_NE(nullptr, c->attributes);
      // Each corpus goes before the next variant is loaded, so the list must be empty after the
      // loop. Anything still in it would come from a load that failed without cleaning up.
      cl_delete_corpus(c);
      loaded_.clear();
    }
  }
  EXPECT_EQ(nullptr, loaded_corpora);
}

}  // namespace
