/*
 * Builds a ranked vocabulary and then streams a corpus drawn from it. build_vocabulary puts the
 * function words first and adds invented lemmas, redrawing one whose lemma or forms are already
 * taken; a rank is simply an index into that vector. write_vertical turns the ranks into a
 * cumulative distribution, writes the running text with it and ends with the glossary. Token lines
 * go through Output, which buffers them, while BeadMaker groups finished sentences and hands their
 * spans to the same Output. Text and beads share one random generator, so adding, removing or
 * reordering a draw changes what follows for a given seed.
 */
#include "bench/synth.h"

#include <glib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "bench/rng.h"

namespace zel::bench {

namespace {

struct FunctionWord {
  const char *word, *lemma, *tag;
};

// The top of the ranking, in rough order of English frequency.
constexpr FunctionWord kFunctionWords[] = {
    {"the", "the", "DT"},         {"of", "of", "IN"},
    {"and", "and", "CC"},         {"a", "a", "DT"},
    {"to", "to", "TO"},           {"in", "in", "IN"},
    {"is", "be", "VBZ"},          {"was", "be", "VBD"},
    {"that", "that", "IN"},       {"it", "it", "PP"},
    {"for", "for", "IN"},         {"on", "on", "IN"},
    {"with", "with", "IN"},       {"as", "as", "IN"},
    {"he", "he", "PP"},           {"she", "she", "PP"},
    {"by", "by", "IN"},           {"at", "at", "IN"},
    {"this", "this", "DT"},       {"from", "from", "IN"},
    {"or", "or", "CC"},           {"but", "but", "CC"},
    {"not", "not", "RB"},         {"are", "be", "VBP"},
    {"his", "his", "PP$"},        {"her", "her", "PP$"},
    {"they", "they", "PP"},       {"we", "we", "PP"},
    {"you", "you", "PP"},         {"which", "which", "WDT"},
    {"an", "an", "DT"},           {"have", "have", "VBP"},
    {"has", "have", "VBZ"},       {"had", "have", "VBD"},
    {"were", "be", "VBD"},        {"their", "their", "PP$"},
    {"one", "one", "CD"},         {"all", "all", "DT"},
    {"there", "there", "EX"},     {"been", "be", "VBN"},
    {"would", "would", "MD"},     {"will", "will", "MD"},
    {"can", "can", "MD"},         {"if", "if", "IN"},
    {"so", "so", "RB"},           {"no", "no", "DT"},
    {"what", "what", "WP"},       {"about", "about", "IN"},
    {"more", "more", "RBR"},      {"when", "when", "WRB"},
    {"out", "out", "RP"},         {"up", "up", "RP"},
    {"into", "into", "IN"},       {"them", "them", "PP"},
    {"some", "some", "DT"},       {"could", "could", "MD"},
    {"than", "than", "IN"},       {"its", "its", "PP$"},
    {"only", "only", "RB"},       {"other", "other", "JJ"},
    {"new", "new", "JJ"},         {"also", "also", "RB"},
    {"these", "these", "DT"},     {"two", "two", "CD"},
    {"may", "may", "MD"},         {"first", "first", "JJ"},
    {"then", "then", "RB"},       {"do", "do", "VBP"},
    {"any", "any", "DT"},         {"like", "like", "IN"},
    {"my", "my", "PP$"},          {"now", "now", "RB"},
    {"over", "over", "IN"},       {"such", "such", "JJ"},
    {"our", "our", "PP$"},        {"me", "me", "PP"},
    {"even", "even", "RB"},       {"most", "most", "RBS"},
    {"after", "after", "IN"},     {"very", "very", "RB"},
    {"where", "where", "WRB"},    {"because", "because", "IN"},
    {"who", "who", "WP"},         {"through", "through", "IN"},
    {"between", "between", "IN"}, {"under", "under", "IN"},
    {"while", "while", "IN"},
};

// Syllable parts; the accented nuclei are drawn rarely (see Syllable).
constexpr const char *kOnsets[] = {"",   "b",  "c",  "d",  "f",  "g",  "h",   "j",  "k",
                                   "l",  "m",  "n",  "p",  "r",  "s",  "t",   "v",  "w",
                                   "z",  "br", "cr", "dr", "fl", "gr", "pl",  "pr", "st",
                                   "tr", "ch", "sh", "th", "kl", "sp", "sch", "qu", "y"};
constexpr const char *kNuclei[] = {"a", "e", "i", "o", "u", "ou", "ea", "ai", "ie", "oo"};
constexpr const char *kAccentedNuclei[] = {"é", "è", "ä", "ö", "ü", "å", "ø", "í", "á", "ó", "ñe"};
// The empty coda is listed three times among 19 entries, so a uniform draw leaves about 16% of
// syllables open.
constexpr const char *kCodas[] = {"",   "",   "",   "n",  "r", "s", "t",  "l",  "m", "nd",
                                  "st", "rt", "ng", "ck", "x", "ß", "lk", "mp", "rn"};

// N comes from the array type, so adding an entry to a table changes the argument of Below, and
// with it the output of existing seeds.
template <typename T, size_t N>
const T &pick(Rng &rng, const T (&items)[N]) {
  return items[rng.Below(static_cast<int>(N))];
}

// The nucleus is never empty, so a syllable has at least one letter even when onset and coda are
// both empty. About 6% of nuclei come from the accented table.
std::string syllable(Rng &rng) {
  std::string s = pick(rng, kOnsets);
  s += rng.Uniform() < 0.06 ? pick(rng, kAccentedNuclei) : pick(rng, kNuclei);
  s += pick(rng, kCodas);
  return s;
}

// Compares bytes, which also works for a multi-byte suffix such as "ß".
bool ends_with(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Appends an inflection, with the two spelling rules that keep the shapes
// English-like: a final e merges with a suffix starting with e, and
// sibilants take -es.
std::string inflect(const std::string &base, const char *suffix) {
  // Skips the suffix's own e: "tie" with "ed" gives "tied".
  if (suffix[0] == 'e' && ends_with(base, "e")) return base + (suffix + 1);
  if (strcmp(suffix, "s") == 0 &&
      (ends_with(base, "s") || ends_with(base, "x") || ends_with(base, "sh") || ends_with(base, "ch") ||
       ends_with(base, "ß")))
    return base + "es";
  return base + suffix;
}

// Replaces the first code point, not the first byte, so "été" becomes "Été" and the rest is copied
// as it stands. Empty or invalid input comes back unchanged.
std::string capitalise(const std::string &word) {
  if (word.empty()) return word;
  const char *s = word.c_str();
  gunichar c = g_utf8_get_char_validated(s, -1);
  // GLib returns -1 for an invalid sequence and -2 for an incomplete one; neither is a character
  // to convert.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return word;
  char buf[8];
  // g_unichar_to_utf8 writes up to six bytes and no terminator, hence the length given to the
  // string below.
  int n = g_unichar_to_utf8(g_unichar_toupper(c), buf);
  return std::string(buf, n) + (g_utf8_next_char(s));
}

// One inflected form of a part of speech; the shares of a paradigm's rows add up to 1.
struct Paradigm {
  const char *suffix;
  const char *tag;
  double share;
};

// Turns a base into a vocabulary entry: pos_kind 0 is a noun, 1 a verb, 2 an adjective, 3 an
// adverb, and other values make a proper noun. Forms and shares are parallel vectors, with the
// shares accumulated: a verb gets 0.3, 0.48, 0.78 and 1.0, so a uniform draw of 0.5 selects the
// third form, the one in -ed.
Lemma make_lemma(const std::string &base, int pos_kind) {
  static const Paradigm kNoun[] = {{"", "NN", 0.68}, {"s", "NNS", 0.32}};
  static const Paradigm kVerb[] = {
      {"", "VB", 0.3}, {"s", "VBZ", 0.18}, {"ed", "VBD", 0.3}, {"ing", "VBG", 0.22}};
  static const Paradigm kAdj[] = {{"", "JJ", 0.8}, {"er", "JJR", 0.12}, {"est", "JJS", 0.08}};
  Lemma l;
  l.lemma = base;
  auto fill = [&](const Paradigm *p, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
      l.forms.push_back({inflect(base, p[i].suffix), p[i].tag});
      sum += p[i].share;
      l.share.push_back(sum);
    }
  };
  switch (pos_kind) {
    case 0:
      fill(kNoun, 2);
      break;
    case 1:
      fill(kVerb, 4);
      break;
    case 2:
      fill(kAdj, 3);
      break;
    case 3:  // adverb: one form, its own lemma
      l.lemma = base + "ly";
      l.forms.push_back({l.lemma, "RB"});
      l.share.push_back(1.0);
      break;
    default:  // proper noun
      l.lemma = capitalise(base);
      l.forms.push_back({l.lemma, "NP"});
      l.share.push_back(1.0);
      break;
  }
  // Summing the shares in floating point can end just off 1, so the last bound is set exactly.
  l.share.back() = 1.0;
  return l;
}

// Cumulative limits: 45% nouns, 20% verbs, 20% adjectives, 5% adverbs and 10% proper nouns.
int draw_pos_kind(Rng &rng) {
  double u = rng.Uniform();
  return u < 0.45 ? 0 : u < 0.65 ? 1 : u < 0.85 ? 2 : u < 0.90 ? 3 : 4;
}

constexpr const char *kCategories[] = {"news", "fiction", "academic", "spoken", "web"};
// Cumulative as well, so the categories get 35, 25, 20, 10 and 10 percent of the texts. The last
// bound must stay at 1.0, since the search loop in write_vertical has no other limit and relies on
// a draw below 1.
constexpr double kCategoryShare[] = {0.35, 0.60, 0.80, 0.90, 1.0};

// Buffered writer of the vertical text and the bead lines.
class Output {
 public:
  // The room above kFlush lets a line of up to 4096 bytes cross the threshold without making the
  // string grow.
  Output(FILE *out, FILE *beads) : out_(out), beads_(beads) { text_.reserve(kFlush + 4096); }
  ~Output() { Flush(); }
  void Line(const std::string &a) {
    text_ += a;
    text_ += '\n';
    MaybeFlush();
  }
  void Token(const std::string &word, const std::string &lemma, const std::string &tag) {
    text_ += word;
    text_ += '\t';
    text_ += lemma;
    text_ += '\t';
    text_ += tag;
    text_ += '\n';
    MaybeFlush();
  }
  // The corpus is aligned with itself, so the same span is printed for both sides. Both ends are
  // inclusive.
  void Bead(int64_t start, int64_t end) {
    if (beads_ == nullptr) return;
    if (fprintf(beads_, "%lld %lld %lld %lld\n", static_cast<long long>(start),
                static_cast<long long>(end), static_cast<long long>(start),
                static_cast<long long>(end)) < 0)
      ok_ = false;
  }
  // An error is sticky: ok_ stays false once a write has failed, so testing the last Flush also
  // covers the earlier ones made by MaybeFlush and the bead writes.
  bool Flush() {
    if (!text_.empty() && fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) ok_ = false;
    bytes_ += static_cast<int64_t>(text_.size());
    text_.clear();
    return ok_;
  }
  // Counts flushed and buffered bytes, so the value is the same before and after a Flush.
  int64_t bytes() const { return bytes_ + static_cast<int64_t>(text_.size()); }

