// Tabular queries: single-token patterns chained by distance ranges.
//
// "TAB A {1,3} B {2} C" finds rows of positions a, b, c with A at a, B at
// b in a + 1 .. a + 3, C at c = b + 2.  A column without a distance has
// the distance 0 .. 0 from the one before: the same token ("TAB A B"
// finds the positions where both A and B hold).  An unbounded maximum
// ("{2,}") reaches "HardBoundary" tokens.  The result is the first
// column's position of each row, one token per match, stored in
// environment 0's query corpus; the other columns are conditions.
//
// The rows are found by one greedy merge: the first column's positions are
// taken in order, and for each the next column takes its first position
// at or above the lower bound (positions below it are passed over for
// good); a row that completes uses up one position of every column, and a
// position of the first column whose chain breaks (the next column has no
// position within its bounds) is dropped.  No cursor moves back: each
// column's positions are used in order and at most once, so a position
// taken by one row is not offered to the next, and a chain is not
// retried with a later position of a middle column.
//
// Why this is fast: the columns are the patterns' initial lists (index,
// restricted to the ranges), and the join is one pass over all of them.
//
// Errors: a column whose positions cannot be computed, or an interrupt,
// fails the query (0); an empty result is stored.  Not thread-safe.

#ifndef ZEL_EVAL_TABULAR_H_
#define ZEL_EVAL_TABULAR_H_

#ifdef __cplusplus
extern "C" {
#endif

// Evaluates the tabular chain of environment 0 and stores the first
// column's positions of the rows in its query corpus.  Returns 1, or 0
// after an error.
int zel_run_tab_query(void);

#ifdef __cplusplus
}  // extern "C"

#include <vector>

namespace zel {

// One column of the join: its positions (ascending) and its distance
// from the previous column (max_distance -1: up to hard_boundary).
struct TabColumn {
  std::vector<int> positions;
  int min_distance = 0;
  int max_distance = 0;
};

// The first column's positions of the complete rows.
std::vector<int> join_tab_columns(const std::vector<TabColumn> &columns, int hard_boundary);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_TABULAR_H_
