/*
 * Finds the end of the match the strategy prefers for a given start, by running the pattern
 * automaton over the corpus with all its paths side by side. The constructor turns an
 * environment's patterns and transitions into edges, tests and label slots. MatchFrom then keeps
 * two Levels, the configurations at the current token and at the next, and swaps them as it
 * advances; MatchStates does the same with bare states when labels, target and global constraint
 * play no part. simulator_for keeps a Simulator per environment, and simulate runs it over a
 * Matchlist, writing the results in place.
 */
#include "zel/eval/simulation.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cl/progress.h"
#include "cl/structural.h"
#include "zel/eval/constraint_eval.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/search_bounds.h"

namespace zel {

namespace {

// Transitions that hold between two calls of CheckForInterrupts.
constexpr long long kTransitionsPerPoll = 20000;
// Positions remembered per pure token pattern (a power of two).
constexpr int kCacheWidth = 256;

// A target is better when it is smaller; -1 (none) is worst.
bool better_target(int candidate, int current) {
  if (candidate < 0) return false;
  return current < 0 || candidate < current;
}

// The label slots a constraint reads (ref >= 0; "_" has none).
void collect_reads(Constrainttree ct, std::vector<int> *slots) {
  if (ct == nullptr) return;
  LabelEntry label = ct->type == pa_ref      ? ct->pa_ref.label
                     : ct->type == struc_ref ? ct->struc_ref.label
                     : ct->type == idlist    ? ct->idlist.label
                                             : nullptr;
  // Repeats are kept here; the constructor sorts the slots and drops duplicates.
  if (label != nullptr && label->ref >= 0) slots->push_back(label->ref);
  for_each_operand(ct, [slots](Constrainttree operand) { collect_reads(operand, slots); });
}

// Copies n label values.  Queries have a handful of labels (match and
// matchend at least): the small counts are copied inline, not by a call.
inline void copy_slots(int *to, const int *from, int n) {
  // The cases fall through to the smaller ones, so n = 3 copies slots 2, 1 and 0.
  switch (n) {
    case 4:
      to[3] = from[3];
      [[fallthrough]];
    case 3:
      to[2] = from[2];
      [[fallthrough]];
    case 2:
      to[1] = from[1];
      [[fallthrough]];
    case 1:
      to[0] = from[0];
      [[fallthrough]];
    case 0:
      return;
    default:
      memcpy(to, from, sizeof(int) * n);
  }
}

void sort_unique(std::vector<int> *v) {
  std::sort(v->begin(), v->end());
  v->erase(std::unique(v->begin(), v->end()), v->end());
}

}  // namespace

// ---- Configurations of one position --------------------------------------------------

void Simulator::Level::Init(int stride, int states, const std::vector<int> *key_slots,
                            int merge_slot) {
  stride_ = stride;
  key_slots_ = key_slots;
  merge_slot_ = merge_slot;
  // Without key slots the state alone identifies a configuration, so arrays indexed by state
  // replace the hash table. The table's size must be a power of two, because Find masks the hash
  // instead of dividing.
  if (key_slots->empty()) {
    by_state_.assign(states, 0);
    state_stamps_.assign(states, 0);
  } else {
    cells_.assign(64, 0);
    stamps_.assign(64, 0);
  }
  Clear();
}

void Simulator::Level::Clear() {
  count_ = 0;
  queue_.clear();
  head_ = 0;
  // Emptying needs no pass over the tables: a cell counts as filled only while its stamp equals
  // generation_. When the counter wraps to 0 the stamps are reset and 1 is used, since 0 marks a
  // cell never filled.
  if (++generation_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    std::fill(state_stamps_.begin(), state_stamps_.end(), 0);
    generation_ = 1;
  }
}

// Mixes just the state and the key slots, the fields SameKey compares. If the two disagreed, Add
// could store the same key twice.
uint32_t Simulator::Level::Hash(const int *config) const {
  uint32_t h = static_cast<uint32_t>(config[0]) * 0x9E3779B1u;
  for (int s : *key_slots_) h = (h ^ static_cast<uint32_t>(config[1 + s])) * 0x85EBCA77u;
  return h ^ (h >> 15);
}

bool Simulator::Level::SameKey(const int *a, const int *b) const {
  if (a[0] != b[0]) return false;
  for (int s : *key_slots_) {
    if (a[1 + s] != b[1 + s]) return false;
  }
  return true;
}

// Returns the index of the stored configuration with the same key, or -1. In hash mode a miss also
// leaves the free cell in *cell for Add; in state mode *cell is not written.
int Simulator::Level::Find(const int *config, size_t *cell) const {
  if (!state_stamps_.empty()) {
    const int state = config[0];
    return state_stamps_[state] == generation_ ? by_state_[state] : -1;
  }
  const size_t mask = cells_.size() - 1;
  size_t at = Hash(config) & mask;
  // Linear probing stops at the first cell not stamped in this generation. There is one to find
  // because Add keeps the table at most half full.
  for (; stamps_[at] == generation_; at = (at + 1) & mask) {
    if (SameKey(Config(cells_[at]), config)) return cells_[at];
  }
  *cell = at;
  return -1;
}

// Moves the stored configurations into a table twice the size. Their keys are already distinct, so
// each just needs a free cell and no comparison. The new stamps are all 0, which lets generation_
// restart at 1.
void Simulator::Level::Grow() {
  const size_t size = cells_.size() * 2;
  cells_.assign(size, 0);
  stamps_.assign(size, 0);
  generation_ = 1;
  for (int k = 0; k < count_; ++k) {
    size_t at = Hash(Config(k)) & (size - 1);
    while (stamps_[at] == generation_) at = (at + 1) & (size - 1);
    stamps_[at] = generation_;
    cells_[at] = k;
  }
}

// Returns false only when a new key would exceed kMaxConfigurations; a key already present
// succeeds even at the limit. config must not point into data_, which may be reallocated before
// config is read.
bool Simulator::Level::Add(const int *config) {
  size_t cell = 0;
  const int k = Find(config, &cell);
  if (k >= 0) {
    // The same future: only a smaller target is news, and then the
    // configuration is expanded again to pass it on.
    int *kept = &data_[static_cast<size_t>(k) * stride_];
    const int slot = 1 + merge_slot_;
    if (merge_slot_ >= 0 && better_target(config[slot], kept[slot])) {
      kept[slot] = config[slot];
      // A configuration still waiting will be expanded with the new target anyway, so it must not
      // enter the queue a second time.
      if (!queued_[k]) {
        queued_[k] = 1;
        queue_.push_back(k);
      }
    }
    return true;
  }
  if (count_ >= kMaxConfigurations) return false;
  const size_t offset = static_cast<size_t>(count_) * stride_;
  if (data_.size() < offset + stride_) data_.resize(std::max(data_.size() * 2, offset + stride_));
  data_[offset] = config[0];
  copy_slots(&data_[offset + 1], config + 1, stride_ - 1);
  if (queued_.size() <= static_cast<size_t>(count_)) queued_.resize(queued_.size() * 2 + 16);
  queued_[count_] = 1;
  queue_.push_back(count_);
  if (!state_stamps_.empty()) {
    state_stamps_[config[0]] = generation_;
    by_state_[config[0]] = count_++;
    return true;
  }
  stamps_[cell] = generation_;
  cells_[cell] = count_;
  // With 64 cells the 33rd configuration triggers the growth, since 66 exceeds 64.
  if (++count_ * 2 > static_cast<int>(cells_.size())) Grow();
  return true;
}

// ---- Setting up ---------------------------------------------------------------------------

bool Simulator::PollStopped() {
  // The stop flag, or else the interrupt check, is consulted once in 20000 calls.
  // EvaluationIsRunning is read on each call, but only when there is no stop flag; with one, the
  // flag alone decides.
  if (--until_poll_ == 0) {
    until_poll_ = kTransitionsPerPoll;
    if (stop_ != nullptr) {
      if (stop_->load(std::memory_order_relaxed)) return true;
    } else {
      CheckForInterrupts();
    }
  }
  return stop_ == nullptr && !EvaluationIsRunning;
}

// Prepares what stays the same from start to start. A slot is an index into a configuration's
// label values, with -1 for a label that is absent. matching_strategy and strict_regions are
// sampled here, so a later change does not reach an existing Simulator.
Simulator::Simulator(EvalEnvironment *env) : env_(env), until_poll_(kTransitionsPerPoll) {
  const DFA &dfa = env->dfa;
  corpus_size_ = env->query_corpus != nullptr ? env->query_corpus->mother_size : 0;
  slots_ = env->labels != nullptr ? env->labels->next_index : 0;
  auto slot_of = [](LabelEntry l) { return l != nullptr ? l->ref : -1; };
  match_slot_ = slot_of(env->match_label);
  matchend_slot_ = slot_of(env->matchend_label);
  target_slot_ = env->has_target ? slot_of(env->target_label) : -1;

  patterns_.resize(static_cast<size_t>(env->last_pattern + 1));
  int pure = 0;
  std::vector<int> reads;
  for (int i = 0; i <= env->last_pattern; ++i) {
    AVS avs = &env->pattern_list[i];
    PatternInfo &p = patterns_[i];
    p = PatternInfo{avs, true, 0, false, -1, false, -1};
    switch (avs->type) {
      case avs_token:
      case avs_matchall: {
        const bool token = avs->type == avs_token;
        p.lookahead = token ? avs->token.lookahead : avs->matchall.lookahead;
        // A lookahead tests a token without consuming it, so what follows is tested at the same
        // position.
        p.zero_width = p.lookahead;
        p.label_slot = slot_of(token ? avs->token.label : avs->matchall.label);
        p.target =
            target_slot_ >= 0 && (token ? avs->token.target_mark : avs->matchall.target_mark);
        if (token) {
          std::vector<int> own;
          collect_reads(avs->token.constraint, &own);
          // A constraint that reads no label depends on the position alone, so it gets a number
          // that selects its compiled test and its stretch of the position cache.
          if (own.empty()) p.cache = pure++;
          reads.insert(reads.end(), own.begin(), own.end());
        }
        break;
      }
      case avs_tag:
        // A closing tag belongs to the token just consumed: when token 8 is the next to read, a
        // closing tag is tested at 7 and an opening one at 8.
        p.offset = avs->tag.closing ? -1 : 0;
        break;
      case avs_anchor:
        p.offset = avs->anchor.closing ? -1 : 0;
        break;
    }
  }
  collect_reads(env->global_constraint, &reads);
  if (strict_regions && env->labels != nullptr) {
    for (LabelEntry l = symbol_table_new_iterator(env->labels, LAB_RDAT | LAB_DEFINED | LAB_USED);
         l != nullptr; l = symbol_table_iterator(l, LAB_RDAT | LAB_DEFINED | LAB_USED)) {
      if (l->ref >= 0) region_slots_.push_back(l->ref);
    }
  }
  // Blocked reads these slots, so they must be part of the key. Otherwise paths with different
  // values there would be merged although one may be blocked sooner.
  reads.insert(reads.end(), region_slots_.begin(), region_slots_.end());
  // The sorted order is also what the binary search for the target slot relies on.
  sort_unique(&reads);
  key_slots_ = reads;

  tests_.resize(pure);
  compiled_.assign(pure, 0);
  // Without key slots a level holds at most one configuration per state, so an automaton with
  // fewer states than kMaxConfigurations cannot reach the limit and its error message.
  thread_safe_ = key_slots_.empty() && env->global_constraint == nullptr && !debug_simulation &&
                 dfa.N_States < kMaxConfigurations;
  for (const PatternInfo &p : patterns_) {
    if (p.cache >= 0) compiled_[p.cache] = tests_[p.cache].Compile(p.avs->token.constraint, &views_);
    // A token test that did not compile goes through eval_bool and may use the shared position
    // cache, and tags and anchors go through eval_constraint, so a single such pattern clears the
    // flag.
    const bool safe = p.avs->type == avs_matchall || (p.cache >= 0 && compiled_[p.cache]);
    if (!safe) thread_safe_ = false;
  }

  edges_.resize(static_cast<size_t>(std::max(dfa.N_States, 0)));
  for (int q = 0; q < dfa.N_States; ++q) {
    // Dropping transitions into the error state here spares the matching loops from testing for
    // it.
    for (int i = 0; i < dfa.N_Inputs && i <= env->last_pattern; ++i) {
      const int t = dfa.Next_State[q][i];
      if (t != dfa.E_State && t >= 0 && t < dfa.N_States) edges_[q].push_back(Edge{i, t});
    }
  }

  // -1 marks an empty cell, so Holds must never be asked about position -1.
  cache_positions_.assign(static_cast<size_t>(pure) * kCacheWidth, -1);
  cache_values_.assign(cache_positions_.size(), 0);
  // The target is merged when no test reads it: then only its smallest
  // value matters.
  merge_slot_ =
      target_slot_ >= 0 && !std::binary_search(key_slots_.begin(), key_slots_.end(), target_slot_)
          ? target_slot_
          : -1;
  // A configuration is its state followed by slots_ label values, hence the stride of 1 + slots_.
  for (Level &level : levels_) level.Init(1 + slots_, dfa.N_States, &key_slots_, merge_slot_);

  // A token pattern into a final state ends a match on its own token, the
  // smallest end there is: the match of a first-winner strategy, and of
  // "longest" too when the state has no way on.  Labels read, a global
  // constraint or a target could set this path apart; then it is
  // simulated.
  states_only_ = key_slots_.empty() && env->global_constraint == nullptr && target_slot_ < 0 &&
                 !debug_simulation && dfa.N_States < kMaxConfigurations;
  for (const PatternInfo &p : patterns_) {
    // Tags, anchors and tokens that read labels have no cache number, and any of them rules out
    // MatchStates.
    if (p.avs->type != avs_matchall && p.cache < 0) states_only_ = false;
  }
  for (int k = 0; k < 2; ++k) {
    state_seen_[k].assign(static_cast<size_t>(std::max(dfa.N_States, 0)), 0);
    state_sets_[k].reserve(static_cast<size_t>(std::max(dfa.N_States, 0)));
  }
  immediate_.assign(patterns_.size(), 0);
  if (dfa.N_States > 0 && key_slots_.empty() && env->global_constraint == nullptr &&
      target_slot_ < 0 && !debug_simulation) {
    for (const Edge &edge : edges_[0]) {
      const PatternInfo &p = patterns_[edge.pattern];
      if (p.zero_width || !dfa.Final[edge.next]) continue;
      if (matching_strategy == LONGEST_MATCH && !edges_[edge.next].empty()) continue;
      immediate_[edge.pattern] = 1;
    }
  }
  in_.assign(slots_, -1);
  gc_.assign(slots_, -1);
  successor_.assign(1 + slots_, -1);
  // out_ points into successor_ just behind the state, so a test that writes labels through
  // out_tab_ fills in the next configuration directly. Resizing successor_ after this would leave
  // both pointers dangling.
  out_ = successor_.data() + 1;
  in_tab_ = RefTabBuffer{slots_, in_.data()};
  out_tab_ = RefTabBuffer{slots_, out_};
  gc_tab_ = RefTabBuffer{slots_, gc_.data()};
  longest_ = matching_strategy == LONGEST_MATCH;
}

// ---- One transition ----------------------------------------------------------------------

bool Simulator::Blocked(const int *slots, int cpos) const {
  // An unset slot is negative and blocks nothing. A slot holding 12 lets position 12 through and
  // blocks 13.
  for (int s : region_slots_) {
    if (slots[s] >= 0 && slots[s] < cpos) return true;
  }
  return false;
}

// Tests an initial pattern at a candidate start, with no label table. Unlike Test, it does not
// compare cpos with the corpus size.
bool Simulator::StartHolds(int p, int cpos) {
  const PatternInfo &info = patterns_[p];
  if (info.avs->type != avs_token) return true;
  if (info.cache >= 0 && compiled_[info.cache]) return tests_[info.cache].Holds(cpos);
  return eval_bool(info.avs->token.constraint, nullptr, cpos) != 0;
}

bool Simulator::Holds(const PatternInfo &p, int cpos) {
  if (compiled_[p.cache]) return tests_[p.cache].Holds(cpos);
  // Each pattern owns 256 cells, chosen by the low bits of the position. For cache number 2 and
  // position 1000 the cell is 512 + 232 = 744; position 1256 lands there too and simply replaces
  // the older entry.
  const size_t cell = static_cast<size_t>(p.cache) * kCacheWidth + (cpos & (kCacheWidth - 1));
  if (cache_positions_[cell] != cpos) {
    cache_values_[cell] = eval_bool(p.avs->token.constraint, nullptr, cpos) != 0;
    cache_positions_[cell] = cpos;
  }
  return cache_values_[cell] != 0;
}

// Decides whether p holds at cpos and, if it does, leaves the successor's labels in out_. The
// caller must have loaded the path's labels into in_ first. from_initial_list means the token's
// constraint is already known to hold, so it is not evaluated again.
bool Simulator::Test(const PatternInfo &p, int cpos, bool from_initial_list) {
  AVS avs = p.avs;
  const bool token = avs->type == avs_token;
  bool holds;
  if (token || avs->type == avs_matchall) {
    // A token that does not exist satisfies no pattern, not even a negated
    // one (a lookahead may look beyond the last token).
    if (cpos < 0 || cpos >= corpus_size_) return false;
    // The result depends on this path's labels, so it can be neither cached by position nor
    // compiled.
    if (token && !from_initial_list && p.cache < 0) {
      holds = eval_constraint(avs, cpos, &in_tab_, &out_tab_) != 0;
    } else {
      holds = !token || from_initial_list || Holds(p, cpos);
      if (holds) {
        // What eval_constraint does for a token that holds: its label is
        // the position.
        copy_slots(out_, in_.data(), slots_);
        // This has to follow the copy, which would otherwise bring back the label's old value.
        if (p.label_slot >= 0) out_[p.label_slot] = cpos;
      }
    }
  } else {
    holds = eval_constraint(avs, cpos, &in_tab_, &out_tab_) != 0;
  }
  if (holds && p.target) out_[target_slot_] = cpos;
  return holds;
}

bool Simulator::GlobalConstraintHolds(int end) {
  if (env_->global_constraint == nullptr) return true;
  // Evaluated on a copy: the constraint's auto-deletes do not reach the
  // path, which may go on.
  copy_slots(gc_.data(), out_, slots_);
  if (matchend_slot_ >= 0) gc_[matchend_slot_] = end;
  return eval_bool(env_->global_constraint, &gc_tab_, -1) != 0;
}

void Simulator::Win(int start, int end, int target) {
  if (end < start) return;  // zero-width elements only: ends before it begins
  if (debug_simulation) fprintf(stderr, "Winning cpos found at %d\n", end);
  const bool first = best_end_ < 0;
  // A better end brings its own target along, even a larger one; the smaller target counts only
  // between equal ends. Ends 9 and then 7 leave 9 under "longest" and 7 otherwise.
  if (first || (longest_ ? end > best_end_ : end < best_end_)) {
    best_end_ = end;
    best_target_ = target;
  } else if (end == best_end_ && better_target(target, best_target_)) {
    best_target_ = target;
  }
}

// ---- One start ------------------------------------------------------------------------------

Simulator::Outcome Simulator::MatchFrom(int start, int offset, int initial_state, int initial,
                                        int bound, MatchResult *result) {
  const DFA &dfa = env_->dfa;
  // A non-negative initial names the pattern whose list supplied the start and restricts the first
  // step to it; a negative one allows all edges.
  if (initial_state < 0 || initial_state >= dfa.N_States) return kNoMatch;
  if (initial >= 0 && initial_state == 0 && offset == 0 && immediate_[initial]) {
    // The caller knows the pattern holds at start (its initial list).
    *result = MatchResult{start, -1};
    return kMatch;
  }
  best_end_ = best_target_ = -1;
  // MatchStates takes no offset, so a shifted origin has to go through the general loop.
  if (states_only_ && offset == 0) return MatchStates(start, initial_state, initial, bound, result);
  Level *current = &levels_[0], *next = &levels_[1];
  current->Clear();
  next->Clear();
  const int origin = start + offset;
  successor_[0] = initial_state;
  std::fill(successor_.begin() + 1, successor_.end(), -1);
  if (match_slot_ >= 0) out_[match_slot_] = origin;
  current->Add(successor_.data());
  bool first_step = true;

  for (int c = origin;; ++c) {
    // Zero-width edges add to current while it is being drained, so this goes on until no
    // configuration at token c is waiting.
    while (current->HasQueued()) {
      const int k = current->PopQueued();
      const int *from = current->Config(k);
      const int q = from[0];
      // The state and labels are copied out before any edge is followed, because Add may
      // reallocate current's storage and leave from dangling.
      copy_slots(in_.data(), from + 1, slots_);
      // Only the start configuration's first expansion is restricted to initial. After a
      // zero-width first pattern, the configurations it adds at the same token may use all their
      // edges.
      const bool initial_step = first_step;
      first_step = false;
      for (const Edge &edge : edges_[q]) {
        if (initial_step && initial >= 0 && edge.pattern != initial) continue;
        const PatternInfo &p = patterns_[edge.pattern];
        // A zero-width step leaves token c unread, so a match completed by it ends at c - 1.
        const int end = p.zero_width ? c - 1 : c;
        // A first-winner strategy needs no path that can only end later.
        if (!longest_ && best_end_ >= 0 && end > best_end_) continue;
        const int cpos = c + p.offset;
        // With a bound of 20, a lookahead may still look at 21, and a closing tag met at c = 21
        // passes because its cpos is 20.
        if (cpos > bound && !(p.lookahead && cpos == bound + 1)) continue;
        if (Blocked(in_.data(), cpos)) continue;
        if (!Test(p, cpos, initial_step && initial >= 0)) {
          // A false result can also mean that evaluation was aborted inside the test; carrying on
          // would decide the match from incomplete paths.
          if (stop_ == nullptr && !EvaluationIsRunning) return kStopped;
          continue;
        }
        if (debug_simulation) {
          fprintf(stderr, "Transition %d --%d-> %d  (pattern %d TRUE at cpos=%d)\n", q,
                  edge.pattern, edge.next, edge.pattern, cpos);
        }
        if (PollStopped()) return kStopped;
        // Reaching a final state records a candidate but does not end the path, which is still
        // added below so that it can lead to a longer match.
        if (dfa.Final[edge.next]) {
          const bool holds = GlobalConstraintHolds(end);
          // An abort during the global constraint must be noticed before its result is used.
          if (stop_ == nullptr && !EvaluationIsRunning) return kStopped;
          if (holds) Win(start, end, target_slot_ >= 0 ? out_[target_slot_] : -1);
        }
        successor_[0] = edge.next;  // its labels are out_ already
        Level *to = p.zero_width ? current : next;
        if (!to->Add(successor_.data())) {
          zelmessage(ZEL_MSG_ERROR,
                     "Query evaluation aborted: more than %d different label assignments at "
                     "corpus position %d.",
                     kMaxConfigurations, c);
          abort_evaluation();
          return kStopped;
        }
      }
    }
    // Every end up to c - 1 is known now.
    const bool done = !longest_ && best_end_ >= 0 && best_end_ <= c - 1;
    // A match ending at c needs one more round: at c + 1 a zero-width edge also ends at c and may
    // bring a smaller target. The search therefore stops only once best_end_ is c - 1 or less.
    if (done || next->size() == 0) break;
    std::swap(current, next);
    next->Clear();
  }
  if (debug_simulation) {
    fprintf(stderr, "NFA sim terminated. Winner %d, running states %d\n", best_end_, next->size());
  }
  if (best_end_ < 0) return kNoMatch;
  *result = MatchResult{best_end_, best_target_};
  return kMatch;
}

Simulator::Outcome Simulator::MatchStates(int start, int initial_state, int initial, int bound,
                                          MatchResult *result) {
  const DFA &dfa = env_->dfa;
  // Why this is fast: a configuration is a state, a level a list of
  // states with a stamp per state; nothing is copied per transition.
  if (state_generation_ >= UINT32_MAX - 2) {
    // Stamps left by earlier starts must go when the counter restarts, or a state could look as if
    // it had already been seen.
    for (auto &seen : state_seen_) std::fill(seen.begin(), seen.end(), 0);
    state_generation_ = 0;
  }
  int cur = 0;
  // Braced initialisers are evaluated left to right, so the two levels get different stamps.
  uint32_t stamp[2] = {++state_generation_, ++state_generation_};
  state_sets_[0].clear();
  state_sets_[1].clear();
  state_sets_[0].push_back(initial_state);
  state_seen_[0][initial_state] = stamp[0];
  bool first_step = true;
  for (int c = start;; ++c) {
    std::vector<int> &here = state_sets_[cur];
    std::vector<int> &there = state_sets_[cur ^ 1];
    std::vector<uint32_t> &seen_here = state_seen_[cur];
    std::vector<uint32_t> &seen_there = state_seen_[cur ^ 1];
    // Zero-width edges append to here while it is being walked, so the loop goes by index and
    // reads the size afresh each time.
    for (size_t k = 0; k < here.size(); ++k) {
      const int q = here[k];
      const bool initial_step = first_step;
      first_step = false;
      for (const Edge &edge : edges_[q]) {
        if (initial_step && initial >= 0 && edge.pattern != initial) continue;
        const PatternInfo &p = patterns_[edge.pattern];
        const int end = p.zero_width ? c - 1 : c;
        if (!longest_ && best_end_ >= 0 && end > best_end_) continue;
        if (c > bound && !(p.lookahead && c == bound + 1)) continue;
        // Does the range check that Test makes in the general loop. c needs no offset because only
        // token patterns and "[]" occur on this route.
        if (c < 0 || c >= corpus_size_) continue;
        if (p.avs->type == avs_token && !(initial_step && initial >= 0) && !Holds(p, c)) {
          if (stop_ == nullptr && !EvaluationIsRunning) return kStopped;
          continue;
        }
        if (PollStopped()) return kStopped;
        if (dfa.Final[edge.next]) Win(start, end, -1);
        if (p.zero_width) {
          // Adding a state once per level is also what ends a cycle of zero-width edges.
          if (seen_here[edge.next] != stamp[cur]) {
            seen_here[edge.next] = stamp[cur];
            here.push_back(edge.next);
          }
        } else if (seen_there[edge.next] != stamp[cur ^ 1]) {
          seen_there[edge.next] = stamp[cur ^ 1];
          there.push_back(edge.next);
        }
      }
    }
    const bool done = !longest_ && best_end_ >= 0 && best_end_ <= c - 1;
    if (done || there.empty()) break;
    here.clear();
    // The finished list is emptied and restamped before it becomes the next level. With the old
    // stamp, its former states would count as already added and be lost.
    stamp[cur] = ++state_generation_;
    cur ^= 1;
  }
  if (best_end_ < 0) return kNoMatch;
  *result = MatchResult{best_end_, -1};
  return kMatch;
}

// ---- Scratch per environment -------------------------------------------------------------

Simulator &simulator_for(EvalEnvironment *env) {
  struct Cached {
    std::unique_ptr<Simulator> simulator;
    unsigned generation = 0;
  };
  // The simulators outlive the call, so their buffers and cached test results carry over from one
  // use to the next. Two runs on one environment share the same scratch space and must not
  // overlap.
  static Cached cache[MAXENVIRONMENT];
  // env has to be an element of the Environment array, since its index is taken by pointer
  // difference.
  const int index = static_cast<int>(env - Environment);
  Cached &c = cache[index];
  // Edges, slots and cached results describe the environment as it was when the Simulator was
  // built, so a different generation number forces a new one.
  if (c.simulator == nullptr || c.generation != environment_generation[index]) {
    c.simulator = std::make_unique<Simulator>(env);
    c.generation = environment_generation[index];
  }
  return *c.simulator;
}

}  // namespace zel

