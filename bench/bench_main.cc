// zel-bench: measures the corpus library on the benchmark corpora and prints
// a table of every figure with its target and its ratio to a baseline taken
// in the same run. scripts/bench sets everything up; see
// docs/performance.md for what the figures mean.
//
// Usage: zel-bench --registry DIR --vrt FILE --work DIR [--encoder PATH]
//                  [--java PATH] [--classpath CP] [--libdir DIR]
//                  [--table FILE] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <fstream>

#include "bench/env.h"
#include "bench/report.h"

namespace zel::bench {
namespace {

// Passes everything to the console and keeps each run's figures for the
// table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      // Repeated runs also report aggregates such as mean and median; only the measured iterations
      // are recorded.
      if (run.run_type != Run::RT_Iteration) continue;
      Measurement m;
      // A benchmark that ended in SkipWithError is still recorded, with its reason in place of a
      // figure.
      if (run.error_occurred) m.error = run.error_message;
      auto items = run.counters.find("items_per_second");
      // The counter exists only if the benchmark called SetItemsProcessed. The run jni/java does
      // not, as java_calls records its figures per call itself.
      if (items != run.counters.end()) m.per_second = items->second.value;
      // Counters set by a benchmark travel this way: peak_rss of the encoder run ends up here and
      // is picked by the row that names it as its extra.
      for (const auto &[name, counter] : run.counters) m.extra[name] = counter.value;
      // Keyed by the registered name, without the /iterations:1 ... suffixes.
      record(run.run_name.function_name, m);
    }
  }
};

// The bound is in the unit of the row, as in 300 for ">= 300 M/s", unless on_ratio is set; then it
// applies to the ratio to the row's baseline, as in 1.0 / 3 for ">= 1/3 ×". The text is written by
// hand, so change it together with the bound.
Target at_least(double bound, const char *text, bool on_ratio = false) {
  return {Target::kAtLeast, bound, on_ratio, text};
}
Target at_most(double bound, const char *text, bool on_ratio = false) {
  return {Target::kAtMost, bound, on_ratio, text};
}

// Ties a line of the table to a measurement by name. The key and the baseline key must match the
// recorded names letter for letter, since nothing here checks them. Two rows may share a key: the
// encoder's speed and its peak memory both come from encoder/end_to_end, the second through extra.
Row make_row(std::string label, std::string key, Unit unit, Target target = {}, std::string baseline = "",
      std::string baseline_label = "", std::string extra = "") {
  Row r;
  r.label = std::move(label);
  r.key = std::move(key);
  r.unit = unit;
  r.target = std::move(target);
  r.baseline_key = std::move(baseline);
  r.baseline_label = std::move(baseline_label);
  r.extra = std::move(extra);
  return r;
}

