#include "zel/results/matchlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cl/attributes.h"
#include "cl/positional.h"
#include "zel/eval/evaltree.h"
#include "zel/results/arrays.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::copy_array;
using zel::new_array;
using zel::shrink_array;

void free_arrays(Matchlist *list) {
  std::free(list->start);
  std::free(list->end);
  std::free(list->target);
  list->start = list->end = list->target = nullptr;
  list->tabsize = 0;
}

// Gives list the first count entries of the new arrays (allocated with room
// for at least count), cut to size.
void replace_arrays(Matchlist *list, int *start, int *end, int *target, int count) {
  free_arrays(list);
  list->start = shrink_array(start, count);
  list->end = shrink_array(end, count);
  list->target = shrink_array(target, count);
  list->tabsize = count;
}

void copy_list(Matchlist *to, const Matchlist *from) {
  if (to == from) return;
  free_arrays(to);
  to->start = copy_array(from->start, from->tabsize);
  to->end = copy_array(from->end, from->tabsize);
  to->target = copy_array(from->target, from->tabsize);
  to->tabsize = from->tabsize;
  to->whole_corpus = from->whole_corpus;
  to->inverted = from->inverted;
}

// Moves entry from to position to (to <= from) inside list.
void move_entry(Matchlist *list, int from, int to) {
  list->start[to] = list->start[from];
  if (list->end) list->end[to] = list->end[from];
  if (list->target) list->target[to] = list->target[from];
}

// Keeps the first count entries (after compaction).  A list that lost
// entries no longer holds the whole corpus; an inverted one still stands
// for the complement of what it holds.
void truncate_list(Matchlist *list, int count) {
  if (count == list->tabsize) return;
  list->start = shrink_array(list->start, count);
  list->end = shrink_array(list->end, count);
  list->target = shrink_array(list->target, count);
  list->tabsize = count;
  list->whole_corpus = 0;
}

// Order of entry i of a and entry j of b: by start, then (with ends) by end.
int compare_at(const Matchlist *a, int i, const Matchlist *b, int j, bool ends) {
  if (a->start[i] != b->start[j]) return a->start[i] < b->start[j] ? -1 : 1;
  if (!ends || a->end[i] == b->end[j]) return 0;
  return a->end[i] < b->end[j] ? -1 : 1;
}

// Appends entries of either list to new arrays with room for capacity;
// ends and targets are kept only when both lists have them.
class Builder {
 public:
  Builder(const Matchlist *a, const Matchlist *b, int capacity)
      : ends_(a->end && b->end),
        start_(new_array<int>(capacity)),
        end_(ends_ ? new_array<int>(capacity) : nullptr),
        target_(a->target && b->target ? new_array<int>(capacity) : nullptr) {}
  bool ends() const { return ends_; }
  void Put(const Matchlist *from, int i) {
    start_[count_] = from->start[i];
    if (end_) end_[count_] = from->end[i];
    if (target_) target_[count_] = from->target[i];
    ++count_;
  }
  // Replaces list's arrays with the entries put; flags cleared.
  void Into(Matchlist *list) {
    replace_arrays(list, start_, end_, target_, count_);
    list->whole_corpus = list->inverted = 0;
  }

 private:
  bool ends_;
  int *start_, *end_, *target_;
  int count_ = 0;
};

// The next entry at or after i that is not marked deleted.
int is_live(const Matchlist *list, int i) {
  while (i < list->tabsize && list->start[i] == -1) ++i;
  return i;
}

// a := the positions of a or b, merged in order; an entry in both is taken
// once, a's.  Flags are cleared.  One pass over both lists.
void merge_union(Matchlist *a, const Matchlist *b) {
  Builder out(a, b, a->tabsize + b->tabsize);
  int i = is_live(a, 0), j = is_live(b, 0);
  while (i < a->tabsize || j < b->tabsize) {
    int order = i == a->tabsize ? 1 : j == b->tabsize ? -1 : compare_at(a, i, b, j, out.ends());
    if (order <= 0) {
      out.Put(a, i);
      i = is_live(a, i + 1);
      if (order == 0) j = is_live(b, j + 1);
    } else {
      out.Put(b, j);
      j = is_live(b, j + 1);
    }
  }
  out.Into(a);
}

