/*
 * Evaluates a tree of token-position queries by merging sorted lists from the leaves up.
 * zel_run_mu_query selects environment 0, walks its tree recursively and stores the surviving
 * positions as one-token matches in the query corpus. Each node hands its parent an ascending
 * vector, and both merges depend on that order. EvaluationIsRunning is shared by the whole walk:
 * leaves set it, inner nodes test it after merging, and zel_run_mu_query clears it at the end.
 */
#include "zel/eval/meet_union.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "cl/structural.h"
#include "zel/eval/initial_lists.h"
#include "zel/eval/matcher.h"
#include "zel/front/interrupts.h"
#include "zel/output/messages.h"
#include "zel/results/arrays.h"

namespace zel {

void meet_positions(std::vector<int> *left, const std::vector<int> &right, int left_window,
                    int right_window, Attribute *region_attr) {
  std::vector<int> &l = *left;
  size_t kept = 0, i = 0;
  for (size_t j = 0; j < l.size() && i < right.size(); ++j) {
    const int c = l[j];
    // Widened before adding, since c plus a window bound may not fit in an int.
    long long low = static_cast<long long>(c) + left_window;
    long long high = static_cast<long long>(c) + right_window;
    if (region_attr != nullptr) {
      int start = 0, end = 0;
      // Skipping c here leaves i alone, so a token outside all regions uses up no right position.
      if (!cl_cpos2struc2cpos(region_attr, c, &start, &end)) continue;
      low = start;
      high = end;
    }
    // With left {10, 11}, right {2, 12, 13} and window 1 .. 2, position 10 skips 2 and takes 12;
    // 11 then resumes at 13 and takes it.
    while (i < right.size()) {
      const int r = right[i];
      if (r > high) break;  // no partner for c
      ++i;                  // r is taken, or lies before every later window
      if (r >= low) {
        // kept never exceeds j, so this write cannot destroy a left position that is still to be
        // read.
        l[kept++] = c;
        break;
      }
    }
  }
  l.resize(kept);
}

namespace {

// The positions of pattern pattern_no of environment 0 inside the ranges
// of its query corpus, ascending.  false after an error or an interrupt.
bool leaf_positions(int pattern_no, std::vector<int> *out) {
  if (CurEnv == nullptr) return eval_internal_error("CurEnv");
  EvalEnvironment *env = &Environment[0];
  EvaluationIsRunning = 1;
  const RangeList ranges(env->query_corpus);
  return pattern_position_list(env, ranges, pattern_no, out);
}

// The positions of a meet/union tree.  The depth of the tree is bounded
// by the builders (kMaxTreeDepth).
bool positions_of_tree(Evaltree et, std::vector<int> *out) {
  if (et == nullptr) return eval_internal_error("et");
  if (et->type == leaf) return leaf_positions(et->leaf.pattern_no, out);
  if (et->type != meet_union) {
    return eval_internal_error("\"Illegal node type in MU Evaluation Tree\" && 0");
  }
  std::vector<int> right;
  // A failure on the left skips the right operand; out is cleared so that no partial list reaches
  // the caller.
  if (!positions_of_tree(et->cooc.left, out) || !positions_of_tree(et->cooc.right, &right)) {
    out->clear();
    return false;
  }
  switch (et->cooc.op_id) {
    case 0:
      meet_positions(out, right, et->cooc.left_window, et->cooc.right_window, et->cooc.region_attr);
      break;
    case 1: {
      std::vector<int> both;
      both.reserve(out->size() + right.size());
      // Needs sorted inputs and an output that overlaps neither, hence the extra vector. {1, 3}
      // and {3, 5} give {1, 3, 5}: a shared position appears once.
      std::set_union(out->begin(), out->end(), right.begin(), right.end(),
                     std::back_inserter(both));
      out->swap(both);
      break;
    }
    default:
      out->clear();
      return eval_internal_error("\"Illegal node type in cooc\" && 0");
  }
  return EvaluationIsRunning != 0;
}

std::vector<int> starts_of(const Matchlist &list) {
  std::vector<int> v;
  if (list.start != nullptr) v.assign(list.start, list.start + list.tabsize);
  return v;
}

// list := the positions, as starts only.
void set_starts(const std::vector<int> &positions, Matchlist *list) {
  free_matchlist(list);
  list->tabsize = static_cast<int>(positions.size());
  list->start = copy_array(positions.data(), list->tabsize);
}

}  // namespace

}  // namespace zel

int eval_mu_tree(Evaltree et, Matchlist *out) {
  std::vector<int> positions;
  const bool ok = zel::positions_of_tree(et, &positions);
  if (!ok) positions.clear();
  zel::set_starts(positions, out);
  return ok ? 1 : 0;
}

int meet_mu(Matchlist *left, Matchlist *right, int left_window, int right_window,
            Attribute *region_attr) {
  // Copied out first, because set_starts frees left's arrays before it stores the result.
  std::vector<int> kept = zel::starts_of(*left);
  zel::meet_positions(&kept, zel::starts_of(*right), left_window, right_window, region_attr);
  zel::set_starts(kept, left);
  return 1;
}

int zel_run_mu_query(int keep_ranges, int cut) {
  if (eep < 0) return zel::eval_internal_error("evalenv->query_corpus");
  evalenv = &Environment[0];
  CorpusList *corpus = evalenv->query_corpus;
  if (corpus == nullptr) return zel::eval_internal_error("evalenv->query_corpus");
  zel::evaluation_failed = false;
  std::vector<int> positions;
  // A corpus of size 0 gives an empty success without the tree being looked at.
  bool ok = corpus->size > 0 ? zel::positions_of_tree(evalenv->evaltree, &positions) : true;
  EvaluationIsRunning = 0;
  if (!ok) {
    zelmessage(ZEL_MSG_ERROR, "Evaluation of MU query has failed (or been interrupted by user)");
    positions.clear();
  }
  // Applied to the finished ascending result, so the lowest positions stay; a cut of 0 or less
  // keeps all of them.
  if (cut > 0 && positions.size() > static_cast<size_t>(cut)) positions.resize(cut);
  // Every match is one token.
  Matchlist list;
  init_matchlist(&list);
  list.tabsize = static_cast<int>(positions.size());
  list.start = zel::copy_array(positions.data(), list.tabsize);
  list.end = zel::copy_array(positions.data(), list.tabsize);
  set_corpus_matchlists(corpus, &list, 1, keep_ranges);
  free_matchlist(&list);
  return ok ? 1 : 0;
}
