/*
 * Exercises the real option table and the global variables bound to it: lookup, setter errors,
 * side effects, display context, filename expansion and the listing. The fixture sets the defaults
 * before and after a test, so expected values can be plain defaults such as paging 1. Side effects
 * are checked in the state they write, for example matching_strategy, and printed text is captured
 * with stdout_of and stderr_of.
 */
#include "zel/front/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/globals.h"
#include "tests/support/environment.h"
#include "tests/support/output.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zel::testing::SavedEnv;
using zel::testing::stderr_of;
using zel::testing::stdout_of;

// TearDown resets too, so that tests outside this fixture do not find changed options or a display
// context with leftover names.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_default_option_values(); }
  void TearDown() override { set_default_option_values(); }
};

TEST_F(OptionsTest, FindOptionByNameThenAbbreviationWithoutCase) {
  // p and pg show that an abbreviation has to match in full: p finds Paging although Pager starts
  // with the same letter.
  const struct {
    const char *name;
    const char *found;
  } cases[] = {
      {"MatchingStrategy", "MatchingStrategy"},
      {"matchingstrategy", "MatchingStrategy"},
      {"MS", "MatchingStrategy"},
      {"c", "Context"},
      {"lc", "LeftContext"},
      {"p", "Paging"},
      {"pg", "Pager"},
  };
  for (const auto &c : cases) {
    int opt = find_option(c.name);
    ASSERT_GE(opt, 0) << c.name;
    EXPECT_STREQ(zeloptions[opt].name, c.found) << c.name;
  }
  EXPECT_EQ(find_option("NoSuchOption"), -1);
  EXPECT_EQ(find_option(""), -1);
  EXPECT_EQ(find_option(nullptr), -1);
}

TEST_F(OptionsTest, SetterErrors) {
  EXPECT_STREQ(set_integer_option_value("NoSuchOption", 1), "No such option");
  EXPECT_STREQ(set_string_option_value("NoSuchOption", "x"), "No such option");
  EXPECT_STREQ(set_context_option_value("NoSuchOption", nullptr, 1), "No such option");
  EXPECT_STREQ(set_integer_option_value("Pager", 1),
               "Wrong option type (tried to set string-valued variable to integer value)");
  EXPECT_STREQ(set_string_option_value("Paging", "x"),
               "Wrong option type (tried to set integer-valued variable to string value)");
  EXPECT_STREQ(set_context_option_value("Paging", nullptr, 1), "Illegal value for this option");
  // The rejected calls must leave both variables at their defaults, since the type is checked
  // before anything is stored.
  EXPECT_STREQ(pager, "less -FRX -+S");
  EXPECT_EQ(paging, 1);
}

