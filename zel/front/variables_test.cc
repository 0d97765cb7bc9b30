/*
 * Tests the variable table, the item slots, the id cache, the word-list reader and the printing
 * commands. Each group has a fixture built on VariablesTest, whose TearDown empties the global
 * table, so names and slots start free in each test. The corpus tests need the "mini" corpus in
 * the test registry and compare strings instead of raw ids. Messages are checked through
 * last_zel_error_message, and direct output through captured stdout and stderr.
 */
#include "zel/front/variables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "cl/positional.h"
#include "cl/strings.h"
#include "zel/front/variable_commands.h"
#include "zel/output/messages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

const char kTestRegistry[] = ZEL_BINARY_DIR "/tests/registry";

// Copies the strings, so a result stays usable after the variable changes. An empty variable gives
// NULL and 0, which makes an empty range; the check demands that the two occur together.
std::vector<std::string> strings_of(Variable v) {
  int count = -1;
  char **strings = GetVariableStrings(v, &count);
  std::vector<std::string> result(strings, strings + count);
  EXPECT_EQ(strings == nullptr, count == 0);
  free(strings);
  return result;
}

// Goes through GetVariableItems and so refreshes the id cache of v for the given attribute as a
// side effect.
std::vector<int> ids_of(Variable v, Corpus *corpus, Attribute *attribute) {
  int count = -1;
  int *ids = GetVariableItems(v, corpus, attribute, &count);
  std::vector<int> result(ids, ids + count);
  EXPECT_EQ(ids == nullptr, count == 0);
  free(ids);
  return result;
}

// The commands take writable strings, as the grammar passes them.
void set_variable(const char *name, char op, std::string value) {
  // Both strings are local copies, so the conversion in place cannot alter what the test passed
  // in.
  std::string writable_name = name;
  do_SetVariableValue(writable_name.data(), op, value.data());
}

class VariablesTest : public testing::Test {
 protected:
  void TearDown() override {
    // Passing the slots themselves works for free ones too, since DropVariable returns at once on
    // NULL. The table keeps its size, so nr_variables carries over to the next test in the same
    // process.
    for (int i = 0; i < nr_variables; i++) DropVariable(&VariableSpace[i]);
  }
};

