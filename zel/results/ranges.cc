#include "zel/results/ranges.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cl/memory.h"

namespace {

bool Less(const Range &a, const Range &b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

bool Equal(const Range &a, const Range &b) { return a.start == b.start && a.end == b.end; }

void Delete(Range &r) { r.start = -1; }

// Whether range i of an entry takes part: every range without a bit field,
// else those whose bit is set.  Reads the bit directly: this runs once per
// range of a union.
bool Selected(Bitfield restrictor, int i) {
  return restrictor == nullptr ||
         (i < restrictor->elements && ((restrictor->field[i >> 3] >> (i & 7)) & 1));
}

template <typename T>
T *Shrink(T *array, int count) {
  if (array == nullptr) return nullptr;
  if (count == 0) {
    std::free(array);
    return nullptr;
  }
  return static_cast<T *>(cl_realloc(array, sizeof(T) * count));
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
  corp->range = Shrink(corp->range, kept);
  corp->targets = Shrink(corp->targets, kept);
  corp->keywords = Shrink(corp->keywords, kept);
  corp->size = kept;
  DropSortIndex(corp);
  touch_corpus(corp);
}

// ---- Binary operations: one merge over both sorted range lists ------------

void Union(CorpusList *corp, const CorpusList *other, Bitfield restrictor) {
  const int capacity = corp->size + other->size;
  Range *range = static_cast<Range *>(cl_malloc(sizeof(Range) * capacity));
  const bool with_targets = corp->targets || other->targets;
  const bool with_keywords = corp->keywords || other->keywords;
  int *targets = with_targets ? static_cast<int *>(cl_malloc(sizeof(int) * capacity)) : nullptr;
  int *keywords = with_keywords ? static_cast<int *>(cl_malloc(sizeof(int) * capacity)) : nullptr;
  int n = 0;
  auto put = [&](const CorpusList *from, int k) {
    range[n] = from->range[k];
    if (targets) targets[n] = from->targets ? from->targets[k] : -1;
    if (keywords) keywords[n] = from->keywords ? from->keywords[k] : -1;
    ++n;
  };
  auto next_selected = [&](int j) {
    while (j < other->size && !Selected(restrictor, j)) ++j;
    return j;
  };
  int i = 0, j = next_selected(0);
  while (i < corp->size || j < other->size) {
    bool from_corp = j == other->size || (i < corp->size && !Less(other->range[j], corp->range[i]));
    if (from_corp) {
      if (j < other->size && Equal(corp->range[i], other->range[j])) j = next_selected(j + 1);
      put(corp, i++);
    } else {
      put(other, j);
      j = next_selected(j + 1);
    }
  }
  std::free(corp->range);
  std::free(corp->targets);
  std::free(corp->keywords);
  corp->range = Shrink(range, n);
  corp->targets = Shrink(targets, n);
  corp->keywords = Shrink(keywords, n);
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

// The first range after i with another start.
int GroupEnd(const Range *r, int n, int i) {
  int j = i + 1;
  while (j < n && r[j].start == r[i].start) ++j;
  return j;
}

// Deletes every range of [from, to) but keep (keep < 0: all).
void DeleteAllBut(Range *r, int from, int to, int keep) {
  for (int k = from; k < to; ++k) {
    if (k != keep) Delete(r[k]);
  }
}

// Keeps the first of the longest ranges of a group, when no earlier group
// reaches as far.
void MarkLongest(Range *r, int n) {
  int64_t max_end_before = INT64_MIN;
  for (int group = 0; group < n;) {
    int group_end = GroupEnd(r, n, group);
    int longest = group_end - 1;
    while (longest > group && r[longest - 1].end == r[longest].end) --longest;
    int end = r[longest].end;
    DeleteAllBut(r, group, group_end, max_end_before < end ? longest : -1);
    max_end_before = std::max<int64_t>(max_end_before, end);
    group = group_end;
  }
}

// Keeps the last of the shortest ranges of a group, when no later group
// ends as early (from the right).
void MarkShortest(Range *r, int n) {
  int64_t min_end_after = INT64_MAX;
  for (int group_end = n; group_end > 0;) {
    int group = group_end - 1;
    while (group > 0 && r[group - 1].start == r[group].start) --group;
    int shortest = group;
    while (shortest + 1 < group_end && r[shortest + 1].end == r[group].end) ++shortest;
    int end = r[group].end;
    DeleteAllBut(r, group, group_end, min_end_after > end ? shortest : -1);
    min_end_after = std::min<int64_t>(min_end_after, end);
    group_end = group;
  }
}

// The first range of each group, then of the survivors (whose starts now
// ascend strictly) the first with each end.  Ends usually ascend as well,
// and equal ones are then neighbours; otherwise the (end, index) pairs of
// the survivors are sorted once.
void MarkStandard(Range *r, int n) {
  for (int group = 0; group < n;) {
    int group_end = GroupEnd(r, n, group);
    DeleteAllBut(r, group, group_end, group);
    group = group_end;
  }
  bool ends_ascend = true;
  for (int i = 0, last = -1; i < n && ends_ascend; ++i) {
    if (r[i].start < 0) continue;
    ends_ascend = last < 0 || r[last].end <= r[i].end;
    last = i;
  }
  if (ends_ascend) {
    for (int i = 0, last = -1; i < n; ++i) {
      if (r[i].start < 0) continue;
      if (last >= 0 && r[last].end == r[i].end) {
        Delete(r[i]);
      } else {
        last = i;
      }
    }
    return;
  }
  std::vector<uint64_t> by_end;
  by_end.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (r[i].start >= 0) {
      by_end.push_back(uint64_t{static_cast<uint32_t>(r[i].end)} << 32 | static_cast<uint32_t>(i));
    }
  }
  std::sort(by_end.begin(), by_end.end());
  for (size_t k = 1; k < by_end.size(); ++k) {
    if (by_end[k] >> 32 == by_end[k - 1] >> 32) Delete(r[by_end[k] & 0xFFFFFFFF]);
  }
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
