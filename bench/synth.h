// Synthetic corpora for the benchmarks: deterministic vertical text of any
// size with the statistical shape of real annotated text.
//
// Every token line has three columns, word, lemma and part of speech, and
// sits in a sentence <s> inside a text <text id=".." category="..">. The
// words follow a Zipf distribution over a ranked vocabulary: closed-class
// English function words take the top ranks, then invented lemmas built
// from syllables (some with accented letters, so the lexicon holds
// multi-byte UTF-8) whose length grows with their rank, as in real
// lexicons. Each lemma has a part of speech and inflects by it (plural,
// past tense, comparative, ...), so lemma and tag follow from the word; a
// sentence-initial word is capitalised. Sentence and text lengths vary
// (log-normal, with a share of very short sentences).
//
// Zipf sampling leaves most of a large vocabulary unseen in a small corpus,
// so the output ends with "glossary" texts that list every inflected form
// once: the lexicon then has the vocabulary's full size at any corpus size
// that can hold it, which lets a quick run measure lexicon-wide operations
// on a lexicon of realistic size.
//
// The same options and seed always give the same bytes.
#ifndef ZEL_BENCH_SYNTH_H_
#define ZEL_BENCH_SYNTH_H_

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace zel::bench {

struct SynthOptions {
  int64_t tokens = 12'000'000;  // token lines in total, glossary included
  uint64_t seed = 1;
  int lemmas = 400'000;  // content lemmas in the vocabulary
  double zipf = 1.0;     // exponent of the rank distribution
  bool glossary = true;  // end with texts listing every form once
};

// One entry of the vocabulary: an inflected form with its annotation.
struct Form {
  std::string word;
  std::string tag;
};

struct Lemma {
  std::string lemma;
  std::vector<Form> forms;    // the first form is the base form
  std::vector<double> share;  // cumulative probability of each form
};

// The ranked vocabulary of a seed: function words first, then content
// lemmas. Deterministic; every lemma string and every form is distinct
// across the vocabulary (a form never belongs to two lemmas).
std::vector<Lemma> build_vocabulary(const SynthOptions &options);

// What write_vertical produced.
struct SynthStats {
  int64_t tokens = 0;
  int64_t sentences = 0;
  int64_t texts = 0;
  int64_t glossary_tokens = 0;
  int64_t bytes = 0;
};

// Writes the corpus as vertical text to out. With beads non-NULL also
// writes an alignment of the corpus with a copy of itself, one bead
// "start end start end" of one to three consecutive sentences per line, in
// the format of zel-encode align --beads. Returns false on a write error.
bool write_vertical(const SynthOptions &options, FILE *out, FILE *beads, SynthStats *stats);

}  // namespace zel::bench

#endif  // ZEL_BENCH_SYNTH_H_
