// Component names: table name <-> id, file suffix <-> id, and the files the
// builders name are the files the readers expand.

#include "cl/component_names.h"

#include <gtest/gtest.h>

#include <string>

#include "cl/corpus_test_util.h"
#include "cl/memory.h"

namespace {

// One expected table row. The type is also what the last test uses to choose an attribute that has
// the component.
struct Row {
  ComponentID cid;
  const char *name;
  const char *suffix;
  int type;
};

// Written out by hand, not derived from the table.
constexpr Row kRows[] = {
    {CID_DIR, "DIR", "", ATTYPE_ALL},
    {CID_CORPUS, "CORPUS", ".corpus", ATTYPE_POSITIONAL},
    {CID_REVCORP, "REVCORP", ".corpus.rev", ATTYPE_POSITIONAL},
    {CID_REVCIDX, "REVCIDX", ".corpus.rdx", ATTYPE_POSITIONAL},
    {CID_FREQS, "FREQS", ".corpus.cnt", ATTYPE_POSITIONAL},
    {CID_LEXICON, "LEXICON", ".lexicon", ATTYPE_POSITIONAL},
    {CID_LEXIDX, "LEXIDX", ".lexicon.idx", ATTYPE_POSITIONAL},
    {CID_LEXSRT, "LEXSRT", ".lexicon.srt", ATTYPE_POSITIONAL},
    {CID_ALIGN, "ALIGN", ".alg", ATTYPE_ALIGNMENT},
    {CID_XALIGN, "XALIGN", ".alx", ATTYPE_ALIGNMENT},
    {CID_STRUC, "STRUC", ".rng", ATTYPE_STRUCTURAL},
    {CID_STRAVS, "STRAVS", ".avs", ATTYPE_STRUCTURAL},
    {CID_STRAVX, "STRAVX", ".avx", ATTYPE_STRUCTURAL},
    {CID_CIS, "CIS", ".huf", ATTYPE_POSITIONAL},
    {CID_CISCODE, "CISCODE", ".hcd", ATTYPE_POSITIONAL},
    {CID_CISSYNC, "CISSYNC", ".huf.syn", ATTYPE_POSITIONAL},
    {CID_CRC, "CRC", ".crc", ATTYPE_POSITIONAL},
    {CID_CRCIDX, "CRCIDX", ".crx", ATTYPE_POSITIONAL},
};
// A component added to the enumeration without a row here stops the build.
static_assert(std::size(kRows) == CID_COUNT);

TEST(ComponentNamesTest, EveryComponentRoundTrips) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.cid, component_id(row.name));
    EXPECT_STREQ(row.name, cid_name(row.cid));
    EXPECT_EQ(row.suffix, cl::component_suffix(row.cid));
    EXPECT_TRUE(MayHaveComponent(row.type, row.cid));
    // CID_DIR has an empty suffix, so no file name can lead back to it.
    if (row.cid == CID_DIR) continue;
    std::string file = cl::component_file("w", row.cid);
    EXPECT_EQ(std::string("w") + row.suffix, file);
    EXPECT_EQ(row.cid, cl::component_of_file(file));
    // Only the end of the name is compared, so a directory in front makes no difference.
    EXPECT_EQ(row.cid, cl::component_of_file("/data/c/" + file));
  }
}

TEST(ComponentNamesTest, FileNamesThatAreNoComponent) {
  // ".corpus" has nothing in front of the suffix, "w.corpus.old" has the suffix in the middle, and
  // "w.syn" carries only the tail of ".huf.syn".
  for (const char *name : {"", ".corpus", "w", "w.corpus.old", "w.lex", "w.syn", "README"}) {
    EXPECT_EQ(CID_INVALID, cl::component_of_file(name)) << name;
  }
  EXPECT_EQ("", cl::component_suffix(CID_INVALID));
  EXPECT_EQ("", cl::component_suffix(-1));
}

// A builder writes component_file(DIR/NAME, cid); the reader must find it
// there by expanding the default template.
TEST(ComponentNamesTest, BuilderNamesAreReaderNames) {
  cl::testing::ScratchDir registry, data;
  // The registry entry declares one attribute of each type and points HOME at the data directory.
  // No component files are created, since only names are compared.
  registry.write("c",
                 "NAME \"C\"\nHOME " + data.path() + "\nATTRIBUTE w\nSTRUCTURE s\nALIGNED t\n");
  Corpus *corpus = cl_new_corpus(registry.path().c_str(), "c");
  ASSERT_NE(nullptr, corpus);
  for (const Row &row : kRows) {
    if (row.cid == CID_DIR) continue;
    // With CID_DIR skipped, each row has exactly one type, and whatever is neither positional nor
    // structural is an alignment component.
    const char *attribute = row.type == ATTYPE_POSITIONAL   ? "w"
                            : row.type == ATTYPE_STRUCTURAL ? "s"
                                                            : "t";
    Attribute *attr = cl_new_attribute(corpus, attribute, row.type);
    ASSERT_NE(nullptr, attr) << attribute;
    // A null template asks for the recorded path or, failing that, the default template. For
    // REVCORP that means resolving "$CORPUS" and then "$DIR" and "$ANAME", which has to end at the
    // same name as the cached suffix. The returned string belongs to the library, so it is
    // compared at once and not freed.
    EXPECT_STREQ(cl::component_file(data.path() + "/" + attribute, row.cid).c_str(),
                 component_full_name(attr, row.cid, nullptr))
        << row.name;
  }
  cl_delete_corpus(corpus);
}

}  // namespace
