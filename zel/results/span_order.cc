#include "zel/results/span_order.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cl/access.h"
#include "cl/lexicon_index.h"
#include "cl/positional.h"
#include "cl/strings.h"
#include "cl/token_reader.h"
#include "zel/front/interrupts.h"
#include "zel/results/parallel.h"
#include "zel/results/workers.h"

namespace zel {
namespace {

// Polling for a stop every this many spans keeps the cost of the check out
// of the inner loops.
constexpr unsigned kPollInterval = 1 << 16;

// Lexicon ids are kept in slots: slot id + 1 for an id of the lexicon, slot
// 0 for anything else (a damaged position), whose string counts as "".
// Workers read the lexicon through the components found on the calling
// thread, not through cl_id2str (which sets cl_errno).
class Lexicon {
 public:
  explicit Lexicon(Attribute *attribute) {
    size_ = std::max(cl_max_id(attribute), 0);
    lexidx_ = cl::component_with_data(attribute, CID_LEXIDX);
    strings_ = cl::component_with_data(attribute, CID_LEXICON);
  }

  int size() const { return size_; }
  int Slot(int id) const { return id >= 0 && id < size_ ? id + 1 : 0; }
  // The mapped lexicon files: a ranking made from them holds while they do.
  const void *offsets() const { return lexidx_ ? lexidx_->data.data : nullptr; }
  const void *strings() const { return strings_ ? strings_->data.data : nullptr; }

  const char *SlotString(int slot) const {
    cl::LexiconEntry entry;
    if (slot <= 0 || lexidx_ == nullptr || strings_ == nullptr ||
        cl::lexicon_entry(lexidx_, strings_, slot - 1, &entry) != CDA_OK)
      return "";
    return entry.string;
  }

 private:
  int size_;
  Component *lexidx_;
  Component *strings_;
};

// A sort key with the first eight bytes ready for comparing: most
// comparisons touch neither the key strings nor the slot tables.  Keys
// hold no NUL bytes, so a zero-padded prefix orders like the key itself.
struct Entry {
  uint64_t prefix;
  const std::string *key;
  int slot;
};

Entry make_entry(const std::string &key, int slot) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; i++)
    prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  return {prefix, &key, slot};
}

bool entry_before(const Entry &a, const Entry &b) {
  return a.prefix != b.prefix ? a.prefix < b.prefix : *a.key < *b.key;
}

// Ranks of lexicon ids under the comparison of one pass, level by level,
// for one worker.
class IdRanking {
 public:
  // known_index and known_keys, when given, hold keys made already under
  // the same comparison: known_keys[known_index[slot]], or none where the
  // index is -1.
  IdRanking(const Lexicon &lexicon, CorpusCharset charset, int flags, bool reverse,
            const std::vector<int> *known_index = nullptr,
            const std::vector<std::string> *known_keys = nullptr)
      : lexicon_(lexicon),
        charset_(charset),
        flags_(flags),
        reverse_(reverse),
        known_index_(known_index),
        known_keys_(known_keys) {}

  int Slot(int id) const { return lexicon_.Slot(id); }

  // Adds slot to the ids of the current level (once).
  void Collect(int slot) {
    if (rank_.empty()) {
      key_index_.assign(lexicon_.size() + 1, -1);
      rank_.assign(lexicon_.size() + 1, kUnranked);
    }
    if (rank_[slot] != kUnranked) return;
    rank_[slot] = kCollected;
    level_.push_back(slot);
  }

  // Ranks the collected slots from 0; equal keys share a rank.  Returns
  // the number of distinct ranks.
  int RankLevel() {
    entries_.clear();
    for (int slot : level_) entries_.push_back(make_entry(Key(slot), slot));
    std::sort(entries_.begin(), entries_.end(), entry_before);
    int rank = -1;
    for (size_t i = 0; i < entries_.size(); i++) {
      if (i == 0 || entry_before(entries_[i - 1], entries_[i])) rank++;
      rank_[entries_[i].slot] = rank;
    }
    return rank + 1;
  }

  int RankOf(int slot) const { return rank_[slot]; }

  // Forgets the ranks of the level (the keys stay).
  void EndLevel() {
    for (int slot : level_) rank_[slot] = kUnranked;
    level_.clear();
  }

 private:
  static constexpr int kUnranked = -1;
  static constexpr int kCollected = -2;

