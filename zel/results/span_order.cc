#include "zel/results/span_order.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "cl/positional.h"
#include "cl/strings.h"
#include "zel/front/interrupts.h"

namespace zel {
namespace {

// Polling the interrupt flag every this many spans keeps the cost of the
// hook out of the inner loops.
constexpr unsigned kPollInterval = 1 << 16;

// Ranks of lexicon ids under the comparison of one pass.  Ids are kept in
// slots: slot id + 1 for an id of the lexicon, slot 0 for anything else (a
// damaged position), whose string counts as "".
class IdRanking {
 public:
  IdRanking(const SpanSet &spans, int flags)
      : attribute_(spans.attribute),
        charset_(spans.charset),
        flags_(flags),
        reverse_(spans.reverse) {
    int lexicon = std::max(cl_max_id(attribute_), 0);
    lexicon_size_ = lexicon;
    key_index_.assign(lexicon + 1, -1);
    rank_.assign(lexicon + 1, kUnranked);
  }

  int Slot(int id) const { return id >= 0 && id < lexicon_size_ ? id + 1 : 0; }

  // Adds slot to the ids of the current level (once).
  void Collect(int slot) {
    if (rank_[slot] != kUnranked) return;
    rank_[slot] = kCollected;
    level_.push_back(slot);
  }

