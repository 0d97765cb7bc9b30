// Simulation of a query's automaton from one start position.
//
// A match is a path through the automaton of the query (zel/eval/automaton.h)
// from its start state to a final state: each transition is a pattern of
// the pattern list that holds where it is tested; token patterns consume
// the token, tags, anchors and lookahead patterns test without moving.
// Every path carries its own label values (zel/front/labels.h): a token
// pattern sets its label, a target mark the target, structure tags the
// region-end labels of "StrictRegions", reading a label with "~" resets
// it.  A path is accepting when its last transition enters a final state
// and the global constraint holds there, with "matchend" set to the end;
// the end is the last token the path consumed, so a path of zero-width
// patterns only ends before it starts and is no match.
//
// The match from a start is the accepting path with the smallest end
// ("traditional", "shortest", "standard") or the largest ("longest").
// Of the accepting paths with that end, the match takes the smallest
// target any of them marks (none when none marks one).  Only positions up
// to the right boundary (the search context, at most the end of the range)
// are tested, a lookahead pattern also one beyond.
//
// The simulation advances position by position and keeps, per position,
// the set of distinct configurations (automaton state, label values that a
// later test reads).  Two paths that reach the same configuration have the
// same future, so one of them is kept (with the smaller target); paths with
// different label values are both kept, so that a test or a global
// constraint over labels sees every assignment the query's meaning allows.
// Zero-width transitions are closed over at one position; since a
// configuration is kept only once per position, repetitions of zero-width
// patterns end by themselves.  More than kMaxConfigurations configurations
// at one position stop the query with an error.
//
// Why this is fast: nothing is allocated per start or per transition (the
// configuration tables and label tables are reused, cleared by bumping a
// generation number); the first transition of a token pattern taken from
// its initial list is not evaluated again; a token pattern that reads no
// label is evaluated once per position and the outcome reused by every
// state and every start whose window covers it; transitions are followed
// from per-state edge lists, not by scanning all patterns; and a
// first-winner strategy prunes every path that can only end after the best
// end found.
//
// Interrupts: CheckForInterrupts is called every 20000 transitions that
// hold; a cleared EvaluationIsRunning ends the simulation.  A simulator
// running on a worker thread polls a stop flag instead (UseStopFlag).

#ifndef ZEL_EVAL_SIMULATION_H_
#define ZEL_EVAL_SIMULATION_H_

#include "zel/eval/evaltree.h"
#include "zel/results/matchlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Runs the automaton of evalenv from every start of matchlist (which has
// starts and ends, ascending) and writes the end (and, with a target
// array, the target) of its match, or deletes the entry (-1) when it has
// none or lies outside the ranges of evalenv's query corpus.  initial_state
// is where a path begins (at start + offset); initial_pattern is the
// pattern of the first transition, or -1 to try every one.  *counter
// limits the matches (-1: no limit) and is decreased for each one; once it
// reaches 0, or the query stops, the remaining entries are deleted.
// state_vector, target_vector and the label-table arrays are the caller's
// scratch space and are not needed by this matcher, which keeps its own
// (one per environment and query run).  REQUIRES: evalenv with an automaton
// whose start state is not final, and a query corpus with ranges.
void simulate(Matchlist *matchlist, int *counter, int initial_state, int offset, int *state_vector,
              int *target_vector, RefTab *reftab_vector, RefTab *reftab_target_vector,
              int initial_pattern);

#ifdef __cplusplus
}  // extern "C"

#include <atomic>
#include <cstdint>
#include <vector>

#include "zel/eval/token_tests.h"

namespace zel {

// Configurations kept at one position before the query is refused.
constexpr int kMaxConfigurations = 1 << 16;

// The match of one start.
struct MatchResult {
  int end;
  int target;  // -1: none
};

class Simulator {
 public:
  // The simulator of env's automaton, patterns and labels.  REQUIRES: the
  // automaton is built; env outlives the simulator and does not change.
  explicit Simulator(EvalEnvironment *env);
  Simulator(const Simulator &) = delete;
  Simulator &operator=(const Simulator &) = delete;

  enum Outcome { kNoMatch = 0, kMatch = 1, kStopped = -1 };

  // The match of the paths that begin in initial_state at start + offset
  // with the pattern initial (-1: any), testing tokens up to bound.  The
  // caller sets env->rp to the range of start.  kStopped when the query was
  // interrupted or stopped by an error.
  Outcome MatchFrom(int start, int offset, int initial_state, int initial, int bound,
                    MatchResult *result);

  EvalEnvironment *environment() const { return env_; }

  // Whether MatchFrom may run on a worker thread: every pattern is a token
  // pattern with a compiled test (token_tests.h) or "[]", no label is
  // read, there is no global constraint and no debug output.  Such a
  // simulation calls nothing but the compiled tests and reports no error.
  bool ThreadSafe() const { return thread_safe_; }
  // Whether some test, the global constraint or a region check reads a
  // label (then paths with different label values are kept apart).
  bool ReadsLabels() const { return !key_slots_.empty(); }
  // From now on MatchFrom polls no interrupts and reads no global flag:
  // it ends with kStopped once *stop is set.  REQUIRES: ThreadSafe().
  void UseStopFlag(const std::atomic<bool> *stop) { stop_ = stop; }
  // Whether initial-list pattern p holds at cpos as the start of a match
  // (every label unset).  REQUIRES: p is a token pattern that reads no
  // label, or "[]"; the interpreter's thread.
  bool StartHolds(int p, int cpos);
  // Whether a match that begins with pattern p is its own token, known
  // without a simulation.
  bool Immediate(int p) const { return immediate_[p] != 0; }