  const std::string &Key(int slot) {
    if (known_index_ && (*known_index_)[slot] >= 0) return (*known_keys_)[(*known_index_)[slot]];
    if (key_index_[slot] < 0) {
      key_index_[slot] = static_cast<int>(keys_.size());
      keys_.push_back(cl::string_sort_key(lexicon_.SlotString(slot), charset_, flags_, reverse_));
    }
    return keys_[key_index_[slot]];
  }

  const Lexicon &lexicon_;
  CorpusCharset charset_;
  int flags_;
  bool reverse_;
  const std::vector<int> *known_index_;
  const std::vector<std::string> *known_keys_;
  std::vector<int> key_index_;    // per slot: index into keys_, or -1
  std::deque<std::string> keys_;  // references stay valid as it grows
  std::vector<int> rank_;         // per slot: rank at this level, kUnranked or kCollected
  std::vector<int> level_;
  std::vector<Entry> entries_;
};

struct Run {
  int begin, end;  // positions of order[]
};

// What a level reads of a span, in one place: the spans are visited in
// sorted, not in span order, and one cache line per span is what that
// costs.
struct SpanInfo {
  int start;
  int length;  // negative when the span runs backwards
  int id0, id1;
};

// The state all workers share.  Arrays indexed by position belong, for
// the time of a level, to the worker sorting the run holding the position;
// fetched belongs to the worker of the span.
struct Shared {
  const SpanSet &spans;
  const Lexicon &lexicon;
  const cl::TokenStream &stream;
  TaskRunner &runner;
  int *order;
  uint8_t *class_start;
  std::vector<SpanInfo> info;
  std::vector<int> slot;     // per position: slot of the token at this level
  std::vector<int> key;      // per position: 2 x rank of that token, + 1 if the span goes on
  std::vector<int> fetched;  // per span: its token at the level (from depth 2)
  // The keys the first level made (first pass), by slot as in IdRanking:
  // first_index and first_keys, or those of the cached whole-lexicon
  // ranking.
  std::vector<int> first_index;
  std::vector<std::string> first_keys;
  const std::vector<int> *known_index = &first_index;
  const std::vector<std::string> *known_keys = &first_keys;

  int Length(int span) const { return std::abs(info[span].length); }
};

// Sorts runs level by level on one worker (the definition is in the
// header); every worker has its own rankings and scratch space.
class RunSorter {
 public:
  RunSorter(Shared &shared, TaskRunner &runner)
      : s_(shared), runner_(runner), cursor_(shared.stream) {}

  // Orders the runs, from depth on, by the tokens of their spans under
  // ranking.  Runs that end with more than one span equal under it go to
  // tied (when given); with mark, the first position of every final run is
  // marked in class_start.  False when stopped.
  bool Levels(IdRanking &ranking, std::vector<Run> runs, int depth, std::vector<Run> *tied,
              bool mark) {
    std::vector<Run> next;
    for (; !runs.empty(); depth++) {
      // Drops the runs that are decided already.
      next.clear();
      for (const Run &r : runs) {
        if (r.end - r.begin > 1) {
          next.push_back(r);
        } else if (mark) {
          s_.class_start[r.begin] = 1;
        }
      }
      runs.swap(next);
      if (runs.empty()) break;
      if (!runner_.Poll()) return false;

      // Every span of a run has a token at this depth.  Only runs whose
      // tokens differ need ranks: the others (the same word everywhere,
      // common in the second pass) are decided by span lengths alone.
      if (depth >= 2 && !FetchTokens(runs, depth)) return false;
      uniform_.assign(runs.size(), 1);
      for (size_t k = 0; k < runs.size(); k++) {
        const Run &r = runs[k];
        for (int p = r.begin; p < r.end; p++) {
          if (!Poll()) return false;
          const int span = s_.order[p];
          const SpanInfo &info = s_.info[span];
          s_.slot[p] =
              ranking.Slot(depth < 2 ? (depth == 0 ? info.id0 : info.id1) : s_.fetched[span]);
          uniform_[k] = uniform_[k] && s_.slot[p] == s_.slot[r.begin];
        }
        if (!uniform_[k])
          for (int p = r.begin; p < r.end; p++) ranking.Collect(s_.slot[p]);
      }
      const int ranks = ranking.RankLevel();
      next.clear();
      for (size_t k = 0; k < runs.size(); k++) {
        const Run &r = runs[k];
        // The low bit tells whether the span goes on after this token: of
        // spans equal so far, those that end here come first, and are
        // equal, so they never need the next level.
        for (int p = r.begin; p < r.end; p++) {
          const int rank = uniform_[k] ? 0 : ranking.RankOf(s_.slot[p]);
          s_.key[p] = 2 * rank + (s_.Length(s_.order[p]) > depth + 1);
        }
        // Uniform runs have keys 0 and 1 even when nothing was ranked.
        SortRun(r, 2 * std::max(ranks, 1));
        split_runs(s_, r, tied, mark, &next);
      }
      ranking.EndLevel();
      runs.swap(next);
    }
    return true;
  }