TEST_F(VariablesTest, TableGrowsBySixteenAndDroppedSlotsAreReused) {
  std::vector<Variable> made;
  // Seventeen is one more than a single growth step holds, so the table needs 16 + 16 = 32 slots.
  for (int i = 0; i < 17; i++) made.push_back(NewVariable(("v" + std::to_string(i)).c_str()));
  EXPECT_EQ(nr_variables, 32);
  EXPECT_EQ(VariableSpace[16], made[16]);
  EXPECT_EQ(VariableSpace[17], nullptr);
  EXPECT_EQ(FindVariable("v5"), made[5]);
  EXPECT_STREQ(made[5]->my_name, "v5");
  EXPECT_EQ(FindVariable("V5"), nullptr);
  EXPECT_EQ(NewVariable(nullptr), nullptr);

  // Keeps the address, because DropVariable sets the pointer it is given to NULL.
  Variable dropped = made[3];
  DropVariable(&made[3]);
  EXPECT_EQ(made[3], nullptr);
  EXPECT_EQ(VariableSpace[3], nullptr);
  EXPECT_EQ(FindVariable("v3"), nullptr);

  // Iteration passes over the hole.
  std::vector<Variable> seen;
  variables_iterator_new();
  for (Variable v = variables_iterator_next(); v != nullptr; v = variables_iterator_next()) {
    seen.push_back(v);
  }
  // 17 variables less the dropped one. With slot 3 empty, the fourth variable seen is the one from
  // slot 4.
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen[3], made[4]);

  // A pointer that is no longer in the table is reported, not freed twice.
  testing::internal::CaptureStderr();
  DropVariable(&dropped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error #5 in variable logic. Please contact developer.\n");
  EXPECT_EQ(dropped, nullptr);

  // Slot 3 is the first free one, so it is taken before slot 17 and the table does not grow.
  made[3] = NewVariable("again");
  EXPECT_EQ(VariableSpace[3], made[3]);
  EXPECT_EQ(nr_variables, 32);

  // The table slot itself may be passed.
  testing::internal::CaptureStderr();
  DropVariable(&VariableSpace[0]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(VariableSpace[0], nullptr);
  EXPECT_EQ(FindVariable("v0"), nullptr);
}

TEST_F(VariablesTest, OperatorsChangeTheItemsInSlotOrder) {
  // The rows run in order on one variable, so each expected list depends on the rows before it.
  // The slots column is nr_items, free slots included.
  struct Step {
    char op;
    const char *text;
    int result;
    std::vector<std::string> strings;
    int slots;
  };
  // The row with six digits brings the variable to 3 + 6 = 9 strings, one more than 8 slots hold,
  // hence 16. A '=' starts again from no slots: two tokens need 8, an empty text needs 0.
  const Step steps[] = {
      {'+', "a b a", 1, {"a", "b"}, 8},
      {'+', "a", 1, {"a", "b"}, 8},
      {'-', "a zz", 1, {"b"}, 8},
      {'+', "c", 1, {"c", "b"}, 8},  // the freed first slot is filled again
      {'=', " x\ty\n z ", 1, {"x", "y", "z"}, 8},
      {'+', "1 2 3 4 5 6", 1, {"x", "y", "z", "1", "2", "3", "4", "5", "6"}, 16},
      {'=', "p\r q", 1, {"p\r", "q"}, 8},  // only blanks, tabs and newlines separate
      {'?', "ignored", 0, {"p\r", "q"}, 8},
      {'=', "", 1, {}, 0},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(1, step.op) + " \"" + step.text + "\"");
    EXPECT_EQ(SetVariableValue("w", step.op, step.text), step.result);
    Variable v = FindVariable("w");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(strings_of(v), step.strings);
    EXPECT_EQ(v->nr_items, step.slots);
    for (int i = 0; i < v->nr_items; i++) {
      const VariableItem &item = v->items[i];
      // A slot is free exactly when it has no string; the loop checks this for unused slots at the
      // end as well.
      EXPECT_EQ(item.free, item.sval == nullptr) << "slot " << i;
      if (item.free) {
        EXPECT_EQ(item.ival, -1);
      }
    }
  }
}

TEST_F(VariablesTest, MembershipAndSubtraction) {
  Variable v = NewVariable("m");
  EXPECT_EQ(VariableAddItem(v, "one"), 1);
  EXPECT_EQ(VariableAddItem(v, "two"), 1);
  EXPECT_EQ(VariableItemMember(v, "one"), 1);
  // Membership means the whole string: neither a prefix nor the same word with a blank after it
  // counts.
  EXPECT_EQ(VariableItemMember(v, "on"), 0);
  EXPECT_EQ(VariableItemMember(v, "one "), 0);
  EXPECT_EQ(VariableSubtractItem(v, "one"), 1);
  EXPECT_EQ(VariableItemMember(v, "one"), 0);
  EXPECT_EQ(VariableItemMember(v, "two"), 1);
  EXPECT_EQ(VariableDeleteItems(v), 1);
  EXPECT_EQ(VariableItemMember(v, "two"), 0);
  EXPECT_EQ(v->nr_items, 0);
  EXPECT_EQ(v->items, nullptr);
  // The count pointer may be NULL when the caller does not want the number.
  EXPECT_EQ(GetVariableStrings(v, nullptr), nullptr);
}

