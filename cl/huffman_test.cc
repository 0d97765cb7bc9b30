#include "cl/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "cl/compressed_test_util.h"
#include "cl/globals.h"

namespace cl {
namespace {

using testing::BitWriter;
using testing::canonical_code;
using testing::Code;
using testing::huffman_lengths;

struct Fixture {
  Code code;
  std::vector<unsigned char> hcd;
  std::vector<unsigned char> cis;
  HuffSource src() const {
    return {cis.data(), static_cast<int64_t>(cis.size()), hcd.data() + CL_HCD_HEADER_BYTES,
            static_cast<int64_t>(code.symbols.size()), code.hc.size};
  }
};

Fixture make_fixture(const std::vector<int> &lengths, const std::vector<int32_t> &tokens) {
  Fixture f;
  f.code = canonical_code(lengths);
  f.code.hc.length = static_cast<int32_t>(tokens.size());
  f.hcd = hcd_serialise(f.code.hc, f.code.symbols.data(), f.code.symbols.size());
  BitWriter w;
  for (int32_t id : tokens) w.put(f.code.codes[id].first, f.code.codes[id].second);
  f.cis = w.bytes;
  return f;
}

int decode_fast(const Fixture &f, int64_t offset, int n, std::vector<int32_t> *out) {
  HuffTable table;
  huff_table_build(f.code.hc, &table);
  out->assign(n, -1);
  return huff_decode_block(table, f.src(), offset, n, out->data());
}

int decode_bitwise(const Fixture &f, int64_t offset, int n, std::vector<int32_t> *out) {
  out->assign(n, -1);
  return huff_decode_block_bitwise(f.code.hc, f.src(), offset, n, out->data());
}

// A fixture of many blocks, each starting on a fresh byte, and the byte
// offsets of the blocks.
struct HuffmanFilesOf {
  Fixture fixture;
  std::vector<int64_t> sync;
};

HuffmanFilesOf huffman_files_of(const std::vector<int32_t> &tokens,
                                const std::vector<uint64_t> &weights) {
  HuffmanFilesOf files;
  Fixture &f = files.fixture;
  f.code = canonical_code(huffman_lengths(weights));
  f.code.hc.length = static_cast<int32_t>(tokens.size());
  f.hcd = hcd_serialise(f.code.hc, f.code.symbols.data(), f.code.symbols.size());
  BitWriter w;
  for (size_t i = 0; i < tokens.size(); i++) {
    if (i % CL_HUFF_SYNC == 0) {
      w.used = 8;
      files.sync.push_back(static_cast<int64_t>(w.bytes.size()));
    }
    w.put(f.code.codes[tokens[i]].first, f.code.codes[tokens[i]].second);
  }
  f.cis = w.bytes;
  return files;
}

// Four ids with lengths 2, 3, 1, 3: codes 01 (id 0), 000 (id 1), 1 (id 2),
// 001 (id 3).
const std::vector<int> kSmallLengths = {2, 3, 1, 3};

TEST(HuffmanTest, HandMadeCodeAndBytes) {
  Fixture f = make_fixture(kSmallLengths, {2, 0, 3, 1, 2, 2});
  EXPECT_EQ(f.code.symbols, (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(f.code.hc.min_code[1], 1);
  EXPECT_EQ(f.code.hc.min_code[2], 1);
  EXPECT_EQ(f.code.hc.min_code[3], 0);
  // 1 01 001 000 1 1, padded with zeros.
  EXPECT_EQ(f.cis, (std::vector<unsigned char>{0xA4, 0x60}));
  // Item 1 (tokens) and the first symbol, big-endian.
  EXPECT_EQ(f.hcd.size(), 400u + 16u);
  EXPECT_EQ(f.hcd[7], 6);
  EXPECT_EQ(f.hcd[403], 2);

  std::vector<int32_t> fast, bitwise;
  EXPECT_EQ(decode_fast(f, 0, 6, &fast), CDA_OK);
  EXPECT_EQ(decode_bitwise(f, 0, 6, &bitwise), CDA_OK);
  EXPECT_EQ(fast, (std::vector<int32_t>{2, 0, 3, 1, 2, 2}));
  EXPECT_EQ(bitwise, fast);

  CompHuffCodes parsed;
  ASSERT_TRUE(hcd_parse_header(f.hcd.data(), static_cast<int64_t>(f.hcd.size()), &parsed));
  EXPECT_EQ(memcmp(&parsed, &f.code.hc, sizeof parsed), 0);
  EXPECT_FALSE(hcd_parse_header(f.hcd.data(), CL_HCD_HEADER_BYTES - 1, &parsed));
  EXPECT_EQ(hcd_new_from_image(f.hcd.data(), 10), nullptr);
}

TEST(HuffmanTest, DamageIsAnErrorInBothDecoders) {
  struct Case {
    std::string what;
    void (*damage)(Fixture *);
    int64_t offset;
    int n;
  };
  const Case cases[] = {
      // After the six tokens five padding bits remain: 000 decodes as id 1,
      // then a code would need a bit beyond the last byte.
      {"code runs past the stream", [](Fixture *) {}, 0, 8},
      {"block starts past the stream", [](Fixture *) {}, 3, 1},
      {"negative offset", [](Fixture *) {}, -1, 1},
      {"symbol index outside the table", [](Fixture *f) { f->code.hc.symindex[1] = 4; }, 0, 1},
      {"id outside the lexicon", [](Fixture *f) { f->code.hc.size = 3; }, 0, 3},
      {"negative id", [](Fixture *f) { f->hcd[CL_HCD_HEADER_BYTES] = 0x80; }, 0, 1},
      {"no length ever matches",
       [](Fixture *f) {
         for (int &m : f->code.hc.min_code) m = -1;
       },
       0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f = make_fixture(kSmallLengths, {2, 0, 3, 1, 2, 2});
    c.damage(&f);
    std::vector<int32_t> out;
    EXPECT_EQ(decode_fast(f, c.offset, c.n, &out), CDA_INCONSISTENT_DATA);
    EXPECT_EQ(decode_bitwise(f, c.offset, c.n, &out), CDA_INCONSISTENT_DATA);
  }
  // Exactly the bits present: seven tokens fit.
  Fixture f = make_fixture(kSmallLengths, {2, 0, 3, 1, 2, 2});
  std::vector<int32_t> out;
  EXPECT_EQ(decode_fast(f, 0, 7, &out), CDA_OK);
  EXPECT_EQ(out.back(), 1);
}

// The fast decoder must agree with the bit-by-bit definition on every input:
// long codes beyond the lookup table, streams ending inside the last 8
// bytes, and random damage to stream and descriptor.
TEST(HuffmanTest, FastDecoderAgreesWithBitwiseDecoder) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    size_t nsym = 1 + rng() % (round % 3 == 0 ? 3 : 3000);
    // Exponential weights give codes longer than the lookup table's prefix.
    std::vector<uint64_t> weights(nsym);
    for (size_t i = 0; i < nsym; i++) {
      weights[i] = round % 2 ? (uint64_t{1} << std::min<size_t>(i, 16)) : 1 + rng() % 1000;
    }
    std::vector<int> lengths = huffman_lengths(weights);
    if (*std::max_element(lengths.begin(), lengths.end()) >= CL_HUFF_MAX_CODELEN) continue;
    std::vector<int32_t> tokens(1 + rng() % CL_HUFF_SYNC);
    for (int32_t &t : tokens) t = static_cast<int32_t>(rng() % nsym);
    Fixture f = make_fixture(lengths, tokens);

    std::vector<int32_t> fast, bitwise;
    ASSERT_EQ(decode_fast(f, 0, static_cast<int>(tokens.size()), &fast), CDA_OK);
    ASSERT_EQ(decode_bitwise(f, 0, static_cast<int>(tokens.size()), &bitwise), CDA_OK);
    ASSERT_EQ(fast, tokens);
    ASSERT_EQ(bitwise, tokens);

    // Damage: flip stream bytes, shorten the stream, disturb min_code.
    if (!f.cis.empty()) f.cis[rng() % f.cis.size()] ^= static_cast<unsigned char>(rng());
    if (rng() % 2 && f.cis.size() > 1) f.cis.resize(f.cis.size() - 1);
    if (rng() % 3 == 0) f.code.hc.min_code[1 + rng() % 20] = static_cast<int32_t>(rng());
    int n = static_cast<int>(tokens.size()) + static_cast<int>(rng() % 3);
    if (n > CL_HUFF_SYNC) n = CL_HUFF_SYNC;
    int rc_fast = decode_fast(f, 0, n, &fast);
    int rc_bitwise = decode_bitwise(f, 0, n, &bitwise);
    ASSERT_EQ(rc_fast, rc_bitwise);
    if (rc_fast == CDA_OK) {
      ASSERT_EQ(fast, bitwise);
    }
  }
}

// Blocks well inside a long stream take the decoder's unchecked path, and
// Zipf-like weights over thousands of symbols give codes far beyond the
// lookup table's prefix, many lengths sharing a prefix. Every block, and
// every damaged copy, must decode as the bit-by-bit decoder does.
TEST(HuffmanTest, BlocksOfALongStreamAgreeWithBitwiseDecoder) {
  std::mt19937 rng(7);
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(round);
    const int nsym = 2000 + static_cast<int>(rng() % 200000);
    std::vector<int32_t> tokens(CL_HUFF_SYNC * 24);
    for (int32_t &t : tokens) {
      // Rank about 1/u for uniform u: a heavy tail of rare symbols.
      double u = (rng() % 1000000 + 1) / 1e6;
      t = std::min(nsym - 1, static_cast<int>(1.0 / u) - 1);
    }
    std::vector<uint64_t> weights(nsym, 1);
    for (int32_t id : tokens) weights[id]++;
    if (round % 2) {
      // Exponential weights: lengths 1 to 31, the longest legal one, with
      // the stream full of them.
      weights.resize(32);
      for (size_t i = 0; i < weights.size(); i++) weights[i] = uint64_t{1} << i;
      for (int32_t &t : tokens) t = static_cast<int32_t>(rng() % weights.size());
    }
    std::vector<int> lengths = huffman_lengths(weights);
    ASSERT_LT(*std::max_element(lengths.begin(), lengths.end()), CL_HUFF_MAX_CODELEN);
    HuffmanFilesOf files = huffman_files_of(tokens, weights);
    std::vector<int32_t> fast, bitwise;
    for (int damaged = 0; damaged < 2; damaged++) {
      if (damaged) {
        for (int k = 0; k < 20; k++) {
          files.fixture.cis[rng() % files.fixture.cis.size()] ^= static_cast<unsigned char>(rng());
        }
        if (round % 3 == 0) files.fixture.code.hc.min_code[15 + rng() % 10] ^= 1 << (rng() % 8);
      }
      for (size_t b = 0; b < files.sync.size(); b++) {
        int n = std::min<int>(CL_HUFF_SYNC, static_cast<int>(tokens.size() - b * CL_HUFF_SYNC));
        int rc_fast = decode_fast(files.fixture, files.sync[b], n, &fast);
        int rc_bitwise = decode_bitwise(files.fixture, files.sync[b], n, &bitwise);
        ASSERT_EQ(rc_fast, rc_bitwise) << "block " << b;
        if (rc_fast == CDA_OK) {
          ASSERT_EQ(fast, bitwise) << "block " << b;
        }
        if (!damaged) {
          ASSERT_EQ(rc_fast, CDA_OK);
          ASSERT_TRUE(std::equal(fast.begin(), fast.end(), tokens.begin() + b * CL_HUFF_SYNC));
        }
      }
    }
  }
}

}  // namespace
}  // namespace cl
