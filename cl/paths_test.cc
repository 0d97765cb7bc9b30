#include "cl/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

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
    std::string expanded = "untouched";
    EXPECT_EQ(cl::expand_home(c.path, &expanded), c.expanded != nullptr);
    EXPECT_EQ(expanded, c.expanded ? c.expanded : "untouched");
    EXPECT_EQ(cl::home_directory() != nullptr, c.home && *c.home);
  }
}

}  // namespace
