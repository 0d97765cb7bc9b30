#include "zel/results/span_order.h"

#include <algorithm>
#include <cstdlib>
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
    for (int slot : level_) Key(slot);
    std::sort(level_.begin(), level_.end(),
              [this](int a, int b) { return keys_[key_index_[a]] < keys_[key_index_[b]]; });
    int rank = -1;
    const std::string *previous = nullptr;
    for (int slot : level_) {
      const std::string *key = &keys_[key_index_[slot]];
      if (previous == nullptr || *key != *previous) rank++;
      rank_[slot] = rank;
      previous = key;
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

  void Key(int slot) {
    if (key_index_[slot] >= 0) return;
    const char *text = slot > 0 ? cl_id2str(attribute_, slot - 1) : nullptr;
    key_index_[slot] = static_cast<int>(keys_.size());
    keys_.push_back(cl::StringSortKey(text ? text : "", charset_, flags_, reverse_));
  }

  Attribute *attribute_;
  CorpusCharset charset_;
  int flags_;
  bool reverse_;
  int lexicon_size_;
  std::vector<int> key_index_;  // per slot: index into keys_, or -1
  std::vector<std::string> keys_;
  std::vector<int> rank_;  // per slot: rank at this level, kUnranked or kCollected
  std::vector<int> level_;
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
        slot_(spans.count),
        key_(spans.count) {}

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

      for (const Run &r : runs) {
        for (int p = r.begin; p < r.end; p++) {
          if (!Poll()) return false;
          int span = order_[p];
          if (depth < Length(span)) {
            slot_[p] = ranking.Slot(TokenId(span, depth));
            ranking.Collect(slot_[p]);
          } else {
            slot_[p] = -1;
          }
        }
      }
      int ranks = ranking.RankLevel();
      next.clear();
      for (const Run &r : runs) {
        // Key 0 for an exhausted span (the shorter span comes first).
        for (int p = r.begin; p < r.end; p++)
          key_[p] = slot_[p] < 0 ? 0 : ranking.RankOf(slot_[p]) + 1;
        SortRun(r, ranks + 1);
        for (int p = r.begin; p < r.end;) {
          int q = p + 1;
          while (q < r.end && key_[q] == key_[p]) q++;
          if (key_[p] != 0) {
            next.push_back({p, q});
          } else {
            if (tied && q - p > 1) tied->push_back({p, q});
            if (mark) class_start_[p] = 1;
          }
          p = q;
        }
      }
      ranking.EndLevel();
      runs.swap(next);
      if (!EvaluationIsRunning) return false;
    }
    return true;
  }

 private:
  int Length(int span) const { return std::abs(spans_.end[span] - spans_.start[span]) + 1; }

  int TokenId(int span, int depth) const {
    if (depth < 2) return spans_.id_cache[2 * span + depth];
    int step = spans_.end[span] >= spans_.start[span] ? 1 : -1;
    return cl_cpos2id(spans_.attribute, spans_.start[span] + depth * step);
  }

  bool Poll() {
    if (++polls_ % kPollInterval == 0) CheckForInterrupts();
    return EvaluationIsRunning;
  }

  // Sorts order_ and key_ over the run by key_, keeping equal keys in
  // their order (ascending span numbers).  key_ values are below limit.
  void SortRun(const Run &r, int limit) {
    const int n = r.end - r.begin;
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

  const SpanSet &spans_;
  int *order_;
  uint8_t *class_start_;
  std::vector<int> slot_;  // per position: slot of the token at this level, -1 past the end
  std::vector<int> key_;   // per position: rank + 1 of that token, 0 past the end
  std::vector<int> counts_;
  std::vector<uint64_t> scratch_;
  unsigned polls_ = 0;
};

}  // namespace

bool OrderSpans(const SpanSet &spans, bool ascending, int *order, uint8_t *class_start) {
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