// a := the entries of a that b holds too (a's targets).  Flags cleared.
void merge_intersection(Matchlist *a, const Matchlist *b) {
  Builder out(a, b, std::min(a->tabsize, b->tabsize));
  int i = is_live(a, 0), j = is_live(b, 0);
  while (i < a->tabsize && j < b->tabsize) {
    int order = compare_at(a, i, b, j, out.ends());
    if (order <= 0) {
      if (order == 0) {
        out.Put(a, i);
        j = is_live(b, j + 1);
      }
      i = is_live(a, i + 1);
    } else {
      j = is_live(b, j + 1);
    }
  }
  out.Into(a);
}

// Removes the entries marked -1 in place; the arrays are cut to size.
void reduce_list(Matchlist *list) {
  int kept = 0;
  for (int i = 0; i < list->tabsize; ++i) {
    if (list->start[i] != -1) move_entry(list, i, kept++);
  }
  truncate_list(list, kept);
}

// a := the entries of a whose start b does not hold (a ∩ ¬b).  Flags
// cleared.
void remove_starts_of(Matchlist *a, const Matchlist *b) {
  int j = is_live(b, 0);
  for (int i = 0; i < a->tabsize; ++i) {
    if (a->start[i] == -1) continue;
    while (j < b->tabsize && b->start[j] < a->start[i]) j = is_live(b, j + 1);
    if (j < b->tabsize && b->start[j] == a->start[i]) a->start[i] = -1;
  }
  reduce_list(a);
  a->whole_corpus = a->inverted = 0;
}

// Keeps the first of each run of equal entries (start, and end when there
// are ends) in place.
void unique_list(Matchlist *list) {
  if (list->tabsize == 0) return;
  int kept = 1;
  for (int i = 1; i < list->tabsize; ++i) {
    bool same = list->start[i] == list->start[kept - 1] &&
                (list->end == nullptr || list->end[i] == list->end[kept - 1]);
    if (!same) move_entry(list, i, kept++);
  }
  truncate_list(list, kept);
}

// ml_complement, asking the query corpus for the size only when the list
// is neither refused nor inverted.
int complement_of(Matchlist *list, int corpus_size) {
  if (list->end == nullptr && !list->inverted && corpus_size < 0) {
    corpus_size = zel::matchlist_complement_corpus_size();
    if (corpus_size < 0) return 0;
  }
  return zel::complement_matchlist(list, corpus_size);
}

// Replaces the positions of an inverted list by the complement they stand
// for.  On failure the list is unchanged.
int spell_out(Matchlist *list, int corpus_size) {
  list->inverted = 0;
  if (complement_of(list, corpus_size)) return 1;
  list->inverted = 1;
  return 0;
}

int union_of(Matchlist *list1, const Matchlist *list2, int corpus_size) {
  if (list2->tabsize == 0) {
    if (list2->inverted) copy_list(list1, list2);  // everything
    return 1;
  }
  if (list1->tabsize == 0) {
    if (!list1->inverted) copy_list(list1, list2);
    return 1;
  }
  if (list1->inverted && list2->inverted) {  // ¬a ∪ ¬b = ¬(a ∩ b)
    merge_intersection(list1, list2);
    list1->inverted = 1;
    return 1;
  }
  if (list1->inverted && !spell_out(list1, corpus_size)) return 0;
  if (!list2->inverted) {
    merge_union(list1, list2);
    return 1;
  }
  Matchlist spelled;
  init_matchlist(&spelled);
  copy_list(&spelled, list2);
  int ok = spell_out(&spelled, corpus_size);
  if (ok) merge_union(list1, &spelled);
  free_matchlist(&spelled);
  return ok;
}

int intersection_of(Matchlist *list1, const Matchlist *list2) {
  if (list1->tabsize == 0 && list1->inverted) {  // everything
    copy_list(list1, list2);
    return 1;
  }
  if (list2->tabsize == 0 && list2->inverted) return 1;
  if (list1->tabsize == 0 || list2->tabsize == 0) {
    free_arrays(list1);
    list1->whole_corpus = list1->inverted = 0;
    return 1;
  }
  if (list1->inverted && list2->inverted) {  // ¬a ∩ ¬b = ¬(a ∪ b)
    merge_union(list1, list2);
    list1->inverted = 1;
  } else if (list2->inverted) {
    remove_starts_of(list1, list2);
  } else if (list1->inverted) {
    Matchlist kept;
    init_matchlist(&kept);
    copy_list(&kept, list2);
    remove_starts_of(&kept, list1);
    free_matchlist(list1);
    *list1 = kept;
  } else {
    merge_intersection(list1, list2);
  }
  return 1;
}

}  // namespace

void init_matchlist(Matchlist *list) {
  list->start = list->end = list->target = nullptr;
  list->tabsize = list->whole_corpus = list->inverted = 0;
}

