#include "bench/baselines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <vector>

namespace zel::bench {
namespace {

class BaselinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "baselinesXXXXXX";
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void WriteBytes(const std::string &name, const std::vector<unsigned char> &bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  }
  void WriteInts(const std::string &name, const std::vector<int32_t> &items) {
    std::vector<unsigned char> bytes;
    for (int32_t v : items)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((v >> shift) & 0xFF);
    WriteBytes(name, bytes);
  }
  std::string dir_;
};

TEST_F(BaselinesTest, RawScanSumsEveryItemInHostOrder) {
  // Five items: the tail after the four-way loop counts too.
  WriteInts("a.corpus", {1, 258, 0x01000000, 7, 100000});
  MappedFile f(dir_ + "/a.corpus");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(raw_scan_sum(f), 1u + 258 + 0x01000000 + 7 + 100000);
  EXPECT_FALSE(MappedFile(dir_ + "/missing").ok());
}

// Code lengths: id 5 one bit ("1"), ids 2 and 7 two bits ("00", "01");
// min_code[1] = 1, min_code[2] = 0, symbol table [5, 2, 7]. 130 tokens:
// block 0 is 128 times id 5 (sixteen 0xFF bytes), block 1 holds ids 2, 7.
TEST_F(BaselinesTest, BitwiseHuffmanDecodesHandMadeBlocks) {
  std::vector<int32_t> hcd(103, 0);
  hcd[0] = 3;
  hcd[1] = 130;
  hcd[36 + 1] = 0, hcd[36 + 2] = 1;
  hcd[68 + 1] = 1, hcd[68 + 2] = 0;
  hcd[100] = 5, hcd[101] = 2, hcd[102] = 7;
  WriteInts("w.hcd", hcd);
  std::vector<unsigned char> huf(16, 0xFF);
  huf.push_back(0x10);  // 00 01, padding
  WriteBytes("w.huf", huf);
  WriteInts("w.huf.syn", {0, 16});

  BitwiseHuffman h;
  ASSERT_TRUE(h.Open(dir_ + "/w"));
  EXPECT_EQ(h.tokens(), 130);
  ASSERT_EQ(h.blocks(), 2);
  int32_t out[128];
  ASSERT_EQ(h.DecodeBlock(0, out), 128);
  EXPECT_EQ(std::count(out, out + 128, 5), 128);
  ASSERT_EQ(h.DecodeBlock(1, out), 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 7);
}

// Corpus of 10 tokens. Id 0 at 1, 4, 9: b = 2, gaps 1, 3, 5 coded 01 101 1101.
// Id 1 at 6: b = 7 (n = 3, t = 1), remainder 6 coded in three bits as 7: 0111.
TEST_F(BaselinesTest, BitwiseGolombDecodesHandMadeLists) {
  WriteBytes("w.crc", {0x6E, 0x80, 0x70});
  WriteInts("w.crx", {0, 2});
  WriteInts("w.corpus.cnt", {3, 1});
  BitwiseGolomb g;
  ASSERT_TRUE(g.Open(dir_ + "/w", 10));
  int32_t out[3];
  ASSERT_EQ(g.Positions(0, out), 3);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{1, 4, 9}));
  ASSERT_EQ(g.Positions(1, out), 1);
  EXPECT_EQ(out[0], 6);
}

}  // namespace
}  // namespace zel::bench