class CorpusVariablesTest : public VariablesTest {
 protected:
  void SetUp() override {
    corpus_ = cl_new_corpus(kTestRegistry, "mini");
    ASSERT_NE(corpus_, nullptr);
    word_ = cl_new_attribute(corpus_, "word", ATTYPE_POSITIONAL);
    lemma_ = cl_new_attribute(corpus_, "lemma", ATTYPE_POSITIONAL);
    sentence_ = cl_new_attribute(corpus_, "s", ATTYPE_STRUCTURAL);
    ASSERT_TRUE(word_ && lemma_ && sentence_);
  }
  void TearDown() override {
    // The base version has to be called by hand, as this override replaces it; without it the
    // variables would survive into the next test.
    VariablesTest::TearDown();
    cl_delete_corpus(corpus_);
  }

  // Turns ids back into strings, so the expectations do not depend on how the corpus numbers its
  // lexicon.
  std::vector<std::string> IdStrings(const std::vector<int> &ids, Attribute *attribute) {
    std::vector<std::string> strings;
    for (int id : ids) strings.push_back(cl_id2str(attribute, id));
    return strings;
  }

  Corpus *corpus_ = nullptr;
  Attribute *word_ = nullptr, *lemma_ = nullptr, *sentence_ = nullptr;
};

TEST_F(CorpusVariablesTest, VerifyTranslatesItemsIntoSortedLexiconIds) {
  // Five items, of which "nope" and the two bytes that are not valid UTF-8 are missing from the
  // lexicon: 3 valid and 2 invalid.
  ASSERT_EQ(SetVariableValue("v", '+', "tea nope The \xff\xfe café"), 1);
  Variable v = FindVariable("v");
  EXPECT_EQ(VerifyVariable(v, corpus_, word_), 1);
  EXPECT_EQ(v->valid_items, 3);
  EXPECT_EQ(v->invalid_items, 2);
  EXPECT_STREQ(v->my_corpus, corpus_->registry_name);
  EXPECT_STREQ(v->my_attribute, "word");
  for (int i = 0; i < v->nr_items; i++) {
    if (v->items[i].free) continue;
    int id = cl_str2id(word_, v->items[i].sval);
    EXPECT_EQ(v->items[i].ival, id >= 0 ? id : -1) << v->items[i].sval;
  }

  // The ids come from the cache filled above, as corpus and attribute are the same.
  std::vector<int> ids = ids_of(v, corpus_, word_);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_THAT(IdStrings(ids, word_), UnorderedElementsAre("tea", "The", "café"));

  // Another attribute recomputes: the lemma of "The" is "the".
  EXPECT_THAT(IdStrings(ids_of(v, corpus_, lemma_), lemma_), UnorderedElementsAre("tea", "café"));
  EXPECT_STREQ(v->my_attribute, "lemma");

  // A structural attribute has no lexicon.
  EXPECT_EQ(VerifyVariable(v, corpus_, sentence_), 0);
  EXPECT_EQ(v->valid, 0);
  // The names are cleared before the attribute type is checked, so the earlier "lemma" cache is
  // gone even though the request was refused.
  EXPECT_EQ(v->my_corpus, nullptr);
  EXPECT_THAT(ids_of(v, corpus_, sentence_), IsEmpty());
}

TEST_F(CorpusVariablesTest, IdsAreCachedUntilTheItemsOrTheAttributeChange) {
  ASSERT_EQ(SetVariableValue("v", '+', "tea café"), 1);
  Variable v = FindVariable("v");
  ASSERT_EQ(VerifyVariable(v, corpus_, word_), 1);
  // A marker that only a recomputation would overwrite.
  const int kMarker = 9999;
  v->items[0].ival = kMarker;
  EXPECT_EQ(VerifyVariable(v, corpus_, word_), 1);
  // The marker has survived, which shows that the second call returned from the cache without a
  // lookup.
  EXPECT_EQ(v->items[0].ival, kMarker);

  EXPECT_EQ(SetVariableValue("v", '+', "tea"), 1);  // present already: still valid
  EXPECT_EQ(v->valid, 1);
  EXPECT_EQ(v->items[0].ival, kMarker);

  EXPECT_EQ(SetVariableValue("v", '-', "absent"), 1);  // nothing removed, cache dropped
  EXPECT_EQ(v->valid, 0);
  EXPECT_EQ(strings_of(v), (std::vector<std::string>{"tea", "café"}));
  EXPECT_EQ(VerifyVariable(v, corpus_, word_), 1);
  // The marker is replaced by the real id, so this call did translate the items again.
  EXPECT_EQ(v->items[0].ival, cl_str2id(word_, "tea"));

  v->items[0].ival = kMarker;
  // The items have not changed since the last call; the different attribute name alone makes the
  // cache unusable.
  EXPECT_EQ(VerifyVariable(v, corpus_, lemma_), 1);
  EXPECT_EQ(v->items[0].ival, cl_str2id(lemma_, "tea"));

  EXPECT_EQ(SetVariableValue("v", '+', "hot"), 1);
  EXPECT_EQ(v->valid, 0);
}

