/*
 * Checks how context descriptors follow a corpus, repair bad settings and print. Most tests drive
 * the process-wide CD through set_current_corpus() and Apply(), then read its lists back as text;
 * the verification test builds its own descriptors and calls verify_context_descriptor() directly.
 * Because CD and the option variables are shared, steps within a test depend on the state left by
 * the steps before them, and their order matters.
 */
#include "zel/output/context_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "zel/output/messages.h"
#include "zel/output/output_test_util.h"

namespace zel::testing {
namespace {

// Flattens a list into one string, so a single comparison covers membership, order and selection:
// a selected word followed by an unselected lemma gives "*word lemma". A NULL list gives "(no
// list)", which keeps it distinct from an existing but empty list, "".
std::string names_of(AttributeList *list) {
  if (!list) return "(no list)";
  std::string names;
  for (AttributeInfo *entry = list->list; entry; entry = entry->next)
    names += std::string(names.empty() ? "" : " ") + (entry->status > 0 ? "*" : "") + entry->name;
  return names;
}

class ContextDescriptorTest : public OutputTest {};

TEST_F(ContextDescriptorTest, ListsFollowTheCurrentCorpus) {
  ASSERT_TRUE(set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0));
  EXPECT_EQ(names_of(CD.attributes), "*word lemma pos");
  EXPECT_EQ(names_of(CD.structure_attributes), "text text_id text_lang p s s_id");
  EXPECT_EQ(names_of(CD.print_structures), "text_id text_lang s_id");
  EXPECT_EQ(names_of(CD.aligned_corpora), "");

  // Selections stay where the new corpus has the attribute.
  Apply("+lemma; +s");
  set_current_corpus(findcorpus("PAR_EN", SYSTEM, 0), 0);
  // lemma keeps the star it got under MINI; p and text_lang vanish from the structural list
  // because PAR_EN does not have them.
  EXPECT_EQ(names_of(CD.attributes), "*word *lemma pos");
  EXPECT_EQ(names_of(CD.structure_attributes), "text text_id *s s_id");
  EXPECT_EQ(names_of(CD.aligned_corpora), "par_de");

  set_current_corpus(nullptr, 0);
  EXPECT_EQ(CD.attributes, nullptr);
  EXPECT_EQ(CD.structure_attributes, nullptr);
  // The aligned list outlives the corpus, but its entry must have dropped the attribute that
  // belonged to PAR_EN. The assertion stops the test before the next line would dereference NULL.
  ASSERT_NE(CD.aligned_corpora, nullptr);
  EXPECT_EQ(CD.aligned_corpora->list->attribute, nullptr);

