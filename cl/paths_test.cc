/*
 * Runs tables of cases through home expansion and registry quoting, and walks path lists with the
 * tokenizer. The expansion cases change HOME for the whole process, and the tokenizer cases share
 * one global position, so each iteration reaches its end before the next begins.
 */
#include "cl/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/environment.h"

namespace {

TEST(ExpandHome, OnlyALeadingTildeComponentWithAHomeDirectory) {
  zel::testing::SavedEnv saved_home("HOME");
  const struct {
    const char *home;  // NULL: unset
    const char *path;
    const char *expanded;  // NULL: not expanded
  } cases[] = {
      {"/home/u", "~", "/home/u"}, {"/home/u", "~/x/y", "/home/u/x/y"},
      {"/home/u", "~x", nullptr},  {"/home/u", "a/~/x", nullptr},
      {"/home/u", "", nullptr},    {nullptr, "~/x", nullptr},
      {"", "~/x", nullptr},        {"/", "~/x", "//x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + c.path);
    if (c.home)
      setenv("HOME", c.home, 1);
    else
      unsetenv("HOME");
    // The marker text reveals whether a failed expansion wrote to the output string.
    std::string expanded = "untouched";
    EXPECT_EQ(cl::expand_home(c.path, &expanded), c.expanded != nullptr);
    EXPECT_EQ(expanded, c.expanded ? c.expanded : "untouched");
    EXPECT_EQ(cl::home_directory() != nullptr, c.home && *c.home);
  }
}

TEST(PathTest, AdjustAndIterate) {
  std::string p = "a\\b\\c";
  cl_path_adjust_os(p.data());
  EXPECT_EQ(p, "a/b/c");
  cl_path_adjust_independent(p.data());
  EXPECT_EQ(p, "a/b/c");

  // Yields two elements: the leading colon is skipped, "/reg/a" ends at the first of the doubled
  // colons, the second is skipped, and the trailing colon ends "?/opt/reg" without adding an empty
  // element.
  std::string list = ":/reg/a::?/opt/reg:";
  std::vector<std::string> parts;
  for (char *c = cl_path_get_component(list.data()); c; c = cl_path_get_component(nullptr))
    parts.push_back(c);
  EXPECT_EQ(parts, (std::vector<std::string>{"/reg/a", "?/opt/reg"}));
  // The finished iteration left the position null, so asking again still gives null.
  EXPECT_EQ(cl_path_get_component(nullptr), nullptr);
  std::string empty = "::";
  EXPECT_EQ(cl_path_get_component(empty.data()), nullptr);
}

TEST(PathTest, RegistryQuoteOnlyWhenNeeded) {
  const struct {
    const char *in, *out;
  } kCases[] = {
      {"/data/corpora/sample", "/data/corpora/sample"},
      {"rel/v1.2\\x", "rel/v1.2\\x"},
      {"/data/my corpus", "\"/data/my corpus\""},
      {".hidden", "\".hidden\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"007", "\"007\""},  // a bare number would lose its leading zeros
      {"", "\"\""},
  };
  for (const auto &c : kCases) {
    // The result is a separate allocation even when no quotes are added, so every case frees it.
    char *q = cl_path_registry_quote(c.in);
    EXPECT_STREQ(q, c.out) << c.in;
    free(q);
  }
}

}  // namespace