  // Ranks the collected slots from 0; equal keys share a rank.  Returns
  // the number of distinct ranks.
  int RankLevel() {
    // The slots are sorted as records holding the first eight bytes of
    // their keys, so that most comparisons touch neither the key strings
    // nor the slot tables.  Keys hold no NUL bytes, so a zero-padded
    // prefix orders like the key itself.
    entries_.clear();
    for (int slot : level_) {
      const std::string &key = Key(slot);
      uint64_t prefix = 0;
      for (size_t i = 0; i < 8; i++)
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
      entries_.push_back({prefix, &key, slot});
    }
    auto before = [](const Entry &a, const Entry &b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : *a.key < *b.key;
    };
    std::sort(entries_.begin(), entries_.end(), before);
    int rank = -1;
    for (size_t i = 0; i < entries_.size(); i++) {
      if (i == 0 || before(entries_[i - 1], entries_[i])) rank++;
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

  struct Entry {
    uint64_t prefix;
    const std::string *key;
    int slot;
  };

  const std::string &Key(int slot) {
    if (key_index_[slot] < 0) {
      const char *text = slot > 0 ? cl_id2str(attribute_, slot - 1) : nullptr;
      key_index_[slot] = static_cast<int>(keys_.size());
      keys_.push_back(cl::string_sort_key(text ? text : "", charset_, flags_, reverse_));
    }
    return keys_[key_index_[slot]];
  }

  Attribute *attribute_;
  CorpusCharset charset_;
  int flags_;
  bool reverse_;
  int lexicon_size_;
  std::vector<int> key_index_;    // per slot: index into keys_, or -1
  std::deque<std::string> keys_;  // references stay valid as it grows
  std::vector<int> rank_;         // per slot: rank at this level, kUnranked or kCollected
  std::vector<int> level_;
  std::vector<Entry> entries_;
};

struct Run {
  int begin, end;  // positions of order[]
};

class Sorter {
 public:
  Sorter(const SpanSet &spans, int *order, uint8_t *class_start)
      : spans_(spans),
        order_(order),
        class_start_(class_start),
        info_(spans.count),
        slot_(spans.count),
        key_(spans.count) {
    for (int i = 0; i < spans.count; i++) {
      const int start = spans.start[i], end = spans.end[i];
      info_[i] = {start, end >= start ? end - start + 1 : end - start - 1, spans.id_cache[2 * i],
                  spans.id_cache[2 * i + 1]};
    }
  }

  // Orders the runs by the tokens of their spans under ranking.  Runs that
  // end with more than one span equal under it go to tied (when given);
  // with class_start, the first position of every final run is marked.
  bool Pass(IdRanking &ranking, std::vector<Run> runs, std::vector<Run> *tied, bool mark) {
    std::vector<Run> next;
    for (int depth = 0; !runs.empty(); depth++) {
      // Drops the runs that are decided already.
      next.clear();
      for (const Run &r : runs) {
        if (r.end - r.begin > 1) {
          next.push_back(r);
        } else if (mark) {
          class_start_[r.begin] = 1;
        }
      }
      runs.swap(next);
      if (runs.empty()) break;
      CheckForInterrupts();

      // Every span of a run has a token at this depth.  Only runs whose
      // tokens differ need ranks: the others (the same word everywhere,
      // common in the second pass) are decided by span lengths alone.
      if (depth >= 2 && !FetchTokens(runs, depth)) return false;
      uniform_.assign(runs.size(), 1);
      for (size_t k = 0; k < runs.size(); k++) {
        const Run &r = runs[k];
        for (int p = r.begin; p < r.end; p++) {
          if (!Poll()) return false;
          const int span = order_[p];
          slot_[p] = ranking.Slot(depth < 2 ? (depth == 0 ? info_[span].id0 : info_[span].id1)
                                            : fetched_[span]);
          uniform_[k] = uniform_[k] && slot_[p] == slot_[r.begin];
        }
        if (!uniform_[k])
          for (int p = r.begin; p < r.end; p++) ranking.Collect(slot_[p]);
      }
      const int ranks = ranking.RankLevel();
      next.clear();
      for (size_t k = 0; k < runs.size(); k++) {
        const Run &r = runs[k];
        // The low bit tells whether the span goes on after this token: of
        // spans equal so far, those that end here come first, and are
        // equal, so they never need the next level.
        for (int p = r.begin; p < r.end; p++) {
          const int rank = uniform_[k] ? 0 : ranking.RankOf(slot_[p]);
          key_[p] = 2 * rank + (Length(order_[p]) > depth + 1);
        }
        SortRun(r, 2 * ranks);
        for (int p = r.begin; p < r.end;) {
          int q = p;
          while (q < r.end && key_[q] == (key_[p] & ~1)) q++;  // they end here
          if (q > p) {
            if (tied && q - p > 1) tied->push_back({p, q});
            if (mark) class_start_[p] = 1;
          }
          int m = q;
          while (m < r.end && key_[m] == (key_[p] | 1)) m++;  // they go on
          if (m > q) next.push_back({q, m});
          p = m;
        }
      }
      ranking.EndLevel();
      runs.swap(next);
      if (!EvaluationIsRunning) return false;
    }
    return true;
  }

 private:
  int Length(int span) const { return std::abs(info_[span].length); }

  // Reads token depth of every span of the runs into fetched_, in span
  // order: spans are ordered by their start, so the token stream is read
  // forwards instead of at random positions (on a compressed stream every
  // random read decodes a block).
  bool FetchTokens(const std::vector<Run> &runs, int depth) {
    needed_.clear();
    for (const Run &r : runs) needed_.insert(needed_.end(), order_ + r.begin, order_ + r.end);
    std::sort(needed_.begin(), needed_.end());
    if (fetched_.empty()) fetched_.resize(spans_.count);
    for (int span : needed_) {
      if (!Poll()) return false;
      const SpanInfo &info = info_[span];
      fetched_[span] =
          cl_cpos2id(spans_.attribute, info.start + (info.length > 0 ? depth : -depth));
    }
    return true;
  }

  bool Poll() {
    if (++polls_ % kPollInterval == 0) CheckForInterrupts();
    return EvaluationIsRunning;
  }

  // Sorts order_ and key_ over the run by key_, keeping equal keys in
  // their order (ascending span numbers).  key_ values are below limit.
  void SortRun(const Run &r, int limit) {
    const int n = r.end - r.begin;
    // Runs whose spans all agree at this level (every span exhausted, say)
    // are in order already.
    if (std::all_of(key_.begin() + r.begin, key_.begin() + r.end,
                    [&](int k) { return k == key_[r.begin]; }))
      return;
    if (n >= 256 && n >= 2 * limit) {
      // Counting sort: linear in the run and the ranks.
      counts_.assign(limit + 1, 0);
      for (int p = r.begin; p < r.end; p++) counts_[key_[p] + 1]++;
      for (int k = 1; k <= limit; k++) counts_[k] += counts_[k - 1];
      scratch_.resize(n);
      for (int p = r.begin; p < r.end; p++)
        scratch_[counts_[key_[p]]++] = static_cast<uint64_t>(key_[p]) << 32 | order_[p];
    } else {
      // The span number in the low half makes the order stable.
      scratch_.resize(n);
      for (int p = r.begin; p < r.end; p++)
        scratch_[p - r.begin] = static_cast<uint64_t>(key_[p]) << 32 | order_[p];
      std::sort(scratch_.begin(), scratch_.end());
    }
    for (int i = 0; i < n; i++) {
      key_[r.begin + i] = static_cast<int>(scratch_[i] >> 32);
      order_[r.begin + i] = static_cast<int>(scratch_[i] & 0xFFFFFFFFu);
    }
  }

  // What a level reads of a span, in one place: the spans are visited in
  // sorted, not in span order, and one cache line per span is what that
  // costs.
  struct SpanInfo {
    int start;
    int length;  // negative when the span runs backwards
    int id0, id1;
  };

  const SpanSet &spans_;
  int *order_;
  uint8_t *class_start_;
  std::vector<SpanInfo> info_;
  std::vector<int> slot_;      // per position: slot of the token at this level
  std::vector<int> key_;       // per position: 2 x rank of that token, + 1 if the span goes on
  std::vector<char> uniform_;  // per run of the level: all its tokens are one id
  std::vector<int> needed_;    // spans whose token the level reads
  std::vector<int> fetched_;   // per span: its token at the level (from depth 2)
  std::vector<int> counts_;
  std::vector<uint64_t> scratch_;
  unsigned polls_ = 0;
};

}  // namespace

bool order_spans(const SpanSet &spans, bool ascending, int *order, uint8_t *class_start) {
  const int n = spans.count;
  for (int i = 0; i < n; i++) order[i] = i;
  if (n <= 0) return true;
  std::vector<uint8_t> starts(n, 0);
  Sorter sorter(spans, order, starts.data());
  std::vector<Run> tied;
  IdRanking folded(spans, spans.flags);
  if (!sorter.Pass(folded, {{0, n}}, spans.flags ? &tied : nullptr, true)) return false;
  if (spans.flags) {
    IdRanking exact(spans, 0);
    if (!sorter.Pass(exact, std::move(tied), nullptr, false)) return false;
  }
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
