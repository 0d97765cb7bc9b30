/*
 * Checks that cl_strcpy cuts a 10000-byte source to 8191 bytes plus terminator and copies a short
 * string whole.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cl/strings.h"

namespace {

TEST(StrcpyTest, IsBounded) {
  std::string longer(10000, 'x');
  std::string dst(10000, '\0');
  EXPECT_EQ(cl_strcpy(dst.data(), longer.c_str()), dst.data());
  EXPECT_EQ(strlen(dst.c_str()), 8191u);
  cl_strcpy(dst.data(), "short");
  EXPECT_STREQ(dst.c_str(), "short");
}

}  // namespace