 private:
  static constexpr size_t kFlush = 1 << 20;
  void MaybeFlush() {
    if (text_.size() >= kFlush) Flush();
  }
  FILE *out_;
  FILE *beads_;
  std::string text_;
  int64_t bytes_ = 0;
  bool ok_ = true;
};

// Groups sentences into beads of one to three.
class BeadMaker {
 public:
  BeadMaker(Output *out, Rng *rng) : out_(out), rng_(rng) {}
  // The first sentence of a bead draws its size: 80% one, 15% two, 5% three. The draw happens even
  // when no bead file is given, which keeps the text the same with and without beads.
  void Sentence(int64_t start, int64_t end) {
    if (pending_ == 0) {
      start_ = start;
      double u = rng_->Uniform();
      want_ = u < 0.8 ? 1 : u < 0.95 ? 2 : 3;
    }
    end_ = end;
    if (++pending_ == want_) Close();
  }
  // Also called at the end of the corpus, where a bead may still wait for sentences: one that
  // wanted three and got two is written with those two. Does nothing when no bead is open.
  void Close() {
    if (pending_ > 0) out_->Bead(start_, end_);
    pending_ = 0;
  }

 private:
  Output *out_;
  Rng *rng_;
  int64_t start_ = 0, end_ = 0;
  int pending_ = 0, want_ = 1;
};

}  // namespace

std::vector<Lemma> build_vocabulary(const SynthOptions &options) {
  // Seeded differently from the Rng(options.seed) of write_vertical, so vocabulary and text draw
  // from separate streams.
  Rng rng(options.seed * 0x2545F4914F6CDD1Dull + 17);
  std::vector<Lemma> vocabulary;
  std::unordered_set<std::string> taken;
  // Function words are one entry per form: "is" and "was" take separate ranks though both have the
  // lemma "be".
  for (const FunctionWord &f : kFunctionWords) {
    Lemma l;
    l.lemma = f.lemma;
    l.forms.push_back({f.word, f.tag});
    l.share.push_back(1.0);
    taken.insert(f.word);
    vocabulary.push_back(std::move(l));
  }
  vocabulary.reserve(vocabulary.size() + options.lemmas);
  // Lemmas start with 1 or 2 syllables below index 50, 2 or 3 below 2000, 3 or 4 below 60000, and
  // 4 or 5 after that.
  for (int i = 0; i < options.lemmas; i++) {
    // Frequent lemmas are short, as in real lexicons.
    int syllables = 1 + (i >= 50) + (i >= 2000) + (i >= 60000) + rng.Below(2);
    for (;;) {
      std::string base;
      for (int k = 0; k < syllables; k++) base += syllable(rng);
      Lemma l = make_lemma(base, draw_pos_kind(rng));
      // A clash on the lemma or on a single form discards the whole candidate, part of speech
      // included. This keeps a word form in one entry, so that lemma and tag follow from the word.
      bool clash = taken.count(l.lemma) > 0;
      for (const Form &f : l.forms) clash = clash || taken.count(f.word) > 0;
      if (clash) {
        // The longer length stays for the rest of this lemma's tries, so the loop can leave a
        // length whose shapes are used up.
        syllables += rng.Below(4) == 0;  // crowded length: sometimes go longer
        continue;
      }
      taken.insert(l.lemma);
      for (const Form &f : l.forms) taken.insert(f.word);
      vocabulary.push_back(std::move(l));
      break;
    }
  }
  return vocabulary;
}

bool write_vertical(const SynthOptions &options, FILE *out, FILE *beads, SynthStats *stats) {
  *stats = SynthStats();
  std::vector<Lemma> vocabulary = build_vocabulary(options);
  Rng rng(options.seed);
  Output o(out, beads);
  BeadMaker bead_maker(&o, &rng);

  int64_t glossary_forms = 0;
  for (const Lemma &l : vocabulary) glossary_forms += static_cast<int64_t>(l.forms.size());
  // The glossary gets at most half of the tokens: 3000 tokens with 5000 forms leave 1500 for each
  // part, and the forms at the end of the ranking are cut off. With 1 token the glossary is empty.
  int64_t glossary = options.glossary ? std::min(glossary_forms, options.tokens / 2) : 0;
  int64_t running = options.tokens - glossary;

  // Turns the weights 1 / rank^zipf into a cumulative distribution. Three words with exponent 1
  // would weigh 1, 0.5 and 0.333, sum 1.833, and give 0.545, 0.818 and 1.
  std::vector<double> cdf(vocabulary.size());
  double sum = 0;
  for (size_t r = 0; r < cdf.size(); r++) cdf[r] = sum += std::pow(r + 1.0, -options.zipf);
  for (double &c : cdf) c /= sum;

  int64_t cpos = 0;
  auto open_text = [&](const char *category) {
    char head[96];
    snprintf(head, sizeof head, "<text id=\"t%07lld\" category=\"%s\">",
             static_cast<long long>(++stats->texts), category);
    o.Line(head);
  };
  // Must run after cpos has moved past the sentence's last token, because the inclusive end is
  // cpos - 1.
  auto sentence_done = [&](int64_t start) {
    o.Line("</s>");
    stats->sentences++;
    bead_maker.Sentence(start, cpos - 1);
  };

  // Running text.
  while (cpos < running) {
    double c = rng.Uniform();
    int cat = 0;
    while (c >= kCategoryShare[cat]) cat++;
    open_text(kCategories[cat]);
    int64_t text_end =
        cpos + std::clamp<int64_t>(std::llround(rng.LogNormal(2000, 1.0)), 50, 50000);
    // This comes after the clamp, so the last text may be shorter than 50 tokens.
    text_end = std::min(text_end, running);
    while (cpos < text_end) {
      int64_t length = rng.Uniform() < 0.25
                           ? 2 + rng.Below(5)
                           : std::clamp<int64_t>(std::llround(rng.LogNormal(12, 0.45)), 3, 120);
      // Cutting at the text's end can leave a sentence of one token; it gets a word or a number
      // rather than an end mark.
      length = std::min(length, text_end - cpos);
      int64_t start = cpos;
      o.Line("<s>");
      for (int64_t k = 0; k < length; k++, cpos++) {
        // The last token of a longer sentence is its end mark. Commas are kept off the first place
        // and the last two, so one never stands right before the end mark.
        if (k == length - 1 && length > 1) {
          double u = rng.Uniform();
          const char *p = u < 0.86 ? "." : u < 0.95 ? "?" : "!";
          o.Token(p, p, "SENT");
        } else if (k > 0 && k < length - 2 && rng.Uniform() < 0.05) {
          o.Token(",", ",", ",");
        } else if (rng.Uniform() < 0.015) {
          int digits = 1 + rng.Below(4);
          // The limit follows the digit count, but the value can be shorter: 57 may come from a
          // three-digit draw.
          int value = rng.Below(digits == 1 ? 10 : digits == 2 ? 100 : digits == 3 ? 1000 : 2100);
          o.Token(std::to_string(value), "@card@", "CD");
        } else {
          // The first bound above the draw gives the rank: with the bounds 0.545, 0.818 and 1, a
          // draw of 0.6 gives index 1.
          size_t rank = std::upper_bound(cdf.begin(), cdf.end(), rng.Uniform()) - cdf.begin();
          const Lemma &l = vocabulary[std::min(rank, vocabulary.size() - 1)];
          double u = rng.Uniform();
          size_t f = 0;
          while (f + 1 < l.forms.size() && u >= l.share[f]) f++;
          const Form &form = l.forms[f];
          // The lemma keeps its own case, so "The" is annotated with "the".
          o.Token(k == 0 ? capitalise(form.word) : form.word, l.lemma, form.tag);
        }
      }
      sentence_done(start);
    }
    o.Line("</text>");
  }

  // Glossary: every form once, ten to a sentence, ten thousand to a text.
  int64_t end = options.tokens;
  // The running text stopped at cpos == running, so what is left is exactly the glossary's share.
  stats->glossary_tokens = end - cpos;
  int64_t in_text = 0, in_sentence = 0, sentence_start = 0;
  for (size_t r = 0; r < vocabulary.size() && cpos < end; r++) {
    const Lemma &l = vocabulary[r];
    for (size_t f = 0; f < l.forms.size() && cpos < end; f++) {
      if (in_text == 0) open_text("glossary");
      if (in_sentence == 0) {
        o.Line("<s>");
        sentence_start = cpos;
      }
      o.Token(l.forms[f].word, l.lemma, l.forms[f].tag);
      cpos++;
      in_sentence++;
      in_text++;
      // True on the final token, whether the budget or the vocabulary ends first; it closes a
      // sentence or text that has not reached its limit. As 10000 is a multiple of ten, a full
      // text ends together with a full sentence.
      bool last = cpos == end || (r + 1 == vocabulary.size() && f + 1 == l.forms.size());
      if (in_sentence == 10 || in_text == 10000 || last) {
        sentence_done(sentence_start);
        in_sentence = 0;
      }
      if (in_text == 10000 || last) {
        o.Line("</text>");
        in_text = 0;
      }
    }
  }
  // Without this the sentences of an unfinished last bead would be missing from the alignment.
  bead_maker.Close();
  stats->tokens = cpos;
  stats->bytes = o.bytes();
  return o.Flush() && (beads == nullptr || fflush(beads) == 0);
}

}  // namespace zel::bench