  // Splits the sorted run r by key: the spans that end here (even keys)
  // form a final run (to tied when it has more than one span), those that
  // go on a run of the next level.
  static void split_runs(Shared &s, const Run &r, std::vector<Run> *tied, bool mark,
                         std::vector<Run> *next) {
    const int *key = s.key.data();
    for (int p = r.begin; p < r.end;) {
      int q = p;
      while (q < r.end && key[q] == (key[p] & ~1)) q++;  // they end here
      if (q > p) {
        if (tied && q - p > 1) tied->push_back({p, q});
        if (mark) s.class_start[p] = 1;
      }
      int m = q;
      while (m < r.end && key[m] == (key[p] | 1)) m++;  // they go on
      if (m > q) next->push_back({q, m});
      p = m;
    }
  }

 private:
  // Reads token depth of every span of the runs into fetched, in span
  // order: spans are ordered by their start, so the token stream is read
  // forwards instead of at random positions (on a compressed stream every
  // random read decodes a block).
  bool FetchTokens(const std::vector<Run> &runs, int depth) {
    needed_.clear();
    for (const Run &r : runs) needed_.insert(needed_.end(), s_.order + r.begin, s_.order + r.end);
    std::sort(needed_.begin(), needed_.end());
    for (int span : needed_) {
      if (!Poll()) return false;
      const SpanInfo &info = s_.info[span];
      s_.fetched[span] = cursor_.Id(info.start + (info.length > 0 ? depth : -depth));
    }
    return true;
  }

  bool Poll() { return ++polls_ % kPollInterval != 0 || runner_.Poll(); }

  // Sorts order and key over the run by key, keeping equal keys in their
  // order (ascending span numbers).  key values are below limit.
  void SortRun(const Run &r, int limit) {
    int *key = s_.key.data(), *order = s_.order;
    const int n = r.end - r.begin;
    // Runs whose spans all agree at this level (every span exhausted, say)
    // are in order already.
    if (std::all_of(key + r.begin, key + r.end, [&](int k) { return k == key[r.begin]; })) return;
    if (n >= 256 && n >= 2 * limit) {
      // Counting sort: linear in the run and the ranks.
      counts_.assign(limit + 1, 0);
      for (int p = r.begin; p < r.end; p++) counts_[key[p] + 1]++;
      for (int k = 1; k <= limit; k++) counts_[k] += counts_[k - 1];
      scratch_.resize(n);
      for (int p = r.begin; p < r.end; p++)
        scratch_[counts_[key[p]]++] = static_cast<uint64_t>(key[p]) << 32 | order[p];
    } else {
      // The span number in the low half makes the order stable.
      scratch_.resize(n);
      for (int p = r.begin; p < r.end; p++)
        scratch_[p - r.begin] = static_cast<uint64_t>(key[p]) << 32 | order[p];
      std::sort(scratch_.begin(), scratch_.end());
    }
    for (int i = 0; i < n; i++) {
      key[r.begin + i] = static_cast<int>(scratch_[i] >> 32);
      order[r.begin + i] = static_cast<int>(scratch_[i] & 0xFFFFFFFFu);
    }
  }

  Shared &s_;
  TaskRunner &runner_;
  cl::TokenCursor cursor_;
  std::vector<char> uniform_;  // per run of the level: all its tokens are one id
  std::vector<int> needed_;    // spans whose token the level reads
  std::vector<int> counts_;
  std::vector<uint64_t> scratch_;
  unsigned polls_ = 0;
};