// Describes the rows without reading a measurement. The corpora must be open by then, because some
// labels quote the lexicon size and the number of regions, which are 0 before open_env().
std::vector<Row> table_rows() {
  using U = Unit;
  const BenchEnv &e = bench_env();
  const U rate = U::kMillionsPerSecond, ns = U::kNanoseconds;
  std::string types = " (" + std::to_string(e.lexicon_size) + " types)";
  std::string regions = " (" + std::to_string(e.regions) + " regions)";
  // Baselines appear as rows of their own as well as in the baseline column of others, so their
  // absolute speed can be read too.
  std::vector<Row> rows = {
      make_row("raw scan of word.corpus, byte swaps", "baseline/raw_scan", rate),
      make_row("sequential cl_cpos2id, uncompressed", "cl_cpos2id/seq/plain", rate,
        at_least(300, ">= 300 M/s"), "baseline/raw_scan", "raw scan"),
      make_row("sequential cl_cpos2id, compressed", "cl_cpos2id/seq/compressed", rate,
        at_least(100, ">= 100 M/s"), "baseline/huffman_bitwise", "bit-by-bit Huffman"),
      make_row("  ... compressed / uncompressed", "cl_cpos2id/seq/compressed", rate,
        at_least(1.0 / 3, ">= 1/3 ×", true), "cl_cpos2id/seq/plain", "uncompressed"),
      make_row("bit-by-bit Huffman decoder", "baseline/huffman_bitwise", rate),
      make_row("random cl_cpos2id, compressed", "cl_cpos2id/random/compressed", ns,
        at_most(1000, "<= 1000 ns"), "cl_cpos2id/random/plain", "random uncompressed"),
      make_row("random cl_cpos2id, uncompressed", "cl_cpos2id/random/plain", ns),
      make_row("cl_id2cpos_oldstyle frequent ids, compressed", "cl_id2cpos/frequent/compressed", rate,
        at_least(150, ">= 150 M/s"), "baseline/golomb_bitwise/frequent", "bit-by-bit Golomb"),
      make_row("cl_id2cpos_oldstyle rare ids, compressed", "cl_id2cpos/rare/compressed", rate,
        at_least(150, ">= 150 M/s"), "baseline/golomb_bitwise/rare", "bit-by-bit Golomb"),
      make_row("cl_id2cpos_oldstyle frequent ids, uncompressed", "cl_id2cpos/frequent/plain", rate),
      make_row("cl_id2cpos_oldstyle rare ids, uncompressed", "cl_id2cpos/rare/plain", rate),
      make_row("bit-by-bit Golomb, frequent ids", "baseline/golomb_bitwise/frequent", rate),
      make_row("bit-by-bit Golomb, rare ids", "baseline/golomb_bitwise/rare", rate),
      make_row("cl_str2id, random types" + types, "cl_str2id/types", ns, at_most(1000, "<= 1000 ns")),
      make_row("cl_str2id, words of random tokens", "cl_str2id/tokens", ns, at_most(1000, "<= 1000 ns")),
  };
  // Each pattern yields four rows, with and without %c and with and without grains, so six
  // patterns make 24.
  for (int i = 0; i < kRegexPatternCount; i++) {
    std::string p = kRegexPatterns[i];
    for (const char *flags : {"-", "%c"}) {
      // The "-" stands for no flags in the key only; the label shows a flag just when there is
      // one.
      std::string base = "cl_regex2id/" + p + "/" + flags;
      std::string label = "cl_regex2id '" + p + "'" + (flags[0] == '%' ? " %c" : "");
      rows.push_back(make_row(label, base + "/plain", rate, at_least(20, ">= 20 M/s")));
      // Measured against the plain row of the same pattern and flags, so the ratio shows what the
      // grains gain.
      rows.push_back(make_row(label + " + grains", base + "/grains", rate, at_least(20, ">= 20 M/s"),
                       base + "/plain", "without grains"));
    }
  }
  // The time here is that of the refusal, not of a match, hence milliseconds rather than a rate.
  rows.push_back(make_row("cl_regex2id '" + std::string(kRunawayPattern) + "', refused",
                   "cl_regex2id/runaway", U::kMilliseconds, at_most(100, "<= 100 ms")));
  // The registry targets are ratios between a large and a small input, which exposes growth that
  // is worse than linear. If time grew with the square of the attribute count, 50,000 attributes
  // would run at a tenth of the rate of 5,000 and miss the bound of one half.
  std::vector<Row> tail = {
      make_row("cl_cpos2struc" + regions, "cl_cpos2struc/s", ns, at_most(200, "<= 200 ns")),
      make_row("cl_struc2cpos", "cl_struc2cpos/s", ns),
      make_row("cl_cpos2struc2str (text_id)", "cl_cpos2struc2str/text_id", ns),
      make_row("cl_cpos2alg", "cl_cpos2alg", ns),
      make_row("encoder, 3 attributes, 2 structures, compressed", "encoder/end_to_end", rate,
        at_least(2, ">= 2 M tokens/s")),
      make_row("  ... encoder peak memory", "encoder/end_to_end", U::kGigabytes, at_most(4, "< 4 GB"), "",
        "", "peak_rss"),
      make_row("frequency list from the lexicon", "freqlist/library", U::kSeconds, {},
        "baseline/cut_sort_uniq", "cut | sort | uniq -c"),
      make_row("cut -f1 | sort | uniq -c", "baseline/cut_sort_uniq", U::kSeconds),
      make_row("registry file of 5,000 attributes", "registry/attributes/5000", rate),
      make_row("registry file of 50,000 attributes", "registry/attributes/50000", rate,
        at_least(0.5, ">= 1/2 ×", true), "registry/attributes/5000", "5,000 attributes"),
      make_row("registry file with a 16 KB token", "registry/token/16384", rate),
      make_row("registry file with a 1 MB token", "registry/token/1000000", rate,
        at_least(0.5, ">= 1/2 ×", true), "registry/token/16384", "16 KB token"),
  };
  rows.insert(rows.end(), tail.begin(), tail.end());
  // Integer division drops any remainder: 2'000'000 becomes "2M", but anything under a million
  // would become "0M". The 30,000 ranges of the definition are therefore written in thousands
  // below.
  auto millions = [](int n) { return std::to_string(n / 1'000'000) + "M"; };
  std::string query_like = ", " + millions(kRangesQueryLike) + " query-like ranges";
  std::string overlapping = ", " + millions(kRangesOverlapping) + " mutually overlapping ranges";
  std::string small =
      "definition, " + std::to_string(kRangesOverlappingForDefinition / 1000) + "k of them";
  // The names in kRangeReductions form both key and label, so the benchmarks must be registered
  // under the same spelling.
  for (const char *reduction : kRangeReductions) {
    std::string base = std::string("ranges/") + reduction;
    std::string label = std::string("RangeSetop range_") + reduction;
    rows.push_back(make_row(label + query_like, base + "/query", rate, {}, base + "/query/definition",
                     "definition, same ranges"));
    // Unlike the query-like row, this one has a baseline measured on a smaller set, 30,000 ranges
    // against 1,000,000. The ratio compares rates at different sizes, which the baseline label
    // spells out.
    rows.push_back(make_row(label + overlapping, base + "/overlapping", rate, {},
                     base + "/overlapping_small/definition", small));
  }
  rows.push_back(make_row("RangeSetop range_union, 2 × " + millions(kRangesQueryLike) + " ranges",
                   "ranges/union", rate, {}, "baseline/range_merge", "std::merge"));
  rows.push_back(make_row("Setop ml_union, 2 × " + millions(kRangesQueryLike) + " entries",
                   "matchlist/union", rate, {}, "baseline/range_merge", "std::merge"));
  rows.push_back(make_row("Setop ml_intersection, 2 × " + millions(kRangesQueryLike) + " entries",
                   "matchlist/intersection", rate, {}, "baseline/range_merge", "std::merge"));
  // The 3M rows have no baseline; the comparisons with qsort and binary insertion use separate
  // 200k rows, so that both sides of a ratio handle equally many matches.
  std::vector<Row> results = {
      make_row("sort 3M matches by word, 1 token", "sort/word/1", rate, at_least(1, ">= 1 M/s")),
      make_row("sort 3M matches by word, 3 tokens, %c", "sort/word/3/%c", rate,
        at_least(0.5, ">= 0.5 M/s")),
      make_row("sort 200k matches by word, 1 token", "sort/sample/word/1", rate, {},
        "baseline/i2compare/word/1", "qsort with i2compare"),
      make_row("sort 200k matches by word, 3 tokens, %c", "sort/sample/word/3/%c", rate, {},
        "baseline/i2compare/word/3/%c", "qsort with i2compare"),
      make_row("qsort with i2compare, 1 token (200k)", "baseline/i2compare/word/1", rate),
      make_row("qsort with i2compare, 3 tokens, %c (200k)", "baseline/i2compare/word/3/%c", rate),
      make_row("count 3M matches by word (to /dev/null)", "count/word/1", rate),
      make_row("random order with a seed, 3M matches", "sort/random", rate),
      make_row("RangeSort, 3M ranges", "RangeSort", rate),
      make_row("group 3M matches by word", "group/word", rate, at_least(2, ">= 2 M/s")),
      make_row("group 3M matches, pos x target word", "group/pos/target_word", rate),
      make_row("group 200k matches by word", "group/sample/word", rate, {}, "baseline/binsert/word",
        "sorted table, binary insertion"),
      make_row("sorted table with binary insertion (200k)", "baseline/binsert/word", rate),
  };
  rows.insert(rows.end(), results.begin(), results.end());
  // The Java keys are those java_calls builds from the names JniBench prints, and the C keys are
  // registered one by one. A new call needs its name in all of these places.
  for (std::string call : {"cpos2Id", "cpos2Str", "id2Str", "struc2Str"})
    rows.push_back(make_row("JNI " + call + " from Java, per element", "jni/java/" + call, ns,
                     at_most(2, "<= 2 × C", true), "jni/c/" + call, "same calls from C"));
  return rows;
}

