// Regions and beads: cl_cpos2struc, cl_struc2cpos, cl_cpos2struc2str and
// cl_cpos2alg at random positions or region numbers.
#include <benchmark/benchmark.h>

#include "bench/env.h"
#include "cl/alignment.h"
#include "cl/structural.h"

namespace zel::bench {

namespace {

constexpr int kSample = 1 << 18;

// Times lookup over a fixed set of random keys in [0, bound), drawn before the clock starts. The
// results are summed and passed to keep so that the lookups have a use and are not optimized away.
template <typename Lookup>
void at_random(benchmark::State &state, Attribute *a, int bound, Lookup lookup) {
  if (a == nullptr) return state.SkipWithError("attribute missing from the corpus");
  std::vector<int> keys = uniform_sample(kSample, bound, 21);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k : keys) sum += lookup(a, k);
    keep(sum);
  }
  // Alignment attributes have their own size function, so the counter gives beads for align and
  // regions for the others.
  state.counters["regions"] = a == bench_env().align ? cl_max_alg(a) : cl_max_struc(a);
  state.SetItemsProcessed(state.iterations() * keys.size());
}

}  // namespace

void register_structural_benchmarks() {
  BenchEnv &e = bench_env();
  // Naming the function pointer type lets the captureless lambdas convert to it, so all four
  // benchmarks share one instantiation.
  benchmark::RegisterBenchmark("cl_cpos2struc/s", at_random<int (*)(Attribute *, int)>, e.s,
                               e.corpus_size,
                               [](Attribute *a, int c) { return cl_cpos2struc(a, c); });
  // The keys are region numbers here, not positions; the bound is kept at 1 or more for a corpus
  // without regions.
  benchmark::RegisterBenchmark("cl_struc2cpos/s", at_random<int (*)(Attribute *, int)>, e.s,
                               std::max(1, e.regions), [](Attribute *a, int r) {
                                 int start = 0, end = 0;
                                 cl_struc2cpos(a, r, &start, &end);
                                 return start + end;
                               });
  benchmark::RegisterBenchmark("cl_cpos2struc2str/text_id", at_random<int (*)(Attribute *, int)>,
                               e.text_id, e.corpus_size, [](Attribute *a, int c) {
                                 // A position may have no string, and null then counts as 0.
                                 // Reading the first character makes the lookup touch the text
                                 // itself.
                                 const char *s = cl_cpos2struc2str(a, c);
                                 return s ? static_cast<int>(s[0]) : 0;
                               });
  benchmark::RegisterBenchmark("cl_cpos2alg", at_random<int (*)(Attribute *, int)>, e.align,
                               e.corpus_size,
                               [](Attribute *a, int c) { return cl_cpos2alg(a, c); });
}

}  // namespace zel::bench
