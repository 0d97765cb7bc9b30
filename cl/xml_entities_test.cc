/*
 * Checks the decoded text and that the returned pointer is the argument, null included.
 */
#include <gtest/gtest.h>

#include <string>

#include "cl/strings.h"

namespace {

TEST(EntityDecodeTest, DecodesOneLevelOfTheFiveEntities) {
  const struct {
    const char *in, *out;
  } kCases[] = {
      {"a&lt;b&gt;&quot;&apos;&amp;", "a<b>\"'&"},
      {"&amp;lt;", "&lt;"},
      {"&foo; & &amp", "&foo; & &amp"},
      {"", ""},
  };
  for (const auto &c : kCases) {
    // Decoding overwrites its argument, so each case needs a writable copy.
    std::string s = c.in;
    EXPECT_EQ(cl_xml_entity_decode(s.data()), s.data());
    EXPECT_STREQ(s.c_str(), c.out);
  }
  EXPECT_EQ(cl_xml_entity_decode(nullptr), nullptr);
}

}  // namespace
