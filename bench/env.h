// What every benchmark of zel-bench works on: the benchmark corpora opened
// once, the paths of the programs it runs, and seeded samples.
//
// scripts/bench sets up one encoded corpus under three registry names:
//   bench       compressed token stream and index only (plus structures and
//               the alignment with bench_plain),
//   bench_plain the uncompressed token stream and index only,
// both over the same data, so that every positional figure exists in both
// representations on the same tokens.
#ifndef ZEL_BENCH_ENV_H_
#define ZEL_BENCH_ENV_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/corpus.h"

namespace zel::bench {

struct BenchEnv {
  // Set from the command line.
  std::string registry;  // registry directory with bench and bench_plain
  std::string vrt;       // the vertical text the corpus was encoded from
  std::string work;      // scratch directory for the encoder run
  std::string encoder, java, classpath, libdir;

  // Opened by Open().
  Corpus *compressed = nullptr, *plain = nullptr;
  Attribute *word_c = nullptr, *word_p = nullptr;  // word in each representation
  Attribute *s = nullptr;                          // sentences
  Attribute *text_id = nullptr;                    // texts, annotated with their ids
  Attribute *align = nullptr;                      // bench aligned with bench_plain
  std::string plain_dir;                           // data directory of bench_plain
  std::string compressed_dir;                      // data directory of bench
  int corpus_size = 0, lexicon_size = 0, regions = 0;
};

BenchEnv &bench_env();

// Opens the corpora named in bench_env() and checks that each reads the
// representation it stands for. Returns "" or what is wrong.
std::string open_env();

// n positions drawn uniformly from 0 .. bound - 1 with the given seed.
std::vector<int> uniform_sample(int n, int bound, uint64_t seed);

// Keeps the computation of v from being optimised away. (Google Benchmark's
// DoNotOptimize on an lvalue can leave it clobbered under GCC 12 with
// sanitizers, and the benchmarks check their sums afterwards.)
inline void keep(uint64_t v) { asm volatile("" : : "r"(v) : "memory"); }

// The patterns of the cl_regex2id benchmarks.
constexpr int kRegexPatternCount = 6;
extern const char *const kRegexPatterns[kRegexPatternCount];
// A pattern whose backtracking runs away on every string: cl_regex2id must
// refuse it at once.
constexpr const char *kRunawayPattern = "((((.*)*)*)*)*[0-9]";

// The range reductions of the ranges benchmarks, in RangeSetop's order from
// range_longest, and the sizes of their synthetic range sets: query-like
// results, and ranges that all overlap each other (the definitions run on
// the smaller set of those; they are quadratic there).
constexpr int kRangeReductionCount = 5;
extern const char *const kRangeReductions[kRangeReductionCount];
constexpr int kRangesQueryLike = 2'000'000;
constexpr int kRangesOverlapping = 1'000'000;
constexpr int kRangesOverlappingForDefinition = 30'000;

// Registration of the benchmark groups, called from main() once the
// corpora are open (some benchmarks are made from what the corpus holds).
void register_positional_benchmarks();
void register_structural_benchmarks();
void register_external_benchmarks();
void register_range_benchmarks();
void register_results_benchmarks();
void register_registry_benchmarks();

}  // namespace zel::bench

#endif  // ZEL_BENCH_ENV_H_
