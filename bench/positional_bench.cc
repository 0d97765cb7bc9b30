// Token stream, index and lexicon: cl_cpos2id, cl_id2cpos_oldstyle,
// cl_str2id, cl_regex2id and a frequency list, with their baselines.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>

#include "bench/baselines.h"
#include "bench/env.h"
#include "cl/globals.h"
#include "cl/positional.h"

namespace zel::bench {

namespace {

constexpr int kRandomSample = 1 << 18;

// Sum of all ids of the uncompressed stream: what every sequential decoder
// must reproduce.
uint64_t expected_id_sum() {
  static uint64_t sum = [] {
    uint64_t s = 0;
    for (int c = 0; c < bench_env().corpus_size; c++) s += cl_cpos2id(bench_env().word_p, c);
    return s;
  }();
  return sum;
}

void raw_scan_bench(benchmark::State &state) {
  MappedFile f(bench_env().plain_dir + "/word.corpus");
  if (!f.ok()) return state.SkipWithError("cannot map word.corpus");
  uint64_t sum = 0;
  for (auto _ : state) keep(sum = raw_scan_sum(f));
  if (sum != expected_id_sum()) state.SkipWithError("raw scan disagrees with cl_cpos2id");
  state.SetItemsProcessed(state.iterations() * f.items());
}

void sequential_cpos2id(benchmark::State &state, Attribute *a) {
  const int n = bench_env().corpus_size;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int c = 0; c < n; c++) sum += cl_cpos2id(a, c);
    keep(sum);
  }
  if (sum != expected_id_sum()) state.SkipWithError("ids differ from the uncompressed stream");
  state.SetItemsProcessed(state.iterations() * n);
}

void bitwise_huffman_scan(benchmark::State &state) {
  BitwiseHuffman h;
  if (!h.Open(bench_env().compressed_dir + "/word")) return state.SkipWithError("cannot open word.huf");
  int32_t block[128];
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int64_t k = 0; k < h.blocks(); k++) {
      int n = h.DecodeBlock(k, block);
      for (int i = 0; i < n; i++) sum += block[i];
    }
    keep(sum);
  }
  if (sum != expected_id_sum()) state.SkipWithError("bit-by-bit Huffman disagrees with the library");
  state.SetItemsProcessed(state.iterations() * h.tokens());
}

void random_cpos2id(benchmark::State &state, Attribute *a) {
  std::vector<int> positions = uniform_sample(kRandomSample, bench_env().corpus_size, 7);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int p : positions) sum += cl_cpos2id(a, p);
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * positions.size());
}

// The ids the occurrence benchmarks read: the most frequent ones, or a
// sample of ids that occur 2 to 10 times.
std::vector<int> frequent_ids() {
  std::vector<int> ids(bench_env().lexicon_size);
  std::iota(ids.begin(), ids.end(), 0);
  auto freq = [](int id) { return cl_id2freq(bench_env().word_p, id); };
  std::partial_sort(ids.begin(), ids.begin() + std::min<size_t>(20, ids.size()), ids.end(),
                    [&](int a, int b) { return freq(a) > freq(b); });
  ids.resize(std::min<size_t>(20, ids.size()));
  return ids;
}

std::vector<int> rare_ids() {
  std::vector<int> rare;
  for (int id = 0; id < bench_env().lexicon_size; id++) {
    int f = cl_id2freq(bench_env().word_p, id);
    if (f >= 2 && f <= 10) rare.push_back(id);
  }
  std::vector<int> pick = uniform_sample(20000, std::max<int>(1, rare.size()), 9);
  std::vector<int> ids;
  for (int i : pick)
    if (!rare.empty()) ids.push_back(rare[i]);
  return ids;
}

int64_t total_freq(const std::vector<int> &ids) {
  int64_t total = 0;
  for (int id : ids) total += cl_id2freq(bench_env().word_p, id);
  return total;
}

void id2cpos_bench(benchmark::State &state, Attribute *a, bool frequent) {
  std::vector<int> ids = frequent ? frequent_ids() : rare_ids();
  if (ids.empty()) return state.SkipWithError("no such ids in this corpus");
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int id : ids) {
      int freq = 0;
      int *p = cl_id2cpos_oldstyle(a, id, &freq, nullptr, 0);
      if (p != nullptr) sum += static_cast<uint64_t>(p[freq - 1]) + freq;
      free(p);
    }
    keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * total_freq(ids));
}

void bitwise_golomb_lists(benchmark::State &state, bool frequent) {
  BitwiseGolomb g;
  if (!g.Open(bench_env().compressed_dir + "/word", bench_env().corpus_size))
    return state.SkipWithError("cannot open word.crc");
  std::vector<int> ids = frequent ? frequent_ids() : rare_ids();
  if (ids.empty()) return state.SkipWithError("no such ids in this corpus");
  int max_freq = 0;
  for (int id : ids) max_freq = std::max(max_freq, g.freq(id));
  std::vector<int32_t> buf(max_freq);
  for (auto _ : state) {
    for (int id : ids) g.Positions(id, buf.data());
    benchmark::DoNotOptimize(buf.data());
  }
  // The decoded lists must be the library's.
  for (int id : ids) {
    int freq = 0;
    int *p = cl_id2cpos_oldstyle(bench_env().word_p, id, &freq, nullptr, 0);
    bool same =
        p != nullptr && g.Positions(id, buf.data()) == freq && std::equal(p, p + freq, buf.begin());
    free(p);
    if (!same) return state.SkipWithError("bit-by-bit Golomb disagrees with the library");
  }
  state.SetItemsProcessed(state.iterations() * total_freq(ids));
}

