#include "cl/stream_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"

namespace {

using cl::testing::read_file;

// The bit stream spelled out one bit at a time.
struct ReferenceBits {
  std::string bytes;
  int used = 8;  // bits of bytes.back() in use
  void put(uint32_t bits, int nbits) {
    for (int i = nbits - 1; i >= 0; i--) {
      if (used == 8) bytes.push_back(0), used = 0;
      if ((bits >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
      used++;
    }
  }
  void align() { used = 8; }
};

TEST(BitWriter, MatchesBitByBitStreamAcrossBufferRefills) {
  std::string path = ::testing::TempDir() + "bitwriter_" + std::to_string(getpid());
  cl::FileWriter out;
  ASSERT_TRUE(out.Open(path));
  cl::BitWriter bits(&out);
  ReferenceBits ref;
  std::mt19937 rng(3);
  // Enough codes to pass the writer's 1 MB buffer several times; widths 0
  // to 32 with garbage above the width, byte alignment now and then.
  for (int i = 0; i < 1500000; i++) {
    int nbits = static_cast<int>(rng() % 33);
    uint32_t value = static_cast<uint32_t>(rng());
    bits.put(value, nbits);
    ref.put(value, nbits);
    if (rng() % 97 == 0) {
      bits.AlignToByte();
      ref.align();
      ASSERT_EQ(static_cast<int64_t>(ref.bytes.size()), out.position()) << i;
      ASSERT_EQ(out.position(), bits.byte_position());
    } else {
      ASSERT_EQ(static_cast<int64_t>(ref.bytes.size()), bits.byte_position()) << i;
    }
  }
  bits.AlignToByte();
  ASSERT_TRUE(out.Close()) << out.error();
  EXPECT_TRUE(read_file(path) == ref.bytes);
  unlink(path.c_str());
}

TEST(FileWriter, MixedWritesAndErrors) {
  std::string path = ::testing::TempDir() + "filewriter_" + std::to_string(getpid());
  cl::FileWriter out;
  ASSERT_TRUE(out.Open(path));
  std::string expected;
  // Odd-sized writes so that integers straddle the buffer end.
  for (int i = 0; i < 400000; i++) {
    out.PutInt(i);
    expected += std::string{static_cast<char>(i >> 24), static_cast<char>(i >> 16),
                            static_cast<char>(i >> 8), static_cast<char>(i)};
    out.PutByte(static_cast<unsigned char>(i));
    expected += static_cast<char>(i);
  }
  EXPECT_EQ(static_cast<int64_t>(expected.size()), out.position());
  ASSERT_TRUE(out.Close()) << out.error();
  EXPECT_TRUE(read_file(path) == expected);
  unlink(path.c_str());

  cl::FileWriter bad;
  EXPECT_FALSE(bad.Open("/nonexistent-dir/x"));
  bad.PutInt(1);  // ignored, not a crash
  bad.PutByte(1);
  EXPECT_FALSE(bad.Close());
  EXPECT_NE(std::string::npos, bad.error().find("cannot create /nonexistent-dir/x")) << bad.error();
}

}  // namespace
