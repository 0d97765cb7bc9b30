// Locating registry files, the loaded-corpora cache and corpus properties.

#include "cl/corpus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cl/attributes.h"
#include "cl/corpus_test_util.h"
#include "tests/support/environment.h"

namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Has no ID clause, so loading it gives no warning about a differing ID, and describe_corpus has a
// missing field to print.
const char kMinimal[] = "NAME \"Sample\"\nHOME /corp\nATTRIBUTE word\n";

// Result of find_corpus_registry: the directory found, or "" for none.
std::string found_in(const std::string &registry_path, const char *name) {
  // Starts as a non-null dummy, so the null check below proves that the function itself cleared it
  // on failure.
  char *dir = reinterpret_cast<char *>(1);
  FILE *fd = find_corpus_registry(registry_path.c_str(), name, &dir);
  if (fd == nullptr) {
    EXPECT_EQ(nullptr, dir);
    return "";
  }
  fclose(fd);
  // Copied before the C string is freed.
  std::string result = dir;
  free(dir);
  return result;
}

// Directory a holds no "sample", only a subdirectory named "dironly"; b holds "sample" and
// "sub/inner". Each case names the directory string expected back, with "" for not found.
TEST(FindCorpusRegistryTest, PathRules) {
  cl::testing::ScratchDir a, b;
  b.write("sample", kMinimal);
  b.write("sub/inner", kMinimal);
  // Opening a directory for reading can succeed, so this case needs the file type check to be
  // refused.
  std::filesystem::create_directory(a.file("dironly"));
  const std::string &A = a.path(), &B = b.path();
  struct Case {
    std::string path;
    const char *name;
    std::string expected;
  } cases[] = {
      {A + ":" + B, "sample", B},         // first directory that has it
      {A + ":" + B, "SAMPLE", B},         // names are lower-cased
      {B + "/", "sample", B + "/"},       // directory kept as written
      {"?" + B, "sample", B},             // optional marker dropped
      {A + "::" + B + ":", "sample", B},  // empty entries skipped
      {A, "sample", ""},
      {A + ":" + B, "dironly", ""},  // directories are not registry files
      {B, "sub/inner", ""},          // a name never selects another directory
      {B + "/sub", "../sample", ""},
      {B, "", ""},
      {"/" + std::string(9000, 'x') + ":" + B, "sample", B},  // overlong candidate skipped
  };
  // In the overlong case the candidate has 1 + 9000 + 1 + 6 = 9008 characters, above the limit of
  // 8191, so the search passes on to b.
  for (const Case &c : cases) {
    // Cut to 200 characters to keep a failure of the 9000-character case readable.
    SCOPED_TRACE(c.path.substr(0, 200) + " " + c.name);
    EXPECT_EQ(c.expected, found_in(c.path, c.name));
  }
}

// Gives each test a fresh directory with one registry file. The loaded list outlives a test, so
// tests that check its head rely on every corpus opened earlier having been deleted.
class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("sample", kMinimal); }
  // Replaces messages_ with the stderr output of this one load, so check it before the next call.
  Corpus *open(const std::string &registry_path, const char *name) {
    CaptureStderr();
    Corpus *c = cl_new_corpus(registry_path.c_str(), name);
    messages_ = GetCapturedStderr();
    return c;
  }
  cl::testing::ScratchDir dir_;
  std::string messages_;
};

TEST_F(CorpusTest, LoadedCorporaAreSharedAndCounted) {
  Corpus *first = open(dir_.path(), "sample");
  ASSERT_NE(nullptr, first) << messages_;
  EXPECT_EQ("", messages_);
  EXPECT_EQ(1, first->nr_of_loads);
  EXPECT_STREQ(dir_.path().c_str(), first->registry_dir);
  EXPECT_STREQ("sample", first->registry_name);
  EXPECT_EQ(first, loaded_corpora);

  // The same directory as a complete path element: the cached object.
  dir_.write("sample", "garbage");  // proves the file is not read again
  // Hits the cache although the path has another entry in front and the name is in upper case.
  EXPECT_EQ(first, open("/nonexistent:" + dir_.path(), "SAMPLE"));
  // The "?" is dropped before entries are compared with the stored directory.
  EXPECT_EQ(first, open("?" + dir_.path(), "sample"));
  // One real load plus two cache hits.
  EXPECT_EQ(3, first->nr_of_loads);
  // A path that merely contains the directory as a prefix is another path.
  EXPECT_EQ(nullptr, open(dir_.path() + "x", "sample"));

  // The count goes 3, 2, 1 and the corpus stays listed; the third call below brings it to 0 and
  // frees it, so first must not be dereferenced after that.
  EXPECT_EQ(1, cl_delete_corpus(first));
  EXPECT_EQ(1, cl_delete_corpus(first));
  EXPECT_EQ(first, loaded_corpora);
  EXPECT_EQ(1, cl_delete_corpus(first));
  EXPECT_EQ(nullptr, loaded_corpora);
}

