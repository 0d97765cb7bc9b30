#include "zel/results/ranges.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zel/results/arrays.h"

namespace {

using zel::new_array;
using zel::shrink_array;

// A range as one number in sort order (start, then end): one comparison
// instead of two in the merges.
uint64_t range_key(const Range &r) {
  return uint64_t{static_cast<uint32_t>(r.start) ^ 0x80000000u} << 32 |
         (static_cast<uint32_t>(r.end) ^ 0x80000000u);
}

bool range_less(const Range &a, const Range &b) { return range_key(a) < range_key(b); }
bool ranges_equal(const Range &a, const Range &b) { return range_key(a) == range_key(b); }

void delete_range(Range &r) { r.start = -1; }

// Whether range i of an entry takes part: every range without a bit field,
// else those whose bit is set.  Reads the bit directly: this runs once per
// range of a union.
bool is_selected(Bitfield restrictor, int i) {
  return restrictor == nullptr ||
         (i < restrictor->elements && ((restrictor->field[i >> 3] >> (i & 7)) & 1));
}

void drop_sort_index(CorpusList *corp) {
  std::free(corp->sortidx);
  corp->sortidx = nullptr;
}

// range_reduce: removes the ranges with a negative start or end, moving
// targets and keywords along, in one pass.
void reduce_ranges(CorpusList *corp) {
  int kept = 0;
  for (int i = 0; i < corp->size; ++i) {
    if (corp->range[i].start < 0 || corp->range[i].end < 0) continue;
    corp->range[kept] = corp->range[i];
    if (corp->targets) corp->targets[kept] = corp->targets[i];
    if (corp->keywords) corp->keywords[kept] = corp->keywords[i];
    ++kept;
  }
  if (kept == corp->size) return;
  corp->range = shrink_array(corp->range, kept);
  corp->targets = shrink_array(corp->targets, kept);
  corp->keywords = shrink_array(corp->keywords, kept);
  corp->size = kept;
  drop_sort_index(corp);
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

void union_ranges(CorpusList *corp, const CorpusList *other_entry, Bitfield restrictor) {
  const Side mine(corp), other(other_entry);
  const int capacity = mine.size + other.size;
  Range *range = new_array<Range>(capacity);
  const bool with_targets = mine.targets || other.targets;
  const bool with_keywords = mine.keywords || other.keywords;
  int *targets = with_targets ? new_array<int>(capacity) : nullptr;
  int *keywords = with_keywords ? new_array<int>(capacity) : nullptr;
  int n = 0;
  auto put = [&](const Side &from, int k) {
    range[n] = from.range[k];
    if (targets) targets[n] = from.targets ? from.targets[k] : -1;
    if (keywords) keywords[n] = from.keywords ? from.keywords[k] : -1;
    ++n;
  };
  auto next_selected = [&](int j) {
    while (j < other.size && !is_selected(restrictor, j)) ++j;
    return j;
  };
  int i = 0, j = next_selected(0);
  while (i < mine.size && j < other.size) {
    uint64_t a = range_key(mine.range[i]), b = range_key(other.range[j]);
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
  corp->range = shrink_array(range, n);
  corp->targets = shrink_array(targets, n);
  corp->keywords = shrink_array(keywords, n);
  corp->size = n;
  drop_sort_index(corp);
  touch_corpus(corp);
}

// Deletes the ranges of corp that other holds (keep_common false) or does
// not hold (keep_common true).  Works when other is corp: the ranges it has
// deleted sort before every range still to be looked at.
void mark_by_other(CorpusList *corp, const CorpusList *other, bool keep_common) {
  int j = 0;
  for (int i = 0; i < corp->size; ++i) {
    while (j < other->size && range_less(other->range[j], corp->range[i])) ++j;
    bool common = j < other->size && ranges_equal(other->range[j], corp->range[i]);
    if (common != keep_common) delete_range(corp->range[i]);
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
void mark_longest(Range *r, int n) {
  int64_t reach = INT64_MIN;  // furthest end of the groups passed
  for (int i = 0, best = -1, start = 0; i <= n; ++i) {
    if (i < n && best >= 0 && r[i].start == start) {
      if (r[i].end > r[best].end) {
        delete_range(r[best]);
        best = i;
      } else {
        delete_range(r[i]);
      }
      continue;
    }
    if (best >= 0) {  // best's group is complete
      if (reach >= r[best].end) delete_range(r[best]);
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
void mark_shortest(Range *r, int n) {
  int64_t low = INT64_MAX;  // earliest end of the groups passed
  for (int i = n - 1, best = -1, start = 0; i >= -1; --i) {
    if (i >= 0 && best >= 0 && r[i].start == start) {
      if (r[i].end < r[best].end) {
        delete_range(r[best]);
        best = i;
      } else {
        delete_range(r[i]);
      }
      continue;
    }
    if (best >= 0) {
      if (low <= r[best].end) delete_range(r[best]);
      low = std::min<int64_t>(low, r[best].end);
    }
    if (i >= 0) {
      best = i;
      start = r[i].start;
    }
  }
}

// Sort key of range i by end, then index (ends in signed order).
uint64_t end_key(const Range *r, int i) {
  return uint64_t{static_cast<uint32_t>(r[i].end) ^ 0x80000000u} << 32 | static_cast<uint32_t>(i);
}

int end_of(uint64_t key) { return static_cast<int>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u); }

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

// Deletes the ranges of rest (keys end_key) whose end a record or an earlier
// range of rest has.  rest holds the ranges of one cluster [from, to) that
// end inside an earlier range; it is emptied.
void delete_repeated_ends(Range *r, int from, int to, std::vector<uint64_t> *rest) {
  if (rest->empty()) return;
  std::sort(rest->begin(), rest->end());
  Records records(r + from, to - from);
  for (size_t k = 0; k < rest->size(); ++k) {
    int end = end_of((*rest)[k]);
    bool taken =
        records.FirstEndingAtOrAfter(end) == end || (k > 0 && end_of((*rest)[k - 1]) == end);
    if (taken) delete_range(r[(*rest)[k] & 0xFFFFFFFF]);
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
void mark_standard(Range *r, int n) {
  std::vector<uint64_t> rest;
  int64_t max_end = INT64_MIN;
  int cluster = 0;
  for (int i = 0, first = -1; i < n; ++i) {
    if (first >= 0 && r[i].start == r[first].start) {
      delete_range(r[i]);
      continue;
    }
    first = i;
    if (r[i].start > max_end) {
      delete_repeated_ends(r, cluster, i, &rest);
      cluster = i;
    }
    if (r[i].end > max_end) {
      max_end = r[i].end;
    } else {
      rest.push_back(end_key(r, i));
    }
  }
  delete_repeated_ends(r, cluster, n, &rest);
}

void mark_disjoint(Range *r, int n) {
  int64_t last_end = INT64_MIN;
  for (int i = 0; i < n; ++i) {
    if (r[i].start <= last_end) {
      delete_range(r[i]);
    } else {
      last_end = r[i].end;
    }
  }
}

void mark_unique(Range *r, int n) {
  for (int i = 1, last = 0; i < n; ++i) {
    if (ranges_equal(r[i], r[last])) {
      delete_range(r[i]);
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
      if (!no_other) union_ranges(corp, other, restrictor);
      return 1;
    case range_intersection:
    case range_difference:
      if (no_other) return 1;
      mark_by_other(corp, other, op == range_intersection);
      break;
    case range_longest:
      mark_longest(corp->range, corp->size);
      break;
    case range_shortest:
      mark_shortest(corp->range, corp->size);
      break;
    case range_standard:
      mark_standard(corp->range, corp->size);
      break;
    case range_disjoint:
      mark_disjoint(corp->range, corp->size);
      break;
    case range_unique:
      mark_unique(corp->range, corp->size);
      break;
    case range_reduce:
      reduce_ranges(corp);
      return 1;
    default:
      fprintf(stderr, "Operation was %d, ranges from %d to %d\n", op, range_union, range_reduce);
      fprintf(stderr, "RangeSetop: internal error: illegal operator\n");
      return 0;
  }
  reduce_ranges(corp);
  touch_corpus(corp);
  return 1;
}
