/*
 * Checks the bit streams and the Golomb codec against byte sequences worked out by hand, and
 * against each other. Values are written through BFile into a scratch file, the raw bytes are
 * compared, and the codes are decoded again from memory with BStream or from the file with BFile.
 * A file has to be closed before its bytes are read back, because closing stores the last partial
 * byte. Further cases cover the parameter formulas, reads that run out of input, and bit counts
 * outside the legal range.
 */
#include "cl/bitio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

std::vector<unsigned char> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Writes |values| with parameter b through BFile and returns the file bytes.
std::vector<unsigned char> encode_to_file(int b, const std::vector<int> &values) {
  zel::testing::ScratchDir dir("bitio");
  std::string path = dir.file("golomb");
  BFile f;
  EXPECT_EQ(1, BFopen(path.c_str(), "w", &f));
  for (int v : values) EXPECT_EQ(1, write_golomb_code(v, b, &f));
  // Closing pads and writes the last partial byte, so the read below would miss the tail of the
  // codes if it came first.
  EXPECT_EQ(1, BFclose(&f));
  std::vector<unsigned char> bytes = read_bytes(path);
  return bytes;
}

struct GolombCase {
  int b;
  std::vector<int> values;
  std::vector<unsigned char> bytes;  // worked out by hand, padded with zero bits
};

TEST(Golomb, CodesMatchHandComputedBits) {
  // For b = 3 the codes join up as 00010011 10010101 011, and five padding zeros make the last
  // byte 0x60.
  const GolombCase cases[] = {
      // b = 3: n = 2, t = 1. Remainder 0 is "0", 1 is "10", 2 is "11".
      // 0:00 1:010 2:011 3:100 4:1010 5:1011
      {3, {0, 1, 2, 3, 4, 5}, {0x13, 0x95, 0x60}},
      // b = 4: n = 2, t = 0, every remainder takes two bits.
      // 0:000 3:011 4:1000 9:11001
      {4, {0, 3, 4, 9}, {0x0E, 0x32}},
      // A quotient beyond one 32-bit chunk: 70 / 2 = 35 one-bits, then "0", then "0".
      {2, {70}, {0xFF, 0xFF, 0xFF, 0xFF, 0xE0}},
  };
  for (const GolombCase &c : cases) {
    SCOPED_TRACE("b = " + std::to_string(c.b));
    EXPECT_EQ(c.bytes, encode_to_file(c.b, c.values));

    // BSopen() takes a non-const pointer, so the stream reads from a copy of the const case.
    std::vector<unsigned char> mem = c.bytes;
    BStream bs;
    ASSERT_EQ(1, BSopen(mem.data(), "r", &bs));
    for (int v : c.values) EXPECT_EQ(v, read_golomb_code_bs(c.b, &bs));
  }
}

TEST(Golomb, FileReaderAgreesWithWriter) {
  zel::testing::ScratchDir dir("bitio");
  std::string path = dir.file("roundtrip");
  const int b = 1 << 29;  // n comes out as 30 here: see golomb_params()
  // With n = 30, t is 2^30 - 2^29 = b, so each remainder takes the short form of 29 bits. The
  // largest int has quotient 3 and remainder b - 1.
  const std::vector<int> values = {0, 1, b - 1, b, 2 * b + 12345, 2147483647};
  BFile w;
  ASSERT_EQ(1, BFopen(path.c_str(), "w", &w));
  for (int v : values) ASSERT_EQ(1, write_golomb_code(v, b, &w));
  ASSERT_EQ(1, BFclose(&w));
  BFile r;
  ASSERT_EQ(1, BFopen(path.c_str(), "r", &r));
  for (int v : values) EXPECT_EQ(v, read_golomb_code_bf(b, &r));
  // The six codes fill 186 bits, which leaves six padding zeros in byte 24. The first reads as an
  // empty quotient, then the 29-bit remainder runs out of input.
  EXPECT_EQ(-1, read_golomb_code_bf(b, &r)) << "reading past the end fails";
  BFclose(&r);
}