// Sorts entries on the workers (a sample sort): splitters from a sample
// cut the entries into one bucket per worker, the buckets are filled piece
// by piece and sorted on their own.  Entries with equal keys may end up in
// any order.
void sort_entries(TaskRunner &runner, std::vector<Entry> *entries) {
  const long n = static_cast<long>(entries->size());
  const int buckets = n < (1 << 15) || runner.threads() == 1
                          ? 1
                          : std::min(4 * runner.threads(), static_cast<int>(n >> 13));
  if (buckets == 1) {
    std::sort(entries->begin(), entries->end(), entry_before);
    return;
  }
  // Every 64th entry of an evenly spread sample is a splitter.
  constexpr int kOversampling = 64;
  std::vector<Entry> sample;
  for (long i = 0; i < static_cast<long>(buckets) * kOversampling; i++)
    sample.push_back((*entries)[(i * 7919 + n / 3) % n]);
  std::sort(sample.begin(), sample.end(), entry_before);
  std::vector<Entry> splitters;
  for (int b = 1; b < buckets; b++) splitters.push_back(sample[b * kOversampling]);
  const int pieces = buckets;
  std::vector<uint16_t> bucket_of(n);
  std::vector<long> counts(static_cast<size_t>(pieces) * buckets, 0);
  runner.Run(pieces, [&](int k, int) {
    long *c = &counts[static_cast<size_t>(k) * buckets];
    for (long i = piece_begin(n, pieces, k); i < piece_begin(n, pieces, k + 1); i++) {
      const int b = static_cast<int>(
          std::upper_bound(splitters.begin(), splitters.end(), (*entries)[i], entry_before) -
          splitters.begin());
      bucket_of[i] = static_cast<uint16_t>(b);
      c[b]++;
    }
  });
  std::vector<long> bucket_begin(buckets + 1, 0);
  long at = 0;
  for (int b = 0; b < buckets; b++) {
    bucket_begin[b] = at;
    for (int k = 0; k < pieces; k++) {
      long &c = counts[static_cast<size_t>(k) * buckets + b];
      const long here = c;
      c = at;
      at += here;
    }
  }
  bucket_begin[buckets] = n;
  std::vector<Entry> out(n);
  runner.Run(pieces, [&](int k, int) {
    long *c = &counts[static_cast<size_t>(k) * buckets];
    for (long i = piece_begin(n, pieces, k); i < piece_begin(n, pieces, k + 1); i++)
      out[c[bucket_of[i]]++] = (*entries)[i];
  });
  runner.Run(buckets, [&](int b, int) {
    std::sort(out.begin() + bucket_begin[b], out.begin() + bucket_begin[b + 1], entry_before);
  });
  entries->swap(out);
}

// The ranks of every id of a lexicon under one comparison, kept from one
// sort to the next: a result that holds most of the lexicon ranks all of
// it once, and later sorts by the same attribute, flags and direction
// reuse the ranks and keys.  One ranking is kept, the last one made.
//
// Why this is fast: making and sorting the keys of hundreds of thousands
// of distinct words costs as much as the radix sort of ten million spans.
struct LexiconRanking {
  Attribute *attribute = nullptr;
  const void *offsets = nullptr;
  const void *strings = nullptr;
  int slots = 0;
  int flags = 0;
  bool reverse = false;
  CorpusCharset charset = unknown_charset;
  std::string collation;  // LC_COLLATE when it was made (utf8 keys collate by it)
  std::vector<int> rank;  // per slot
  int ranks = 0;
  std::vector<int> key_index;  // per slot: index into keys (all slots have one)
  std::vector<std::string> keys;

  bool Fits(const SpanSet &spans, const Lexicon &lexicon, int pass_flags) const {
    return !rank.empty() && attribute == spans.attribute && offsets == lexicon.offsets() &&
           strings == lexicon.strings() && slots == lexicon.size() + 1 && flags == pass_flags &&
           reverse == spans.reverse && charset == spans.charset && collation == current_collation();
  }

  static std::string current_collation() {
    const char *name = setlocale(LC_COLLATE, nullptr);
    return name ? name : "";
  }
};

LexiconRanking &lexicon_ranking() {
  static LexiconRanking *ranking = new LexiconRanking;
  return *ranking;
}

