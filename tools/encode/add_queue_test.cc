/*
 * Feeds one generated sequence of values to two PositionalBuilders, one through an AddQueue and
 * one by direct calls, and expects equal builder state and files that match byte for byte.
 */
#include "tools/encode/add_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "cl/corpus_test_util.h"

namespace zel::encode {
namespace {

using cl::testing::read_file;

TEST(AddQueue, BuildsWhatDirectAddsBuild) {
  std::string dir = ::testing::TempDir();
  std::string tag = std::to_string(getpid());
  cl::PositionalBuilder queued, direct;
  std::string error;
  ASSERT_TRUE(queued.Open(dir, "queued" + tag, &error)) << error;
  ASSERT_TRUE(direct.Open(dir, "direct" + tag, &error)) << error;
  std::mt19937 rng(1);
  std::vector<std::string> values;
  // Several batches by count, one cut early by its size (a 20 MB value),
  // empty values, and a drain in the middle that the queue survives.
  for (int i = 0; i < 100000; i++) {
    uint32_t r = rng();
    // A multiple of 1000 gives the empty value, other multiples of 5 a wide range of words, and
    // the rest thirty frequent ones: 34565 becomes "w34565", 34567 becomes "w7".
    values.push_back(r % 1000 == 0 ? "" : "w" + std::to_string(r % 5 == 0 ? r % 50000 : r % 30));
    // 20 << 20 is 20971520 bytes, above the queue's limit of 1 << 24, so Add() hands this batch
    // over at once.
    if (i == 40000) values.push_back(std::string(20 << 20, 'x'));
  }
  {
    AddQueue queue(&queued);
    for (size_t i = 0; i < values.size(); i++) {
      queue.Add(values[i]);
      if (i == 70000) {
        ASSERT_TRUE(queue.Drain());
      }
      ASSERT_TRUE(direct.Add(values[i]));
    }
  }  // the destructor drains the rest
  // The queue must be gone by now, since its worker could otherwise still be adding to the builder
  // read here.
  ASSERT_EQ(direct.tokens(), queued.tokens());
  EXPECT_TRUE(direct.freqs() == queued.freqs());
  EXPECT_TRUE(direct.lexicon().bytes() == queued.lexicon().bytes());
  ASSERT_TRUE(queued.Finish(false, &error)) << error;
  ASSERT_TRUE(direct.Finish(false, &error)) << error;
  for (const char *s : {".corpus", ".corpus.cnt", ".corpus.rev", ".corpus.rdx", ".lexicon",
                        ".lexicon.idx", ".lexicon.srt"}) {
    EXPECT_TRUE(read_file(dir + "/queued" + tag + s) == read_file(dir + "/direct" + tag + s)) << s;
    unlink((dir + "/queued" + tag + s).c_str());
    unlink((dir + "/direct" + tag + s).c_str());
  }
}

}  // namespace
}  // namespace zel::encode
