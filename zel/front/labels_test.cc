/*
 * Tests the label lists and the position tables through their C interface. All tests but the last
 * use a fixture that gives each test a fresh symbol table in st_ and frees it afterwards. Labels
 * are added with labellookup, and the expected slots follow from the order of those calls, so
 * moving or adding a call changes the numbers further down. Messages are checked by capturing
 * stderr or by reading last_zel_error_message.
 */
#include "zel/front/labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel/output/messages.h"

namespace {

class LabelsTest : public testing::Test {
 protected:
  void SetUp() override { st_ = new_symbol_table(); }
  void TearDown() override { delete_symbol_table(st_); }

  // Collects names in the order the iterators give them. The same flags go to the first and the
  // following calls, since they pick the list only in the first call but filter in both.
  std::vector<std::string> Names(int flags) {
    std::vector<std::string> names;
    for (LabelEntry l = symbol_table_new_iterator(st_, flags); l != nullptr;
         l = symbol_table_iterator(l, flags)) {
      names.push_back(l->name);
    }
    return names;
  }

  // The warnings check_labels issues, and its result.
  std::string Check(int *result) {
    // The warnings go to stderr, so capture has to begin before check_labels runs. The result goes
    // out through the pointer because the return value carries the text.
    testing::internal::CaptureStderr();
    *result = check_labels(st_);
    return testing::internal::GetCapturedStderr();
  }

  SymbolTable st_ = nullptr;
};

TEST_F(LabelsTest, LookupCreatesSlotsInOrderAndMarksSpecialNames) {
  struct Case {
    const char *name;
    int flags;
    int create;
    bool found;
    int expected_flags;
    int expected_ref;
  };
  // The rows run in order on one table and build on each other: the second row gives "a" slot 1,
  // and the third finds that entry again and adds LAB_USED to it.
  const Case cases[] = {
      {"match", LAB_DEFINED | LAB_SPECIAL, 1, true, LAB_DEFINED | LAB_SPECIAL, 0},
      {"a", LAB_DEFINED, 1, true, LAB_DEFINED, 1},
      {"a", LAB_USED, 0, true, LAB_DEFINED | LAB_USED, 1},   // found: flags added
      {"b", LAB_USED, 0, false, 0, 0},                       // referred to before defined
      {"_", LAB_USED, 0, true, LAB_USED | LAB_SPECIAL, -1},  // made even without create
      {"_", LAB_DEFINED, 0, true, LAB_USED | LAB_DEFINED | LAB_SPECIAL, -1},
      {"Target", LAB_DEFINED, 1, true, LAB_DEFINED | LAB_SPECIAL, 2},
      {"COLLOCATE", 0, 1, true, LAB_SPECIAL, 3},
      {"Keyword", 0, 1, true, LAB_SPECIAL, 4},
      {"matchend", LAB_DEFINED, 1, true, LAB_DEFINED | LAB_SPECIAL, 5},
      {"nofield", LAB_DEFINED, 1, true, LAB_DEFINED, 6},  // not a field name here
      {"matches", LAB_DEFINED, 1, true, LAB_DEFINED, 7},
      // The second namespace: its own entries, shared slot numbers.
      {"a", LAB_DEFINED | LAB_RDAT, 1, true, LAB_DEFINED | LAB_RDAT, 8},
      {"a", LAB_USED | LAB_RDAT, 0, true, LAB_DEFINED | LAB_USED | LAB_RDAT, 8},
      {"_", LAB_RDAT, 0, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    LabelEntry l = labellookup(st_, c.name, c.flags, c.create);
    ASSERT_EQ(l != nullptr, c.found);
    if (!c.found) continue;
    EXPECT_STREQ(l->name, c.name);
    EXPECT_EQ(l->flags, c.expected_flags);
    EXPECT_EQ(l->ref, c.expected_ref);
  }
  // Slots 0 to 8 are taken. The two rows that find nothing and the two for "_" used up no slot.
  EXPECT_EQ(st_->next_index, 9);

  // findlabel selects the namespace and changes nothing.
  LabelEntry user_a = findlabel(st_, "a", 0);
  LabelEntry rdat_a = findlabel(st_, "a", LAB_RDAT);
  ASSERT_TRUE(user_a && rdat_a);
  EXPECT_NE(user_a, rdat_a);
  // Label names are compared with case, unlike the field names that labellookup recognises in the
  // table above.
  EXPECT_EQ(findlabel(st_, "A", 0), nullptr);
  EXPECT_EQ(findlabel(st_, "b", LAB_USED), nullptr);
  EXPECT_EQ(findlabel(st_, "_", LAB_RDAT), nullptr);
  // Still 1 + 2 from the two labellookup rows; unlike labellookup, findlabel adds no flags.
  EXPECT_EQ(user_a->flags, LAB_DEFINED | LAB_USED);
  EXPECT_EQ(st_->next_index, 9);
}

TEST_F(LabelsTest, IteratorsWalkOneNamespaceNewestFirstFilteredByFlags) {
  labellookup(st_, "match", LAB_DEFINED | LAB_SPECIAL, 1);
  labellookup(st_, "a", LAB_DEFINED, 1);
  labellookup(st_, "b", LAB_DEFINED | LAB_USED, 1);
  labellookup(st_, "s", LAB_DEFINED | LAB_RDAT, 1);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"b", "a", "match"}));
  EXPECT_EQ(Names(LAB_DEFINED), (std::vector<std::string>{"b", "a", "match"}));
  EXPECT_EQ(Names(LAB_USED), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Names(LAB_SPECIAL), (std::vector<std::string>{"match"}));
  EXPECT_EQ(Names(LAB_RDAT), (std::vector<std::string>{"s"}));
  // The only RDAT entry, "s", has flags 1 + 8 = 9 and lacks bit 2, so nothing matches 8 + 2.
  EXPECT_EQ(Names(LAB_RDAT | LAB_USED), (std::vector<std::string>{}));
  EXPECT_EQ(symbol_table_new_iterator(nullptr, 0), nullptr);
}