// The first level of the first pass, all spans at once, split among the
// workers: the ranks of all first tokens (their keys computed in
// parallel), then a stable radix sort of the spans by them.  Writes the
// runs that go on to next, final runs to tied and class_start (when
// given).  False when stopped.
bool first_level(Shared &s, int flags, std::vector<Run> *tied, std::vector<Run> *next) {
  TaskRunner &runner = s.runner;
  const int n = s.spans.count;
  const int slots = s.lexicon.size() + 1;
  const int pieces = piece_count(runner, n, 1 << 15);
  auto piece = [&](int k) {
    return Run{static_cast<int>(piece_begin(n, pieces, k)),
               static_cast<int>(piece_begin(n, pieces, k + 1))};
  };
  // The slots of the first tokens, and which slots occur.
  const int words = (slots + 63) / 64;
  std::vector<std::vector<uint64_t>> seen(runner.threads());
  runner.Run(pieces, [&](int k, int w) {
    std::vector<uint64_t> &bits = seen[w];
    if (bits.empty()) bits.assign(words, 0);
    const Run r = piece(k);
    for (int p = r.begin; p < r.end; p++) {
      const int slot = s.lexicon.Slot(s.info[p].id0);
      s.slot[p] = slot;
      bits[slot >> 6] |= uint64_t{1} << (slot & 63);
    }
  });
  if (runner.stopped()) return false;
  std::vector<uint64_t> &all = seen[0];
  if (all.empty()) all.assign(words, 0);
  const int slices = std::max(1, std::min(runner.threads(), words >> 12));
  std::vector<long> occurring(slices + 1, 0);
  runner.Run(slices, [&](int k, int) {
    long count = 0;
    for (long i = piece_begin(words, slices, k); i < piece_begin(words, slices, k + 1); i++) {
      for (size_t w = 1; w < seen.size(); w++)
        if (!seen[w].empty()) all[i] |= seen[w][i];
      count += __builtin_popcountll(all[i]);
    }
    occurring[k + 1] = count;
  });
  for (int k = 0; k < slices; k++) occurring[k + 1] += occurring[k];
  long distinct = occurring[slices];
  std::vector<int> local_rank;
  const std::vector<int> *rank_of = &local_rank;
  int ranks = 1;
  LexiconRanking &cached = lexicon_ranking();
  const bool reuse = distinct > 1 && cached.Fits(s.spans, s.lexicon, flags);
  // A good part of the lexicon occurs: rank all of it, for this sort and
  // the next ones.
  const bool whole = distinct > 1 && !reuse && 8 * distinct >= slots;
  if (whole) {
    cached = LexiconRanking();
    for (long i = 0; i < words; i++) all[i] = ~uint64_t{0};
    if (slots % 64) all[words - 1] = (uint64_t{1} << (slots % 64)) - 1;
    for (int k = 0; k < slices; k++) {
      long count = 0;
      for (long i = piece_begin(words, slices, k); i < piece_begin(words, slices, k + 1); i++)
        count += __builtin_popcountll(all[i]);
      occurring[k + 1] = occurring[k] + count;
    }
    distinct = occurring[slices];
  }
  if (reuse) {
    rank_of = &cached.rank;
    ranks = cached.ranks;
    s.known_index = &cached.key_index;
    s.known_keys = &cached.keys;
  } else if (distinct > 1) {
    std::vector<int> &rank = local_rank;
    rank.assign(slots, 0);
    s.first_index.assign(slots, -1);
    // Keys of the occurring slots, computed by the workers; the first call
    // makes any table of the character set on this thread.
    cl::string_sort_key("", s.spans.charset, flags, s.spans.reverse);
    std::vector<int> list(distinct);
    runner.Run(slices, [&](int k, int) {
      long at = occurring[k];
      for (long i = piece_begin(words, slices, k); i < piece_begin(words, slices, k + 1); i++)
        for (uint64_t bits = all[i]; bits; bits &= bits - 1)
          list[at++] = static_cast<int>(i * 64 + __builtin_ctzll(bits));
    });
    std::vector<std::string> &keys = s.first_keys;
    keys.assign(distinct, std::string());
    std::vector<Entry> entries(distinct);
    const int key_pieces = static_cast<int>(std::min<long>(4L * runner.threads(), distinct));
    runner.Run(key_pieces, [&](int k, int) {
      for (long j = piece_begin(distinct, key_pieces, k);
           j < piece_begin(distinct, key_pieces, k + 1) && !runner.stopped(); j++) {
        keys[j] = cl::string_sort_key(s.lexicon.SlotString(list[j]), s.spans.charset, flags,
                                      s.spans.reverse);
        entries[j] = make_entry(keys[j], list[j]);
        s.first_index[list[j]] = static_cast<int>(j);
      }
    });
    if (runner.stopped()) return false;
    sort_entries(runner, &entries);
    if (runner.stopped()) return false;
    // Ranks: where the keys change, then the running count of changes.
    std::vector<int> rank_at(distinct);
    runner.Run(key_pieces, [&](int k, int) {
      for (long j = piece_begin(distinct, key_pieces, k);
           j < piece_begin(distinct, key_pieces, k + 1); j++)
        rank_at[j] = j > 0 && entry_before(entries[j - 1], entries[j]);
    });
    for (long j = 1; j < distinct; j++) rank_at[j] += rank_at[j - 1];
    runner.Run(key_pieces, [&](int k, int) {
      for (long j = piece_begin(distinct, key_pieces, k);
           j < piece_begin(distinct, key_pieces, k + 1); j++)
        rank[entries[j].slot] = rank_at[j];
    });
    if (runner.stopped()) return false;
    ranks = rank_at[distinct - 1] + 1;
    if (whole) {
      cached.rank.swap(rank);
      cached.ranks = ranks;
      cached.key_index.swap(s.first_index);
      cached.keys.swap(keys);
      cached.attribute = s.spans.attribute;
      cached.offsets = s.lexicon.offsets();
      cached.strings = s.lexicon.strings();
      cached.slots = slots;
      cached.flags = flags;
      cached.reverse = s.spans.reverse;
      cached.charset = s.spans.charset;
      cached.collation = LexiconRanking::current_collation();
      rank_of = &cached.rank;
      s.known_index = &cached.key_index;
      s.known_keys = &cached.keys;
    }
  } else {
    local_rank.assign(slots, 0);
    s.first_index.assign(slots, -1);
  }
  const std::vector<int> &rank = *rank_of;
  // The keys of the spans, and a stable radix sort by them, from the low
  // digit up: the spans start in ascending order, which breaks the ties.
  runner.Run(pieces, [&](int k, int) {
    const Run r = piece(k);
    for (int p = r.begin; p < r.end; p++) s.key[p] = 2 * rank[s.slot[p]] + (s.Length(p) > 1);
  });
  if (runner.stopped()) return false;
  constexpr int kDigitBits = 11, kDigits = 1 << kDigitBits;
  std::vector<int> key_out(n), order_out(n);
  int *key_in = s.key.data(), *order_in = s.order;
  int *key_to = key_out.data(), *order_to = order_out.data();
  std::vector<long> counts(static_cast<size_t>(pieces) * kDigits);
  for (int shift = 0; (2L * ranks - 1) >> shift > 0 && !runner.stopped(); shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    runner.Run(pieces, [&](int k, int) {
      const Run r = piece(k);
      long *c = &counts[static_cast<size_t>(k) * kDigits];
      for (int p = r.begin; p < r.end; p++) c[(key_in[p] >> shift) & (kDigits - 1)]++;
    });
    long at = 0;
    for (int d = 0; d < kDigits; d++)
      for (int k = 0; k < pieces; k++) {
        long &c = counts[static_cast<size_t>(k) * kDigits + d];
        const long here = c;
        c = at;
        at += here;
      }
    runner.Run(pieces, [&](int k, int) {
      const Run r = piece(k);
      long *c = &counts[static_cast<size_t>(k) * kDigits];
      for (int p = r.begin; p < r.end; p++) {
        const long to = c[(key_in[p] >> shift) & (kDigits - 1)]++;
        key_to[to] = key_in[p];
        order_to[to] = order_in[p];
      }
    });
    std::swap(key_in, key_to);
    std::swap(order_in, order_to);
  }
  if (runner.stopped()) return false;
  if (key_in != s.key.data()) {
    std::copy(key_in, key_in + n, s.key.data());
    std::copy(order_in, order_in + n, s.order);
  }
  RunSorter::split_runs(s, {0, n}, tied, true, next);
  return true;
}

