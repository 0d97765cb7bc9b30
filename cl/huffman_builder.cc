#include "cl/huffman_builder.h"

#include <string.h>

#include <algorithm>
#include <numeric>

#include "cl/component_names.h"
#include "cl/stream_builder.h"

namespace cl {

namespace {

// Optimal code lengths by the two-queue method: leaves sorted by weight,
// internal nodes are created in non-decreasing weight order, so the two
// lightest nodes are always at the front of one of the two queues.
std::vector<int> unlimited_lengths(const std::vector<int64_t> &weights,
                                   const std::vector<int32_t> &coded) {
  size_t n = coded.size();
  std::vector<int32_t> leaves(coded);
  std::stable_sort(leaves.begin(), leaves.end(),
                   [&](int32_t a, int32_t b) { return weights[a] < weights[b]; });
  // Nodes 0..n-1 are the leaves in sorted order, n.. the internal nodes.
  std::vector<int64_t> weight(2 * n - 1);
  std::vector<int32_t> parent(2 * n - 1, -1);
  for (size_t i = 0; i < n; i++) weight[i] = weights[leaves[i]];
  size_t next_leaf = 0, next_inner = n, created = n;
  auto take = [&]() {
    if (next_leaf < n && (next_inner == created || weight[next_leaf] <= weight[next_inner]))
      return next_leaf++;
    return next_inner++;
  };
  while (created < 2 * n - 1) {
    size_t a = take(), b = take();
    weight[created] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<int32_t>(created);
    created++;
  }
  // Depths top-down: a parent always has a higher node number than its children.
  std::vector<int> depth(2 * n - 1, 0);
  for (size_t i = 2 * n - 1; i-- > 0;)
    if (parent[i] >= 0) depth[i] = depth[parent[i]] + 1;
  std::vector<int> lengths(weights.size(), 0);
  for (size_t i = 0; i < n; i++) lengths[leaves[i]] = depth[i];
  return lengths;
}

}  // namespace

std::vector<int> huffman_code_lengths(const std::vector<int64_t> &freqs, int max_length) {
  std::vector<int32_t> coded;
  for (size_t i = 0; i < freqs.size(); i++)
    if (freqs[i] > 0) coded.push_back(static_cast<int32_t>(i));
  std::vector<int> lengths(freqs.size(), 0);
  if (coded.empty()) return lengths;
  if (coded.size() == 1) {
    lengths[coded[0]] = 1;
    return lengths;
  }
  std::vector<int64_t> weights(freqs);
  for (;;) {
    lengths = unlimited_lengths(weights, coded);
    if (*std::max_element(lengths.begin(), lengths.end()) <= max_length) return lengths;
    for (int32_t s : coded) weights[s] = (weights[s] + 1) / 2;
  }
}

HuffmanCode canonical_huffman_code(const std::vector<int> &lengths) {
  HuffmanCode c;
  memset(&c.hc, 0, sizeof c.hc);
  c.length = lengths;
  c.code.assign(lengths.size(), 0);
  int max = 0, min = 0;
  for (int len : lengths) {
    if (len == 0) continue;
    c.hc.lcount[len]++;
    max = std::max(max, len);
    min = min == 0 ? len : std::min(min, len);
  }
  c.hc.min_codelen = min;
  c.hc.max_codelen = max;
  // Codes of length L are min_code[L], min_code[L] + 1, ...; every proper
  // prefix of a longer code is below min_code[L], which is what stops the
  // decoder at the right length.
  if (max > 0) c.hc.min_code[max] = 0;
  for (int L = max - 1; L >= 1; L--)
    c.hc.min_code[L] = (c.hc.min_code[L + 1] + c.hc.lcount[L + 1] + 1) / 2;
  int32_t index = 0;
  std::vector<int32_t> next_code(CL_HUFF_MAX_CODELEN, 0);
  for (int L = 1; L <= max; L++) {
    c.hc.symindex[L] = index;
    index += c.hc.lcount[L];
    next_code[L] = c.hc.min_code[L];
  }
  c.symbols.resize(index);
  // Within one length, symbols (and codes) in id order.
  std::vector<int32_t> slot(CL_HUFF_MAX_CODELEN, 0);
  for (int L = 1; L <= max; L++) slot[L] = c.hc.symindex[L];
  for (size_t id = 0; id < lengths.size(); id++) {
    int L = lengths[id];
    if (L == 0) continue;
    c.symbols[slot[L]++] = static_cast<int32_t>(id);
    c.code[id] = static_cast<uint32_t>(next_code[L]++);
  }
  c.hc.size = index;
  return c;
}

bool write_huffman_stream(const std::string &prefix, const int32_t *big_endian_ids, int64_t n,
                          const HuffmanCode &code, std::string *error,
                          const std::function<void(int64_t)> &consumed) {
  std::vector<int32_t> sync;
  sync.reserve(static_cast<size_t>((n + CL_HUFF_SYNC - 1) / CL_HUFF_SYNC));
  FileWriter huf;
  if (!huf.Open(component_file(prefix, CID_CIS))) {
    *error = huf.error();
    return false;
  }
  // Code and length of each id side by side: one cache line per token.
  std::vector<uint64_t> codes(code.code.size());
  for (size_t id = 0; id < codes.size(); id++)
    codes[id] = uint64_t{code.code[id]} << 8 | static_cast<uint64_t>(code.length[id]);
  BitWriter bits(&huf);
  constexpr int64_t kPrefetchDistance = 16;
  constexpr int64_t kReportEvery = int64_t{1} << 18;  // a multiple of CL_HUFF_SYNC
  static_assert(kReportEvery % CL_HUFF_SYNC == 0);
  for (int64_t block = 0; block < n; block += CL_HUFF_SYNC) {
    bits.AlignToByte();
    if (huf.position() > INT32_MAX) {
      *error =
          "the compressed token stream " + component_file(prefix, CID_CIS) + " would pass 2 GB";
      return false;
    }
    sync.push_back(static_cast<int32_t>(huf.position()));
    int64_t end = std::min<int64_t>(n, block + CL_HUFF_SYNC);
    for (int64_t cpos = block; cpos < end; cpos++) {
      // The codes of rare ids are far apart in a large lexicon.
      if (cpos + kPrefetchDistance < n)
        __builtin_prefetch(&codes[__builtin_bswap32(
            static_cast<uint32_t>(big_endian_ids[cpos + kPrefetchDistance]))]);
      int32_t id =
          static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(big_endian_ids[cpos])));
      uint64_t c = codes[id];
      bits.put(static_cast<uint32_t>(c >> 8), static_cast<int>(c & 0xFF));
    }
    if (consumed && (end % kReportEvery == 0 || end == n)) consumed(end);
  }
  bits.AlignToByte();
  if (!huf.Close()) {
    *error = huf.error();
    return false;
  }
  CompHuffCodes hc = code.hc;
  hc.length = static_cast<int32_t>(n);
  std::vector<unsigned char> hcd = hcd_serialise(hc, code.symbols.data(), code.symbols.size());
  FileWriter out;
  if (out.Open(component_file(prefix, CID_CISCODE))) {
    out.PutBytes(hcd.data(), hcd.size());
    out.Close();
  }
  if (!out.error().empty()) {
    *error = out.error();
    return false;
  }
  return write_int_file(component_file(prefix, CID_CISSYNC), sync.data(), sync.size(), error);
}

}  // namespace cl
