#include "jni/attribute_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "jni/host_errors.h"
#include "zel/front/hashing.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace {

TEST(AttributeCacheBeforeStart, LookupFailsInsteadOfEndingTheProcess) {
  free_attribute_hash();
  ruz_errno = RUZ_OK;
  EXPECT_EQ(att_hash_lookup("MINI.word"), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_CL_INTERNAL_ERROR);
  EXPECT_NE(std::string(ruz_error_string).find("AttHash not initialised."), std::string::npos);
  ruz_errno = RUZ_OK;
  EXPECT_EQ(ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_CL_INTERNAL_ERROR);
  EXPECT_EQ(ruz_drop_attribute("MINI.word"), 0);
  ruz_set_error_string("No error.");
}

TEST(AttributeCache, SizeIsNextPrime) {
  make_attribute_hash(16384);
  EXPECT_EQ(AttHash->size, 16411);
  make_attribute_hash(10);  // replaces the first table
  EXPECT_EQ(AttHash->size, 11);
  free_attribute_hash();
  EXPECT_EQ(AttHash, nullptr);
}

// Names grouped by their home slot in a table of `size` slots.
std::map<unsigned, std::vector<std::string>> names_by_home_slot(unsigned size, int count) {
  std::map<unsigned, std::vector<std::string>> by_slot;
  for (int i = 0; i < count; ++i) {
    std::string name = "C.a" + std::to_string(i);
    by_slot[hash_string(name.c_str()) % size].push_back(name);
  }
  return by_slot;
}

TEST(AttributeCache, ProbesConsecutiveSlotsWrappingUpToAFifth) {
  make_attribute_hash(10);  // 11 slots, 2 probes
  auto by_slot = names_by_home_slot(11, 400);
  const std::vector<std::string> &last = by_slot[10];
  ASSERT_GE(last.size(), 3u);

  AttHashSlot *first = att_hash_lookup(last[0].c_str());
  ASSERT_EQ(first, &AttHash->slots[10]);
  EXPECT_STREQ(first->name, last[0].c_str());
  EXPECT_EQ(first->attribute, nullptr);
  EXPECT_EQ(first->type, 0);
  EXPECT_EQ(att_hash_lookup(last[1].c_str()), &AttHash->slots[0]);  // wrapped
  EXPECT_EQ(att_hash_lookup(last[0].c_str()), first);               // found again

  ruz_errno = RUZ_OK;
  EXPECT_EQ(att_hash_lookup(last[2].c_str()), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_CL_INTERNAL_ERROR);
  EXPECT_STREQ(ruz_error_string, "Too many collisions.");
  // A name whose own probe window still has room is unaffected.
  const std::vector<std::string> &fifth = by_slot[5];
  ASSERT_FALSE(fifth.empty());
  EXPECT_EQ(att_hash_lookup(fifth[0].c_str()), &AttHash->slots[5]);
  free_attribute_hash();
  ruz_set_error_string("No error.");
}

// The test corpora, listed as the engine's start lists them.
class AttributeLookup : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(set_string_option_value("Registry", ZEL_BINARY_DIR "/tests/registry"), nullptr);
    ASSERT_GT(check_available_corpora(SYSTEM), 0);
    make_attribute_hash(16384);
  }
  void TearDown() override {
    zel::host::forget_cached_attributes();
    release_system_corpora();
    free_attribute_hash();
  }
};

TEST_F(AttributeLookup, OpensOnceAndChecksType) {
  Attribute *word = ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(ruz_errno, RUZ_OK);
  EXPECT_EQ(ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL), word);
  EXPECT_EQ(ruz_errno, RUZ_OK);
  EXPECT_EQ(ruz_lookup_attribute("MINI.word", ATTYPE_STRUCTURAL), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_CL_WRONG_ATTRIBUTE_TYPE);
  EXPECT_NE(ruz_lookup_attribute("MINI.s", ATTYPE_STRUCTURAL), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_OK);
}

TEST_F(AttributeLookup, FailureCodes) {
  const struct {
    const char *name;
    int type;
    int code;
  } cases[] = {
      {"mini.word", ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},  // malformed corpus part
      {"MINI", ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},       // no dot
      {"MINI.", ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},
      {"MINI.nosuch", ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},  // not declared
      {"MINI.s", ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},       // declared with other type
      {"NOSUCH.word", ATTYPE_POSITIONAL, RUZ_ZEL_NO_SUCH_CORPUS},
      {nullptr, ATTYPE_POSITIONAL, RUZ_CL_NO_SUCH_ATTRIBUTE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    ruz_errno = RUZ_OK;
    EXPECT_EQ(ruz_lookup_attribute(c.name, c.type), nullptr);
    EXPECT_EQ(ruz_errno, c.code);
  }
  // A failed lookup caches nothing: the right type still opens.
  EXPECT_NE(ruz_lookup_attribute("MINI.s", ATTYPE_STRUCTURAL), nullptr);
}

TEST_F(AttributeLookup, DropAndForgetLeaveNoDanglingAttribute) {
  ASSERT_NE(ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL), nullptr);
  EXPECT_EQ(ruz_drop_attribute("MINI.word"), 1);
  EXPECT_EQ(ruz_drop_attribute("MINI.word"), 0);  // nothing open any more
  // The corpus no longer has the attribute, so it cannot be reopened.
  EXPECT_EQ(ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_CL_NO_SUCH_ATTRIBUTE);

  // Releasing the corpora (stop) makes the cache forget their attributes;
  // once the list is filled again (start), a lookup opens the corpus afresh.
  ASSERT_NE(ruz_lookup_attribute("MINI.s", ATTYPE_STRUCTURAL), nullptr);
  zel::host::forget_cached_attributes();
  release_system_corpora();
  EXPECT_EQ(ruz_lookup_attribute("MINI.s", ATTYPE_STRUCTURAL), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_ZEL_NO_SUCH_CORPUS);
  ASSERT_GT(check_available_corpora(SYSTEM), 0);
  EXPECT_NE(ruz_lookup_attribute("MINI.s", ATTYPE_STRUCTURAL), nullptr);
  EXPECT_NE(ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL), nullptr);
}

}  // namespace
