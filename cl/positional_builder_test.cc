#include "cl/positional_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cl/bitio.h"

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Ints(std::initializer_list<int32_t> values) {
  std::string s;
  for (int32_t v : values) {
    uint32_t be = __builtin_bswap32(static_cast<uint32_t>(v));
    s.append(reinterpret_cast<const char *>(&be), 4);
  }
  return s;
}

TEST(PositionalBuilder, WritesEveryComponentOfATinyAttribute) {
  std::string dir = ::testing::TempDir();
  std::string name = "pb" + std::to_string(getpid());
  cl::PositionalBuilder b;
  std::string error;
  ASSERT_TRUE(b.Open(dir, name, &error)) << error;
  for (const char *v : {"a", "b", "a", "a"}) ASSERT_TRUE(b.Add(v));
  ASSERT_TRUE(b.Finish(true, &error)) << error;
  std::string p = dir + "/" + name;
  EXPECT_EQ(Ints({0, 1, 0, 0}), ReadFile(p + ".corpus"));
  EXPECT_EQ(Ints({3, 1}), ReadFile(p + ".corpus.cnt"));
  EXPECT_EQ(Ints({0, 2, 3, 1}), ReadFile(p + ".corpus.rev"));
  EXPECT_EQ(Ints({0, 3}), ReadFile(p + ".corpus.rdx"));
  // compute_ba gives 2 for both ids (n = 1, t = 0). Id 0, gaps 0 2 1:
  // 0|0 10|0 0|1 -> 0010001(0) = 0x22; id 1, gap 1: 0|1 -> 0x40.
  ASSERT_EQ(2, compute_ba(3, 4));
  ASSERT_EQ(2, compute_ba(1, 4));
  EXPECT_EQ("\x22\x40", ReadFile(p + ".crc"));
  EXPECT_EQ(Ints({0, 1}), ReadFile(p + ".crx"));
  for (const char *s : {".corpus", ".corpus.cnt", ".corpus.rev", ".corpus.rdx", ".crc", ".crx",
                        ".huf", ".hcd", ".huf.syn", ".lexicon", ".lexicon.idx", ".lexicon.srt"})
    unlink((p + s).c_str());
}

TEST(PositionalBuilder, GolombIndexUsesThePerIdParameter) {
  // One id at positions 0 and 999 of a 1000-token corpus: b = 346, n = 9,
  // t = 166. Gap 0: "0", then remainder 0 < t in 8 bits; gap 999 = 2 * 346 +
  // 307: "110", then 307 >= t as 307 + 166 = 473 in 9 bits.
  ASSERT_EQ(346, compute_ba(2, 1000));
  std::vector<int32_t> rev = {0, 999}, rdx = {0}, freqs = {2};
  std::string prefix = ::testing::TempDir() + "golomb_index_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(cl::WriteGolombIndex(prefix, rev, rdx, freqs, 1000, &error)) << error;
  // 0 00000000 | 110 111011001 -> 00000000 01101110 11001(000)
  EXPECT_EQ(std::string("\x00\x6E\xC8", 3), ReadFile(prefix + ".crc"));
  unlink((prefix + ".crc").c_str());
  unlink((prefix + ".crx").c_str());
}

}  // namespace
