/*
 * Computes association scores from frequency counts, and marks the corpus positions that lie in
 * windows around matches. The two scoring functions depend on their arguments alone:
 * log-likelihood falls back to 0 when there is no data, while undefined ratios become NaN.
 * MarkWindowSpan works on a bitmap with one bit per position, setting all windows before it clears
 * the matches.
 */
#include "python/src/association.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::python {

namespace {

// o * ln(o / e), 0 for o 0 (its limit).
double LogTerm(double observed, double expected) {
  return observed > 0 && expected > 0 ? observed * std::log(observed / expected) : 0.0;
}

void SetBits(int first, int last, std::vector<uint64_t> *bitmap) {
  // Both ends are inclusive and first > last sets nothing. Position 70 is bit 6 of word 1.
  for (int p = first; p <= last; ++p) (*bitmap)[p >> 6] |= uint64_t{1} << (p & 63);
}

void ClearBits(int first, int last, std::vector<uint64_t> *bitmap) {
  for (int p = first; p <= last; ++p) (*bitmap)[p >> 6] &= ~(uint64_t{1} << (p & 63));
}

}  // namespace

CollocationScores ScoreCollocation(double observed, double window_size,
                                   double collocate_frequency, double node_frequency,
                                   double corpus_size) {
  CollocationScores s{};
  const double n = corpus_size;
  const double r1 = window_size, r2 = n - window_size;
  const double c1 = collocate_frequency, c2 = n - collocate_frequency;
  // The four cells split the corpus by inside or outside the window and by collocate or other
  // token. With 10 observed, window 100, collocate 50 and corpus 1000 they are 10, 90, 40 and 860,
  // and 5 are expected.
  const double o11 = observed, o12 = r1 - o11, o21 = c1 - o11, o22 = r2 - o21;
  s.expected = n > 0 ? r1 * c1 / n : 0.0;
  if (n > 0) {
    s.log_likelihood = 2 * (LogTerm(o11, s.expected) + LogTerm(o12, r1 * c2 / n) +
                            LogTerm(o21, r2 * c1 / n) + LogTerm(o22, r2 * c2 / n));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Observing 10 where 5 are expected gives log2(2) = 1.
  s.mi = s.expected > 0 && o11 > 0 ? std::log2(o11 / s.expected) : nan;
  s.mi3 = s.expected > 0 && o11 > 0 ? std::log2(o11 * o11 * o11 / s.expected) : nan;
  s.t_score = o11 > 0 ? (o11 - s.expected) / std::sqrt(o11) : nan;
  s.z_score = s.expected > 0 ? (o11 - s.expected) / std::sqrt(s.expected) : nan;
  const double marginals = node_frequency + collocate_frequency;
  // Dice relates to the node frequency, not the window size: 10 observed with both frequencies 50
  // gives 0.2.
  s.dice = marginals > 0 ? 2 * o11 / marginals : nan;
  // A NaN dice fails this comparison too and stays NaN.
  s.log_dice = s.dice > 0 ? 14 + std::log2(s.dice) : nan;
  return s;
}

KeywordScores ScoreKeyword(double frequency, double size, double reference_frequency,
                           double reference_size, double smoothing) {
  KeywordScores s{};
  const double total = size + reference_size;
  if (total > 0) {
    const double joint = frequency + reference_frequency;
    // The expected counts share the joint frequency out in proportion to the two sizes.
    s.log_likelihood = 2 * (LogTerm(frequency, size * joint / total) +
                            LogTerm(reference_frequency, reference_size * joint / total));
  }
  const double pa = size > 0 ? frequency * 1e6 / size : 0.0;
  const double pb = reference_size > 0 ? reference_frequency * 1e6 / reference_size : 0.0;
  if (pb > 0) {
    // Both rates are per million tokens; 20 against 10 gives 100.
    s.percent_diff = (pa - pb) * 100 / pb;
  } else {
    s.percent_diff = pa > 0 ? std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::quiet_NaN();
  }
  // A positive smoothing keeps the quotient finite when the reference rate is 0: rates 20 and 0
  // with smoothing 1 give 21.
  s.simple_maths = (pa + smoothing) / (pb + smoothing);
  return s;
}

int64_t MarkWindowSpan(const std::vector<int> &starts, const std::vector<int> &ends,
                       const std::vector<std::pair<int, int>> &regions, int left, int right,
                       int corpus_size, std::vector<uint64_t> *bitmap) {
  // Rounds up to whole words, so 70 positions take two, and wipes earlier contents.
  bitmap->assign((static_cast<size_t>(corpus_size) + 63) / 64, 0);
  // Matches are sorted by start, so each window side is set once and the
  // cost is the sum of the window sizes, not their product with anything.
  for (size_t i = 0; i < starts.size(); ++i) {
    const auto [first, last] = regions[i];
    // A negative start means the match has no region: it adds no window, but its own tokens are
    // still cleared below.
    if (first < 0) continue;
    SetBits(std::max(first, starts[i] - left), std::min(last, starts[i] - 1), bitmap);
    SetBits(std::max(first, ends[i] + 1), std::min(last, ends[i] + right), bitmap);
  }
  // This needs its own pass, since a later window could set a match cleared earlier. Matches at 10
  // and 12 with two tokens each side leave 8, 9, 11, 13 and 14, a span of 5.
  for (size_t i = 0; i < starts.size(); ++i) {
    ClearBits(std::max(0, starts[i]), std::min(corpus_size - 1, ends[i]), bitmap);
  }
  int64_t span = 0;
  for (uint64_t word : *bitmap) span += __builtin_popcountll(word);
  return span;
}

}  // namespace zel::python
