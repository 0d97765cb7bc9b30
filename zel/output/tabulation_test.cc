/*
 * Checks how tabulation prints a subcorpus, one line per match with tab-separated columns. The
 * fixture builds a subcorpus of two matches; its helper turns column descriptions into items of
 * the global TabulationList, prints them to a file and returns the file's text or the last error
 * message. The tests compare that string with expected output and errors, run the same printing
 * through the command parser, and look at the defaults and linking of new items. As the list is
 * shared state, a print must find only its own columns there.
 */
#include "zel/output/tabulation.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "zel/front/input.h"
#include "zel/output/messages.h"
#include "zel/output/output_test_util.h"

namespace zel::testing {
namespace {

// One column of a tabulate command.
struct Item {
  const char *attribute;  // NULL: the corpus position
  FieldType anchor1;
  int offset1;
  FieldType anchor2;
  int offset2;
  int flags = 0;
};

class TabulationTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // Matches "The café" and "Zoë drinks"; the second has a target.
    cl_ = Subcorpus("MINI", "Tab", {{{0, 1}, {5, 6}}, {-1, 8}});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a null
    // cl_.
    ASSERT_NE(cl_, nullptr);
  }

  // The output of tabulating items over lines first..last, or "ERROR: "
  // and the message.
  std::string Tabulate(const std::vector<Item> &items, int first = 0, int last = INT_MAX) {
    // Items left in the list by earlier code would be printed as extra columns.
    free_tabulation_list();
    for (const Item &i : items) {
      TabulationItem item = new_tabulation_item();
      item->attribute_name = i.attribute ? cl_strdup(i.attribute) : nullptr;
      item->anchor1 = i.anchor1;
      item->offset1 = i.offset1;
      item->anchor2 = i.anchor2;
      item->offset2 = i.offset2;
      item->flags = i.flags;
      append_tabulation_item(item);
    }
    std::string path = (dir_ / "tab.out").string();
    Redir rd = {path.data(), "w", nullptr, 0, 0};
    int ok = 0;
    stderr_of([&] { ok = print_tabulation(cl_, first, last, &rd); });
    // Checked before ok is looked at, so calls that fail must empty the list too.
    EXPECT_EQ(TabulationList, nullptr) << "the list is freed";
    return ok ? read_file(path) : std::string("ERROR: ") + last_zel_error_message;
  }

  CorpusList *cl_ = nullptr;
};

TEST_F(TabulationTest, Columns) {
  const struct {
    std::vector<Item> items;
    const char *expected;
  } cases[] = {
      // The word before the match: clipped to the corpus start in line 1.
      {{{"word", MatchField, -1, MatchField, -1}}, "The\n.\n"},
      {{{nullptr, MatchField, 0, MatchEndField, 0},
        {"lemma", MatchField, 0, MatchEndField, 0},
        {"s_id", MatchField, 0, MatchField, 0}},
       "0 1\tthe café\ts1\n5 6\tZoë drink\ts2\n"},
      {{{"word", MatchField, 0, MatchField, 0, 1}}, "the\nzoë\n"},
      {{{"word", TargetField, 0, TargetField, 1}}, "\ncrème brûlée\n"},
      {{{"word", MatchEndField, 0, MatchField, 0}}, "\n\n"},
      {{{"word", MatchEndField, 30, MatchEndField, 40}}, ".\n.\n"},
  };
  // The matches start at 0 and 5 and end at 1 and 6. An unset target (-1) gives an empty column,
  // while target 8 with end offset 1 gives the two words at 8 and 9. A column running from
  // matchend to match (1 to 0, 6 to 5) is reversed and prints empty.
  for (const auto &c : cases) EXPECT_EQ(Tabulate(c.items), c.expected) << c.expected;

  const Item word = {"word", MatchField, 0, MatchField, 0};
  EXPECT_EQ(Tabulate({word}, 1), "Zoë\n");
  cl_->sortidx = copy_array({1, 0});
  EXPECT_EQ(Tabulate({word}), "Zoë\nThe\n");
}

TEST_F(TabulationTest, Errors) {
  const struct {
    Item item;
    const char *expected;
  } cases[] = {
      {{"nope", MatchField, 0, MatchField, 0},
       "ERROR: Can't find attribute ``nope'' for named query Tab"},
      {{"s", MatchField, 0, MatchField, 0},
       "ERROR: No annotated values for s-attribute ``s'' in named query Tab"},
      {{"word", KeywordField, 0, KeywordField, 0},
       "ERROR: No keyword anchors defined for named query Tab"},
      {{"word", MatchField, 0, NoField, 0}, "ERROR: Illegal anchor in tabulate command"},
  };
  for (const auto &c : cases) EXPECT_EQ(Tabulate({c.item}), c.expected);

  // Without the array no match has a target, which is an error, unlike the empty column for a
  // single target of -1.
  free(cl_->targets);
  cl_->targets = nullptr;
  EXPECT_EQ(Tabulate({{"word", TargetField, 0, TargetField, 0}}),
            "ERROR: No target anchors defined for named query Tab");

  TabulationItem item = new_tabulation_item();
  item->anchor1 = item->anchor2 = MatchField;
  append_tabulation_item(item);
  std::string missing = (dir_ / "no/dir/x").string();
  Redir rd = {missing.data(), "w", nullptr, 0, 0};
  // Starts at -1 so that the 0 expected below can only come from the call.
  int ok = -1;
  stderr_of([&] { ok = print_tabulation(cl_, 0, 1, &rd); });
  EXPECT_EQ(ok, 0);
  EXPECT_STREQ(last_zel_error_message, "Can't redirect output to file or pipe\n");
  EXPECT_EQ(print_tabulation(nullptr, 0, 1, nullptr), 0);
}

// The tabulate command of the grammar reaches the same printer.
TEST_F(TabulationTest, Command) {
  std::string path = scratch_.file("command.out");
  std::string command =
      "tabulate Tab match[-1] word, match .. matchend lemma %c > \"" + path + "\";";
  parseonly = 0;
  int parsed = 0;
  stderr_of([&] { parsed = zel_parse_string(command.c_str()); });
  EXPECT_EQ(parsed, 1);
  // For the first match, match[-1] is clipped to position 0, giving "The"; %c folds case in the
  // second column only.
  EXPECT_EQ(read_file(path), "The\tthe café\n.\tzoë drink\n");
  EXPECT_EQ(TabulationList, nullptr);
}

TEST_F(TabulationTest, NewItemDefaults) {
  TabulationItem item = new_tabulation_item();
  EXPECT_EQ(item->attribute_name, nullptr);
  EXPECT_EQ(item->kind, TAB_CPOS);
  EXPECT_EQ(item->anchor1, NoField);
  EXPECT_EQ(item->anchor2, NoField);
  // The OR is 0 only if all three fields are 0.
  EXPECT_EQ(item->offset1 | item->offset2 | item->flags, 0);
  append_tabulation_item(item);
  append_tabulation_item(new_tabulation_item());
  EXPECT_EQ(TabulationList, item);
  EXPECT_NE(item->next, nullptr);
  free_tabulation_list();
  EXPECT_EQ(TabulationList, nullptr);
}

}  // namespace
}  // namespace zel::testing