// The cache key is name plus directory, so equal names in different directories stay apart.
TEST_F(CorpusTest, SameNameInTwoRegistriesGivesTwoCorpora) {
  cl::testing::ScratchDir other;
  other.write("sample", "NAME \"Other\"\nATTRIBUTE word\n");
  Corpus *a = open(dir_.path(), "sample");
  Corpus *b = open(other.path(), "sample");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_STREQ("Other", b->name);
  // New corpora go in front, so the list reads b, a.
  EXPECT_EQ(b, loaded_corpora);
  EXPECT_EQ(a, b->next);
  // Removes the tail first, which covers unlinking an element that is not the head.
  cl_delete_corpus(a);
  EXPECT_EQ(b, loaded_corpora);
  EXPECT_EQ(nullptr, b->next);
  cl_delete_corpus(b);
}

TEST_F(CorpusTest, MessagesOfFailedOpens) {
  // A name that is valid but not found gives one message.
  EXPECT_EQ(nullptr, open(dir_.path(), "missing"));
  EXPECT_EQ("cl_new_corpus: can't locate <missing> in " + dir_.path() + "\n", messages_);
  // "9lives" gives two messages, because the validity check only reports and the lookup still
  // runs.
  EXPECT_EQ(nullptr, open(dir_.path(), "9lives"));
  EXPECT_EQ(
      "cl_new_corpus: <9lives> is not a valid corpus name\n"
      "cl_new_corpus: can't locate <9lives> in " +
          dir_.path() + "\n",
      messages_);
}

TEST_F(CorpusTest, StandardRegistryComesFromTheEnvironmentOnce) {
  // The first call fixes the value for the life of the process.
  zel::testing::SavedEnv saved_registry("CORPUS_REGISTRY");
  setenv("CORPUS_REGISTRY", dir_.path().c_str(), 1);
  // Kept as a std::string so that the second call can be compared by content.
  std::string standard = cl_standard_registry();
  setenv("CORPUS_REGISTRY", "/elsewhere", 1);
  EXPECT_EQ(standard, cl_standard_registry());
  // If something in this process asked for the standard registry before, the value is already
  // fixed and the load below would search another directory.
  if (standard != dir_.path()) GTEST_SKIP() << "registry path fixed earlier in this process";
  CaptureStderr();
  Corpus *c = cl_new_corpus(nullptr, "sample");
  GetCapturedStderr();
  ASSERT_NE(nullptr, c);
  cl_delete_corpus(c);
}

TEST_F(CorpusTest, PropertiesAndAttributeLists) {
  // Mixes a quoted and an unquoted value, and puts other attribute types between and after the
  // positional ones so that the order across types shows.
  dir_.write("props",
             "NAME \"P\"\n##:: a = \"1\"\n##:: b = 2\n"
             "ATTRIBUTE word\nSTRUCTURE s\nATTRIBUTE pos\nALIGNED props_fr\n");
  Corpus *c = open(dir_.path(), "props");
  ASSERT_NE(nullptr, c) << messages_;

  std::string seen;
  for (CorpusProperty *p = cl_first_corpus_property(c); p != nullptr;
       p = cl_next_corpus_property(p)) {
    seen += std::string(p->name) + "=" + p->value + ";";
  }
  // Each property is added in front, so b comes before a; the quotes around 1 are not part of the
  // value.
  EXPECT_EQ("b=2;a=1;", seen);
  // Property names keep their case, unlike corpus names.
  EXPECT_EQ(nullptr, cl_corpus_property(c, "A"));
  EXPECT_EQ(nullptr, cl_next_corpus_property(nullptr));

  // A mask may combine several types; the names still come in declaration order, each followed by
  // a blank.
  struct Case {
    int mask;
    std::string names;
  } cases[] = {
      {ATTYPE_POSITIONAL, "word pos "},
      {ATTYPE_STRUCTURAL | ATTYPE_ALIGNMENT, "s props_fr "},
      {ATTYPE_DYNAMIC, ""},
      {ATTYPE_ALL, "word s pos props_fr "},
  };
  for (const Case &k : cases) {
    cl_string_list list = cl_corpus_list_attributes(c, k.mask);
    std::string names;
    for (int i = 0; i < cl_string_list_size(list); i++) {
      names += std::string(cl_string_list_get(list, i)) + " ";
    }
    EXPECT_EQ(k.names, names) << k.mask;
    // Strings first, then the list: once the list is gone, its strings can no longer be reached.
    cl_free_string_list(list);
    cl_delete_string_list(list);
  }
  cl_delete_corpus(c);
}

TEST_F(CorpusTest, DescribeCorpus) {
  Corpus *c = open(dir_.path(), "sample");
  ASSERT_NE(nullptr, c);
  // Starts after the load, so only the output of describe_corpus is captured.
  CaptureStdout();
  describe_corpus(c);
  std::string out = GetCapturedStdout();
  // Matched as a substring because the component details that follow are not fixed here. The
  // missing ID and INFO clauses print as "(null)".
  EXPECT_THAT(out, HasSubstr("\n\n-------------------- CORPUS SETUP ---------------------\n\n"
                             "ID:\t(null)\nName:\tSample\nPath:\t/corp\nInfo:\t(null)\n"
                             "\nRegistry Directory:\t" +
                             dir_.path() +
                             "\nRegistry Name:     \tsample\n\nAttributes:\n"
                             "Attribute word:\n  Type:        Positional Attribute\n"
                             "\n  Component DIR:\n"));
  EXPECT_THAT(out, HasSubstr("\n\n------------------------- END -------------------------\n\n"));
  cl_delete_corpus(c);
}

}  // namespace