// Hands the runs out to the workers, largest first, a few runs per task,
// each worker going on with them from depth with its own ranking (made by
// make_ranking).  Final runs with ties go to tied when given.
bool sort_runs(Shared &s, const std::vector<Run> &runs, int depth, int flags,
               std::vector<Run> *tied, bool mark) {
  if (runs.empty()) return true;
  TaskRunner &runner = s.runner;
  long total = 0;
  for (const Run &r : runs) total += r.end - r.begin;
  // Each worker may keep two ints per lexicon slot; more workers than that
  // memory allows are not used.
  const long per_worker = 8L * (s.lexicon.size() + 1);
  const long budget = std::max(16L * s.spans.count, 256L << 20);
  const int workers = static_cast<int>(std::clamp<long>(budget / per_worker, 1, runner.threads()));
  const long chunk = std::max<long>(total / (8L * workers), 1024);
  std::vector<std::vector<Run>> tasks;
  long filled = chunk;
  for (const Run &r : runs) {
    if (filled >= chunk || r.end - r.begin >= chunk) {
      tasks.emplace_back();
      filled = 0;
    }
    tasks.back().push_back(r);
    filled += r.end - r.begin;
  }
  std::vector<long> sizes(tasks.size(), 0);
  for (size_t t = 0; t < tasks.size(); t++)
    for (const Run &r : tasks[t]) sizes[t] += r.end - r.begin;
  std::vector<int> by_size(tasks.size());
  for (size_t t = 0; t < tasks.size(); t++) by_size[t] = static_cast<int>(t);
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](int a, int b) { return sizes[a] > sizes[b]; });
  std::vector<std::unique_ptr<RunSorter>> sorters(workers);
  std::vector<std::unique_ptr<IdRanking>> rankings(workers);
  std::vector<std::vector<Run>> tied_of(workers);
  TaskRunner limited(workers);
  std::atomic<bool> failed{false};
  bool done = limited.Run(static_cast<int>(tasks.size()), [&](int t, int w) {
    if (!sorters[w]) {
      sorters[w] = std::make_unique<RunSorter>(s, limited);
      const bool first_pass = flags == s.spans.flags;
      rankings[w] = std::make_unique<IdRanking>(s.lexicon, s.spans.charset, flags, s.spans.reverse,
                                                first_pass ? s.known_index : nullptr,
                                                first_pass ? s.known_keys : nullptr);
    }
    if (!sorters[w]->Levels(*rankings[w], tasks[by_size[t]], depth, tied ? &tied_of[w] : nullptr,
                            mark))
      failed = true;
  });
  if (!done || failed || limited.stopped()) return false;
  if (tied)
    for (const std::vector<Run> &part : tied_of)
      tied->insert(tied->end(), part.begin(), part.end());
  return true;
}

}  // namespace

