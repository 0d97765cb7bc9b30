/*
 * Filters a matchlist through the constraint environments one after another. Each entry still
 * alive is mapped to a target region, and a search of that region decides whether it stays. The
 * search data of an environment is prepared on first use and kept until environment_generation
 * changes; Search relies on a Prepare that succeeded. EvaluationIsRunning and evaluation_failed
 * are the shared flags by which an interrupt and an error end the work, so they are tested again
 * after steps that may change them.
 */
#include "zel/eval/alignment_constraints.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "cl/alignment.h"
#include "zel/eval/evaltree.h"
#include "zel/eval/initial_lists.h"
#include "zel/eval/simulation.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/output/messages.h"
#include "zel/results/search_bounds.h"

namespace zel {

namespace {

// The smallest position >= p of set (inside ranges), or -1.
int next_member(const PositionSet &set, const RangeList &ranges, int p) {
  // A plain set is answered from its sorted list alone. An inverted set lists the positions it
  // lacks, so its members have to be derived from the ranges.
  const std::vector<int> &listed = set.positions;
  if (!set.inverted) {
    auto it = std::lower_bound(listed.begin(), listed.end(), p);
    return it == listed.end() ? -1 : *it;
  }
  const std::vector<Range> &r = ranges.ranges();
  // Starts at the first range ending at or after p. With ranges 0..4 and 10..14, excluded
  // positions 3 and 4, and p = 3, q steps to 5, leaves the first range, and the second yields 10.
  auto range = std::lower_bound(r.begin(), r.end(), p,
                                [](const Range &x, int cpos) { return x.end < cpos; });
  for (; range != r.end(); ++range) {
    int q = std::max(p, range->start);
    auto skip = std::lower_bound(listed.begin(), listed.end(), q);
    while (skip != listed.end() && *skip == q && q <= range->end) {
      ++q;
      ++skip;
    }
    if (q <= range->end) return q;
  }
  return -1;
}

// The search of one alignment constraint's query in aligned regions: the
// starts of its initial patterns over the aligned corpus, computed once
// per query.
class AlignedSearch {
 public:
  enum Outcome { kNone = 0, kFound = 1, kStopped = -1 };

  // false after an error of the query (reported, evaluation stopped) or
  // an interrupt.
  bool Prepare(EvalEnvironment *env);
  // Whether a match of the query starts in t1 .. t2.
  Outcome Search(int t1, int t2);

 private:
  struct Initial {
    int pattern;
    PositionSet set;
  };

  EvalEnvironment *env_ = nullptr;
  std::unique_ptr<RangeList> ranges_;
  std::vector<Initial> initial_;
};

bool AlignedSearch::Prepare(EvalEnvironment *env) {
  env_ = env;
  initial_.clear();
  CorpusList *corpus = env->query_corpus;
  const DFA &dfa = env->dfa;
  if (corpus == nullptr) return eval_internal_error("evalenv->query_corpus");
  if (dfa.Next_State == nullptr || dfa.Final == nullptr || dfa.N_States <= 0) {
    return eval_internal_error("evalenv->dfa");
  }
  // State 0 is where matching starts, so a final state 0 accepts zero tokens.
  if (dfa.Final[0]) {
    return evaluation_error(
        "Query matches empty string, evaluation aborted (otherwise whole corpus would be "
        "matched)\n");
  }
  ranges_ = std::make_unique<RangeList>(corpus);
  // initial_ stays empty here, which makes every later Search return kNone.
  if (corpus->size <= 0 || corpus->range == nullptr) return true;  // nothing can match
  for (int i = 0; i < dfa.N_Inputs; ++i) {
    // A pattern that leads from the start state straight to the error state cannot begin a match,
    // so it needs no list.
    if (dfa.Next_State[0][i] == dfa.E_State) continue;
    Initial initial;
    initial.pattern = i;
    if (!pattern_positions(&env->pattern_list[i], corpus, *ranges_, &initial.set)) {
      // Tells an error from an interrupt: with the running flag cleared and no failure recorded,
      // the query was interrupted and nothing is reported.
      if (EvaluationIsRunning || evaluation_failed) {
        zelmessage(ZEL_MSG_ERROR,
                   "Problems while computing initial matchlist for pattern %d. Aborted.\n", i);
        abort_evaluation();
      }
      initial_.clear();
      return false;
    }
    initial_.push_back(std::move(initial));
  }
  return true;
}

AlignedSearch::Outcome AlignedSearch::Search(int t1, int t2) {
  CorpusList *corpus = env_->query_corpus;
  Simulator &simulator = simulator_for(env_);
  for (int p = t1; p <= t2;) {
    if (!EvaluationIsRunning) return kStopped;
    // INT_MAX survives when no list has a member from p on, so the comparison with t2 also covers
    // exhausted lists.
    int next = INT_MAX;
    for (const Initial &initial : initial_) {
      const int m = next_member(initial.set, *ranges_, p);
      if (m >= 0 && m < next) next = m;
    }
    if (next > t2) return kNone;
    // The range of the query corpus that holds next.
    const Range *first = corpus->range, *last = corpus->range + corpus->size;
    // Picks the last range starting at or before next. With ranges 0..4 and 10..14, next = 12
    // selects the second; next = 7 selects the first, whose end then fails the test below.
    const Range *range = std::upper_bound(first, last, next,
                                          [](int cpos, const Range &x) { return cpos < x.start; }) -
                         1;
    if (range >= first && range->end >= next) {
      int bound = calculate_rightboundary(corpus, next, env_->search_context);
      if (bound >= 0) {
        // A match must not run past the corpus range it starts in, even if the search context
        // reaches further.
        bound = std::min(bound, range->end);
        env_->rp = static_cast<int>(range - first);
        for (const Initial &initial : initial_) {
          // Several patterns can share a start, but one whose set lacks next would waste a
          // simulation.
          if (next_member(initial.set, *ranges_, next) != next) continue;
          MatchResult match;
          switch (simulator.MatchFrom(next, 0, 0, initial.pattern, bound, &match)) {
            case Simulator::kMatch:
              return kFound;
            case Simulator::kStopped:
              return kStopped;
            case Simulator::kNoMatch:
              break;
          }
        }
      }
    }
    p = next + 1;
  }
  return kNone;
}

// The search of environment index envidx, prepared for the query it holds
// now; NULL when it could not be prepared.
AlignedSearch *search_for(int envidx) {
  struct Cached {
    AlignedSearch search;
    unsigned generation = 0;
    bool ready = false;
  };
  static Cached cache[MAXENVIRONMENT];
  Cached &c = cache[envidx];
  // A failed preparation leaves ready false, so the next call tries again even if the generation
  // is unchanged.
  if (!c.ready || c.generation != environment_generation[envidx]) {
    c.ready = c.search.Prepare(&Environment[envidx]);
    c.generation = environment_generation[envidx];
    if (!c.ready) return nullptr;
  }
  return &c.search;
}

// The aligned region of source positions start .. end in *t1 .. *t2;
// false when it cannot be resolved.
bool aligned_region(Attribute *alignment, int start, int end, int *t1, int *t2) {
  int source_start, source_end, target_start, target_end;
  const int first = cl_cpos2alg(alignment, start);
  if (first < 0 ||
      !cl_alg2cpos(alignment, first, &source_start, &source_end, &target_start, &target_end)) {
    return false;
  }
  *t1 = target_start;
  const int last = end == start ? first : cl_cpos2alg(alignment, end);
  if (last < 0) return false;
  if (last != first &&
      !cl_alg2cpos(alignment, last, &source_start, &source_end, &target_start, &target_end)) {
    return false;
  }
  *t2 = target_end;
  // Crossing beads can reverse the region: a start bead with target 20..25 and an end bead with
  // target 5..9 give 20..9, which is refused.
  return *t1 >= 0 && *t2 >= 0 && *t2 >= *t1;
}

// Marks the entry in place, leaving tabsize and the other indexes alone; later environments skip
// it by its negative start.
void delete_entry(Matchlist *list, int i) {
  list->start[i] = -1;
  if (list->end != nullptr) list->end[i] = -1;
}

}  // namespace

}  // namespace zel