// Takes the starts from matchlist and fills in the ends and targets, keeping the list's length: an
// entry without a match becomes -1. A positive *counter is the number of matches still wanted, 0
// means no more, and a negative one sets no limit.
void simulate(Matchlist *matchlist, int *counter, int initial_state, int offset, int *, int *,
              RefTab *, RefTab *, int initial_pattern) {
  EvalEnvironment *env = evalenv;
  if (env == nullptr || env->query_corpus == nullptr || env->query_corpus->size <= 0 ||
      env->query_corpus->range == nullptr) {
    zel::eval_internal_error("evalenv->query_corpus && evalenv->query_corpus->size > 0");
    return;
  }
  if (matchlist->start == nullptr || matchlist->end == nullptr) {
    zel::eval_internal_error("matchlist->start && matchlist->end");
    return;
  }
  // A final start state would accept without taking a transition, and wins are recorded only on
  // transitions. An error state of 0 would make the start state itself the dead one.
  if (env->dfa.Final == nullptr || env->dfa.Final[0] || env->dfa.E_State == 0) {
    zel::eval_internal_error("!evalenv->dfa.Final[0] && evalenv->dfa.E_State");
    return;
  }
  zel::Simulator &simulator = zel::simulator_for(env);
  CorpusList *corpus = env->query_corpus;
  const bool show_progress = progress_bar && env->aligned == nullptr;
  // rp only moves forward through the corpus ranges, so the starts must be in ascending order. One
  // that fell back before the current range would be dropped as a non-match.
  int rp = 0, shown = -1;
  for (int i = 0; i < matchlist->tabsize; ++i) {
    const int s = matchlist->start[i];
    bool found = false;
    zel::MatchResult match{-1, -1};
    // Once the counter is used up or evaluation has stopped, the remaining entries still pass
    // through the loop and are set to -1.
    if (*counter != 0 && EvaluationIsRunning && s >= 0) {
      if (show_progress) {
        // Rounds to the nearest percent: entry 1 of 8 gives 104 / 8 = 13. The long long factor
        // keeps the product from overflowing on large lists.
        const int percent =
            static_cast<int>((i * 100LL + matchlist->tabsize / 2) / matchlist->tabsize);
        if (percent > shown) progress_bar_percentage(0, 0, shown = percent);
      }
      while (rp < corpus->size && s > corpus->range[rp].end) ++rp;
      if (rp < corpus->size && s >= corpus->range[rp].start) {
        int bound = calculate_rightboundary(corpus, s, env->search_context);
        if (bound < 0) {
          if (debug_simulation) fprintf(stderr, "  ... not within selected boundary\n");
        } else {
          env->rp = rp;
          // A match may not run out of the range it starts in: a boundary of 140 in a range ending
          // at 120 becomes 120.
          bound = std::min(bound, corpus->range[rp].end);
          found = simulator.MatchFrom(s, offset, initial_state, initial_pattern, bound, &match) ==
                  zel::Simulator::kMatch;
        }
      }
    }
    if (found) {
      matchlist->end[i] = match.end;
      // Only positive counts go down, so a negative counter never reaches the 0 that ends the
      // search.
      if (*counter > 0) --*counter;
    } else {
      matchlist->start[i] = matchlist->end[i] = -1;
    }
    if (matchlist->target != nullptr) matchlist->target[i] = found ? match.target : -1;
  }
}
