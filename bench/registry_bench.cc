// Registry files: parsing time per declaration and per byte of a long
// token, at a small and a large size, so that the table's ratio of the two
// rates shows whether parsing stays linear (a ratio near 1; a quadratic
// parser falls by the factor between the sizes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/env.h"
#include "cl/corpus.h"

namespace zel::bench {

namespace {

// Parses text as the registry file of corpus "gen" in a scratch directory
// under the work directory, once per iteration; items are the given units
// (declarations or bytes).
void parse_registry(benchmark::State &state, std::string text, int64_t units) {
  std::string dir = bench_env().work + "/registry-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/gen") << text;
  for (auto _ : state) {
    Corpus *c = cl_new_corpus(dir.c_str(), "gen");
    if (c == nullptr) return state.SkipWithError("the registry file does not load");
    cl_delete_corpus(c);
  }
  state.SetItemsProcessed(state.iterations() * units);
}

std::string attributes_text(int n) {
  std::string text = "NAME \"gen\"\nHOME /nowhere\n";
  for (int i = 0; i < n; i++) text += "ATTRIBUTE a" + std::to_string(i) + "\n";
  return text;
}

std::string long_name(int bytes) {
  return "NAME \"" + std::string(bytes, 'n') + "\"\nHOME /nowhere\nATTRIBUTE word\n";
}

}  // namespace

void register_registry_benchmarks() {
  for (int n : {5000, 50000}) {
    benchmark::RegisterBenchmark(("registry/attributes/" + std::to_string(n)).c_str(),
                                 parse_registry, attributes_text(n), n);
  }
  for (int bytes : {16384, 1000000}) {
    benchmark::RegisterBenchmark(("registry/token/" + std::to_string(bytes)).c_str(), parse_registry,
                                 long_name(bytes), bytes);
  }
}

}  // namespace zel::bench
