// Match lists: the working sets of positions of the evaluation engine.
//
// A Matchlist holds tabsize entries in parallel arrays: start positions in
// ascending order, and optionally the end and the target of each entry
// (target -1: none).  Initial lists of a pattern have starts only.  A start
// of -1 marks an entry deleted by a running operation; ml_reduce removes
// such entries.  With inverted set, the list stands for the complement of
// its positions in the query corpus, so that a negation need not spell out
// every position; whole_corpus says that the list holds every position.
//
// Ownership: the list owns its arrays (cl_malloc'd, released with
// free_matchlist).  Setop replaces list1's arrays and never keeps a pointer
// into list2.
//
// Errors: Setop returns 1, or 0 after a message on stderr when a complement
// cannot be taken ("Can't calculate complement for non-initial
// matchlist.\n", the corpus size being unknown, or a list that is not
// sorted and free of duplicates).  An unknown operator is reported as an
// internal error and fails.
//
// REQUIRES (unless stated): starts ascending apart from -1 marks; with end
// arrays, equal starts ordered by end.

#ifndef ZEL_RESULTS_MATCHLIST_H_
#define ZEL_RESULTS_MATCHLIST_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _Matchlist {
  int *start;        // start positions, ascending; -1 marks a deleted entry
  int *end;          // end of each entry, or NULL (initial lists)
  int *target;       // target of each entry or -1, or NULL
  int tabsize;       // number of entries
  int whole_corpus;  // the list holds every corpus position 0 .. size - 1
  int inverted;      // the list stands for the complement of its positions
} Matchlist;

// Operators of Setop.
enum MLSetOp {
  ml_union = 0,         // list1 := list1 ∪ list2
  ml_intersection = 1,  // list1 := list1 ∩ list2
  ml_complement = 2,    // list1 := positions of the query corpus not in list1
  ml_copy = 3,          // list1 := a copy of list2
  ml_unique = 4,        // keeps the first of each run of equal entries
  ml_reduce = 5,        // removes the entries marked -1
};

// All arrays NULL, all numbers 0.
void init_matchlist(Matchlist *list);
// Frees the arrays and clears every field.
void free_matchlist(Matchlist *list);

// list1 := list1 op list2 (list2 is ignored, and may be NULL, for the unary
// operators).  Union and intersection take ends into account only when
// both lists have them, and keep targets only when both have them; entries
// equal in both lists are taken once, with list1's target.  Two inverted
// lists are combined by De Morgan's rules and stay inverted; a union with
// one inverted list first spells out its complement, an intersection with
// one keeps the entries of the other whose start it does not hold.  list2
// is never changed (it may be list1).  The complement of an
// inverted list only drops the mark; otherwise its size comes from the
// "word" attribute of the query corpus being evaluated.  ml_unique and
// ml_reduce work in place and, when they remove entries, cut the arrays to
// size and clear whole_corpus; an inverted list stays inverted, so that it
// keeps standing for the complement of what it holds.  Returns 1 or 0.
int Setop(Matchlist *list1, int op, Matchlist *list2);

// Debug dumps to stderr: every entry as "ml[i] = [start, end]@target", or
// the first 1000 starts.
void show_matchlist(Matchlist list);
void show_matchlist_firstelements(Matchlist list);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// The number of positions of the query corpus being evaluated, which
// ml_complement needs; -1 after a message on stderr when it is unknown.
int matchlist_complement_corpus_size(void);

// ml_complement in a corpus of corpus_size positions.  An inverted list
// drops its mark; a list with ends is refused; otherwise list becomes the
// ascending positions 0 .. corpus_size - 1 it did not hold (whole_corpus set
// when it held none).  0 with a message, list unchanged, when the list is
// not strictly ascending inside 0 .. corpus_size - 1.
int complement_matchlist(Matchlist *list, int corpus_size);

// Setop in a corpus of corpus_size positions: every complement it takes
// (ml_complement, a union with one inverted list) uses that size.  A
// negative size asks matchlist_complement_corpus_size() when a complement is
// needed, which is what Setop does.
int setop_in_corpus(Matchlist *list1, int op, Matchlist *list2, int corpus_size);

}  // namespace zel
#endif

#endif  // ZEL_RESULTS_MATCHLIST_H_