// Words looked up at random: uniform over the lexicon (mostly rare words,
// the cold case) or taken from random corpus positions (frequent words as
// often as they occur). The figure is the steady state: cl_str2id builds an
// index of the lexicon once it has been asked often enough, so one untimed
// pass comes first; its length is reported as first_pass_ms.
void str2id_bench(benchmark::State &state, bool by_token) {
  Attribute *a = bench_env().word_p;
  std::vector<int> ids =
      uniform_sample(1 << 16, by_token ? bench_env().corpus_size : bench_env().lexicon_size, 5);
  if (by_token)
    for (int &id : ids) id = cl_cpos2id(a, id);
  std::vector<std::string> words;
  for (int id : ids) words.emplace_back(cl_id2str(a, id));
  auto start = std::chrono::steady_clock::now();
  for (const std::string &w : words) keep(cl_str2id(a, w.c_str()));
  state.counters["first_pass_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &w : words) sum += cl_str2id(a, w.c_str());
    keep(sum);
  }
  for (size_t i = 0; i < words.size(); i++)
    if (cl_str2id(a, words[i].c_str()) != ids[i])
      return state.SkipWithError("cl_str2id gives a wrong id");
  state.SetItemsProcessed(state.iterations() * words.size());
}

void regex2id_bench(benchmark::State &state, std::string pattern, int flags, bool grains) {
  int saved = cl_optimize;
  cl_set_optimize(grains);
  int count = 0;
  for (auto _ : state) {
    int *ids = cl_regex2id(bench_env().word_p, pattern.c_str(), flags, &count);
    free(ids);
  }
  cl_set_optimize(saved);
  if (cl_errno != CDA_OK) return state.SkipWithError(cl_error_string(cl_errno));
  state.counters["matches"] = count;
  state.SetItemsProcessed(state.iterations() * bench_env().lexicon_size);
}

// The time to refuse kRunawayPattern (before the engine had limits, it ran
// every string into its default match limit: hours on this lexicon). The
// library's message for each refusal goes to /dev/null.
void runaway_regex2id(benchmark::State &state) {
  FILE *console = stderr;
  stderr = fopen("/dev/null", "w");
  if (stderr == nullptr) stderr = console;
  int count = 0;
  bool refused = true;
  for (auto _ : state) {
    int *ids = cl_regex2id(bench_env().word_p, kRunawayPattern, 0, &count);
    free(ids);
    refused = refused && ids == nullptr && cl_errno == CDA_BAD_REGEX;
  }
  if (stderr != console) fclose(stderr);
  stderr = console;
  if (!refused) return state.SkipWithError("cl_regex2id did not refuse the pattern");
  state.SetItemsProcessed(state.iterations());
}

// A frequency list of the word attribute, most frequent first: what
// cut -f1 | sort | uniq -c computes from the vertical text.
void frequency_list(benchmark::State &state) {
  Attribute *a = bench_env().word_p;
  std::vector<std::pair<int, const char *>> list(bench_env().lexicon_size);
  for (auto _ : state) {
    for (int id = 0; id < bench_env().lexicon_size; id++)
      list[id] = {cl_id2freq(a, id), cl_id2str(a, id)};
    std::sort(list.begin(), list.end(),
              [](const auto &x, const auto &y) { return x.first > y.first; });
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Regex patterns over the generated vocabulary (see synth.cc): a frequent
// suffix, a prefix, an infix, a group of prefixes, a multi-byte letter,
// and a class without any literal for the grain analyser to use.
const char *const kRegexPatterns[kRegexPatternCount] = {".*ing",          "st.*",  ".*oun.*",
                                                        "(sch|kl|spr).*", ".*ö.*", "[a-z]+"};

void register_positional_benchmarks() {
  BenchEnv &e = bench_env();
  benchmark::RegisterBenchmark("baseline/raw_scan", raw_scan_bench);
  benchmark::RegisterBenchmark("cl_cpos2id/seq/plain", sequential_cpos2id, e.word_p);
  benchmark::RegisterBenchmark("cl_cpos2id/seq/compressed", sequential_cpos2id, e.word_c);
  benchmark::RegisterBenchmark("baseline/huffman_bitwise", bitwise_huffman_scan);
  benchmark::RegisterBenchmark("cl_cpos2id/random/plain", random_cpos2id, e.word_p);
  benchmark::RegisterBenchmark("cl_cpos2id/random/compressed", random_cpos2id, e.word_c);
  for (bool frequent : {true, false}) {
    std::string kind = frequent ? "frequent" : "rare";
    benchmark::RegisterBenchmark(("cl_id2cpos/" + kind + "/plain").c_str(), id2cpos_bench, e.word_p,
                                 frequent);
    benchmark::RegisterBenchmark(("cl_id2cpos/" + kind + "/compressed").c_str(), id2cpos_bench, e.word_c,
                                 frequent);
    benchmark::RegisterBenchmark(("baseline/golomb_bitwise/" + kind).c_str(), bitwise_golomb_lists,
                                 frequent);
  }
  benchmark::RegisterBenchmark("cl_str2id/types", str2id_bench, false);
  benchmark::RegisterBenchmark("cl_str2id/tokens", str2id_bench, true);
  for (const char *p : kRegexPatterns)
    for (int flags : {0, 1})
      for (bool grains : {false, true})
        benchmark::RegisterBenchmark((std::string("cl_regex2id/") + p + (flags ? "/%c" : "/-") +
                                      (grains ? "/grains" : "/plain"))
                                         .c_str(),
                                     regex2id_bench, std::string(p), flags, grains);
  benchmark::RegisterBenchmark("cl_regex2id/runaway", runaway_regex2id)->Iterations(50);
  benchmark::RegisterBenchmark("freqlist/library", frequency_list)->Unit(benchmark::kMillisecond);
}

}  // namespace zel::bench
