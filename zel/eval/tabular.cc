/*
 * Turns a chain of tabular nodes into columns of positions, joins them in one forward pass and
 * stores the first column's survivors as matches. The node chain is walked twice in the same
 * order, first for the distances and then for the positions, so index k pairs each node with its
 * column. EvaluationIsRunning is set only around the evaluation and the join.
 */
#include "zel/eval/tabular.h"

#include <vector>

#include "zel/eval/evaltree.h"
#include "zel/eval/initial_lists.h"
#include "zel/eval/matcher.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/results/arrays.h"

namespace zel {

std::vector<int> join_tab_columns(const std::vector<TabColumn> &columns, int hard_boundary) {
  std::vector<int> rows;
  if (columns.empty()) return rows;
  const size_t n = columns.size();
  std::vector<size_t> cursor(n, 0);
  const std::vector<int> &first = columns[0].positions;
  while (cursor[0] < first.size()) {
    bool complete = true;
    for (size_t k = 1; k < n; ++k) {
      const TabColumn &column = columns[k];
      // The index is in range: the loop condition checks column 0, and each later column was
      // checked just before its successor reads it. The sums are long long so that adding a large
      // boundary cannot overflow.
      const long long c = columns[k - 1].positions[cursor[k - 1]];
      const long long low = c + column.min_distance;
      const long long high = c + (column.max_distance < 0 ? hard_boundary : column.max_distance);
      size_t &at = cursor[k];
      while (at < column.positions.size() && column.positions[at] < low) ++at;
      // Earlier cursors only advance, so the lower bound never falls and skipped positions stay
      // useless.
      if (at == column.positions.size()) return rows;  // no later row can complete
      if (column.positions[at] > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      rows.push_back(first[cursor[0]]);
      for (size_t &at : cursor) ++at;
      // A column used up ends the join.
      for (size_t k = 1; k < n; ++k) {
        if (cursor[k] == columns[k].positions.size()) return rows;
      }
    } else {
      // Later cursors stay put. With {1,3}, A at 5 and 10 and B at 11, 5 allows 6..8 and is
      // dropped, then 10 allows 11..13 and takes 11.
      ++cursor[0];
    }
  }
  return rows;
}

}  // namespace zel

int zel_run_tab_query(void) {
  if (eep < 0) return zel::eval_internal_error("evalenv->query_corpus");
  evalenv = &Environment[0];
  CorpusList *corpus = evalenv->query_corpus;
  if (corpus == nullptr) return zel::eval_internal_error("evalenv->query_corpus");
  std::vector<zel::TabColumn> columns;
  for (Evaltree column = evalenv->evaltree; column != nullptr; column = column->tabular.next) {
    if (column->type != tabular) return zel::eval_internal_error("col->type == tabular");
    zel::TabColumn c;
    c.min_distance = column->tabular.min_distance;
    c.max_distance = column->tabular.max_distance;
    columns.push_back(std::move(c));
  }
  if (columns.empty()) return zel::eval_internal_error("nr_columns > 0");
  zel::evaluation_failed = false;
  EvaluationIsRunning = 1;
  bool ok = true;
  std::vector<int> rows;
  // An empty corpus succeeds with no rows.
  if (corpus->size > 0) {
    const zel::RangeList ranges(corpus);
    size_t k = 0;
    for (Evaltree column = evalenv->evaltree; ok && column != nullptr;
         column = column->tabular.next, ++k) {
      ok = zel::pattern_position_list(evalenv, ranges, column->tabular.pattern_no,
                                      &columns[k].positions);
    }
    if (ok) rows = zel::join_tab_columns(columns, hard_boundary);
  }
  EvaluationIsRunning = 0;
  if (!ok) rows.clear();
  // Every match is one token.
  Matchlist list;
  init_matchlist(&list);
  list.tabsize = static_cast<int>(rows.size());
  list.start = zel::copy_array(rows.data(), list.tabsize);
  list.end = zel::copy_array(rows.data(), list.tabsize);
  // Reached after a failed evaluation too, whereas the internal-error returns above leave the
  // corpus untouched.
  set_corpus_matchlists(corpus, &list, 1, 0);
  free_matchlist(&list);
  return ok ? 1 : 0;
}