TEST_F(CorpusVariablesTest, UnknownStringsGiveNoIds) {
  ASSERT_EQ(SetVariableValue("v", '=', "zebra yak"), 1);
  Variable v = FindVariable("v");
  EXPECT_EQ(VerifyVariable(v, corpus_, word_), 0);
  EXPECT_EQ(v->valid_items, 0);
  EXPECT_EQ(v->invalid_items, 2);
  EXPECT_THAT(ids_of(v, corpus_, word_), IsEmpty());

  // An empty variable as well.
  Variable empty = NewVariable("empty");
  EXPECT_EQ(VerifyVariable(empty, corpus_, word_), 0);
  EXPECT_THAT(ids_of(empty, corpus_, word_), IsEmpty());
}

TEST_F(CorpusVariablesTest, HundredThousandItemsLoadAndVerify) {
  cl::testing::ScratchDir dir;
  std::string words;
  // Large enough that a walk over all slots for each added item would show: about 100000 * 100000
  // / 2 = 5 billion steps.
  const int kItems = 100000;
  for (int i = 0; i < kItems; i++) words += "w" + std::to_string(i) + "\n";
  words += "café\n";
  std::string path = dir.write("big.txt", words);
  ASSERT_EQ(SetVariableValue("big", '<', path.c_str()), 1);
  Variable v = FindVariable("big");
  EXPECT_EQ(strings_of(v).size(), static_cast<size_t>(kItems + 1));
  EXPECT_EQ(VariableItemMember(v, "w99999"), 1);

  std::string odd;
  // Removes w1, w3 and so on up to w99999, which is 50000 strings. Of the 100001 loaded, 50001
  // remain: the even ones and "café".
  for (int i = 1; i < kItems; i += 2) odd += "w" + std::to_string(i) + " ";
  ASSERT_EQ(SetVariableValue("big", '-', odd.c_str()), 1);
  EXPECT_EQ(strings_of(v).size(), static_cast<size_t>(kItems / 2 + 1));
  EXPECT_EQ(VariableItemMember(v, "w99999"), 0);
  EXPECT_EQ(VariableItemMember(v, "w99998"), 1);

  EXPECT_THAT(IdStrings(ids_of(v, corpus_, word_), word_), ElementsAre("café"));
  // None of the 50000 even-numbered words is in the lexicon; only "café" is.
  EXPECT_EQ(v->invalid_items, kItems / 2);
}

class WordListTest : public VariablesTest {
 protected:
  cl::testing::ScratchDir dir_;
};

TEST_F(WordListTest, EachNonEmptyLineIsOneItem) {
  const std::string long_line(20000, 'x');  // longer than any read buffer
  // Seven items result. The empty line is skipped and the second "alpha" is a duplicate, but the
  // line with only a carriage return counts, because just the newline is removed. The last line
  // has no newline and still counts.
  std::string path = dir_.write("words.txt",
                                "alpha\n"
                                "\n"
                                "two words\n" +
                                    long_line +
                                    "\n"
                                    "\xff\xfe\n"
                                    "crlf\r\n"
                                    "\r\n"
                                    "alpha\n"
                                    "last");
  // Present beforehand to show that '<' replaces the items and does not add to them.
  ASSERT_EQ(SetVariableValue("f", '+', "old"), 1);
  ASSERT_EQ(SetVariableValue("f", '<', path.c_str()), 1);
  EXPECT_THAT(strings_of(FindVariable("f")),
              ElementsAreArray(std::vector<std::string>{"alpha", "two words", long_line, "\xff\xfe",
                                                        "crlf\r", "\r", "last"}));
}

