// zel-bench-gen: writes a synthetic corpus as vertical text for zel-encode
// (see synth.h), and optionally the bead file that aligns it with a copy of
// itself.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench/synth.h"

namespace {

const char kUsage[] =
    "Usage: zel-bench-gen [--tokens N] [--seed S] [--lemmas L] [--zipf X] [--no-glossary]\n"
    "                     [--beads FILE] [--out FILE]\n"
    "Writes a deterministic synthetic corpus (columns word, lemma, pos; structures\n"
    "s and text with id and category) as vertical text to FILE or standard output.\n"
    "  --tokens N     tokens in total (default 12000000; suffixes k and M allowed)\n"
    "  --seed S       random seed (default 1)\n"
    "  --lemmas L     content lemmas in the vocabulary (default 400000)\n"
    "  --zipf X       Zipf exponent of the word ranks (default 1.0)\n"
    "  --no-glossary  no closing texts that list every form once\n"
    "  --beads FILE   also write beads aligning the corpus with a copy of itself\n";

// Reads a count through strtod, so fractions and exponents work: "1.5M" parses as 1.5, is scaled
// to 1500000 and stops at the end of the string. At most one suffix is taken, so "12kk" fails on
// its second k. A fraction left after scaling is cut off, and *out stays untouched on failure.
bool parse_count(const char *s, int64_t *out) {
  char *end = nullptr;
  errno = 0;
  double v = strtod(s, &end);
  // No characters consumed means no number at all, as with an empty argument. errno reports a
  // value out of double's range, which is why it is cleared before the call.
  if (end == s || errno != 0) return false;
  if (*end == 'k' || *end == 'K')
    v *= 1e3, end++;
  else if (*end == 'M' || *end == 'm')
    v *= 1e6, end++;
  // The upper bound lies below the largest 32-bit int (2147483647), so main can narrow the lemma
  // count to int without overflow.
  if (*end != '\0' || v < 0 || v > 2e9) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

// Returns the exit status, so that main can report a bad argument and leave in one statement.
int usage(const std::string &error) {
  fprintf(stderr, "zel-bench-gen: %s\n%s", error.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  zel::bench::SynthOptions options;
  const char *out_path = nullptr, *beads_path = nullptr;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and advances i, so the loop does not read it
    // again as an option. At the end of the list it gives nullptr and leaves i alone.
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    int64_t n = 0;
    if (a == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else if (a == "--no-glossary") {
      options.glossary = false;
    } else if (a == "--tokens" || a == "--seed" || a == "--lemmas") {
      const char *v = value();
      if (v == nullptr || !parse_count(v, &n)) return usage(a + " needs a count");
      if (a == "--tokens") options.tokens = n;
      if (a == "--seed") options.seed = static_cast<uint64_t>(n);
      if (a == "--lemmas") options.lemmas = static_cast<int>(n);
    } else if (a == "--zipf") {
      const char *v = value();
      char *end = nullptr;
      options.zipf = v ? strtod(v, &end) : 0;
      // v is tested first because end is still null when the value is missing. The negated range
      // test also turns down NaN, for which both comparisons are false.
      if (v == nullptr || *end != '\0' || !(options.zipf > 0 && options.zipf < 5))
        return usage("--zipf needs a number between 0 and 5");
    } else if (a == "--out" || a == "--beads") {
      const char *v = value();
      if (v == nullptr) return usage(a + " needs a file name");
      (a == "--out" ? out_path : beads_path) = v;
    } else {
      return usage("unknown argument " + a);
    }
  }
  FILE *out = stdout;
  // Without --out, or with "-", out stays stdout; fopen runs only once both earlier tests have
  // passed.
  if (out_path != nullptr && strcmp(out_path, "-") != 0 &&
      (out = fopen(out_path, "w")) == nullptr) {
    fprintf(stderr, "zel-bench-gen: cannot write %s: %s\n", out_path, strerror(errno));
    return 1;
  }
  FILE *beads = nullptr;
  if (beads_path != nullptr && (beads = fopen(beads_path, "w")) == nullptr) {
    fprintf(stderr, "zel-bench-gen: cannot write %s: %s\n", beads_path, strerror(errno));
    return 1;
  }
  zel::bench::SynthStats stats;
  bool ok = zel::bench::write_vertical(options, out, beads, &stats);
  // The flush or close stands before "&& ok" so that it happens even after a failed write. Its
  // result counts because buffered data may reach the disk only here, for instance when the disk
  // is full.
  ok = (out == stdout ? fflush(out) == 0 : fclose(out) == 0) && ok;
  if (beads != nullptr) ok = fclose(beads) == 0 && ok;
  if (!ok) {
    fprintf(stderr, "zel-bench-gen: write error: %s\n", strerror(errno));
    return 1;
  }
  // The summary goes to stderr because stdout may be carrying the corpus itself.
  fprintf(stderr,
          "zel-bench-gen: %lld tokens (%lld in the glossary), %lld sentences, %lld texts, "
          "%lld bytes\n",
          static_cast<long long>(stats.tokens), static_cast<long long>(stats.glossary_tokens),
          static_cast<long long>(stats.sentences), static_cast<long long>(stats.texts),
          static_cast<long long>(stats.bytes));
  return 0;
}
