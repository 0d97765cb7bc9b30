/*
 * Checks code lengths, the canonical code and the stream writer, first against values worked out
 * by hand, then by a round trip. The small example pins code values and file bytes, the Fibonacci
 * weights exercise the length limit, and random tokens go through write_huffman_stream and back
 * through the library's bitwise decoder. Tests that write files put the process id into the
 * prefix, so that parallel runs keep apart.
 */
#include "cl/huffman_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "cl/corpus_test_util.h"
#include "cl/globals.h"

namespace {

using cl::testing::read_file;

// On a little-endian host the swap gives the byte order that write_huffman_stream swaps back.
std::vector<int32_t> to_big_endian(const std::vector<int32_t> &ids) {
  std::vector<int32_t> out;
  for (int32_t id : ids) out.push_back(static_cast<int32_t>(__builtin_bswap32(id)));
  return out;
}

// Here i counts 4-byte items, not bytes. Nothing is bounds-checked, so the tests assert the file
// size first.
int32_t item_at(const std::string &file, size_t i) {
  uint32_t v;
  memcpy(&v, file.data() + 4 * i, 4);
  return static_cast<int32_t>(__builtin_bswap32(v));
}

TEST(HuffmanBuilder, SmallTableGivesHandComputedCodeAndBytes) {
  // Merges: 1+3=4, 4+6=10, 10+10: lengths 1, 2, 3, 3.
  std::vector<int> lengths = cl::huffman_code_lengths({10, 6, 3, 1}, cl::kHuffMaxCodeLength);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 3}), lengths);
  cl::HuffmanCode code = cl::canonical_huffman_code(lengths);
  // min_code[3] = 0, min_code[2] = (0 + 2 + 1) / 2 = 1, min_code[1] = (1 + 1 + 1) / 2 = 1:
  // id 0 "1", id 1 "01", id 2 "000", id 3 "001".
  EXPECT_EQ((std::vector<uint32_t>{1, 1, 0, 1}), code.code);

  std::string prefix = ::testing::TempDir() + "huffman_builder_" + std::to_string(getpid());
  std::vector<int32_t> ids = to_big_endian({0, 0, 1, 2, 3, 0});
  std::string error;
  ASSERT_TRUE(cl::write_huffman_stream(prefix, ids.data(), 6, code, &error)) << error;
  // 1 1 01 000 001 1 -> 11010000 011(00000)
  EXPECT_EQ("\xD0\x60", read_file(prefix + ".huf"));
  // Six tokens fit into one block, so there is a single offset, 0.
  EXPECT_EQ(std::string(4, '\0'), read_file(prefix + ".huf.syn"));
  std::string hcd = read_file(prefix + ".hcd");
  // 100 header items plus the four symbols, 4 bytes each.
  ASSERT_EQ(4u * 104, hcd.size());
  // Items 0 to 3 are symbol count, token count, shortest and longest length. Three arrays indexed
  // by code length follow, from items 4, 36 and 68: lcount, symindex and min_code. Length 2 is
  // thus at 6, 38 and 70. Symbols start at 100.
  struct {
    size_t item;
    int32_t value;
  } expected[] = {{0, 4},   {1, 6},   {2, 1},   {3, 3},  {5, 1},  {6, 1},  {7, 2},
                  {37, 0},  {38, 1},  {39, 2},  {69, 1}, {70, 1}, {71, 0}, {100, 0},
                  {101, 1}, {102, 2}, {103, 3}, {4, 0},  {8, 0},  {72, 0}};
  for (auto &e : expected) EXPECT_EQ(e.value, item_at(hcd, e.item)) << "item " << e.item;
  for (const char *s : {".huf", ".huf.syn", ".hcd"}) unlink((prefix + s).c_str());
}

TEST(HuffmanBuilder, LengthsAreLimitedAndComplete) {
  // Fibonacci weights make the optimal code as deep as there are symbols.
  std::vector<int64_t> fib = {1, 1};
  while (fib.size() < 45) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  // The optimal code for these 45 weights is 44 deep, so both limits force the halving of weights.
  for (int limit : {31, 8}) {
    std::vector<int> lengths = cl::huffman_code_lengths(fib, limit);
    double kraft = 0;
    for (int len : lengths) {
      EXPECT_GE(len, 1);
      EXPECT_LE(len, limit);
      kraft += 1.0 / static_cast<double>(int64_t{1} << len);
    }
    // A sum of 1 means that no bit pattern is left unused. Powers of two this small add up exactly
    // in a double.
    EXPECT_DOUBLE_EQ(1.0, kraft) << "limit " << limit;
  }
  EXPECT_EQ((std::vector<int>{0, 1, 0}), cl::huffman_code_lengths({0, 7, 0}, 31));
}

TEST(HuffmanBuilder, LibraryDecoderReadsEveryBlock) {
  // 300 tokens: three blocks, the last with 44 tokens.
  std::mt19937 rng(7);
  std::vector<int64_t> freqs(50, 0);
  std::vector<int32_t> tokens;
  for (int i = 0; i < 300; i++) {
    // About six in seven tokens are ids 0 to 2, which gives short codes for these and long ones
    // for the rest.
    int32_t id = static_cast<int32_t>(rng() % 7 == 0 ? rng() % 50 : rng() % 3);
    tokens.push_back(id);
    freqs[id]++;
  }
  cl::HuffmanCode code =
      cl::canonical_huffman_code(cl::huffman_code_lengths(freqs, cl::kHuffMaxCodeLength));
  std::string prefix = ::testing::TempDir() + "huffman_blocks_" + std::to_string(getpid());
  std::vector<int32_t> be = to_big_endian(tokens);
  std::string error;
  ASSERT_TRUE(cl::write_huffman_stream(prefix, be.data(), 300, code, &error)) << error;
  std::string huf = read_file(prefix + ".huf"), hcd = read_file(prefix + ".hcd"),
              syn = read_file(prefix + ".huf.syn");
  ASSERT_EQ(12u, syn.size());
  CompHuffCodes hc;
  ASSERT_TRUE(cl::hcd_parse_header(hcd.data(), static_cast<int64_t>(hcd.size()), &hc));
  EXPECT_EQ(300, hc.length);
  // hc.size is the symbol table's length, 50 the bound on ids. They differ when some id was never
  // drawn.
  cl::HuffSource src{
      reinterpret_cast<const unsigned char *>(huf.data()), static_cast<int64_t>(huf.size()),
      reinterpret_cast<const unsigned char *>(hcd.data()) + CL_HCD_HEADER_BYTES, hc.size, 50};
  for (int block = 0; block < 3; block++) {
    int n = block < 2 ? 128 : 44;
    int32_t out[128];
    // Each block can be decoded alone, since the writer starts it on a fresh byte.
    ASSERT_EQ(CDA_OK, cl::huff_decode_block_bitwise(hc, src, item_at(syn, block), n, out));
    for (int i = 0; i < n; i++) ASSERT_EQ(tokens[128 * block + i], out[i]) << block << "/" << i;
  }
  for (const char *s : {".huf", ".huf.syn", ".hcd"}) unlink((prefix + s).c_str());
}

}  // namespace
