// Writers of small compressed corpus files for the tests of the readers.
// Written independently of the encoder's builders from the layout in
// cl/huffman.h and cl/compressed.h, so that neither side is its own oracle.

#ifndef CL_COMPRESSED_TEST_UTIL_H_
#define CL_COMPRESSED_TEST_UTIL_H_

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "cl/bitio.h"
#include "cl/huffman.h"

namespace cl {
namespace testing {

// Canonical code as the writer of a .hcd file assigns it, from the code
// length of every symbol (index = lexicon id).
struct Code {
  CompHuffCodes hc{};
  std::vector<int32_t> symbols;                 // table: ids by increasing length
  std::vector<std::pair<uint32_t, int>> codes;  // per id: value, length
};

inline Code canonical_code(const std::vector<int> &lengths) {
  Code c;
  c.codes.resize(lengths.size());
  int max = *std::max_element(lengths.begin(), lengths.end());
  for (int len : lengths) c.hc.lcount[len]++;
  c.hc.size = static_cast<int32_t>(lengths.size());
  c.hc.max_codelen = max;
  c.hc.min_codelen = *std::min_element(lengths.begin(), lengths.end());
  c.hc.min_code[max] = 0;
  for (int L = max - 1; L >= 1; L--)
    c.hc.min_code[L] = (c.hc.min_code[L + 1] + c.hc.lcount[L + 1] + 1) / 2;
  int index = 0;
  for (int L = 1; L <= max; L++) {
    c.hc.symindex[L] = index;
    for (size_t id = 0; id < lengths.size(); id++) {
      if (lengths[id] != L) continue;
      c.codes[id] = {static_cast<uint32_t>(c.hc.min_code[L] + index - c.hc.symindex[L]), L};
      c.symbols.push_back(static_cast<int32_t>(id));
      index++;
    }
  }
  return c;
}

// Huffman code lengths for the given weights (at least 1 bit each).
inline std::vector<int> huffman_lengths(const std::vector<uint64_t> &weights) {
  size_t n = weights.size();
  if (n == 1) return {1};
  std::vector<int> parent(2 * n, -1);
  using Node = std::pair<uint64_t, int>;
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
  for (size_t i = 0; i < n; i++) q.push({weights[i], static_cast<int>(i)});
  int next = static_cast<int>(n);
  while (q.size() > 1) {
    Node a = q.top();
    q.pop();
    Node b = q.top();
    q.pop();
    parent[a.second] = parent[b.second] = next;
    q.push({a.first + b.first, next++});
  }
  std::vector<int> lengths(n);
  for (size_t i = 0; i < n; i++) {
    for (int p = parent[i]; p != -1; p = parent[p]) lengths[i]++;
  }
  return lengths;
}

struct BitWriter {
  std::vector<unsigned char> bytes;
  int used = 8;
  void put(uint32_t value, int nbits) {
    for (int i = nbits - 1; i >= 0; i--) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<unsigned char>(0x80 >> used);
      used++;
    }
  }
};

inline std::vector<unsigned char> be32_image(const std::vector<int32_t> &items) {
  std::vector<unsigned char> bytes;
  for (int32_t v : items) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((u >> shift) & 0xFF);
  }
  return bytes;
}

// NAME.hcd, NAME.huf and NAME.huf.syn of a token stream.
struct HuffmanFiles {
  std::vector<unsigned char> hcd, huf, syn;
};

inline HuffmanFiles huffman_files(const std::vector<int32_t> &tokens, int lexicon_size) {
  std::vector<uint64_t> weights(lexicon_size, 1);
  for (int32_t id : tokens) weights[id]++;
  Code code = canonical_code(huffman_lengths(weights));
  code.hc.length = static_cast<int32_t>(tokens.size());
  HuffmanFiles files;
  files.hcd = hcd_serialise(code.hc, code.symbols.data(), code.symbols.size());
  BitWriter w;
  std::vector<int32_t> sync;
  for (size_t i = 0; i < tokens.size(); i++) {
    if (i % CL_HUFF_SYNC == 0) {
      w.used = 8;  // next block starts on a fresh byte
      sync.push_back(static_cast<int32_t>(w.bytes.size()));
    }
    w.put(code.codes[tokens[i]].first, code.codes[tokens[i]].second);
  }
  files.huf = w.bytes;
  files.syn = be32_image(sync);
  return files;
}

// NAME.crc and NAME.crx of a token stream.
struct GolombFiles {
  std::vector<unsigned char> crc, crx;
};

inline GolombFiles golomb_files(const std::vector<int32_t> &tokens, int lexicon_size) {
  std::vector<std::vector<int32_t>> positions(lexicon_size);
  for (size_t i = 0; i < tokens.size(); i++)
    positions[tokens[i]].push_back(static_cast<int32_t>(i));
  GolombFiles files;
  BitWriter w;
  std::vector<int32_t> offsets;
  for (const auto &list : positions) {
    w.used = 8;
    offsets.push_back(static_cast<int32_t>(w.bytes.size()));
    GolombParams g =
        golomb_params(compute_ba(static_cast<int>(list.size()), static_cast<int>(tokens.size())));
    int32_t last = 0;
    for (int32_t p : list) {
      golomb_encode(p - last, g, w);
      last = p;
    }
  }
  files.crc = w.bytes;
  files.crx = be32_image(offsets);
  return files;
}

}  // namespace testing
}  // namespace cl

#endif  // CL_COMPRESSED_TEST_UTIL_H_