TEST_F(LabelsTest, CheckLabelsWarnsAndRefusesUndefinedLabels) {
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, int>> labels;  // name, flags (created)
    int result;
    std::string warnings;
  };
  const Case cases[] = {
      {"consistent", {{"a", LAB_DEFINED | LAB_USED}}, 1, ""},
      {"specials are skipped", {{"match", LAB_DEFINED}, {"target", 0}, {"_", 0}}, 1, ""},
      {"defined, never used",
       {{"a", LAB_DEFINED}},
       1,
       "Warning:\n\tLabel a defined but not used\n"},
      {"used, never defined", {{"b", LAB_USED}}, 0, "Warning:\n\tLabel b used but not defined\n"},
      {"neither",
       {{"c", 0}},
       0,
       "Warning:\n\tLabel c defined but not used\nWarning:\n\tLabel c used but not defined\n"},
      {"second namespace not checked", {{"s", LAB_DEFINED | LAB_RDAT}}, 1, ""},
      {"newest first",
       {{"x", LAB_DEFINED}, {"y", LAB_DEFINED}},
       1,
       "Warning:\n\tLabel y defined but not used\nWarning:\n\tLabel x defined but not used\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty table, or labels of earlier cases would add warnings. TearDown
    // frees the table of the last case.
    delete_symbol_table(st_);
    st_ = new_symbol_table();
    for (const auto &[name, flags] : c.labels) labellookup(st_, name, flags, 1);
    // -1 is a value check_labels does not return, so the check below shows that Check stored a
    // result.
    int result = -1;
    EXPECT_EQ(Check(&result), c.warnings);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(check_labels(nullptr), 1);
}

TEST_F(LabelsTest, DebugListings) {
  labellookup(st_, "match", LAB_DEFINED, 1);
  labellookup(st_, "a", LAB_DEFINED | LAB_USED, 1);
  labellookup(st_, "_", LAB_USED, 0);
  labellookup(st_, "s", LAB_DEFINED | LAB_RDAT, 1);
  testing::internal::CaptureStderr();
  print_symbol_table(st_);
  // The flags are sums of the bits: "_" is 2 + 4, "a" is 1 + 2, "match" is 1 + 4 because
  // labellookup marks a field name as special, and "s" is 1 + 8.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Contents of SYMBOL TABLE:\n"
            "\tUSER\t_(flags: 6)  ->  RefTab[-1]\n"
            "\tUSER\ta(flags: 3)  ->  RefTab[1]\n"
            "\tUSER\tmatch(flags: 5)  ->  RefTab[0]\n"
            "\tRDAT\ts(flags: 9)  ->  RefTab[2]\n");

  // Three slots, for match, a and s. Slot 1 is left unset, so a prints -1, while "_" prints the
  // position 7 passed in.
  RefTab rt = new_reftab(st_);
  set_reftab(rt, 0, 10);
  set_reftab(rt, 2, 12);
  testing::internal::CaptureStderr();
  print_label_values(st_, rt, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Label values:\n"
            "USER:\t_=7  a=-1  match=10  \n"
            "RDAT:\ts=12  \n");

  labellookup(st_, "late", LAB_DEFINED, 1);  // rt is now too small
  testing::internal::CaptureStderr();
  print_label_values(st_, rt, 7);
  print_label_values(st_, nullptr, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Label values:\nERROR\nLabel values:\nERROR\n");
  delete_reftab(rt);
}

TEST_F(LabelsTest, RefTabsHaveOneSlotPerLabel) {
  labellookup(st_, "a", LAB_DEFINED, 1);
  labellookup(st_, "b", LAB_DEFINED, 1);
  labellookup(st_, "_", 0, 0);
  RefTab one = new_reftab(st_);
  RefTab two = new_reftab(st_);
  // Three labels but two slots, because "_" has none.
  ASSERT_EQ(one->size, 2);
  ASSERT_EQ(two->size, 2);
  EXPECT_EQ(get_reftab(one, 0, 5), -1);

  EXPECT_EQ(set_reftab(one, 0, 40), 1);
  EXPECT_EQ(set_reftab(one, 1, 41), 1);
  EXPECT_EQ(get_reftab(one, 1, 5), 41);
  EXPECT_EQ(get_reftab(one, -1, 5), 5);  // "_" is the current position
  EXPECT_EQ(get_reftab(nullptr, -1, 5), 5);
  EXPECT_EQ(get_reftab(nullptr, 0, 5), -1);
  // Storing into a missing table counts as success and does nothing, while a bad slot in a real
  // table returns 0.
  EXPECT_EQ(set_reftab(nullptr, 0, 5), 1);

  EXPECT_EQ(dup_reftab(one, two), 1);
  EXPECT_EQ(get_reftab(two, 0, 0), 40);
  EXPECT_EQ(get_reftab(two, 1, 0), 41);
  reset_reftab(one);
  EXPECT_EQ(get_reftab(one, 0, 0), -1);
  EXPECT_EQ(get_reftab(one, 1, 0), -1);
  // two keeps its values after one is reset, so dup_reftab copied the slots and did not share
  // them.
  EXPECT_EQ(get_reftab(two, 0, 0), 40);
  delete_reftab(one);
  delete_reftab(two);
  delete_reftab(nullptr);

  SymbolTable empty = new_symbol_table();
  RefTab none = new_reftab(empty);
  EXPECT_EQ(none->size, 0);
  reset_reftab(none);
  delete_reftab(none);
  delete_symbol_table(empty);
}

TEST_F(LabelsTest, RefTabMisuseIsReportedAndChangesNothing) {
  labellookup(st_, "a", LAB_DEFINED, 1);
  labellookup(st_, "b", LAB_DEFINED, 1);
  // The order matters: small is made with two labels present and gets 2 slots, large after the
  // third label and gets 3.
  RefTab small = new_reftab(st_);
  labellookup(st_, "c", LAB_DEFINED, 1);
  RefTab large = new_reftab(st_);
  set_reftab(large, 0, 1);
  set_reftab(small, 0, 7);

  // 2 is the first slot past the end. The negative case is -2 because get_reftab takes -1 as the
  // current position.
  for (int slot : {2, -2}) {
    SCOPED_TRACE(slot);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_reftab(small, slot, 99), 0);
    testing::internal::GetCapturedStderr();
    // set_reftab reports through zelmessage, so its text is read from last_zel_error_message;
    // get_reftab writes to stderr itself.
    EXPECT_EQ(std::string(last_zel_error_message),
              "RefTab index #" + std::to_string(slot) + " not in range 0 .. 1");

    testing::internal::CaptureStderr();
    EXPECT_EQ(get_reftab(small, slot, 5), -1);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "get_reftab()<symtab.c>: RefTab index #" + std::to_string(slot) + " not in range 0 .. 1\n");
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(dup_reftab(large, small), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message,
               "dup_reftab()<symtab.c>: Tried to dup() RefTab (3 entries) to RefTab of different "
               "size (2 entries)");
  // The refused copy left the old value in place.
  EXPECT_EQ(get_reftab(small, 0, 0), 7);

  testing::internal::CaptureStderr();
  EXPECT_EQ(dup_reftab(nullptr, small), 0);
  EXPECT_EQ(dup_reftab(small, nullptr), 0);
  reset_reftab(nullptr);
  droplabel(st_, findlabel(st_, "a", 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("rt1"), std::string::npos);
  EXPECT_NE(err.find("rt2"), std::string::npos);
  EXPECT_NE(err.find("droplabel(): function not implemented"), std::string::npos);
  EXPECT_NE(findlabel(st_, "a", 0), nullptr);

  delete_reftab(small);
  delete_reftab(large);
}

TEST(LabelListTest, FreeLabellistAndNullTables) {
  SymbolTable st = new_symbol_table();
  labellookup(st, "a", LAB_DEFINED, 1);
  labellookup(st, "b", LAB_DEFINED, 1);
  LabelEntry list = st->user;
  // Detaches the list, or delete_symbol_table below would free the same entries again.
  st->user = nullptr;
  free_labellist(list);  // the sanitizer build checks that nothing leaks
  free_labellist(nullptr);
  delete_symbol_table(st);
  delete_symbol_table(nullptr);
  EXPECT_EQ(labellookup(nullptr, "a", 0, 1), nullptr);
  EXPECT_EQ(findlabel(nullptr, "a", 0), nullptr);
}

}  // namespace