void check_alignment_constraints(Matchlist *matchlist) {
  if (eep <= 0 || matchlist == nullptr || matchlist->start == nullptr) return;
  // Clears the effect of an earlier interrupt, which would otherwise stop the search at once.
  EvaluationIsRunning = 1;
  EvalEnvironment *saved = evalenv;
  for (int e = 1; e <= eep && !zel::evaluation_failed; ++e) {
    EvalEnvironment *env = &Environment[e];
    if (env->aligned == nullptr) {
      zel::eval_internal_error("Environment[envp].aligned");
      break;
    }
    evalenv = env;
    zel::AlignedSearch *search = EvaluationIsRunning ? zel::search_for(e) : nullptr;
    if (zel::evaluation_failed) break;
    // Matches in one bead share their region: its outcome is reused.
    int last_t1 = -1, last_t2 = -1;
    bool last_found = false;
    for (int i = 0; i < matchlist->tabsize; ++i) {
      const int start = matchlist->start[i];
      if (start < 0) continue;
      const int end = matchlist->end != nullptr ? matchlist->end[i] : start;
      int t1 = -1, t2 = -1;
      if (!zel::aligned_region(env->aligned, start, end, &t1, &t2)) {
        zel::delete_entry(matchlist, i);
        continue;
      }
      if ((i & 1023) == 0) CheckForInterrupts();
      bool found = false;
      // The initial -1 values cannot equal a resolved region, whose bounds are never negative.
      if (t1 == last_t1 && t2 == last_t2) {
        found = last_found;
      } else if (search != nullptr && EvaluationIsRunning) {
        const zel::AlignedSearch::Outcome outcome = search->Search(t1, t2);
        if (zel::evaluation_failed) break;
        found = outcome == zel::AlignedSearch::kFound;
        // A stopped search proves nothing about the region, so its outcome must not be reused for
        // the next entry.
        if (outcome != zel::AlignedSearch::kStopped) {
          last_t1 = t1;
          last_t2 = t2;
          last_found = found;
        }
      }
      // Deletes on found = false with a plain constraint and on found = true with a negated one.
      if (found == (env->negated != 0)) zel::delete_entry(matchlist, i);
    }
  }
  evalenv = saved;
  // Reached with the flag cleared but no failure only after an interrupt; errors skip this
  // message.
  if (!EvaluationIsRunning && !zel::evaluation_failed) {
    zelmessage(ZEL_MSG_INFO, "Evaluation interruted: results may be incomplete.");
    if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
  }
}
