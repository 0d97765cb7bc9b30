#include "zel/results/ranges.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zel/results/arrays.h"

namespace {

using zel::NewArray;
using zel::ShrinkArray;

// A range as one number in sort order (start, then end): one comparison
// instead of two in the merges.
uint64_t Key(const Range &r) {
  return uint64_t{static_cast<uint32_t>(r.start) ^ 0x80000000u} << 32 |
         (static_cast<uint32_t>(r.end) ^ 0x80000000u);
}

bool Less(const Range &a, const Range &b) { return Key(a) < Key(b); }
bool Equal(const Range &a, const Range &b) { return Key(a) == Key(b); }

void Delete(Range &r) { r.start = -1; }

// Whether range i of an entry takes part: every range without a bit field,
// else those whose bit is set.  Reads the bit directly: this runs once per
// range of a union.
bool Selected(Bitfield restrictor, int i) {
  return restrictor == nullptr ||
         (i < restrictor->elements && ((restrictor->field[i >> 3] >> (i & 7)) & 1));
}

void DropSortIndex(CorpusList *corp) {
  std::free(corp->sortidx);
  corp->sortidx = nullptr;
}

// range_reduce: removes the ranges with a negative start or end, moving
// targets and keywords along, in one pass.
void Reduce(CorpusList *corp) {
  int kept = 0;
  for (int i = 0; i < corp->size; ++i) {
    if (corp->range[i].start < 0 || corp->range[i].end < 0) continue;
    corp->range[kept] = corp->range[i];
    if (corp->targets) corp->targets[kept] = corp->targets[i];
    if (corp->keywords) corp->keywords[kept] = corp->keywords[i];
    ++kept;
  }
  if (kept == corp->size) return;
  corp->range = ShrinkArray(corp->range, kept);
  corp->targets = ShrinkArray(corp->targets, kept);
  corp->keywords = ShrinkArray(corp->keywords, kept);
  corp->size = kept;
  DropSortIndex(corp);
  touch_corpus(corp);
}

// ---- Binary operations: one merge over both sorted range lists ------------

// One operand of a union, read through locals: the result arrays never
// alias the entry, but the compiler cannot know that.
struct Side {
  explicit Side(const CorpusList *cl)
      : range(cl->range), targets(cl->targets), keywords(cl->keywords), size(cl->size) {}
  const Range *range;
  const int *targets, *keywords;
  int size;
};

void Union(CorpusList *corp, const CorpusList *other_entry, Bitfield restrictor) {
  const Side mine(corp), other(other_entry);
  const int capacity = mine.size + other.size;
  Range *range = NewArray<Range>(capacity);
  const bool with_targets = mine.targets || other.targets;
  const bool with_keywords = mine.keywords || other.keywords;
  int *targets = with_targets ? NewArray<int>(capacity) : nullptr;
  int *keywords = with_keywords ? NewArray<int>(capacity) : nullptr;
  int n = 0;
  auto put = [&](const Side &from, int k) {
    range[n] = from.range[k];
    if (targets) targets[n] = from.targets ? from.targets[k] : -1;
    if (keywords) keywords[n] = from.keywords ? from.keywords[k] : -1;
    ++n;
  };
  auto next_selected = [&](int j) {
    while (j < other.size && !Selected(restrictor, j)) ++j;
    return j;
  };
  int i = 0, j = next_selected(0);
  while (i < mine.size && j < other.size) {
    uint64_t a = Key(mine.range[i]), b = Key(other.range[j]);
    if (b < a) {
      put(other, j);
      j = next_selected(j + 1);
      continue;
    }
    if (a == b) j = next_selected(j + 1);  // taken once, from corp
    put(mine, i++);
  }
  while (i < mine.size) put(mine, i++);
  for (; j < other.size; j = next_selected(j + 1)) put(other, j);
  std::free(corp->range);
  std::free(corp->targets);
  std::free(corp->keywords);
  corp->range = ShrinkArray(range, n);
  corp->targets = ShrinkArray(targets, n);
  corp->keywords = ShrinkArray(keywords, n);
  corp->size = n;
  DropSortIndex(corp);
  touch_corpus(corp);
}

// Deletes the ranges of corp that other holds (keep_common false) or does
// not hold (keep_common true).  Works when other is corp: the ranges it has
// deleted sort before every range still to be looked at.
void MarkByOther(CorpusList *corp, const CorpusList *other, bool keep_common) {
  int j = 0;
  for (int i = 0; i < corp->size; ++i) {
    while (j < other->size && Less(other->range[j], corp->range[i])) ++j;
    bool common = j < other->size && Equal(other->range[j], corp->range[i]);
    if (common != keep_common) Delete(corp->range[i]);
  }
}

// ---- Reductions -----------------------------------------------------------
//
// Each is one pass over the groups of ranges sharing a start (ordered by
// end inside a group).  A range r is contained in another one exactly when
// that one starts earlier and ends at or after end(r), or starts with r and
// ends later; so a running maximum (or, from the right, minimum) of the
// ends of the groups passed decides each group in constant time.

// Keeps the first of the longest ranges of each group, when no earlier
// group reaches as far.  Inside a group the ends ascend, so the best range
// so far is replaced only by a longer one.
void MarkLongest(Range *r, int n) {
  int64_t reach = INT64_MIN;  // furthest end of the groups passed
  for (int i = 0, best = -1, start = 0; i <= n; ++i) {
    if (i < n && best >= 0 && r[i].start == start) {
      if (r[i].end > r[best].end) {
        Delete(r[best]);
        best = i;
      } else {
        Delete(r[i]);
      }
      continue;
    }
    if (best >= 0) {  // best's group is complete
      if (reach >= r[best].end) Delete(r[best]);
      reach = std::max<int64_t>(reach, r[best].end);
    }
    if (i < n) {
      best = i;
      start = r[i].start;
    }
  }
}

// Keeps the last of the shortest ranges of each group, when no later group
// ends as early: the same pass from the right.
void MarkShortest(Range *r, int n) {
  int64_t low = INT64_MAX;  // earliest end of the groups passed
  for (int i = n - 1, best = -1, start = 0; i >= -1; --i) {
    if (i >= 0 && best >= 0 && r[i].start == start) {
      if (r[i].end < r[best].end) {
        Delete(r[best]);
        best = i;
      } else {
        Delete(r[i]);
      }
      continue;
    }
    if (best >= 0) {
      if (low <= r[best].end) Delete(r[best]);
      low = std::min<int64_t>(low, r[best].end);
    }
    if (i >= 0) {
      best = i;
      start = r[i].start;
    }
  }
}

// Sort key of range i by end, then index (ends in signed order).
uint64_t ByEnd(const Range *r, int i) {
  return uint64_t{static_cast<uint32_t>(r[i].end) ^ 0x80000000u} << 32 | static_cast<uint32_t>(i);
}

int EndOf(uint64_t key) { return static_cast<int>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u); }

