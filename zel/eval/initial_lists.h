// Initial match lists: the corpus positions where a pattern that can begin
// a match holds, inside the ranges of the query corpus.
//
// The matcher starts its simulation only at these positions.  They come
// from the lexicon and the reverse index wherever the pattern allows it:
// the ids of strings and regular expressions give their occurrence lists,
// read restricted to the ranges, and boolean operators combine such lists
// by sorted merges.  Tags give the starts (or ends + 1) of the regions of
// their attribute, anchors the stored positions of the ranges.  Only what
// the index cannot answer (functions, region-boundary tests, comparisons
// with numbers or between attributes) is evaluated position by position,
// on the positions an indexed part of an "&" leaves, or else on every
// position of the ranges.
//
// Why this is fast: work grows with the occurrences of the strings a query
// names, not with the corpus; a set may be held as its complement within
// the ranges (inverted), so that a negation, "!=" or "[]" costs no memory
// and the matcher walks the ranges skipping the listed positions.
//
// Conditions are evaluated as at the start of a match: every label unset
// except "match", which holds the position tested.  A label reference that
// the index would have to answer ("a.word = ..." in the first pattern) is
// refused: "Reference to label '%s' not allowed in query initial position.".
//
// Errors are reported through zelmessage; the functions then return 0 (or
// false).  They are called while a query runs: a scan goes on while
// EvaluationIsRunning is set, and clearing it (an interrupt) fails the
// computation.  Not thread-safe.

#ifndef ZEL_EVAL_INITIAL_LISTS_H_
#define ZEL_EVAL_INITIAL_LISTS_H_

#include "zel/eval/evaltree.h"
#include "zel/results/matchlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// The initial list of pattern-list entry avs in corpus: starts only (end
// stays NULL), ascending, inside the ranges, never inverted.  Returns 1, or
// 0 after an error.
int matchfirstpattern(AVS avs, Matchlist *matchlist, CorpusList *corpus);
// The positions of corpus's ranges where token constraint ctptr holds,
// possibly as an inverted list (its complement in the corpus, of which
// only the part inside the ranges counts).  A NULL constraint leaves the
// list untouched.  Returns 1, or 0 after an error.
int calculate_initial_matchlist_1(Constrainttree ctptr, Matchlist *matchlist, CorpusList *corpus);
// The positions of the ids of attribute (NULL: "word" of the query corpus)
// whose strings match regstr with the canonicalisation flags, restricted
// to nr_ranges ranges (none: every position).  ".*", or an expression every
// id matches, gives every position 0 .. size - 1 with whole_corpus set.
// Returns the number of positions.  REQUIRES: matchlist->start == NULL.
int get_matched_corpus_positions(Attribute *attribute, const char *regstr, int flags,
                                 Matchlist *matchlist, const Range *ranges, int nr_ranges);
// All positions of the string's id (none when it is not in the lexicon).
// Returns their number.  REQUIRES: matchlist->start == NULL.
int get_corpus_positions(Attribute *attribute, const char *s, Matchlist *matchlist);
// Marks (start -1, and end -1 when there is an end array) every entry of the
// sorted list that lies outside corpus's ranges; returns their number.  A
// corpus that is one range over all of its mother corpus marks nothing.
int mark_offrange_cells(Matchlist *matchlist, CorpusList *corpus);

#ifdef __cplusplus
}  // extern "C"

#include <vector>

namespace zel {

// Positions inside the ranges of a query corpus: the ascending positions
// listed, or (inverted) every position of the ranges except them.
struct PositionSet {
  std::vector<int> positions;
  bool inverted = false;
};

// The ranges of a query corpus in ascending order, overlapping ones merged.
class RangeList {
 public:
  explicit RangeList(const CorpusList *corpus);
  const std::vector<Range> &ranges() const { return ranges_; }
  // One range over the whole mother corpus.
  bool whole_corpus() const { return whole_; }
  // Number of positions of the mother corpus (0 when it is unknown).
  int corpus_size() const { return corpus_size_; }
  // The ranges as restrictor list of cl_id2cpos_oldstyle, or NULL when
  // nothing needs restricting.
  const int *restrictor() const;
  int restrictor_size() const { return whole_ ? 0 : static_cast<int>(ranges_.size()); }

 private:
  std::vector<Range> ranges_;
  bool whole_ = false;
  int corpus_size_ = 0;
};

// Ascending walk over a PositionSet.  REQUIRES: set and ranges outlive it.
class PositionCursor {
 public:
  PositionCursor(const PositionSet *set, const RangeList *ranges);
  // The next position, or -1 at the end.
  int Next();
  // Number of positions the walk delivers in all.
  long long Count() const;

 private:
  const PositionSet *set_;
  const RangeList *ranges_;
  size_t listed_ = 0;  // next listed position
  size_t range_ = 0;   // inverted: current range
  int next_ = -1;      // inverted: next candidate position
};

// The positions of the ranges (those of corpus) where the pattern, or the
// token constraint, holds.  false after an error.
bool pattern_positions(AVS avs, CorpusList *corpus, const RangeList &ranges, PositionSet *out);
bool token_positions(Constrainttree ct, const RangeList &ranges, PositionSet *out);

// The positions of pattern pattern_no of env inside ranges, ascending, as
// a plain list (a complement is walked out).  false after an error or an
// interrupt (EvaluationIsRunning cleared).
bool pattern_position_list(EvalEnvironment *env, const RangeList &ranges, int pattern_no,
                           std::vector<int> *out);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_INITIAL_LISTS_H_