// Returns 1 for bad arguments or corpora that can't be opened, and 0 once the benchmarks have run,
// even if targets were missed.
int run_main(int argc, char **argv) {
  // Google Benchmark removes the flags it knows from argv and lowers argc, so the loop below meets
  // only the remaining arguments.
  benchmark::Initialize(&argc, argv);
  BenchEnv &e = bench_env();
#ifdef ZEL_BENCH_ENCODER
  // These build-time defaults come before the argument loop so that the command line can override
  // them.
  e.encoder = ZEL_BENCH_ENCODER;
  e.libdir = ZEL_BENCH_LIBDIR;
  e.java = ZEL_BENCH_JAVA;
  e.classpath = ZEL_BENCH_CLASSPATH;
#endif
  std::string table_file;
  // Options and values are separate words: "--work DIR" is accepted, while "--work=DIR" matches no
  // name and ends the program. If an option is repeated, the last value wins.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    std::string *target = a == "--registry"    ? &e.registry
                          : a == "--vrt"       ? &e.vrt
                          : a == "--work"      ? &e.work
                          : a == "--encoder"   ? &e.encoder
                          : a == "--java"      ? &e.java
                          : a == "--classpath" ? &e.classpath
                          : a == "--libdir"    ? &e.libdir
                          : a == "--table"     ? &table_file
                                               : nullptr;
    // The second test catches an option that stands last with no value after it, before argv is
    // read past that option.
    if (target == nullptr || i + 1 >= argc) {
      fprintf(stderr, "zel-bench: unknown or incomplete argument %s\n", argv[i]);
      return 1;
    }
    *target = argv[++i];
  }
  // An option that was left out and one given an empty value look the same here, and both are
  // refused.
  if (e.registry.empty() || e.vrt.empty() || e.work.empty()) {
    fprintf(stderr, "zel-bench: --registry, --vrt and --work are required (see scripts/bench)\n");
    return 1;
  }
  // Has to precede the registrations, which copy attribute pointers and sizes into the benchmarks
  // they create; registered earlier, the C calls would keep null attributes and bounds of 0.
  if (std::string error = open_env(); !error.empty()) {
    fprintf(stderr, "zel-bench: %s\n", error.c_str());
    return 1;
  }
  register_positional_benchmarks();
  register_structural_benchmarks();
  register_external_benchmarks();
  register_range_benchmarks();
  register_results_benchmarks();
  register_registry_benchmarks();
  TableReporter reporter;
  // java_calls adds its own records while this runs, so the table can be built only after it
  // returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The table and the list of missed targets are made from the same rows and so can't disagree
  // about a bound.
  std::vector<Row> rows = table_rows();
  std::string table = format_table(rows);
  printf("\nCorpus: %d tokens, %d word types, %d sentences\n\n%s", e.corpus_size, e.lexicon_size,
         e.regions, table.c_str());
  // Rows whose benchmark did not run, for example because of --benchmark_filter, can be listed
  // here too, as the heading says.
  std::vector<std::string> missed = missed_targets(rows);
  if (!missed.empty()) {
    printf("\nTargets missed or not measured:\n");
    for (const std::string &m : missed) printf("  %s\n", m.c_str());
  }
  // The file gets the table alone, without the corpus line and the missed targets printed to the
  // console.
  if (!table_file.empty()) std::ofstream(table_file) << table;
  return 0;
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char **argv) { return zel::bench::run_main(argc, argv); }
