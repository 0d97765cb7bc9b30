#include "zel/results/association.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "cl/attributes.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "cl/token_reader.h"
#include "zel/front/interrupts.h"
#include "zel/results/parallel.h"
#include "zel/results/workers.h"

namespace zel {

namespace {

// Positions between two polls of CheckForInterrupts.
constexpr int64_t kPollInterval = 1 << 20;

// Holds EvaluationIsRunning set while a computation runs; interrupted()
// polls the hook and tells whether the flag has been cleared.
class Evaluation {
 public:
  Evaluation() { EvaluationIsRunning = 1; }
  ~Evaluation() { EvaluationIsRunning = 0; }
  bool interrupted(int64_t step) {
    if (step % kPollInterval == 0) CheckForInterrupts();
    return !EvaluationIsRunning;
  }
};

AssociationStatus failure(AssociationStatus status, std::string message, std::string *error) {
  *error = std::move(message);
  return status;
}

AssociationStatus no_attribute(const char *kind, const char *name, std::string *error) {
  return failure(AssociationStatus::kNoSuchAttribute, std::string("no ") + kind + " " + name,
                 error);
}

// o * ln(o / e), 0 for o 0 (its limit).
double log_term(double observed, double expected) {
  return observed > 0 && expected > 0 ? observed * std::log(observed / expected) : 0.0;
}

void set_bits(int64_t first, int64_t last, std::vector<uint64_t> *bitmap) {
  for (int64_t p = first; p <= last; ++p) (*bitmap)[p >> 6] |= uint64_t{1} << (p & 63);
}

void clear_bits(int first, int last, std::vector<uint64_t> *bitmap) {
  for (int p = first; p <= last; ++p) (*bitmap)[p >> 6] &= ~(uint64_t{1} << (p & 63));
}

}  // namespace

CollocationScores score_collocation(double observed, double window_size, double collocate_frequency,
                                   double node_frequency, double corpus_size) {
  CollocationScores s{};
  const double n = corpus_size;
  const double r1 = window_size, r2 = n - window_size;
  const double c1 = collocate_frequency, c2 = n - collocate_frequency;
  const double o11 = observed, o12 = r1 - o11, o21 = c1 - o11, o22 = r2 - o21;
  s.expected = n > 0 ? r1 * c1 / n : 0.0;
  if (n > 0) {
    s.log_likelihood = 2 * (log_term(o11, s.expected) + log_term(o12, r1 * c2 / n) +
                            log_term(o21, r2 * c1 / n) + log_term(o22, r2 * c2 / n));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  s.mi = s.expected > 0 && o11 > 0 ? std::log2(o11 / s.expected) : nan;
  s.mi3 = s.expected > 0 && o11 > 0 ? std::log2(o11 * o11 * o11 / s.expected) : nan;
  s.t_score = o11 > 0 ? (o11 - s.expected) / std::sqrt(o11) : nan;
  s.z_score = s.expected > 0 ? (o11 - s.expected) / std::sqrt(s.expected) : nan;
  const double marginals = node_frequency + collocate_frequency;
  s.dice = marginals > 0 ? 2 * o11 / marginals : nan;
  s.log_dice = s.dice > 0 ? 14 + std::log2(s.dice) : nan;
  return s;
}

KeywordScores score_keyword(double frequency, double size, double reference_frequency,
                           double reference_size, double smoothing) {
  KeywordScores s{};
  const double total = size + reference_size;
  if (total > 0) {
    const double joint = frequency + reference_frequency;
    s.log_likelihood = 2 * (log_term(frequency, size * joint / total) +
                            log_term(reference_frequency, reference_size * joint / total));
  }
  const double pa = size > 0 ? frequency * 1e6 / size : 0.0;
  const double pb = reference_size > 0 ? reference_frequency * 1e6 / reference_size : 0.0;
  if (pb > 0) {
    s.percent_diff = (pa - pb) * 100 / pb;
  } else {
    s.percent_diff =
        pa > 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  s.simple_maths = (pa + smoothing) / (pb + smoothing);
  return s;
}

int64_t mark_window_span(const std::vector<int> &starts, const std::vector<int> &ends,
                       const std::vector<std::pair<int, int>> &regions, int left, int right,
                       int corpus_size, std::vector<uint64_t> *bitmap) {
  bitmap->assign((static_cast<size_t>(corpus_size) + 63) / 64, 0);
  // Matches are sorted by start, so each window side is set once and the
  // cost is the sum of the window sizes, not their product with anything.
  for (size_t i = 0; i < starts.size(); ++i) {
    const auto [first, last] = regions[i];
    if (first < 0) continue;
    // In 64 bits: a window may reach past the corpus end.
    const int64_t start = starts[i], end = ends[i];
    set_bits(std::max<int64_t>(first, start - left), std::min<int64_t>(last, start - 1), bitmap);
    set_bits(std::max<int64_t>(first, end + 1), std::min<int64_t>(last, end + right), bitmap);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    clear_bits(std::max(0, starts[i]), std::min(corpus_size - 1, ends[i]), bitmap);
  }
  int64_t span = 0;
  for (uint64_t word : *bitmap) span += __builtin_popcountll(word);
  return span;
}

AssociationStatus compute_collocations(CorpusList *node, const CollocationRequest &request,
                                      CollocationTable *table, std::string *error) {
  *table = CollocationTable();
  if (request.left < 0 || request.right < 0) {
    return failure(AssociationStatus::kBadArgument, "window sizes must not be negative", error);
  }
  Attribute *a = cl_new_attribute(node->corpus, request.attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return no_attribute("positional attribute", request.attribute, error);
  Attribute *structure = nullptr;
  if (request.within != nullptr) {
    structure = cl_new_attribute(node->corpus, request.within, ATTYPE_STRUCTURAL);
    if (structure == nullptr) return no_attribute("structure", request.within, error);
  }
  const int size = cl_max_cpos(a);
  const int lexicon = cl_max_id(a);
  if (size < 0 || lexicon < 0) {
    return failure(AssociationStatus::kDataError, "the corpus data cannot be read", error);
  }

  std::vector<int> starts(node->size), ends(node->size);
  std::vector<std::pair<int, int>> regions(node->size, {0, size - 1});
  for (int i = 0; i < node->size; ++i) {
    starts[i] = node->range[i].start;
    ends[i] = node->range[i].end;
    int first, last;
    if (structure != nullptr) {
      regions[i] = cl_cpos2struc2cpos(structure, starts[i], &first, &last)
                       ? std::make_pair(first, last)
                       : std::make_pair(-1, -1);
    }
  }
  std::vector<uint64_t> bitmap;
  // No window reaches beyond the corpus, so wider ones are the same (and
  // their bounds cannot overflow).
  const int left = std::min(request.left, size), right = std::min(request.right, size);
  table->window_size = mark_window_span(starts, ends, regions, left, right, size, &bitmap);
  table->node_frequency = node->size;
  table->corpus_size = size;

  Evaluation evaluation;
  std::vector<int> counts(lexicon, 0);
  int64_t step = 0;
  bool stopped = false;
  for_each_marked(bitmap, [&](int p) {
    if (stopped || (stopped = evaluation.interrupted(++step))) return;
    const int id = cl_cpos2id(a, p);
    if (id >= 0 && id < lexicon) ++counts[id];
  });
  if (stopped) return failure(AssociationStatus::kInterrupted, "interrupted", error);

  for (int id = 0; id < lexicon; ++id) {
    if (counts[id] == 0 || counts[id] < request.min_freq) continue;
    const int f = cl_id2freq(a, id);
    if (f < request.min_collocate_freq) continue;
    table->ids.push_back(id);
    table->observed.push_back(counts[id]);
    table->frequency.push_back(f);
    table->scores.push_back(
        score_collocation(counts[id], table->window_size, f, table->node_frequency, size));
  }
  return AssociationStatus::kOk;
}

namespace {

// The positions an entry's ranges cover, each once, as disjoint spans
// [first, last] in ascending order (ranges are sorted by start: what an
// earlier one covered is skipped).
std::vector<std::pair<int, int>> covered_spans(const CorpusList *cl, int size) {
  std::vector<std::pair<int, int>> spans;
  int next = 0;
  for (int i = 0; i < cl->size; ++i) {
    const int first = std::max({cl->range[i].start, next, 0});
    const int last = std::min(cl->range[i].end, size - 1);
    if (first > last) continue;
    if (!spans.empty() && spans.back().second + 1 == first) {
      spans.back().second = last;
    } else {
      spans.emplace_back(first, last);
    }
    next = last + 1;
  }
  return spans;
}

// The reference count: one cl_cpos2id per position, on the calling thread.
// Used when the token stream can't be opened for the workers.
int64_t count_spans_by_position(const std::vector<std::pair<int, int>> &spans, Attribute *a,
                                int lexicon, Evaluation *evaluation, std::vector<int> *counts) {
  int64_t covered = 0;
  for (const auto &[first, last] : spans) {
    for (int p = first; p <= last; ++p) {
      const int id = cl_cpos2id(a, p);
      if (id >= 0 && id < lexicon) ++(*counts)[id];
      if (evaluation->interrupted(++covered)) return -1;
    }
  }
  return covered;
}

// Why this is fast: the spans are read front to back through a
// TokenCursor, so every compressed block is decoded once (two at a time)
// and a plain stream is read as an array, instead of one cl_cpos2id with
// its checks and cache test per position. The spans are cut into pieces of
// keyword_split.piece positions handed to the workers; each counts into its own
// dense array (ids index it directly) and the arrays are added up at the
// end. Counts and the ids counted are those of the reference above:
// positions whose id can't be read count for no id.
int64_t count_spans(const std::vector<std::pair<int, int>> &spans, Attribute *a, int lexicon,
                    Evaluation *evaluation, std::vector<int> *counts) {
  // The runner polls for interrupts itself (on the calling thread).
  cl::TokenStream stream;
  if (!stream.Open(a)) return count_spans_by_position(spans, a, lexicon, evaluation, counts);
  struct Piece {  // positions first .. last
    int first, last;
  };
  std::vector<Piece> pieces;
  int64_t covered = 0;
  for (const auto &[first, last] : spans) {
    covered += int64_t{last} - first + 1;
    for (int64_t p = first; p <= last; p += keyword_split.piece) {
      pieces.push_back({static_cast<int>(p),
                        static_cast<int>(std::min<int64_t>(last, p + keyword_split.piece - 1))});
    }
  }
  // Each worker beyond the first clears and adds up an array of the whole
  // lexicon: worth it only for enough positions (keyword_split).
  const int64_t per_worker = keyword_split.per_worker > 0
                                 ? keyword_split.per_worker
                                 : std::max<int64_t>(4 * keyword_split.piece, 2 * int64_t{lexicon});
  const int64_t wanted = std::min<int64_t>(covered / per_worker, pieces.size());
  TaskRunner runner(static_cast<int>(std::clamp<int64_t>(wanted, 1, zel_worker_threads())));
  const int threads = runner.threads();
  // Worker 0 counts straight into the result.
  std::vector<std::vector<int>> own(threads - 1);
  std::vector<std::unique_ptr<cl::TokenCursor>> cursors(threads);
  for (int w = 0; w < threads; ++w) {
    cursors[w] = std::make_unique<cl::TokenCursor>(stream);
    if (w > 0) own[w - 1].assign(lexicon, 0);
  }
  const bool done = runner.Run(static_cast<int>(pieces.size()), [&](int task, int worker) {
    int *c = worker == 0 ? counts->data() : own[worker - 1].data();
    cl::TokenCursor &cursor = *cursors[worker];
    const Piece piece = pieces[task];
    for (int p = piece.first; p <= piece.last; ++p) {
      if ((p & 0xFFFF) == 0 && !runner.Poll()) return;
      const int id = cursor.Id(p);
      if (id >= 0 && id < lexicon) ++c[id];
    }
  });
  if (!done || !EvaluationIsRunning) return -1;
  for (const std::vector<int> &o : own) {
    for (int id = 0; id < lexicon; ++id) (*counts)[id] += o[id];
  }
  return covered;
}

// The frequency of every id of a over the entry (see compute_keywords) in
// counts; returns the number of positions counted, -1 after an interrupt.
// Counts are 32 bits (none exceeds the corpus size): the table of a
// million-type lexicon then stays small enough for the cache.
int64_t count_ids(CorpusList *cl, Attribute *a, int lexicon, int size, Evaluation *evaluation,
                 std::vector<int> *counts) {
  counts->assign(lexicon, 0);
  if (cl->type == SYSTEM) {
    for (int id = 0; id < lexicon; ++id) (*counts)[id] = std::max(0, cl_id2freq(a, id));
    return size;
  }
  return count_spans(covered_spans(cl, size), a, lexicon, evaluation, counts);
}

}  // namespace

KeywordSplit keyword_split;

AssociationStatus compute_keywords(CorpusList *study, CorpusList *reference, const char *attribute,
                                  int min_freq, double smoothing, KeywordTable *table,
                                  std::string *error) {
  *table = KeywordTable();
  Attribute *a = cl_new_attribute(study->corpus, attribute, ATTYPE_POSITIONAL);
  Attribute *b = cl_new_attribute(reference->corpus, attribute, ATTYPE_POSITIONAL);
  if (a == nullptr || b == nullptr) return no_attribute("positional attribute", attribute, error);
  const int size_a = cl_max_cpos(a), size_b = cl_max_cpos(b);
  const int lexicon_a = cl_max_id(a), lexicon_b = cl_max_id(b);
  if (size_a < 0 || size_b < 0 || lexicon_a < 0 || lexicon_b < 0) {
    return failure(AssociationStatus::kDataError, "the corpus data cannot be read", error);
  }
  Evaluation evaluation;
  std::vector<int> fa, fb;
  table->size = count_ids(study, a, lexicon_a, size_a, &evaluation, &fa);
  table->reference_size = count_ids(reference, b, lexicon_b, size_b, &evaluation, &fb);
  if (table->size < 0 || table->reference_size < 0) {
    return failure(AssociationStatus::kInterrupted, "interrupted", error);
  }
  if (a != b) {  // another corpus: its values are matched to ours by their strings
    std::vector<int> own(lexicon_a, 0);
    for (int id = 0; id < lexicon_b; ++id) {
      if (fb[id] == 0) continue;
      const int mapped = cl_str2id(a, cl_id2str(b, id));
      if (mapped >= 0) own[mapped] += fb[id];
    }
    fb = std::move(own);
  }
  for (int id = 0; id < lexicon_a; ++id) {
    if (fa[id] == 0 || fa[id] < min_freq) continue;
    table->ids.push_back(id);
    table->frequency.push_back(fa[id]);
    table->reference_frequency.push_back(fb[id]);
    table->scores.push_back(
        score_keyword(fa[id], table->size, fb[id], table->reference_size, smoothing));
  }
  return AssociationStatus::kOk;
}

}  // namespace zel