TEST_F(WordListTest, LineWithZeroByteIsSkippedWithWarning) {
  // The length is given because a plain C string would end at the zero byte. The six bytes are a,
  // zero, b, newline, c, newline.
  std::string path = dir_.write("nul.txt", std::string("a\0b\nc\n", 6));
  ASSERT_EQ(SetVariableValue("f", '<', path.c_str()), 1);
  EXPECT_THAT(strings_of(FindVariable("f")), ElementsAre("c"));
  // The skipped line does not make the call fail; the warning is the only sign of it.
  EXPECT_EQ(std::string(last_zel_error_message),
            "Line 1 of " + path + " holds a zero byte: not added");
}

TEST_F(WordListTest, HomePrefixIsExpanded) {
  dir_.write("home.txt", "here\n");
  const char *saved = getenv("HOME");
  // Copied, because setenv may make the pointer returned by getenv invalid.
  std::string saved_home = saved ? saved : "";
  setenv("HOME", dir_.path().c_str(), 1);
  // EXPECT and not ASSERT: a failed ASSERT would return here and leave HOME changed for later
  // tests.
  EXPECT_EQ(SetVariableValue("f", '<', "~/home.txt"), 1);
  if (saved) {
    setenv("HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_THAT(strings_of(FindVariable("f")), ElementsAre("here"));
}

TEST_F(WordListTest, UnreadableFileFailsAndLeavesTheVariableEmpty) {
  const std::string missing = dir_.file("missing.txt");
  ASSERT_EQ(SetVariableValue("f", '+', "old"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetVariableValue("f", '<', missing.c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The reason given by the system comes from perror on stderr, while the warning goes through
  // zelmessage and is checked separately below.
  EXPECT_THAT(err, HasSubstr(missing + ": No such file or directory\n"));
  EXPECT_EQ(std::string(last_zel_error_message),
            "Can't open " + missing + ": no such file or directory");
  // The old item is gone, since '<' empties the variable before it tries to open the file.
  EXPECT_THAT(strings_of(FindVariable("f")), IsEmpty());

  // A directory opens but cannot be read.
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetVariableValue("f", '<', dir_.path().c_str()), 0);
  // Here the open succeeds and the first read fails, so the text comes from the ferror branch of
  // the reader.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Is a directory"));
}

// ---- Commands ---------------------------------------------------------------

class VariableCommandsTest : public VariablesTest {
 protected:
  template <typename Fn>
  std::string Stdout(Fn command) {
    testing::internal::CaptureStdout();
    command();
    // printf output may still sit in the stdio buffer; without the flush it could be missing from
    // the captured text.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    VariablesTest::TearDown();
    // A global switch that one test turns on; set back here so that later tests see their strings
    // unconverted.
    cl_allow_latex2iso = 0;
  }
};

TEST_F(VariableCommandsTest, PrintValueAndSize) {
  set_variable("v", '=', "a b");
  char name[] = "v";
  // Each item is padded to 12 characters after an indent of 4, so blanks follow the last item too.
  EXPECT_EQ(Stdout([&] { do_PrintVariableValue(name); }),
            "$v = \n"
            "    a           b           \n");
  EXPECT_EQ(Stdout([&] { do_printVariableSize(name); }), "$v has 2 entries\n");
  set_variable("v", '-', "a");
  // The variable still has 8 slots after the removal; only the used one is counted.
  EXPECT_EQ(Stdout([&] { do_printVariableSize(name); }), "$v has 1 entries\n");

  char missing[] = "nope";
  EXPECT_EQ(Stdout([&] { do_PrintVariableValue(missing); }), "");
  EXPECT_STREQ(last_zel_error_message, "nope: no such variable");
  // Cleared because the next command should give the same message, and a leftover one would hide
  // its absence.
  strcpy(last_zel_error_message, "");
  EXPECT_EQ(Stdout([&] { do_printVariableSize(missing); }), "");
  EXPECT_STREQ(last_zel_error_message, "nope: no such variable");
}

TEST_F(VariableCommandsTest, PrintAllCutsEachVariableAfterFortyFourSlots) {
  std::string many;
  // 50 strings take 56 slots. The listing shows slots 0 to 43, that is w0 to w43, and then the
  // dots.
  for (int i = 0; i < 50; i++) many += "w" + std::to_string(i) + " ";
  set_variable("many", '=', many);
  set_variable("few", '=', "x");
  std::string out = Stdout([] { do_PrintAllVariables(); });
  EXPECT_EQ(out.find("$many = \n"), 0u);
  EXPECT_THAT(out, HasSubstr(" w43 "));
  EXPECT_THAT(out, Not(HasSubstr("w44")));
  // The next variable follows in table order and, with 8 slots, is printed whole.
  EXPECT_THAT(out, HasSubstr("...         \n$few = \n    x"));
}

TEST_F(VariableCommandsTest, AddAndSubtractVariables) {
  set_variable("a", '=', "x y");
  set_variable("b", '=', "y z");
  char a[] = "a", b[] = "b", none[] = "none", other[] = "other";
  // "y" is in both variables and is added only once, at its old place.
  do_AddSubVariables(a, 1, b);
  EXPECT_THAT(strings_of(FindVariable("a")), ElementsAre("x", "y", "z"));
  do_AddSubVariables(a, 0, b);
  EXPECT_THAT(strings_of(FindVariable("a")), ElementsAre("x"));
  EXPECT_THAT(strings_of(FindVariable("b")), ElementsAre("y", "z"));
  // The walk goes over pointers fetched beforehand, each used before its string is freed, so
  // removing a variable from itself ends with an empty one.
  do_AddSubVariables(b, 0, b);  // its own strings
  EXPECT_THAT(strings_of(FindVariable("b")), IsEmpty());

  // Neither name exists; the error names the first one, because the target is checked before the
  // source.
  do_AddSubVariables(none, 1, other);
  EXPECT_STREQ(last_zel_error_message, "Variable $none not defined.");
  do_AddSubVariables(a, 1, other);
  EXPECT_STREQ(last_zel_error_message, "Variable $other not defined.");
  EXPECT_THAT(strings_of(FindVariable("a")), ElementsAre("x"));
}

TEST_F(VariableCommandsTest, LatexEscapesAreConvertedExceptInFileNames) {
  cl_allow_latex2iso = 1;
  // The value is B, backslash, double quote, a, r. The three characters of the escape become the
  // single byte E4, which is a with diaeresis in Latin-1.
  set_variable("v", '+', "B\\\"ar");
  EXPECT_THAT(strings_of(FindVariable("v")), ElementsAre("B\xe4r"));

  cl::testing::ScratchDir dir;
  // The file name holds the same escape. If it were converted, the file would not be found and the
  // variable would end up empty.
  std::string path = dir.write("B\\\"ar.txt", "line\n");
  set_variable("v", '<', path);
  EXPECT_THAT(strings_of(FindVariable("v")), ElementsAre("line"));
}

TEST_F(VariableCommandsTest, FailedDefinitionIsAnError) {
  set_variable("v", '<', "/nonexistent/zel/words");
  // The reader's warning about the file comes first and is overwritten by the command's own error,
  // so only the latter is seen here.
  EXPECT_STREQ(last_zel_error_message, "Error in variable value definition.");
  // A failed definition still leaves the variable behind, because it is created before the file is
  // read.
  EXPECT_NE(FindVariable("v"), nullptr);
}

}  // namespace