// The ranges that end after every earlier range ("records"), in order; their
// ends ascend.  Ranges marked deleted do not count.
class Records {
 public:
  Records(const Range *r, int n) : r_(r), n_(n) {}
  // The end of the first record ending at or after end (INT64_MAX: none).
  // REQUIRES: end does not decrease from call to call.
  int64_t FirstEndingAtOrAfter(int64_t end) {
    while (last_end_ < end) Advance();
    return last_end_;
  }

 private:
  void Advance() {
    while (next_ < n_) {
      const Range &x = r_[next_++];
      if (x.start >= 0 && x.end > last_end_) {
        last_end_ = x.end;
        return;
      }
    }
    last_end_ = INT64_MAX;
  }
  const Range *r_;
  int n_, next_ = 0;
  int64_t last_end_ = INT64_MIN;
};

// Deletes the ranges of rest (keys ByEnd) whose end a record or an earlier
// range of rest has.  rest holds the ranges of one cluster [from, to) that
// end inside an earlier range; it is emptied.
void DeleteRepeatedEnds(Range *r, int from, int to, std::vector<uint64_t> *rest) {
  if (rest->empty()) return;
  std::sort(rest->begin(), rest->end());
  Records records(r + from, to - from);
  for (size_t k = 0; k < rest->size(); ++k) {
    int end = EndOf((*rest)[k]);
    bool taken =
        records.FirstEndingAtOrAfter(end) == end || (k > 0 && EndOf((*rest)[k - 1]) == end);
    if (taken) Delete(r[(*rest)[k] & 0xFFFFFFFF]);
  }
  rest->clear();
}

// The first range of each group, then of the survivors (whose starts now
// ascend strictly) the first with each end.  A record has a new end; a
// range with an earlier one of the same end overlaps it, so both lie in
// one cluster (a run of survivors each starting before the furthest end
// of those before it).  Per cluster, only the ranges ending inside an
// earlier one -- few, in a query result -- are sorted by end and merged
// with the cluster's records.
void MarkStandard(Range *r, int n) {
  std::vector<uint64_t> rest;
  int64_t max_end = INT64_MIN;
  int cluster = 0;
  for (int i = 0, first = -1; i < n; ++i) {
    if (first >= 0 && r[i].start == r[first].start) {
      Delete(r[i]);
      continue;
    }
    first = i;
    if (r[i].start > max_end) {
      DeleteRepeatedEnds(r, cluster, i, &rest);
      cluster = i;
    }
    if (r[i].end > max_end) {
      max_end = r[i].end;
    } else {
      rest.push_back(ByEnd(r, i));
    }
  }
  DeleteRepeatedEnds(r, cluster, n, &rest);
}

void MarkDisjoint(Range *r, int n) {
  int64_t last_end = INT64_MIN;
  for (int i = 0; i < n; ++i) {
    if (r[i].start <= last_end) {
      Delete(r[i]);
    } else {
      last_end = r[i].end;
    }
  }
}

void MarkUnique(Range *r, int n) {
  for (int i = 1, last = 0; i < n; ++i) {
    if (Equal(r[i], r[last])) {
      Delete(r[i]);
    } else {
      last = i;
    }
  }
}

}  // namespace

int RangeSetop(CorpusList *corp, int op, CorpusList *other, Bitfield restrictor) {
  if (corp == nullptr) return 0;
  bool no_other = other == nullptr || other->size <= 0 || other->range == nullptr;
  switch (op) {
    case range_union:
      if (!no_other) Union(corp, other, restrictor);
      return 1;
    case range_intersection:
    case range_difference:
      if (no_other) return 1;
      MarkByOther(corp, other, op == range_intersection);
      break;
    case range_longest:
      MarkLongest(corp->range, corp->size);
      break;
    case range_shortest:
      MarkShortest(corp->range, corp->size);
      break;
    case range_standard:
      MarkStandard(corp->range, corp->size);
      break;
    case range_disjoint:
      MarkDisjoint(corp->range, corp->size);
      break;
    case range_unique:
      MarkUnique(corp->range, corp->size);
      break;
    case range_reduce:
      Reduce(corp);
      return 1;
    default:
      fprintf(stderr, "Operation was %d, ranges from %d to %d\n", op, range_union, range_reduce);
      fprintf(stderr, "RangeSetop: internal error: illegal operator\n");
      return 0;
  }
  Reduce(corp);
  touch_corpus(corp);
  return 1;
}
