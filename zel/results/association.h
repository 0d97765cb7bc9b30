// Collocations and keywords: counting over id arrays and the association
// measures computed from the counts.
//
// Collocations. For the matches of a node query, the window of a match is
// the left tokens before its start and the right tokens after its end,
// clipped to the corpus and, with a structure, to the region around the
// match start (a match outside every region has no window). The window
// span W is the set of positions in some window and in no match: a
// position shared by the windows of two nearby matches counts once.
//
//   O11 = positions of W holding the collocate y
//   R1 = |W|, C1 = f(y) (corpus frequency), N = corpus size
//   E11 = R1 * C1 / N
//   O12 = R1 - O11, O21 = C1 - O11, O22 = N - R1 - O21; Eij = Ri * Cj / N
//   log-likelihood = 2 * sum Oij * ln(Oij / Eij)   (a term with Oij 0 is 0)
//   MI = log2(O11 / E11), MI3 = log2(O11^3 / E11)
//   t-score = (O11 - E11) / sqrt(O11), z-score = (O11 - E11) / sqrt(E11)
//   Dice = 2 * O11 / (f(x) + f(y)) with f(x) the number of matches
//   logDice = 14 + log2(Dice)
//
// Keywords. Two frequency lists of one attribute: a (study) and b
// (reference) with sizes Na and Nb; for a value w with counts fa, fb:
//
//   Ea = Na * (fa + fb) / (Na + Nb), Eb = Nb * (fa + fb) / (Na + Nb)
//   log-likelihood = 2 * (fa * ln(fa / Ea) + fb * ln(fb / Eb))
//   per-million frequencies pa = fa * 1e6 / Na, pb = fb * 1e6 / Nb
//   %DIFF = (pa - pb) * 100 / pb  (infinite for pb 0)
//   simple maths = (pa + k) / (pb + k), k the smoothing constant
//
// The counting reads the token stream once per window or range position
// into one counter per lexicon id: no work per candidate beyond that, and
// no allocation per match. Both computations poll CheckForInterrupts and
// stop, failing, when an interrupt clears EvaluationIsRunning.
//
// Used by the Python package (python/src/module.cc) and zel-collocates.
// Not thread-safe (the corpus library and the interrupt flag are global);
// the keywords' counting splits its own work over zel_worker_threads()
// workers that only read the token stream.
#ifndef ZEL_RESULTS_ASSOCIATION_H_
#define ZEL_RESULTS_ASSOCIATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zel/results/corpuslist.h"

namespace zel {

// The scores of one collocate.
struct CollocationScores {
  double expected, log_likelihood, mi, mi3, t_score, z_score, dice, log_dice;
};

// Measures of a collocate seen observed times in a window span of
// window_size positions, with corpus frequency collocate_frequency, for a
// node of node_frequency matches in a corpus of corpus_size tokens.
CollocationScores score_collocation(double observed, double window_size, double collocate_frequency,
                                   double node_frequency, double corpus_size);

struct KeywordScores {
  double log_likelihood, percent_diff, simple_maths;
};

KeywordScores score_keyword(double frequency, double size, double reference_frequency,
                           double reference_size, double smoothing);

// Marks every position of the window span (see above) in a bitmap of
// corpus_size bits and returns |W|. starts/ends: the matches, sorted by
// start. regions: for each match the region [first, last] its window is
// clipped to ({0, corpus_size - 1} without a structure, {-1, -1} for none).
int64_t mark_window_span(const std::vector<int> &starts, const std::vector<int> &ends,
                       const std::vector<std::pair<int, int>> &regions, int left, int right,
                       int corpus_size, std::vector<uint64_t> *bitmap);

// The positions of the bitmap, in ascending order, passed to visit.
template <typename Visit>
void for_each_marked(const std::vector<uint64_t> &bitmap, Visit visit) {
  for (std::size_t word = 0; word < bitmap.size(); ++word) {
    for (uint64_t bits = bitmap[word]; bits != 0; bits &= bits - 1) {
      visit(static_cast<int>(word * 64 + __builtin_ctzll(bits)));
    }
  }
}

// How a computation ended; every failure comes with a message.
enum class AssociationStatus { kOk, kNoSuchAttribute, kBadArgument, kDataError, kInterrupted };

// The collocates of the matches of node, one row per value.
struct CollocationTable {
  int64_t window_size = 0;     // |W|
  int64_t node_frequency = 0;  // matches
  int64_t corpus_size = 0;
  std::vector<int> ids;  // lexicon ids of attribute, ascending
  std::vector<int> observed, frequency;
  std::vector<CollocationScores> scores;
};

struct CollocationRequest {
  const char *attribute = "word";  // positional attribute counted
  int left = 5, right = 5;         // window sizes, >= 0
  const char *within = nullptr;    // structure the windows stay in, or NULL
  int min_freq = 1;                // O11 at least this
  int min_collocate_freq = 1;      // f(y) at least this
};

// Fills table for the matches of node (a subcorpus or corpus entry with its
// ranges loaded). On failure *error says why: an unknown attribute or
// structure, a negative window, unreadable data, an interrupt.
AssociationStatus compute_collocations(CorpusList *node, const CollocationRequest &request,
                                      CollocationTable *table, std::string *error);

// The keywords of study against reference, one row per value of study.
struct KeywordTable {
  int64_t size = 0, reference_size = 0;
  std::vector<int> ids;  // lexicon ids of study's attribute, ascending
  std::vector<int> frequency, reference_frequency;
  std::vector<KeywordScores> scores;
};

// A frequency list of a system corpus is its lexicon's; that of a subcorpus
// counts the positions its ranges cover, each once. Another corpus as
// reference is matched by strings. Rows: values of study seen at least
// max(1, min_freq) times. Failures as above.
AssociationStatus compute_keywords(CorpusList *study, CorpusList *reference, const char *attribute,
                                  int min_freq, double smoothing, KeywordTable *table,
                                  std::string *error);

// How compute_keywords splits a subcorpus's positions among the workers:
// pieces of piece positions, and one worker per per_worker positions (0:
// max(4 * piece, twice the lexicon size), as each further worker clears and
// adds up a counter per lexicon id). Tests make both small.
struct KeywordSplit {
  int64_t piece = 1 << 16;
  int64_t per_worker = 0;
};
extern KeywordSplit keyword_split;

}  // namespace zel

#endif  // ZEL_RESULTS_ASSOCIATION_H_
