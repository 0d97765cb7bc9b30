#include "bench/sqlite_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zel::bench {
namespace {

// A token table from a small vertical text: positions count token lines
// only, sentences count <s> from 0, and a second Open reuses the file.
TEST(SqlitePeerTest, BuildsTheTokenTableAndCountsQueries) {
  char dir_template[] = "/tmp/zel-sqlite-peer-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::ofstream(dir + "/c.vrt") << "<text id=\"a\">\n<s>\nthe\tthe\tDT\nbig\tbig\tJJ\n"
                                   "dog\tdog\tNN\n</s>\n<s>\nA\ta\tDT\ncat\tcat\tNN\n</s>\n"
                                   "</text>\n";
  for (int pass = 0; pass < 2; pass++) {
    SqlitePeer db;
    ASSERT_EQ(db.Open(dir + "/t.sqlite", dir + "/c.vrt"), "");
    int64_t count = -1;
    double seconds = -1;
    // DT directly before NN: only "A cat", across the sentence start.
    EXPECT_EQ(db.Count("SELECT count(*) FROM tok b JOIN tok a ON a.cpos = b.cpos - 1"
                       " WHERE a.pos = ?1 AND b.pos = ?2",
                       {"DT", "NN"}, false, 10, &count, &seconds),
              "");
    EXPECT_EQ(count, 1);
    EXPECT_GE(seconds, 0);
    EXPECT_EQ(db.Count("SELECT cpos, sentence, lemma FROM tok WHERE word = 'A'", {}, false, 10,
                       &count, &seconds),
              "");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(db.Count("SELECT sentence FROM tok WHERE word = 'cat'", {}, false, 10, &count,
                       &seconds),
              "");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(db.Count("SELECT word FROM tok WHERE sentence = 0", {}, true, 10, &count, &seconds),
              "");
    EXPECT_EQ(count, 3);
    EXPECT_NE(db.Count("SELECT nonsense", {}, false, 10, &count, &seconds), "");
    // A query past its time limit is given up, not waited for.
    EXPECT_NE(db.Count("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                       " SELECT count(*) FROM n",
                       {}, false, 0.05, &count, &seconds),
              "");
    EXPECT_LT(seconds, 5);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::bench
