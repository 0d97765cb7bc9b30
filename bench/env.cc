/*
 * Holds the one environment that the benchmarks share and fills it from the two benchmark corpora.
 * The registry path must be set before open_env() runs, and its result must be "" before the sizes
 * and attributes are used.
 */
#include "bench/env.h"

#include "bench/rng.h"
#include "cl/alignment.h"
#include "cl/positional.h"
#include "cl/structural.h"

namespace zel::bench {

BenchEnv &bench_env() {
  // Never deleted, so references to it stay valid until the process ends.
  static auto *env = new BenchEnv;
  return *env;
}

std::string open_env() {
  BenchEnv &e = bench_env();
  e.compressed = cl_new_corpus(e.registry.c_str(), "bench");
  e.plain = cl_new_corpus(e.registry.c_str(), "bench_plain");
  if (e.compressed == nullptr || e.plain == nullptr)
    return "cannot open corpora bench and bench_plain in " + e.registry;
  e.compressed_dir = e.compressed->path ? e.compressed->path : "";
  e.plain_dir = e.plain->path ? e.plain->path : "";
  e.word_c = cl_new_attribute(e.compressed, "word", ATTYPE_POSITIONAL);
  e.word_p = cl_new_attribute(e.plain, "word", ATTYPE_POSITIONAL);
  if (e.word_c == nullptr || e.word_p == nullptr) return "no attribute word";
  // Without these checks a wrong registry entry could measure one representation twice.
  if (cl_sequence_compressed(e.word_c) != 1 || cl_index_compressed(e.word_c) != 1)
    return "bench.word does not read the compressed stream and index";
  if (cl_sequence_compressed(e.word_p) != 0 || cl_index_compressed(e.word_p) != 0)
    return "bench_plain.word does not read the uncompressed stream and index";
  e.corpus_size = cl_max_cpos(e.word_p);
  e.lexicon_size = cl_max_id(e.word_p);
  if (e.corpus_size <= 0 || e.lexicon_size <= 0) return "bench_plain.word is empty or unreadable";
  // Samples drawn for one corpus are valid in the other only if both sizes agree.
  if (cl_max_cpos(e.word_c) != e.corpus_size || cl_max_id(e.word_c) != e.lexicon_size)
    return "bench and bench_plain differ in size";
  // These three may stay null without an error; c_calls, for one, skips its benchmark then.
  e.s = cl_new_attribute(e.compressed, "s", ATTYPE_STRUCTURAL);
  e.text_id = cl_new_attribute(e.compressed, "text_id", ATTYPE_STRUCTURAL);
  e.align = cl_new_attribute(e.compressed, "bench_plain", ATTYPE_ALIGNMENT);
  e.regions = e.s ? cl_max_struc(e.s) : 0;
  return "";
}

std::vector<int> uniform_sample(int n, int bound, uint64_t seed) {
  Rng rng(seed);
  std::vector<int> v(n);
  for (int &x : v) x = rng.Below(bound);
  return v;
}

}  // namespace zel::bench