bool order_spans(const SpanSet &spans, bool ascending, int *order, uint8_t *class_start) {
  const int n = spans.count;
  for (int i = 0; i < n; i++) order[i] = i;
  if (n <= 0) return true;
  TaskRunner runner(zel_worker_threads());
  const Lexicon lexicon(spans.attribute);
  cl::TokenStream stream;
  stream.Open(spans.attribute);
  std::vector<uint8_t> starts(n, 0);
  Shared s{spans, lexicon, stream, runner, order, starts.data(), {}, {}, {}, {}, {}, {}};
  s.info.resize(n);
  s.slot.resize(n);
  s.key.resize(n);
  const int pieces = piece_count(runner, n, 1 << 15);
  // Pieces with a span of more than two tokens: only those spans ever
  // read a token past the id cache.
  std::vector<uint8_t> long_spans(pieces, 0);
  runner.Run(pieces, [&](int k, int) {
    for (long i = piece_begin(n, pieces, k); i < piece_begin(n, pieces, k + 1); i++) {
      const int start = spans.start[i], end = spans.end[i];
      s.info[i] = {start, end >= start ? end - start + 1 : end - start - 1, spans.id_cache[2 * i],
                   spans.id_cache[2 * i + 1]};
      if (std::abs(s.info[i].length) > 2) long_spans[k] = 1;
    }
  });
  if (runner.stopped()) return false;
  if (std::find(long_spans.begin(), long_spans.end(), 1) != long_spans.end()) s.fetched.resize(n);
  std::vector<Run> tied, next;
  if (!first_level(s, spans.flags, spans.flags ? &tied : nullptr, &next)) return false;
  if (!sort_runs(s, next, 1, spans.flags, spans.flags ? &tied : nullptr, true)) return false;
  if (spans.flags && !sort_runs(s, tied, 0, 0, nullptr, false)) return false;
  if (!ascending) {
    std::reverse(order, order + n);
    // A run starts at display position q when the run after it in
    // ascending order starts at n - q.
    if (class_start) {
      for (int q = 0; q < n; q++) class_start[q] = q == 0 || starts[n - q];
    }
  } else if (class_start) {
    std::copy(starts.begin(), starts.end(), class_start);
  }
  return true;
}

}  // namespace zel