  // No positional attribute selected: "word" is.
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  // word was the only selected attribute, so nothing is selected when the corpus changes and the
  // fallback has to act.
  Apply("-word");
  set_current_corpus(findcorpus("LATIN", SYSTEM, 0), 0);
  EXPECT_EQ(names_of(CD.attributes), "*word lemma pos");
}

TEST_F(ContextDescriptorTest, VerifyRepairsTheContextSides) {
  Corpus *par_en = findcorpus("PAR_EN", SYSTEM, 0)->corpus;
  const struct {
    int type, width;
    const char *name;
    // The result is 1 even when a structure turns into an alignment side with a message; it is 0
    // for a missing or unknown name and for a negative width, although those are repaired too.
    int result, type_after, width_after;
    const char *name_after;
    // Matched as a substring, so an empty string accepts whatever is written.
    const char *message;  // on stderr
  } cases[] = {
      {STRUC_CONTEXT, 2, "s", 1, STRUC_CONTEXT, 2, "s", ""},
      {STRUC_CONTEXT, 5, nullptr, 0, CHAR_CONTEXT, 25, nullptr, ""},
      {STRUC_CONTEXT, 3, "par_de", 1, ALIGN_CONTEXT, 1, "par_de",
       "Left Context '3 par_de' changed to '1 par_de' (alignment attribute)."},
      {ALIGN_CONTEXT, 1, "s_id", 1, STRUC_CONTEXT, 1, "s_id", ""},
      {STRUC_CONTEXT, 1, "nope", 0, STRUC_CONTEXT, 1, nullptr, ""},
      {WORD_CONTEXT, -4, nullptr, 0, WORD_CONTEXT, 4, nullptr,
       "concordance.o/verify_context_descriptor: WARNING: lwidth < 0\n"},
  };
  for (const auto &c : cases) {
    ContextDescriptor *cd = NewContextDescriptor();
    cd->left_type = c.type;
    cd->left_width = c.width;
    // The descriptor owns its structure name and clear_context_descriptor() frees it, so it needs
    // a heap copy rather than the literal from the table.
    cd->left_structure_name = c.name ? cl_strdup(c.name) : nullptr;
    // Neither 0 nor 1, so a result that was never assigned cannot pass.
    int result = -1;
    EXPECT_THAT(stderr_of([&] { result = verify_context_descriptor(par_en, cd, 1); }),
                ::testing::HasSubstr(c.message));
    EXPECT_EQ(result, c.result) << c.width << c.name;
    EXPECT_EQ(cd->left_type, c.type_after);
    EXPECT_EQ(cd->left_width, c.width_after);
    EXPECT_STREQ(cd->left_structure_name, c.name_after);
    EXPECT_EQ(cd->left_structure != nullptr, c.name_after != nullptr);
    // Clearing comes first, because FreeContextDescriptor() releases the record alone and would
    // leak the name and lists.
    clear_context_descriptor(cd);
    FreeContextDescriptor(cd);
  }

  // The right side has its own message; lists left empty are destroyed.
  ContextDescriptor *cd = NewContextDescriptor();
  cd->right_type = STRUC_CONTEXT;
  cd->right_width = 2;
  cd->right_structure_name = cl_strdup("par_de");
  cd->aligned_corpora = NewAttributeList(ATTYPE_ALIGNMENT);
  // PAR_EN has no such alignment, so the only entry is removed and the emptied list destroyed,
  // while the result stays 1.
  AddNameToAL(cd->aligned_corpora, "nope", 1, 0);
  int result = -1;
  stderr_of([&] { result = verify_context_descriptor(par_en, cd, 1); });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(last_zel_error_message,
               "Right Context '2 par_de' changed to '1 par_de' (alignment attribute).");
  EXPECT_EQ(cd->aligned_corpora, nullptr);

  // Gives the call without a corpus something to destroy; the call without a descriptor cannot
  // touch it.
  cd->attributes = NewAttributeList(ATTYPE_POSITIONAL);
  EXPECT_EQ(stderr_of([&] {
              EXPECT_EQ(verify_context_descriptor(nullptr, cd, 1), 0);
              EXPECT_EQ(verify_context_descriptor(par_en, nullptr, 1), 0);
            }),
            "verify_context_descriptor(): WARNING: Corpus Descriptor empty!\n"
            "verify_context_descriptor(): WARNING: Context Descriptor empty!\n");
  EXPECT_EQ(cd->attributes, nullptr);
  clear_context_descriptor(cd);
  FreeContextDescriptor(cd);
}

TEST_F(ContextDescriptorTest, PrintStructuresFromTheOption) {
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  // Colon, comma and space all separate names. s and nope are rejected, and the repeated text_id
  // counts once at its first position, which leaves "text_id s_id".
  std::string messages = stderr_of([] { Apply("ps=s:text_id,nope s_id text_id"); });
  EXPECT_THAT(messages, ::testing::HasSubstr("Structure ``s'' does not have any values."));
  EXPECT_THAT(messages,
              ::testing::HasSubstr("Structure ``nope'' not declared for corpus ``MINI''."));
  EXPECT_STREQ(printStructure, "text_id s_id");
  EXPECT_EQ(names_of(CD.print_structures), "*text_id *s_id");

  Apply("ps=");
  EXPECT_EQ(printStructure, nullptr);
  EXPECT_EQ(CD.print_structures, nullptr);

  // Without a corpus the names wait for one.
  set_current_corpus(nullptr, 0);
  // Nothing can be checked yet, so even nope is listed as selected. Loading MINI then removes it,
  // keeps s_id first and appends the remaining annotated structures unselected.
  Apply("ps=s_id nope");
  EXPECT_STREQ(printStructure, "s_id nope");
  EXPECT_EQ(names_of(CD.print_structures), "*s_id *nope");
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  EXPECT_EQ(names_of(CD.print_structures), "*s_id text_id text_lang");
}

// The rows run in order and build on each other, since flags that are not named keep their value:
// the second row clears only wrap and table, so header, border and number remain 1 from the first.
// A bare "no" has nothing to negate and counts as unknown.
TEST_F(ContextDescriptorTest, PrintOptions) {
  const struct {
    const char *text;
    PrintOptions expected;
    const char *warning;
  } cases[] = {
      {"wrap tbl,HDR.bdr\tnum", {1, 1, 1, 1, 1}, ""},
      {"NoWrap notable", {1, 0, 0, 1, 1}, ""},
      {"header nobdr nonum bogus no",
       {1, 0, 0, 0, 0},
       "Warning: bogus: unknown print option\nWarning: no: unknown print option\n"},
  };
  for (const auto &c : cases) {
    // Starts non-null, so the check below proves that the call returned NULL, even for text with
    // unknown words.
    const char *error = "";
    EXPECT_EQ(stderr_of([&] { error = set_string_option_value("PrintOptions", c.text); }),
              c.warning);
    EXPECT_EQ(error, nullptr);
    const PrintOptions &o = GlobalPrintOptions;
    EXPECT_EQ(
        (std::vector<int>{o.print_header, o.print_tabular, o.print_wrap, o.print_border,
                          o.number_lines}),
        (std::vector<int>{c.expected.print_header, c.expected.print_tabular, c.expected.print_wrap,
                          c.expected.print_border, c.expected.number_lines}))
        << c.text;
  }
  silent = 1;
  EXPECT_EQ(stderr_of([] { set_string_option_value("po", "bogus"); }), "");
}

TEST_F(ContextDescriptorTest, Printing) {
  set_current_corpus(findcorpus("MINI", SYSTEM, 0), 0);
  Apply("+lemma; c=2 words");
  EXPECT_EQ(stdout_of([] { PrintContextDescriptor(&CD); }),
            "===Context Descriptor=======================================\n\n"
            "left context:     2 tokens\n"
            "right context:    2 tokens\n"
            "corpus position:  shown\n"
            "target anchors:   not shown\n\n"
            "Positional Attributes:  * word\n"
            "                        * lemma\n"
            "                          pos\n\n"
            "Structural Attributes:    text\n"
            "                          text_id              [A]\n"
            "                          text_lang            [A]\n"
            "                          p\n"
            "                          s\n"
            "                          s_id                 [A]\n\n"
            "Aligned Corpora:          <none>\n\n"
            "============================================================\n");

  set_current_corpus(findcorpus("PAR_EN", SYSTEM, 0), 0);
  // A width without a unit counts characters: rc=4 shows as "4 characters" although "c=2 words"
  // had set tokens before.
  Apply("lc=1 s; rc=4");
  // The plain form has one tab-separated line per attribute, with -V for annotated structures. It
  // carries no selection mark, so lemma looks the same as pos.
  pretty_print = 0;
  EXPECT_EQ(stdout_of([] { PrintContextDescriptor(&CD); }),
            "p-Att\tword\np-Att\tlemma\np-Att\tpos\n"
            "s-Att\ttext\t\ns-Att\ttext_id\t-V\ns-Att\ts\t\ns-Att\ts_id\t-V\n"
            "a-Att\tpar_de\n");
  pretty_print = 1;
  EXPECT_THAT(stdout_of([] { PrintContextDescriptor(&CD); }),
              ::testing::StartsWith("===Context Descriptor======================================="
                                    "\n\nleft context:     1 s\nright context:    4 characters\n"));
}

}  // namespace
}  // namespace zel::testing