TEST_F(OptionsTest, SettersStoreValuesAndRunSideEffects) {
  EXPECT_EQ(set_integer_option_value("hb", 42), nullptr);
  EXPECT_EQ(hard_boundary, 42);
  EXPECT_EQ(set_integer_option_value("Optimize", 1), nullptr);
  // cl_optimize is not the option's own variable, which is query_optimize, so this holds once the
  // side effect has run.
  EXPECT_EQ(cl_optimize, 1);
  EXPECT_EQ(set_integer_option_value("CLDebug", 2), nullptr);
  EXPECT_EQ(cl_debug, 2);

  // The setter copies: the caller's text may be a literal or be freed.
  std::string text = "most -s";
  EXPECT_EQ(set_string_option_value("Pager", text.c_str()), nullptr);
  // Seven characters replace seven, so the string can reuse its buffer and a setter that kept the
  // pointer would now show x's in pager.
  text.assign("xxxxxxx");
  EXPECT_STREQ(pager, "most -s");
  EXPECT_EQ(set_string_option_value("HistoryFile", nullptr), nullptr);
  EXPECT_EQ(zel_history_file, nullptr);

  SavedEnv saved_home("HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(set_string_option_value("Registry", "~/registry"), nullptr);
  EXPECT_STREQ(registry, "/home/u/registry");
  EXPECT_EQ(set_string_option_value("lcd", "$HOME/data"), nullptr);
  EXPECT_STREQ(LOCAL_CORP_PATH, "/home/u/data");
  // Tilde and variables are expanded for Registry and the local corpus directory alone; other
  // string options keep the text as typed.
  EXPECT_EQ(set_string_option_value("DefaultCorpus", "~/NOT_EXPANDED"), nullptr);
  EXPECT_STREQ(default_corpus, "~/NOT_EXPANDED");
}

TEST_F(OptionsTest, MatchingStrategyAndPrintModeSideEffects) {
  // stored is the option's text afterwards: accepted words keep their case, unknown ones are
  // replaced by the fallback word. A null strategy becomes standard, whereas a null print mode
  // stays null.
  const struct {
    const char *option, *value;
    int *mode;
    int expected;
    const char *stored;
  } cases[] = {
      {"ms", "Longest", &matching_strategy, LONGEST_MATCH, "Longest"},
      {"ms", "traditional", &matching_strategy, TRADITIONAL_MODE, "traditional"},
      {"ms", "SHORTEST", &matching_strategy, SHORTEST_MATCH, "SHORTEST"},
      {"ms", "greedy", &matching_strategy, STANDARD_MATCH, "standard"},
      {"ms", nullptr, &matching_strategy, STANDARD_MATCH, "standard"},
      {"PrintMode", "HTML", &GlobalPrintMode, PRINT_MODE_HTML, "HTML"},
      {"pm", "latex", &GlobalPrintMode, PRINT_MODE_LATEX, "latex"},
      {"pm", "sgml", &GlobalPrintMode, PRINT_MODE_SGML, "sgml"},
      {"pm", "pdf", &GlobalPrintMode, PRINT_MODE_ASCII, "ascii"},
      {"pm", nullptr, &GlobalPrintMode, PRINT_MODE_ASCII, nullptr},
  };
  // -1 is no valid mode, so the expected number can appear only if the side effect wrote it.
  for (const auto &c : cases) {
    *c.mode = -1;
    // The setter succeeds even for greedy and pdf, because validation accepts every value and the
    // fallback happens later, in the side effect.
    stderr_of([&] { EXPECT_EQ(set_string_option_value(c.option, c.value), nullptr); });
    EXPECT_EQ(*c.mode, c.expected) << c.option << " " << (c.value ? c.value : "(null)");
    char *stored = *static_cast<char **>(zeloptions[find_option(c.option)].address);
    EXPECT_STREQ(stored, c.stored);
  }
  // The loop leaves one message behind, so each error is provoked again right before its text is
  // compared.
  stderr_of([] { set_string_option_value("ms", "greedy"); });
  EXPECT_STREQ(last_zel_error_message,
               "USAGE: set MatchingStrategy (traditional | shortest | standard | longest);");
  stderr_of([] { set_string_option_value("pm", "pdf"); });
  EXPECT_STREQ(last_zel_error_message, "USAGE: set PrintMode (ascii | sgml | html | latex);");
}

TEST_F(OptionsTest, ContextOptions) {
  EXPECT_EQ(set_context_option_value("Context", "s", 5), nullptr);
  EXPECT_EQ(CD.left_width, 5);
  EXPECT_EQ(CD.right_width, 5);
  EXPECT_EQ(CD.left_type, STRUC_CONTEXT);
  EXPECT_EQ(CD.right_type, STRUC_CONTEXT);
  EXPECT_STREQ(CD.left_structure_name, "s");
  EXPECT_STREQ(CD.right_structure_name, "s");

  // Without a unit the side goes back to characters, and the name s from the call above is
  // dropped.
  EXPECT_EQ(set_context_option_value("LeftContext", nullptr, 10), nullptr);
  EXPECT_EQ(CD.left_width, 10);
  EXPECT_EQ(CD.left_type, CHAR_CONTEXT);
  EXPECT_EQ(CD.left_structure_name, nullptr);
  EXPECT_EQ(CD.right_type, STRUC_CONTEXT);  // the right side is untouched

  // The integer and string setters reach context rows too.
  EXPECT_EQ(set_integer_option_value("rc", 3), nullptr);
  EXPECT_EQ(CD.right_width, 3);
  EXPECT_EQ(CD.right_type, CHAR_CONTEXT);
  EXPECT_EQ(set_string_option_value("c", "words"), nullptr);
  // A string carries a unit but no number, so the width of 10 set above becomes 1.
  EXPECT_EQ(CD.left_width, 1);
  EXPECT_EQ(CD.left_type, WORD_CONTEXT);
  EXPECT_EQ(CD.right_type, WORD_CONTEXT);
  EXPECT_EQ(set_context_option_value("lc", "chars", 7), nullptr);
  EXPECT_EQ(CD.left_type, CHAR_CONTEXT);
}

// Needs no option state, hence no fixture. The cases include a tilde that is not leading or is
// followed by other text, a variable name ended by a slash, and dollar signs with no name after
// them.
TEST(ExpandFilenameTest, HomeAndVariables) {
  SavedEnv saved_home("HOME");
  setenv("HOME", "/home/u", 1);
  setenv("ZEL_TEST_DIR", "/data", 1);
  unsetenv("ZEL_TEST_UNSET");
  const struct {
    const char *text, *expanded;
  } cases[] = {
      {"~/reg", "/home/u/reg"},
      {"~", "/home/u"},
      {"$ZEL_TEST_DIR/x_$ZEL_TEST_DIR", "/data/x_/data"},
      {"$ZEL_TEST_UNSET/x", "$ZEL_TEST_UNSET/x"},
      {"a~b/~/c", "a~b/~/c"},
      {"~other/x", "~other/x"},
      {"cost$ and $-", "cost$ and $-"},
      {"", ""},
  };
  for (const auto &c : cases) {
    char *result = nullptr;
    std::string err = stderr_of([&] { result = expand_filename(c.text); });
    EXPECT_STREQ(result, c.expanded) << c.text;
    free(result);
    if (strstr(c.text, "UNSET")) {
      EXPECT_EQ(err, "options: can't get value of environment variable ``ZEL_TEST_UNSET''\n");
    }
  }
  EXPECT_EQ(expand_filename(nullptr), nullptr);
  unsetenv("ZEL_TEST_DIR");
}

TEST_F(OptionsTest, Listing) {
  std::string out = stdout_of(print_option_values);
  EXPECT_THAT(out, HasSubstr("Variable settings:\n"));
  EXPECT_THAT(out, HasSubstr("[ms]\tMatchingStrategy      =  standard\n"));
  EXPECT_THAT(out, HasSubstr("[p]\tPaging                =  yes\n"));
  EXPECT_THAT(out, HasSubstr("\tAutoSave              =  no\n"));
  EXPECT_THAT(out, HasSubstr("[hf]\tHistoryFile           =  <no value>\n"));
  EXPECT_THAT(out, HasSubstr("[po]\tPrintOptions          =  -tbl -hdr -wrap -bdr -num\n"));
  EXPECT_THAT(out, HasSubstr("[c]\tContext               =  (see below)\n"
                             "[lc]\tLeftContext           =  25 characters\n"
                             "[rc]\tRightContext          =  25 characters\n"));
  // These rows lack the listing flag, so they stay hidden until user_level is raised to 1 below.
  EXPECT_THAT(out, Not(HasSubstr("VerboseParser")));
  EXPECT_THAT(out, Not(HasSubstr("HardBoundary")));

  user_level = 1;
  // Drops the heading but not the rows.
  silent = 1;
  set_context_option_value("lc", "s", 2);
  set_context_option_value("rc", "words", 4);
  // Set directly, without touching the PrintOptions text, to show that the listing prints the
  // flags and not the string.
  GlobalPrintOptions.print_wrap = 1;
  out = stdout_of(print_option_values);
  EXPECT_THAT(out, Not(HasSubstr("Variable settings:")));
  EXPECT_THAT(out, HasSubstr("\tVerboseParser         =  no\n"));
  EXPECT_THAT(out, HasSubstr("[hb]\tHardBoundary          =  100\n"));
  EXPECT_THAT(out, HasSubstr("[lc]\tLeftContext           =  2 s\n"
                             "[rc]\tRightContext          =  4 words\n"));
  EXPECT_THAT(out, HasSubstr("=  -tbl -hdr +wrap -bdr -num\n"));
}

}  // namespace
