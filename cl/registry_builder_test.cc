/*
 * Checks which names and values the registry writer accepts and how it quotes them, whether the
 * text built from an entry loads back through cl_new_corpus() with the same strings, and whether
 * adding an alignment a second time changes nothing. The loading test works in a directory named
 * after the process id.
 */
#include "cl/registry_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cl/corpus.h"

namespace {

TEST(RegistryBuilder, NamesAndQuoting) {
  for (const char *ok : {"word", "s_id", "_x", "a-b", "Lemma2"})
    EXPECT_TRUE(cl::is_registry_name(ok));
  // The writer is stricter than the parser: a name with a non-ASCII letter is refused here, though
  // the parser accepts one.
  for (const char *bad : {"", "2x", "a b", "a:b", "NAME", "ATTRIBUTE", "é"})
    EXPECT_FALSE(cl::is_registry_name(bad)) << bad;
  EXPECT_EQ("/data/c-1/x.y", cl::registry_quote("/data/c-1/x.y"));
  EXPECT_EQ("\"/my data\"", cl::registry_quote("/my data"));
  EXPECT_EQ("\"HOME\"", cl::registry_quote("HOME"));
  // Bare digits are read as a number, so an unquoted 007 would come back as 7.
  EXPECT_EQ("\"007\"", cl::registry_quote("007"));
  EXPECT_EQ("\"a\\\"b\\\\c\"", cl::registry_quote("a\"b\\c"));
  EXPECT_FALSE(cl::is_registry_value("ends in \\"));
  EXPECT_FALSE(cl::is_registry_value("two\nlines"));
  EXPECT_TRUE(cl::is_registry_value("caf\xC3\xA9 \"quoted\""));
}

TEST(RegistryBuilder, TextParsesBackThroughTheLibrary) {
  std::string dir = ::testing::TempDir() + "regb" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  cl::RegistryEntry e;
  e.id = "rt";
  e.name = "Say \"hi\" \\ twice";
  e.home = "/data dir/rt";
  e.properties = {{"charset", "utf8"}, {"language", "en"}};
  e.positional = {"word", "lemma"};
  e.structural = {"s", "s_id"};
  e.aligned = {"rt_de"};
  std::string text = cl::registry_text(e);
  EXPECT_NE(std::string::npos, text.find("\nHOME \"/data dir/rt\"\n"));
  EXPECT_NE(std::string::npos, text.find("\nATTRIBUTE word\nATTRIBUTE lemma\nSTRUCTURE s\n"));
  std::ofstream(dir + "/rt") << text;
  Corpus *c = cl_new_corpus(dir.c_str(), "rt");
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ("Say \"hi\" \\ twice", c->name);
  EXPECT_STREQ("/data dir/rt", c->path);
  EXPECT_STREQ("en", cl_corpus_property(c, "language"));
  EXPECT_EQ(utf8, cl_corpus_charset(c));
  cl_delete_corpus(c);
  unlink((dir + "/rt").c_str());
  rmdir(dir.c_str());
}

TEST(RegistryBuilder, AddAlignedOnce) {
  std::string text = "NAME \"x\"\nATTRIBUTE word\n";
  std::string once = cl::registry_add_aligned(text, "y");
  EXPECT_EQ(text + "ALIGNED y\n", once);
  EXPECT_EQ(once, cl::registry_add_aligned(once, "y"));
  // The text lacks its last line end, so one has to go in first; otherwise the result would hold
  // "wordALIGNED z".
  EXPECT_EQ("NAME \"x\"\nATTRIBUTE word\nALIGNED z\n",
            cl::registry_add_aligned("NAME \"x\"\nATTRIBUTE word", "z"));
}

}  // namespace