TEST(Golomb, ParametersAreComputedWithDoubleLogarithms) {
  EXPECT_EQ(2, cl::golomb_params(3).n);
  EXPECT_EQ(1, cl::golomb_params(3).t);
  EXPECT_EQ(2, cl::golomb_params(4).n);
  EXPECT_EQ(0, cl::golomb_params(4).t);
  EXPECT_EQ(30, cl::golomb_params(1 << 29).n);
}

TEST(Golomb, ComputeBa) {
  struct {
    // For 1 in 1000 the formula gives about 692.3, rounded up to 693. For 500 in 1000 it gives
    // about 0.58, so the minimum of 2 applies.
    int freq, size, b;
  } cases[] = {
      {1000, 1000, 2}, {1, 1000, 693}, {500, 1000, 2}, {1, 300, 208}, {0, 1000, 2}, {5, 0, 2},
  };
  for (auto &c : cases) EXPECT_EQ(c.b, compute_ba(c.freq, c.size)) << c.freq << "/" << c.size;
}

TEST(Golomb, BoundedStreamStopsAtItsEnd) {
  // 0xFF: eight one-bits, an unfinished code.
  unsigned char data[] = {0xFF, 0x00};
  BStream bs;
  ASSERT_EQ(1, BSopen(data, "r", &bs));
  // Without the limit the zeros of the second byte would complete the code as 8 * 4 + 0 = 32.
  cl::bs_set_limit(&bs, 1);
  EXPECT_EQ(-1, read_golomb_code_bs(4, &bs));
}

TEST(BStream, ReadsAndWritesMostSignificantBitFirst) {
  unsigned char mem[4] = {0, 0, 0, 0};
  BStream w;
  ASSERT_EQ(1, BSopen(mem, "w", &w));
  BSwrite(0x5, 3, &w);   // 101
  BSwrite(0x0, 2, &w);   // 00
  BSwrite(0xFF, 8, &w);  // 11111111
  // Of the 13 bits written, eight are stored and five wait in the current byte until BSclose().
  EXPECT_EQ(1, BSposition(&w));
  BSclose(&w);
  EXPECT_EQ(0xA7, mem[0]);
  EXPECT_EQ(0xF8, mem[1]);

  BStream r;
  ASSERT_EQ(1, BSopen(mem, "r", &r));
  unsigned char v;
  BSread(&v, 3, &r);
  EXPECT_EQ(5, v);
  // Seeking drops the five unread bits of byte 0, so the next four come from the top of 0xF8.
  BSseek(&r, 1);
  BSread(&v, 4, &r);
  EXPECT_EQ(0xF, v);
  EXPECT_EQ(2, BSposition(&r));
  EXPECT_EQ(0, BSopen(nullptr, "r", &r));
  EXPECT_EQ(0, BSopen(mem, "x", &r));
}

TEST(BFile, WordsAndBounds) {
  zel::testing::ScratchDir dir("bitio");
  std::string path = dir.file("words");
  BFile w;
  ASSERT_EQ(1, BFopen(path.c_str(), "w", &w));
  EXPECT_EQ(1, BFwriteWord(0x12345678u, 32, &w));
  EXPECT_EQ(1, BFwriteWord(0x3u, 2, &w));
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, BFwriteWord(0, 33, &w));
  EXPECT_EQ("bitio/BFwriteWord: nbits (33) not in legal bounds\n",
            testing::internal::GetCapturedStderr());
  // The rejected call wrote nothing: four whole bytes are out and the two bits of 0x3 are still
  // pending, to become 0xC0 on closing.
  EXPECT_EQ(4, BFposition(&w));
  ASSERT_EQ(1, BFclose(&w));
  EXPECT_EQ((std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78, 0xC0}), read_bytes(path));

  BFile r;
  ASSERT_EQ(1, BFopen(path.c_str(), "r", &r));
  unsigned int word = 0;
  EXPECT_EQ(1, BFreadWord(&word, 20, &r));
  EXPECT_EQ(0x12345u, word);
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, BFreadWord(&word, 40, &r));
  EXPECT_EQ("bitio/BFreadWord: nbits (40) not in legal bounds\n",
            testing::internal::GetCapturedStderr());
  BFclose(&r);
  EXPECT_EQ(0, BFopen("/nonexistent-dir/x", "w", &w));
}

}  // namespace
