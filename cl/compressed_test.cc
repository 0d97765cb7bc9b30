/*
 * Checks the Golomb position decoders on bytes worked out by hand and on random encoded lists. Two
 * helpers run the windowed and the bit-by-bit decoder over the same bytes, each from bit 0 and
 * position 0, so their return codes and decoded positions can be compared directly. The hand-coded
 * lists tie both to known answers; the random ones look for disagreement, on intact data first and
 * then on damaged data.
 */
#include "cl/compressed.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cl/compressed_test_util.h"
#include "cl/globals.h"

namespace cl {
namespace {

using Bytes = std::vector<unsigned char>;

int decode_fast(const Bytes &data, int b, int count, int64_t limit, std::vector<int32_t> *out) {
  out->assign(count, -1);
  uint64_t bit = 0;
  int64_t last = 0;
  return golomb_decode_positions(data.data(), static_cast<int64_t>(data.size()), &bit,
                                 golomb_params(b), count, &last, limit, out->data());
}

int decode_bitwise(const Bytes &data, int b, int count, int64_t limit, std::vector<int32_t> *out) {
  out->assign(count, -1);
  BStream bs;
  BSopen(const_cast<unsigned char *>(data.data()), "r", &bs);
  // BSopen gets only a pointer, so this limit tells the stream where the bytes end and lets a cut
  // list fail as it does in the windowed decoder.
  bs_set_limit(&bs, static_cast<int64_t>(data.size()));
  int64_t last = 0;
  return golomb_decode_positions_bitwise(&bs, b, count, &last, limit, out->data());
}

TEST(GolombTest, ParameterFromFrequency) {
  struct Case {
    int freq, corpus_size, b;
  };
  for (const Case &c :
       {Case{1000, 1000, 2}, Case{1, 1000, 693}, Case{500, 1000, 2}, Case{1, 300, 208}}) {
    EXPECT_EQ(compute_ba(c.freq, c.corpus_size), c.b) << c.freq << "/" << c.corpus_size;
  }
}

// Hand-coded lists. b = 3 (n = 2, t = 1): remainder 0 is "0", 1 is "10", 2 is
// "11". b = 4 (n = 2, t = 0): every remainder takes two bits.
TEST(GolombTest, HandCodedLists) {
  struct Case {
    int b;
    Bytes bytes;
    std::vector<int32_t> positions;
  };
  // These inputs are shorter than eight bytes, so golomb_decode_positions reads them through
  // window_at; its two-codes-per-window path is exercised by the random lists instead.
  const Case cases[] = {
      // gaps 0 1 2 3: 0|0 0|10 0|11 10|0
      {3, {0x13, 0x80}, {0, 1, 3, 6}},
      // gaps 0 1 2 3 4 7: 0|00 0|01 0|10 0|11 10|00 10|11
      {4, {0x05, 0x38, 0xB0}, {0, 1, 3, 6, 10, 17}},
      // b = 208 (n = 8, t = 48), one occurrence at 250: q = 1, r = 42 < t in
      // seven bits: 10|0101010
      {208, {0x95, 0x00}, {250}},
      // b = 208, 0 and 207: r = 207 >= t, so 207 + 48 in eight bits: 0|0000000
      // 0|11111111
      {208, {0x00, 0x7F, 0x80}, {0, 207}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.b);
    std::vector<int32_t> fast, bitwise;
    int n = static_cast<int>(c.positions.size());
    EXPECT_EQ(decode_fast(c.bytes, c.b, n, 300, &fast), CDA_OK);
    EXPECT_EQ(decode_bitwise(c.bytes, c.b, n, 300, &bitwise), CDA_OK);
    EXPECT_EQ(fast, c.positions);
    EXPECT_EQ(bitwise, c.positions);
    // A position at the limit, and codes running past the bytes.
    int64_t limit = c.positions.back();
    EXPECT_EQ(decode_fast(c.bytes, c.b, n, limit, &fast), CDA_INCONSISTENT_DATA);
    EXPECT_EQ(decode_bitwise(c.bytes, c.b, n, limit, &bitwise), CDA_INCONSISTENT_DATA);
    // The last code of each list reaches into the last byte. The code for 250 takes nine bits, so
    // the cut loses one zero bit; window_at would supply that same zero, and only the check
    // against the end of the data rejects it.
    Bytes cut(c.bytes.begin(), c.bytes.end() - 1);
    EXPECT_EQ(decode_fast(cut, c.b, n, 300, &fast), CDA_INCONSISTENT_DATA);
    EXPECT_EQ(decode_bitwise(cut, c.b, n, 300, &bitwise), CDA_INCONSISTENT_DATA);
  }
}

// The word-at-a-time decoder against read_golomb_code_bs on random lists
// (long unary runs, parameters up to 2^30) and on random damage.
TEST(GolombTest, FastDecoderAgreesWithBitwiseDecoder) {
  std::mt19937 rng(3);
  for (int round = 0; round < 400; round++) {
    SCOPED_TRACE(round);
    // Drawing the shift first spreads b over all magnitudes instead of crowding it near the top;
    // every fourth round keeps b within 2 to 7, where codes are short.
    int b = round % 4 == 0 ? 2 + static_cast<int>(rng() % 6)
                           : 2 + static_cast<int>(rng() % (1u << (rng() % 31)));
    std::vector<int32_t> positions;
    testing::BitWriter w;
    GolombParams g = golomb_params(b);
    int64_t last = 0;
    int count = 1 + static_cast<int>(rng() % 200);
    for (int i = 0; i < count; i++) {
      // Gaps of up to 150 times b give unary runs longer than one window.
      int64_t gap = static_cast<int64_t>(rng() % 4 == 0 ? (rng() % 150) * b : rng() % (2 * b));
      if (last + gap > 0x7FFFFFF0) break;
      last += gap;
      positions.push_back(static_cast<int32_t>(last));
      golomb_encode(gap, g, w);
    }
    // The loop may stop early, even before the first code, which leaves w.bytes empty.
    count = static_cast<int>(positions.size());
    std::vector<int32_t> fast, bitwise;
    ASSERT_EQ(decode_fast(w.bytes, b, count, INT32_MAX, &fast), CDA_OK);
    ASSERT_EQ(decode_bitwise(w.bytes, b, count, INT32_MAX, &bitwise), CDA_OK);
    ASSERT_EQ(fast, positions);
    ASSERT_EQ(bitwise, positions);

    if (!w.bytes.empty()) w.bytes[rng() % w.bytes.size()] ^= static_cast<unsigned char>(rng());
    if (rng() % 2 && !w.bytes.empty()) w.bytes.pop_back();
    // last + 1 is the tightest limit the intact list passes.
    int64_t limit = rng() % 2 ? INT32_MAX : last + 1;
    int rc_fast = decode_fast(w.bytes, b, count, limit, &fast);
    ASSERT_EQ(rc_fast, decode_bitwise(w.bytes, b, count, limit, &bitwise));
    // Damaged bytes may still decode as another valid list, so success is allowed as long as both
    // decoders find the same one.
    if (rc_fast == CDA_OK) {
      ASSERT_EQ(fast, bitwise);
    }
  }
}

TEST(GolombTest, BitPositionOfAStream) {
  Bytes data = {0xA5, 0x3C};
  BStream bs;
  BSopen(data.data(), "r", &bs);
  // Offsets 3 and 13 fall inside a byte: 13 sets position 2 with 3 bits buffered, and 2 * 8 - 3
  // gives 13 back. Offset 16 is the end, where no bit is left to read.
  for (uint64_t bit : {0u, 3u, 8u, 13u, 16u}) {
    bstream_set_bit_position(&bs, bit);
    EXPECT_EQ(bstream_bit_position(bs), bit);
    if (bit < 16) {
      unsigned char v;
      ASSERT_EQ(BSread(&v, 1, &bs), 1);
      EXPECT_EQ(v, (data[bit / 8] >> (7 - bit % 8)) & 1) << bit;
    }
  }
}

}  // namespace
}  // namespace cl
