/*
 * Runs the builder and its index writer and compares the files they leave on disk, byte for byte,
 * with results reached another way: bytes worked out by hand, a bitwise run of golomb_encode(), or
 * the one-shot builders fed with the finished .corpus file. Files go to gtest's temporary
 * directory under names carrying the process id, so that test processes running at once don't
 * overwrite each other's, and each test unlinks its own at the end.
 */
#include "cl/positional_builder.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cl/bitio.h"
#include "cl/corpus_test_util.h"
#include "cl/huffman_builder.h"

namespace {

using cl::testing::read_file;
// Component files hold 4-byte big-endian ints, so expected contents are spelled that way whatever
// the host's byte order.
std::string ints(const std::vector<int> &values) { return cl::testing::big_endian(values); }

TEST(PositionalBuilder, WritesEveryComponentOfATinyAttribute) {
  std::string dir = ::testing::TempDir();
  std::string name = "pb" + std::to_string(getpid());
  cl::PositionalBuilder b;
  std::string error;
  ASSERT_TRUE(b.Open(dir, name, &error)) << error;
  // Ids are given in order of first appearance: "a" becomes 0 and "b" 1, hence the stream 0 1 0 0.
  // Id 0 then occurs at 0, 2 and 3, and id 1's group starts at item 3 of .corpus.rev.
  for (const char *v : {"a", "b", "a", "a"}) ASSERT_TRUE(b.Add(v));
  ASSERT_TRUE(b.Finish(true, &error)) << error;
  std::string p = dir + "/" + name;
  EXPECT_EQ(ints({0, 1, 0, 0}), read_file(p + ".corpus"));
  EXPECT_EQ(ints({3, 1}), read_file(p + ".corpus.cnt"));
  EXPECT_EQ(ints({0, 2, 3, 1}), read_file(p + ".corpus.rev"));
  EXPECT_EQ(ints({0, 3}), read_file(p + ".corpus.rdx"));
  // compute_ba gives 2 for both ids (n = 1, t = 0). Id 0, gaps 0 2 1:
  // 0|0 10|0 0|1 -> 0010001(0) = 0x22; id 1, gap 1: 0|1 -> 0x40.
  ASSERT_EQ(2, compute_ba(3, 4));
  ASSERT_EQ(2, compute_ba(1, 4));
  EXPECT_EQ("\x22\x40", read_file(p + ".crc"));
  // Each id's codes are padded to a whole byte, so id 1 starts at byte 1 although id 0 needs only
  // 7 bits.
  EXPECT_EQ(ints({0, 1}), read_file(p + ".crx"));
  for (const char *s : {".corpus", ".corpus.cnt", ".corpus.rev", ".corpus.rdx", ".crc", ".crx",
                        ".huf", ".hcd", ".huf.syn", ".lexicon", ".lexicon.idx", ".lexicon.srt"})
    unlink((p + s).c_str());
}

TEST(PositionalBuilder, GolombIndexUsesThePerIdParameter) {
  // One id at positions 0 and 999 of a 1000-token corpus: b = 346, n = 9,
  // t = 166. Gap 0: "0", then remainder 0 < t in 8 bits; gap 999 = 2 * 346 +
  // 307: "110", then 307 >= t as 307 + 166 = 473 in 9 bits.
  ASSERT_EQ(346, compute_ba(2, 1000));
  // rev holds just this id's two positions; the corpus size is passed separately and only enters
  // the Golomb parameter.
  std::vector<int32_t> rev = {0, 999}, rdx = {0}, freqs = {2};
  std::string prefix = ::testing::TempDir() + "golomb_index_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(cl::write_golomb_index(prefix, rev, rdx, freqs, 1000, &error)) << error;
  // 0 00000000 | 110 111011001 -> 00000000 01101110 11001(000)
  EXPECT_EQ(std::string("\x00\x6E\xC8", 3), read_file(prefix + ".crc"));
  unlink((prefix + ".crc").c_str());
  unlink((prefix + ".crx").c_str());
}

// Collects what golomb_encode() writes, bit by bit.
struct BitString {
  std::string bytes;
  // Bits taken in the last byte; 8 means it is full, so the first put() appends a byte and an
  // unused BitString stays empty.
  int used = 8;
  void put(uint32_t bits, int nbits) {
    // Highest bit first: put(6, 3) on a fresh string leaves 0xC0. Bits not reached stay 0, which
    // matches the writer's padding.
    for (int i = nbits - 1; i >= 0; i--) {
      if (used == 8) bytes.push_back(0), used = 0;
      if ((bits >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
      used++;
    }
  }
};

TEST(PositionalBuilder, GolombIndexMatchesTheGenericEncoder) {
  // Frequencies from 1 to a third of the corpus give parameters from 2 up
  // to near the corpus size; gaps far above b give long unary parts.
  constexpr int32_t kSize = 3000000;
  std::mt19937 rng(5);
  std::vector<int32_t> freqs = {1, 2, 3, 7, 100, 5000, 1000000, 2, 40};
  std::vector<int32_t> rdx, rev;
  for (int32_t f : freqs) {
    rdx.push_back(static_cast<int32_t>(rev.size()));
    std::vector<int32_t> pos;
    int32_t p = 0;
    for (int32_t i = 0; i < f; i++) {
      // Mostly gaps near the mean, sometimes a huge one.
      p +=
          rng() % 50 == 0 ? static_cast<int32_t>(rng() % 200) : 1 + static_cast<int32_t>(rng() % 5);
      if (f < 10) p = static_cast<int32_t>(rng() % kSize);
      pos.push_back(p);
    }
    // The writer casts each gap to uint32_t, so positions must ascend; equal ones are fine and
    // give gap 0. A gap of 199 with parameter 2 has quotient 99, which takes GapEncoder three
    // times through its 32-bit loop, with 3 ones left over.
    std::sort(pos.begin(), pos.end());
    rev.insert(rev.end(), pos.begin(), pos.end());
  }
  std::string expected, expected_crx;
  for (size_t id = 0; id < freqs.size(); id++) {
    // Taken before this id's bytes are appended: the offset is where its codes start.
    expected_crx += ints({static_cast<int32_t>(expected.size())});
    BitString bits;
    cl::GolombParams g = cl::golomb_params(compute_ba(freqs[id], kSize));
    int32_t prev = 0;
    for (int32_t i = 0; i < freqs[id]; i++) {
      cl::golomb_encode(rev[rdx[id] + i] - prev, g, bits);
      prev = rev[rdx[id] + i];
    }
    expected += bits.bytes;
  }
  std::string prefix = ::testing::TempDir() + "golomb_generic_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(cl::write_golomb_index(prefix, rev, rdx, freqs, kSize, &error)) << error;
  // Compared as a bool, so that a mismatch doesn't print long binary strings.
  EXPECT_TRUE(expected == read_file(prefix + ".crc"));
  EXPECT_TRUE(expected_crx == read_file(prefix + ".crx"));
  unlink((prefix + ".crc").c_str());
  unlink((prefix + ".crx").c_str());
}

TEST(PositionalBuilder, LargeAttributeMatchesTheOneShotBuilders) {
  // More tokens than Finish() reads per window, so that the windowed passes
  // over the id stream (released behind) are compared with the plain ones.
  std::string dir = ::testing::TempDir();
  std::string name = "pbl" + std::to_string(getpid());
  cl::PositionalBuilder b;
  std::string error;
  ASSERT_TRUE(b.Open(dir, name, &error)) << error;
  std::mt19937 rng(9);
  // Finish() sorts in chunks of 2^18 = 262144 tokens, so this makes two full chunks and a last one
  // of 175712.
  constexpr int kTokens = 700000;
  for (int i = 0; i < kTokens; i++) {
    // A quarter of the draws spread over the 7500 multiples of 4 below 30000; the others fall on
    // the 15 numbers below 20 that 4 doesn't divide. Frequencies thus differ widely, and with them
    // the Huffman code lengths and Golomb parameters.
    uint32_t r = rng();
    ASSERT_TRUE(b.Add("v" + std::to_string(r % 4 == 0 ? r % 30000 : r % 20)));
  }
  ASSERT_TRUE(b.Finish(true, &error)) << error;
  std::string p = dir + "/" + name;
  std::string corpus = read_file(p + ".corpus");
  ASSERT_EQ(size_t{4} * kTokens, corpus.size());
  std::vector<int32_t> ids(kTokens);
  // The ids stay big-endian, as both build_reverse_index() and write_huffman_stream() expect them.
  memcpy(ids.data(), corpus.data(), corpus.size());
  std::vector<int32_t> rdx, rev;
  cl::build_reverse_index(ids.data(), kTokens, b.freqs(), &rdx, &rev);
  std::string ref = dir + "/ref" + name;
  ASSERT_TRUE(cl::write_int_file(ref + ".rev", rev.data(), rev.size(), &error)) << error;
  EXPECT_TRUE(read_file(ref + ".rev") == read_file(p + ".corpus.rev"));
  std::vector<int64_t> weights(b.freqs().begin(), b.freqs().end());
  // The same weights and length limit as in Finish(), so both sides code with the same table.
  cl::HuffmanCode code =
      cl::canonical_huffman_code(cl::huffman_code_lengths(weights, cl::kHuffMaxCodeLength));
  ASSERT_TRUE(cl::write_huffman_stream(ref, ids.data(), kTokens, code, &error)) << error;
  for (const char *s : {".huf", ".huf.syn", ".hcd"})
    EXPECT_TRUE(read_file(ref + s) == read_file(p + s)) << s;
  ASSERT_TRUE(cl::write_golomb_index(ref, rev, rdx, b.freqs(), kTokens, &error)) << error;
  EXPECT_TRUE(read_file(ref + ".crc") == read_file(p + ".crc"));
  for (const char *s : {".corpus", ".corpus.cnt", ".corpus.rev", ".corpus.rdx", ".crc", ".crx",
                        ".huf", ".hcd", ".huf.syn", ".lexicon", ".lexicon.idx", ".lexicon.srt"})
    unlink((p + s).c_str());
  for (const char *s : {".rev", ".huf", ".huf.syn", ".hcd", ".crc", ".crx"})
    unlink((ref + s).c_str());
}

}  // namespace
