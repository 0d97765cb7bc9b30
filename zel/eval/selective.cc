/*
 * Decides whether a query can be matched from the positions of a token it requires further in, and
 * picks that token. choose_driver first turns away queries whose automaton, labels or conditions
 * rule this out, then finds live states and token depths by iterating over the transition table to
 * a fixpoint, and finally compares offsets by the summed estimates of their patterns.
 * error_free_condition supplies the eligibility test and estimated_positions the costs. The choice
 * goes out as a Driver, and a counter records each success.
 */
#include "zel/eval/selective.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cl/positional.h"
#include "zel/front/options.h"

namespace zel {

namespace {

// An unset variable and values other than "0" or "2" give 1, so "yes" or "02" leave the default in
// place.
int from_environment() {
  const char *value = getenv("ZEL_SELECTIVE");
  if (value == nullptr) return 1;
  return strcmp(value, "0") == 0 ? 0 : strcmp(value, "2") == 0 ? 2 : 1;
}

bool consuming(const AVStructure &p) {
  if (p.type == avs_token) return !p.token.lookahead;
  if (p.type == avs_matchall) return !p.matchall.lookahead;
  return false;
}

// Offsets are bits of a uint64_t, so 63 is the last one that fits.
constexpr int kMaxOffset = 63;

}  // namespace

// Conditions whose evaluation reads ids and reports no error.
bool error_free_condition(Constrainttree ct) {
  if (ct == nullptr) return true;
  switch (ct->type) {
    case const_node:
      return true;
    case idlist:
      return ct->idlist.label == nullptr && ct->idlist.attr != nullptr;
    case op_node: {
      const int op = ct->node.op_id;
      Constrainttree l = ct->node.left, r = ct->node.right;
      if (op == op_and || op == op_or || op == op_implies) {
        return l != nullptr && r != nullptr && error_free_condition(l) && error_free_condition(r);
      }
      if (op == op_not) return r == nullptr && error_free_condition(l);
      if (op == cmp_eq || op == cmp_ne) {
        return l != nullptr && r != nullptr && l->type == pa_ref && l->pa_ref.label == nullptr &&
               l->pa_ref.attr != nullptr && r->type == str_leaf && r->leaf.pat_type == CID;
      }
      return false;
    }
    // Node types not listed are refused, so a new one keeps its queries on the full evaluation
    // until it is added here.
    default:
      return false;
  }
}

int selective_evaluation = from_environment();
long long selective_runs = 0;
long long direct_runs = 0;
long long intersection_runs = 0;

// Answers n wherever nothing better is known, which keeps the result on the high side. With n =
// 1000 and sides estimated at 30 and 50, "and" gives 30 and "or" gives 80.
long long estimated_positions(Constrainttree ct, long long n) {
  if (ct == nullptr) return n;
  switch (ct->type) {
    case const_node:
      return ct->const_node.value ? n : 0;
    case idlist: {
      if (ct->idlist.attr == nullptr) return n;
      const long long f = ct->idlist.id_count > 0
                              ? cl_idlist2freq(ct->idlist.attr, ct->idlist.ids, ct->idlist.id_count)
                              : 0;
      if (f < 0) return n;
      // With n = 100 and f = 30, the plain list gives 30 and the negated one 70.
      return ct->idlist.negated ? std::max(0LL, n - f) : std::min(n, f);
    }
    case op_node: {
      const int op = ct->node.op_id;
      Constrainttree l = ct->node.left, r = ct->node.right;
      if (op == op_and && l != nullptr && r != nullptr) {
        return std::min(estimated_positions(l, n), estimated_positions(r, n));
      }
      if (op == op_or && l != nullptr && r != nullptr) {
        return std::min(n, estimated_positions(l, n) + estimated_positions(r, n));
      }
      if ((op == cmp_eq || op == cmp_ne) && l != nullptr && r != nullptr && l->type == pa_ref &&
          l->pa_ref.attr != nullptr && r->type == str_leaf && r->leaf.pat_type == CID) {
        const long long f = cl_id2freq(l->pa_ref.attr, r->leaf.value.number);
        if (f < 0) return n;
        return op == cmp_eq ? std::min(n, f) : std::max(0LL, n - f);
      }
      return n;
    }
    default:
      return n;
  }
}

bool choose_driver(EvalEnvironment *env, const std::vector<int> &initial, bool reads_labels,
                   long long range_positions, Driver *out) {
  if (!selective_evaluation || initial_matchlist_debug || debug_simulation || reads_labels ||
      env->global_constraint != nullptr || initial.empty()) {
    return false;
  }
  const DFA &dfa = env->dfa;
  const int states = dfa.N_States;
  // Keeps i a valid index into both the transition table and pattern_list.
  const int inputs = std::min(dfa.N_Inputs, env->last_pattern + 1);
  if (states <= 0 || dfa.Next_State == nullptr) return false;
  // All patterns are checked, not just the initial ones: a skipped start must not hide an error
  // that the full evaluation would have reported.
  for (int i = 0; i <= env->last_pattern; ++i) {
    const AVStructure &p = env->pattern_list[i];
    if (p.type == avs_token && !error_free_condition(p.token.constraint)) return false;
  }
  for (int i : initial) {
    const AVStructure &p = env->pattern_list[i];
    if (!consuming(p)) return false;  // tags, anchors, lookaheads
  }
  auto next = [&](int q, int i) {
    const int t = dfa.Next_State[q][i];
    return t >= 0 && t < states && t != dfa.E_State ? t : -1;
  };
  // States from which a final state can be reached.
  std::vector<char> alive(states, 0);
  for (int q = 0; q < states; ++q) alive[q] = dfa.Final[q] != 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int q = 0; q < states; ++q) {
      if (alive[q]) continue;
      for (int i = 0; i < inputs && !alive[q]; ++i) {
        const int t = next(q, i);
        if (t >= 0 && alive[t]) alive[q] = changed = true;
      }
    }
  }
  if (!alive[0]) return false;
  // Bit d of depth[q]: q is reached with d tokens consumed (d <= 63).
  std::vector<uint64_t> depth(states, 0);
  std::vector<char> reached(states, 0);
  depth[0] = 1;
  reached[0] = 1;
  // Loops in the automaton keep setting higher bits, but bits are only added and the shift drops
  // those past 63, so this ends. For [a] [b]* [c] the state after a gets bits 1, 2, 3 and so on.
  for (bool changed = true; changed;) {
    changed = false;
    for (int q = 0; q < states; ++q) {
      if (!reached[q]) continue;
      for (int i = 0; i < inputs; ++i) {
        const int t = next(q, i);
        if (t < 0 || !alive[t]) continue;
        const uint64_t d = consuming(env->pattern_list[i]) ? depth[q] << 1 : depth[q];
        // reached is kept apart from depth because a state that takes more than 63 tokens to reach
        // has no bit set.
        if (!reached[t] || (depth[t] | d) != depth[t]) {
          reached[t] = 1;
          depth[t] |= d;
          changed = true;
        }
      }
    }
  }
  // The fewest tokens an accepting path consumes (a path of none is no
  // match).
  int shortest = kMaxOffset + 1;
  for (int q = 0; q < states; ++q) {
    if (!reached[q] || !dfa.Final[q]) continue;
    const uint64_t d = depth[q] & ~uint64_t{1};
    if (d != 0) shortest = std::min(shortest, __builtin_ctzll(d));
  }
  const long long n = env->query_corpus != nullptr ? env->query_corpus->mother_size : 0;
  long long initial_cost = 0;
  for (int i : initial) {
    const AVStructure &p = env->pattern_list[i];
    initial_cost += p.type == avs_token
                        ? std::min(range_positions, estimated_positions(p.token.constraint, n))
                        : range_positions;
  }
  Driver best;
  long long best_cost = -1;
  // Accepting paths have tokens at offsets 0 to shortest - 1, so k stays below shortest. In [a]
  // [b]* [c] shortest is 2, and at k = 1 both b and c can be read, so the driver merges these two.
  for (int k = 1; k < shortest && k <= kMaxOffset; ++k) {
    std::vector<int> patterns;
    bool usable = true;
    for (int q = 0; q < states && usable; ++q) {
      if (!reached[q] || ((depth[q] >> k) & 1) == 0) continue;
      for (int i = 0; i < inputs; ++i) {
        const int t = next(q, i);
        if (t < 0 || !alive[t] || !consuming(env->pattern_list[i])) continue;
        if (env->pattern_list[i].type != avs_token) {
          usable = false;  // "[]" holds everywhere
          break;
        }
        patterns.push_back(i);
      }
    }
    if (!usable || patterns.empty()) continue;
    // A pattern can leave several states at the same depth; left in twice, it would be charged
    // twice.
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    long long cost = 0;
    for (int i : patterns) cost += estimated_positions(env->pattern_list[i].token.constraint, n);
    // The strict comparison keeps the smaller offset on a tie.
    if (best_cost < 0 || cost < best_cost) {
      best_cost = cost;
      best.offset = k;
      best.patterns = patterns;
    }
  }
  // Worth it only when the candidates are clearly fewer than the starts.
  if (best_cost < 0 || (selective_evaluation < 2 && best_cost * 2 >= initial_cost)) return false;
  // With an initial cost of 1000, a best cost of 499 gets here and 500 does not, unless the switch
  // is 2. *out is untouched when the result is false.
  ++selective_runs;
  *out = best;
  return true;
}

}  // namespace zel