 private:
  struct Edge {
    int pattern;
    int next;
  };
  struct PatternInfo {
    AVS avs;
    bool zero_width;
    int offset;      // -1: tested at the position before (end tags, closing anchors)
    bool lookahead;  // may be tested one beyond the boundary
    int label_slot;  // token and match-all patterns: the label they set, or -1
    bool target;     // sets the target
    int cache = -1;  // pure token pattern: its row of the outcome cache
  };

  // The configurations of one position: state and label values, in a flat
  // table, with an index over the state and the label values that matter
  // (by state alone when no label value does), and a queue of those still
  // to be expanded.
  class Level {
   public:
    // key_slots: the label slots in the key; merge_slot: the slot of the
    // target, merged into an equal configuration, or -1.
    void Init(int stride, int states, const std::vector<int> *key_slots, int merge_slot);
    void Clear();
    // Adds the configuration, or merges it (smaller target) into an equal
    // one.  false when the level is full.
    bool Add(const int *config);
    bool HasQueued() const { return head_ < queue_.size(); }
    int PopQueued() {
      const int k = queue_[head_++];
      queued_[k] = 0;
      return k;
    }
    const int *Config(int k) const { return &data_[static_cast<size_t>(k) * stride_]; }
    int size() const { return count_; }

   private:
    uint32_t Hash(const int *config) const;
    bool SameKey(const int *a, const int *b) const;
    // The configuration equal to config, or -1 and in *cell where it goes.
    int Find(const int *config, size_t *cell) const;
    void Grow();

    int stride_ = 1;
    const std::vector<int> *key_slots_ = nullptr;
    int merge_slot_ = -1;
    int count_ = 0;
    std::vector<int> data_;
    std::vector<int> cells_;        // hashed: config number per index cell
    std::vector<uint32_t> stamps_;  // a cell is in use when its stamp is generation_
    std::vector<int> by_state_;     // unhashed: config number per state
    std::vector<uint32_t> state_stamps_;
    uint32_t generation_ = 1;
    std::vector<int> queue_;
    std::vector<char> queued_;  // per configuration: waiting in queue_
    size_t head_ = 0;
  };

  // Whether pattern p holds at cpos for the path whose labels are in_; its
  // effects go to out_.  A token pattern from its initial list is not
  // evaluated again.
  bool Test(const PatternInfo &p, int cpos, bool from_initial_list);
  // The cached outcome of pure token pattern p at cpos.
  bool Holds(const PatternInfo &p, int cpos);
  // Counts a transition that held and, every kTransitionsPerPoll of them,
  // polls for a stop (the workers' flag, else the interrupt hook); true
  // when the run must stop.
  bool PollStopped();
  bool GlobalConstraintHolds(int end);
  // MatchFrom for a query whose configurations are its states alone (no
  // label read, no target, no global constraint, token patterns only).
  Outcome MatchStates(int start, int initial_state, int initial, int bound, MatchResult *result);
  void Win(int start, int end, int target);
  bool Blocked(const int *slots, int cpos) const;

  EvalEnvironment *env_;
  int corpus_size_;
  int slots_;       // label slots
  int match_slot_;  // "match", or -1
  int matchend_slot_;
  int target_slot_;                // "target" when the query marks one, else -1
  std::vector<int> key_slots_;     // label slots that later tests read
  int merge_slot_ = -1;            // the target's slot when no test reads it
  std::vector<int> region_slots_;  // "StrictRegions" region-end labels that end tags check
  std::vector<std::vector<Edge>> edges_;
  std::vector<PatternInfo> patterns_;
  std::vector<int> cache_positions_;  // pure pattern outcomes, kCacheWidth per pattern
  std::vector<char> cache_values_;
  Level levels_[2];
  // Label tables: the expanded configuration's, the global constraint's;
  // a successor's is part of successor_ (its state, then its labels).
  std::vector<int> in_, gc_, successor_;
  int *out_ = nullptr;  // successor_.data() + 1
  RefTabBuffer in_tab_, out_tab_, gc_tab_;
  long long until_poll_;  // transitions that hold before the next poll
  // Per pattern: a path that begins with it is accepted at once, and
  // nothing can give the start another match or a target.
  std::vector<char> immediate_;
  bool states_only_ = false;
  std::vector<int> state_sets_[2];  // MatchStates: the states of two positions
  std::vector<uint32_t> state_seen_[2];
  uint32_t state_generation_ = 0;
  std::vector<TokenTest> tests_;      // per cache row
  TokenTest::Views views_;            // the compressed streams they read
  std::vector<char> compiled_;        // per cache row: tests_ holds it
  bool thread_safe_ = false;
  const std::atomic<bool> *stop_ = nullptr;
  bool longest_;
  int best_end_, best_target_;
};

// The simulator of environment env for the query it holds now, made on
// first use and kept until the environment is taken again.
Simulator &simulator_for(EvalEnvironment *env);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_SIMULATION_H_
