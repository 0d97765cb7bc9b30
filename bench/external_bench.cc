// Figures of whole programs: the encoder end to end with its peak memory,
// the shell frequency list, and the JNI array calls timed from Java beside
// the same library calls made from C.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "bench/env.h"
#include "bench/report.h"
#include "bench/subprocess.h"
#include "cl/positional.h"
#include "cl/structural.h"

namespace zel::bench {

namespace {

// Elements per JNI array call, and the seeds of the samples; JniBench.java
// draws the same samples.
constexpr int kJniElements = 1000;
constexpr uint64_t kPositionSeed = 11, kIdSeed = 12, kRegionSeed = 13;

// The encoder as scripts/bench runs it: three attributes, two structures
// (text with two annotations), compressed.
void encoder_end_to_end(benchmark::State &state) {
  BenchEnv &e = bench_env();
  std::filesystem::path dir = std::filesystem::path(e.work) / "encode-run";
  std::error_code ec;
  for (auto _ : state) {
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir / "registry", ec);
    ProcessResult r = run_process(
        {e.encoder, "--quiet", "--corpus", "benchenc", "--data", (dir / "data").string(),
         "--registry", (dir / "registry").string(), "--attribute", "lemma", "--attribute", "pos",
         "--structure", "s", "--structure", "text:id,category", "--compress", e.vrt},
        false);
    std::filesystem::remove_all(dir, ec);
    if (r.exit_status != 0) return state.SkipWithError("zel-encode failed");
    state.SetIterationTime(r.seconds);
    state.counters["peak_rss"] = static_cast<double>(r.peak_rss_bytes);
  }
  state.SetItemsProcessed(state.iterations() * e.corpus_size);
}

void cut_sort_uniq(benchmark::State &state) {
  std::string cmd = "LC_ALL=C cut -f1 " + shell_quote(bench_env().vrt) +
                    " | LC_ALL=C sort --parallel=1 -S 40% | LC_ALL=C uniq -c";
  for (auto _ : state) {
    ProcessResult r = run_process({"/bin/sh", "-c", cmd}, false);
    if (r.exit_status != 0) return state.SkipWithError("the pipeline failed");
    state.SetIterationTime(r.seconds);
  }
  state.SetItemsProcessed(state.iterations());
}

// Runs JniBench once and records each call's time per element under
// jni/java/NAME.
void java_calls(benchmark::State &state) {
  BenchEnv &e = bench_env();
  if (e.java.empty() || e.classpath.empty())
    return state.SkipWithError("no Java build (configure with ZEL_BUILD_JAVA=ON)");
  int text_regions = e.text_id ? cl_max_struc(e.text_id) : 0;
  for (auto _ : state) {
    ProcessResult r = run_process({e.java, "-Djava.library.path=" + e.libdir, "-cp", e.classpath,
                                  "org.halvo.searchengine.zel.bench.JniBench", e.registry,
                                  std::to_string(e.corpus_size), std::to_string(e.lexicon_size),
                                  std::to_string(text_regions), std::to_string(kJniElements)},
                                 true);
    if (r.exit_status != 0) return state.SkipWithError("JniBench failed");
    state.SetIterationTime(r.seconds);
    // Lines "JNIBENCH name nanoseconds" or "JNIBENCH name ERROR reason"; the
    // engine may print other lines of its own.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string tag, name, value;
      if (!(words >> tag >> name >> value) || tag != "JNIBENCH") continue;
      Measurement m;
      if (value == "ERROR") {
        std::getline(words >> std::ws, m.error);
        if (m.error.empty()) m.error = "error";
      } else {
        m.per_second = 1e9 / std::stod(value);
      }
      record("jni/java/" + name, m);
    }
  }
}

// The library calls behind one JNI array call, from C.
template <typename Call>
void c_calls(benchmark::State &state, Attribute *a, int bound, uint64_t seed, Call call) {
  if (a == nullptr || bound <= 0) return state.SkipWithError("attribute missing");
  std::vector<int> keys = uniform_sample(kJniElements, bound, seed);
  using Result = decltype(call(a, 0));
  std::vector<Result> out(keys.size());
  for (auto _ : state) {
    for (size_t i = 0; i < keys.size(); i++) out[i] = call(a, keys[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

}  // namespace

void register_external_benchmarks() {
  BenchEnv &e = bench_env();
  benchmark::RegisterBenchmark("encoder/end_to_end", encoder_end_to_end)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("baseline/cut_sort_uniq", cut_sort_uniq)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("jni/java", java_calls)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  int text_regions = e.text_id ? cl_max_struc(e.text_id) : 0;
  benchmark::RegisterBenchmark("jni/c/cpos2Id", c_calls<int (*)(Attribute *, int)>, e.word_p,
                               e.corpus_size, kPositionSeed,
                               [](Attribute *a, int c) { return cl_cpos2id(a, c); });
  benchmark::RegisterBenchmark("jni/c/cpos2Str", c_calls<const char *(*)(Attribute *, int)>,
                               e.word_p, e.corpus_size, kPositionSeed,
                               [](Attribute *a, int c) { return cl_cpos2str(a, c); });
  benchmark::RegisterBenchmark("jni/c/id2Str", c_calls<const char *(*)(Attribute *, int)>, e.word_p,
                               e.lexicon_size, kIdSeed,
                               [](Attribute *a, int id) { return cl_id2str(a, id); });
  benchmark::RegisterBenchmark(
      "jni/c/struc2Str", c_calls<const char *(*)(Attribute *, int)>, e.text_id, text_regions,
      kRegionSeed, [](Attribute *a, int r) -> const char * { return cl_struc2str(a, r); });
}

}  // namespace zel::bench