void free_matchlist(Matchlist *list) {
  free_arrays(list);
  list->whole_corpus = list->inverted = 0;
}

namespace zel {

// The size comes from the "word" attribute of the query corpus of the
// environment being evaluated.
int matchlist_complement_corpus_size(void) {
  if (evalenv == nullptr) {
    fprintf(stderr, "Can't calculate complement with NULL eval env\n");
    return -1;
  }
  CorpusList *corpus = evalenv->query_corpus;
  if (corpus == nullptr) {
    fprintf(stderr, "Can't calculate complement with NULL query_corpus.\n");
    return -1;
  }
  if (!access_corpus(corpus)) {
    fprintf(stderr, "Complement: can't access current corpus.\n");
    return -1;
  }
  Attribute *word = cl_new_attribute(corpus->corpus, "word", ATTYPE_POSITIONAL);
  if (word == nullptr) {
    fprintf(stderr, "Complement: can't find %s attribute of current corpus\n", "word");
    return -1;
  }
  const int size = cl_max_cpos(word);
  if (size < 0) {
    fprintf(stderr, "Complement: can't get attribute size\n");
    return -1;
  }
  return size;
}

int complement_matchlist(Matchlist *list, int corpus_size) {
  if (list->end != nullptr) {
    fprintf(stderr, "Can't calculate complement for non-initial matchlist.\n");
    return 0;
  }
  if (list->inverted) {
    list->inverted = 0;
    return 1;
  }
  if (corpus_size < 0) {
    fprintf(stderr, "Complement: can't get attribute size\n");
    return 0;
  }
  // Strictly ascending positions inside the corpus leave exactly
  // corpus_size - tabsize gaps; anything else would overrun the result.
  bool valid = list->tabsize <= corpus_size;
  for (int i = 0, next = 0; valid && i < list->tabsize; ++i) {
    valid = list->start[i] >= next && list->start[i] < corpus_size;
    if (valid) next = list->start[i] + 1;
  }
  if (!valid) {
    fprintf(stderr, "Error in Complement calculation routine\n");
    return 0;
  }
  int count = corpus_size - list->tabsize;
  int *positions = new_array<int>(count);
  int k = 0, next = 0;
  for (int i = 0; i < list->tabsize; next = list->start[i++] + 1) {
    while (next < list->start[i]) positions[k++] = next++;
  }
  while (next < corpus_size) positions[k++] = next++;
  bool was_empty = list->tabsize == 0;
  replace_arrays(list, positions, nullptr, nullptr, count);
  list->whole_corpus = was_empty;
  return 1;
}

int setop_in_corpus(Matchlist *list1, int op, Matchlist *list2, int corpus_size) {
  bool binary = op == ml_union || op == ml_intersection || op == ml_copy;
  if (list1 == nullptr || (binary && list2 == nullptr)) {
    fprintf(stderr, "Setop: internal error: missing operand\n");
    return 0;
  }
  switch (op) {
    case ml_union:
      return union_of(list1, list2, corpus_size);
    case ml_intersection:
      return intersection_of(list1, list2);
    case ml_complement:
      return complement_of(list1, corpus_size);
    case ml_copy:
      copy_list(list1, list2);
      return 1;
    case ml_unique:
      unique_list(list1);
      return 1;
    case ml_reduce:
      reduce_list(list1);
      return 1;
  }
  fprintf(stderr, "Setop: internal error: illegal operator %d\n", op);
  return 0;
}

}  // namespace zel

int Setop(Matchlist *list1, int op, Matchlist *list2) {
  return zel::setop_in_corpus(list1, op, list2, -1);
}

void show_matchlist(Matchlist list) {
  fprintf(stderr, "Matchlist (size: %d, %sinverted):\n", list.tabsize, list.inverted ? "" : "not ");
  for (int i = 0; list.start != nullptr && i < list.tabsize; ++i) {
    fprintf(stderr, "ml[%d] = [%d, %d]@%d\n", i, list.start[i], list.end ? list.end[i] : -1,
            list.target ? list.target[i] : -1);
  }
}

void show_matchlist_firstelements(Matchlist list) {
  fprintf(stderr, "the first (max 1000) elements of the matchlist (size: %d) are:\n", list.tabsize);
  for (int i = 0; list.start != nullptr && i < std::min(list.tabsize, 1000); ++i) {
    fprintf(stderr, "ml[%d] = [%d,...]\n", i, list.start[i]);
  }
}
