#include "cl/ilist.h"

#include <gtest/gtest.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(IndentedListTest, AlignsOnTabStopsAndWraps) {
  CaptureStdout();
  start_indented_list(20, 8, 4);
  print_indented_list_item("ab");
  print_indented_list_item("cdefghij");  // ends on a tab stop: still one blank
  print_indented_list_item(nullptr);
  print_indented_list_item("xyz");  // does not fit: wraps with the indent
  end_indented_list();
  EXPECT_EQ(GetCapturedStdout(), "    ab      cdefghij    \n    xyz     \n");
}

TEST(IndentedListTest, LabelsArePaddedToTheIndent) {
  CaptureStdout();
  start_indented_list(0, 0, 0);  // defaults 72, 12, 4
  EXPECT_EQ(ilist_linewidth, 72);
  EXPECT_EQ(ilist_tab, 12);
  EXPECT_EQ(ilist_indent, 4);
  print_indented_list_br("ab");  // cursor 0: carriage return
  print_indented_list_item("x");
  print_indented_list_br("long-label");
  end_indented_list();
  EXPECT_EQ(GetCapturedStdout(), "    \rab  x           \nlong-label\r");
}

}  // namespace
