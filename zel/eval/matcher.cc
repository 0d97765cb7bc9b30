#include "zel/eval/matcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

#include "cl/bitfields.h"
#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/progress.h"
#include "cl/structural.h"
#include "zel/eval/initial_lists.h"
#include "zel/eval/selective.h"
#include "zel/eval/simulation.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/eval/alignment_constraints.h"
#include "zel/output/messages.h"
#include "zel/results/arrays.h"
#include "zel/results/ranges.h"
#include "zel/results/search_bounds.h"
#include "zel/results/workers.h"

namespace zel {

int effective_cut(int cut) { return hard_cut > 0 && cut > hard_cut ? hard_cut : cut; }

// Below this many starts, waking threads costs more than it saves.
long long threaded_min_candidates = 50000;
long long threaded_runs = 0;
bool result_reduced = false;

namespace {

// The matches found so far, in the order of the result (by start, then
// end), as parallel arrays so that a part of them can be handed to the
// alignment check as a Matchlist.
struct Matches {
  std::vector<int> start, end, target;
  bool targets = false;

  size_t size() const { return start.size(); }
  void Reserve(long long n) {
    start.reserve(n);
    end.reserve(n);
    if (targets) target.reserve(n);
  }
  void Add(int s, int e, int t) {
    start.push_back(s);
    end.push_back(e);
    if (targets) target.push_back(t);
  }
  void Truncate(size_t n) {
    start.resize(n);
    end.resize(n);
    if (targets) target.resize(n);
  }
  // A Matchlist over entries [from, to) (the arrays stay ours).
  Matchlist View(size_t from, size_t to) {
    Matchlist view;
    init_matchlist(&view);
    view.start = start.data() + from;
    view.end = end.data() + from;
    view.target = targets ? target.data() + from : nullptr;
    view.tabsize = static_cast<int>(to - from);
    return view;
  }
};

// A target is better when it is smaller; -1 (none) is worst.
bool better_target(int candidate, int current) {
  return candidate >= 0 && (current < 0 || candidate < current);
}

// The union of two results; of equal matches the smaller target is kept.
Matches merge(const Matches &a, const Matches &b) {
  Matches out;
  out.targets = a.targets;
  size_t i = 0, j = 0;
  auto target = [](const Matches &m, size_t k) { return m.targets ? m.target[k] : -1; };
  while (i < a.size() || j < b.size()) {
    const bool take_a =
        j == b.size() || (i < a.size() && (a.start[i] < b.start[j] ||
                                           (a.start[i] == b.start[j] && a.end[i] <= b.end[j])));
    const bool equal = take_a && j < b.size() && a.start[i] == b.start[j] && a.end[i] == b.end[j];
    if (take_a) {
      int t = target(a, i);
      if (equal && better_target(target(b, j), t)) t = target(b, j);
      out.Add(a.start[i], a.end[i], t);
      ++i;
      if (equal) ++j;
    } else {
      out.Add(b.start[j], b.end[j], target(b, j));
      ++j;
    }
  }
  return out;
}

// The range operation of the matching strategy, or -1 ("traditional").
int strategy_reduction() {
  switch (matching_strategy) {
    case SHORTEST_MATCH:
      return range_shortest;
    case STANDARD_MATCH:
      return range_standard;
    case LONGEST_MATCH:
      return range_longest;
    default:
      return -1;
  }
}

// Removes the deleted entries (start -1) of [from, to), moving the
// entries after them down; returns the new end of the part.
size_t compact(Matches *m, size_t from, size_t to) {
  size_t kept = from;
  auto keep = [&](size_t k) {
    m->start[kept] = m->start[k];
    m->end[kept] = m->end[k];
    if (m->targets) m->target[kept] = m->target[k];
    ++kept;
  };
  for (size_t k = from; k < to; ++k) {
    if (m->start[k] >= 0) keep(k);
  }
  const size_t new_to = kept;
  for (size_t k = to; k < m->size(); ++k) keep(k);
  m->Truncate(kept);
  return new_to;
}

// Runs the alignment constraints over entries [from, to) and removes the
// entries they delete; returns the new end of the part.  The check raises
// EvaluationIsRunning for itself; an interrupt seen before it stays seen.
size_t check_alignment(Matches *m, size_t from, size_t to) {
  if (eep <= 0 || from >= to) return to;
  const int running = EvaluationIsRunning;
  EvalEnvironment *saved = evalenv;
  Matchlist view = m->View(from, to);
  check_alignment_constraints(&view);
  evalenv = saved;
  if (!running) EvaluationIsRunning = 0;
  return compact(m, from, to);
}

// The number of matches among entries [from, to) that the strategy's
// reduction keeps.
int reduced_count(const Matches &m, size_t from, size_t to, int op) {
  const int n = static_cast<int>(to - from);
  if (op < 0 || n <= 1) return n;
  CorpusList scratch{};
  scratch.type = TEMP;
  scratch.size = n;
  scratch.range = new_array<Range>(n);
  for (int k = 0; k < n; ++k) scratch.range[k] = Range{m.start[from + k], m.end[from + k]};
  RangeSetop(&scratch, op, nullptr, nullptr);
  const int kept = scratch.size;
  free(scratch.range);
  return kept;
}

// The early stop of a query with a cut.  Matches are appended in order;
// those of one group of overlapping matches interact in the reductions, no
// others do, and a group is final once no start still to come can join
// it: once it ends before the next start.  Final groups are checked
// against the alignment constraints and counted as the reduction would
// keep them.
class EarlyStop {
 public:
  EarlyStop(Matches *matches, int cut) : m_(matches), cut_(cut), op_(strategy_reduction()) {}

  // Before the matches of start s: groups ending before s are final.
  // Returns true when the first cut matches are known.
  bool BeforeStart(int s) {
    if (cut_ <= 0) return false;
    if (closed_ < m_->size() && open_end_ < s) closed_ = m_->size();
    return Count();
  }

  void Add(int s, int e, int t) {
    if (cut_ > 0 && closed_ < m_->size() && s > open_end_) closed_ = m_->size();
    open_end_ = closed_ == m_->size() ? e : std::max(open_end_, e);
    m_->Add(s, e, t);
  }

  // Entries [0, counted()) have been checked and counted.
  size_t counted() const { return counted_; }

 private:
  bool Count() {
    if (closed_ - counted_ < static_cast<size_t>(cut_ - kept_)) return false;
    // The alignment check may delete entries of the batch; the open group
    // after it moves down.
    closed_ = check_alignment(m_, counted_, closed_);
    kept_ += reduced_count(*m_, counted_, closed_, op_);
    counted_ = closed_;
    if (kept_ < cut_) return false;
    m_->Truncate(counted_);  // what follows cannot be among the first cut
    return true;
  }

  Matches *m_;
  int cut_;
  int op_;
  size_t counted_ = 0, closed_ = 0;
  int open_end_ = -1;
  int kept_ = 0;
};

// The starts of a run in ascending order, each with the entries of its
// group whose patterns hold there (ascending).
class StartSource {
 public:
  virtual ~StartSource() = default;
  // The next start in *s and its entries in *lists; false at the end.
  virtual bool Next(int *s, std::vector<size_t> *lists) = 0;
};

// One initial list, walked directly.
class ListStarts : public StartSource {
 public:
  ListStarts(const PositionSet *set, const RangeList *ranges) : cursor_(set, ranges) {}
  bool Next(int *s, std::vector<size_t> *lists) override {
    *s = cursor_.Next();
    lists->assign(1, 0);
    return *s >= 0;
  }

 private:
  PositionCursor cursor_;
};

// The starts of several initial lists: a heap of the next position of
// each list.
class MergedStarts : public StartSource {
 public:
  MergedStarts(std::vector<PositionSet *> sets, const RangeList *ranges) {
    cursors_.reserve(sets.size());
    for (size_t l = 0; l < sets.size(); ++l) {
      cursors_.emplace_back(sets[l], ranges);
      const int p = cursors_.back().Next();
      if (p >= 0) heads_.emplace(p, l);
    }
  }

  bool Next(int *s, std::vector<size_t> *lists) override {
    lists->clear();
    if (heads_.empty()) return false;
    *s = heads_.top().first;
    while (!heads_.empty() && heads_.top().first == *s) {
      lists->push_back(heads_.top().second);
      heads_.pop();
    }
    if (lists->size() > 1) std::sort(lists->begin(), lists->end());
    for (size_t l : *lists) {
      const int p = cursors_[l].Next();
      if (p >= 0) heads_.emplace(p, l);
    }
    return true;
  }

 private:
  using Head = std::pair<int, size_t>;  // position, list
  std::vector<PositionCursor> cursors_;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads_;
};

// The candidates of a selective run (ascending, distinct): those inside
// the ranges, each with the initial patterns that hold there, which are
// the lists the start would be found in.
class CandidateStarts : public StartSource {
 public:
  CandidateStarts(std::vector<int> candidates, const RangeList *ranges,
                  std::vector<int> patterns, Simulator *simulator)
      : candidates_(std::move(candidates)),
        ranges_(ranges->ranges()),
        patterns_(std::move(patterns)),
        simulator_(simulator) {}

  bool Next(int *s, std::vector<size_t> *lists) override {
    while (next_ < candidates_.size()) {
      const int c = candidates_[next_++];
      while (range_ < ranges_.size() && ranges_[range_].end < c) ++range_;
      if (range_ == ranges_.size()) break;
      if (ranges_[range_].start > c) continue;
      lists->clear();
      for (size_t l = 0; l < patterns_.size(); ++l) {
        if (simulator_->StartHolds(patterns_[l], c)) lists->push_back(l);
      }
      if (lists->empty()) continue;
      *s = c;
      return true;
    }
    next_ = candidates_.size();
    return false;
  }

 private:
  std::vector<int> candidates_;
  const std::vector<Range> &ranges_;
  std::vector<int> patterns_;
  Simulator *simulator_;
  size_t next_ = 0, range_ = 0;
};

// The right boundary of the search context of ascending starts.  For a
// context of regions it depends only on the region of the start: the
// regions of a structural attribute are ordered and disjoint, so the next
// start's region is usually found a few regions on, without a search.
class RightBoundaries {
 public:
  RightBoundaries(CorpusList *corpus, SearchContext context)
      : corpus_(corpus), context_(context) {
    regional_ = context.unit_type == 1 && context.attrib != nullptr && context.size >= 1;
    if (regional_) regions_ = cl_max_struc(context.attrib);
    if (regions_ <= 0) regional_ = false;
  }

  int For(int s) {
    if (context_.unit_type == 0 && context_.size >= 0 && corpus_->mother_size > 0) {
      return static_cast<int>(std::min<long long>(static_cast<long long>(s) + context_.size,
                                                  corpus_->mother_size - 1));
    }
    if (!regional_) return calculate_rightboundary(corpus_, s, context_);
    if (region_ >= 0) {
      if (s >= low_ && s <= high_) return bound_;
      for (int r = region_ + 1; r <= region_ + 4 && r < regions_; ++r) {
        int start, end;
        if (!cl_struc2cpos(context_.attrib, r, &start, &end) || s < start) break;
        if (s <= end) return Enter(r, start, end);
      }
    }
    const int r = cl_cpos2struc(context_.attrib, s);
    int start, end;
    if (r >= 0 && cl_struc2cpos(context_.attrib, r, &start, &end)) return Enter(r, start, end);
    return calculate_rightboundary(corpus_, s, context_);
  }

 private:
  // The boundary of starts in region r: the end of the last region the
  // context reaches.
  int Enter(int r, int start, int end) {
    const int last = static_cast<int>(
        std::min<long long>(static_cast<long long>(r) + context_.size - 1, regions_ - 1));
    int last_start, last_end;
    if (!cl_struc2cpos(context_.attrib, last, &last_start, &last_end)) {
      region_ = -1;
      return -1;
    }
    region_ = r;
    low_ = start;
    high_ = end;
    bound_ = last_end;
    return bound_;
  }

  CorpusList *corpus_;
  SearchContext context_;
  bool regional_ = false;
  int regions_ = 0;
  int region_ = -1;  // the region of low_ .. high_ and bound_
  int low_ = 1, high_ = 0;
  int bound_ = -1;
};

// Starts evaluated together on all threads: their ranges and boundaries
// come from the interpreter's thread, the simulations run on any.
struct Batch {
  struct Job {
    int start, bound, rp;
    int first, count;  // entries of lists and results
  };
  static constexpr size_t kJobs = 1 << 18;
  static constexpr size_t kChunk = 512;
  std::vector<Job> jobs;
  std::vector<int> lists;             // group entries
  std::vector<MatchResult> results;   // end -1: no match
  std::vector<int> done;              // per chunk: jobs finished
  std::atomic<size_t> next_chunk{0};
  size_t count = 0;  // starts of the batch

  size_t chunks() const { return (count + kChunk - 1) / kChunk; }
  void Clear() {
    jobs.clear();
    lists.clear();
  }
};

// Worker threads that take chunks of the batch at hand.  The calling
// thread takes chunks too and polls interrupts; the workers only read the
// stop flag it sets.
class Workers {
 public:
  using Task = std::function<void(Simulator *, size_t chunk)>;

  Workers(EvalEnvironment *env, int threads, std::atomic<bool> *stop) : stop_(stop) {
    for (int k = 0; k < threads; ++k) {
      simulators_.push_back(std::make_unique<Simulator>(env));
      simulators_.back()->UseStopFlag(stop);
    }
    for (int k = 0; k < threads; ++k) {
      threads_.emplace_back([this, k] { Loop(simulators_[k].get()); });
    }
  }

  // The interrupt hook, called on this thread; the workers see its
  // outcome through the stop flag.
  void Poll() {
    if (EvaluationIsRunning) CheckForInterrupts();
    if (!EvaluationIsRunning) stop_->store(true);
  }

  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    for (std::thread &t : threads_) t.join();
  }

  // Runs task over every chunk of batch; the caller works with simulator.
  void Run(Batch *batch, Simulator *simulator, const Task &task) {
    batch->next_chunk.store(0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch_ = batch;
      task_ = &task;
      busy_ = static_cast<int>(threads_.size());
      ++round_;
      wake_.notify_all();
    }
    const size_t chunks = batch->chunks();
    for (size_t c; (c = batch->next_chunk.fetch_add(1)) < chunks;) {
      task(simulator, c);
      Poll();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (busy_ > 0) {
      finished_.wait_for(lock, std::chrono::milliseconds(2));
      lock.unlock();
      Poll();
      lock.lock();
    }
  }

 private:
  void Loop(Simulator *simulator) {
    unsigned seen = 0;
    for (;;) {
      Batch *batch;
      const Task *task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || round_ != seen; });
        if (quit_) return;
        seen = round_;
        batch = batch_;
        task = task_;
      }
      const size_t chunks = batch->chunks();
      for (size_t c; (c = batch->next_chunk.fetch_add(1)) < chunks;) (*task)(simulator, c);
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      finished_.notify_one();
    }
  }

  std::atomic<bool> *stop_;
  std::vector<std::unique_ptr<Simulator>> simulators_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  Batch *batch_ = nullptr;
  const Task *task_ = nullptr;
  unsigned round_ = 0;
  int busy_ = 0;
  bool quit_ = false;
};


class QueryRun {
 public:
  QueryRun(EvalEnvironment *env, int cut, bool keep_ranges)
      : env_(env),
        corpus_(env->query_corpus),
        ranges_(corpus_),
        simulator_(simulator_for(env)),
        cut_(cut),
        keep_ranges_(keep_ranges) {
    result_.targets = env->has_target != 0;
  }

  // Every initial pattern's matches, in groups as memory allows.  false
  // after an error of the query (reported).
  bool Run(const std::vector<int> &patterns);
  Matches *result() { return &result_; }
  bool interrupted() const { return interrupted_; }

 private:
  struct Initial {
    int pattern;
    PositionSet set;
  };

  bool Prepare(int pattern, int done, int total, Initial *out);
  // The selective run from the driver's positions (selective.h).
  bool RunSelective(const std::vector<int> &patterns, const Driver &driver);
  bool RunGroup(std::vector<Initial> *group, bool early, Matches *out,
                StartSource *source = nullptr);
  // The loop of RunGroup on the calling thread, or on all threads.
  void Serial(std::vector<Initial> *group, StartSource *source, EarlyStop *stop);
  void Threaded(std::vector<Initial> *group, StartSource *source, EarlyStop *stop);
  // Threaded for the starts of one listed initial list.
  void Sliced(const std::vector<int> &starts, int pattern, EarlyStop *stop);
  void Progress(long long done);

  EvalEnvironment *env_;
  CorpusList *corpus_;
  RangeList ranges_;
  Simulator &simulator_;
  int cut_;
  bool keep_ranges_;
  Matches result_;
  RightBoundaries bounds_{corpus_, env_->search_context};
  bool interrupted_ = false;
  long long candidates_ = 0;
  int shown_percent_ = -1;
};

bool QueryRun::Prepare(int pattern, int done, int total, Initial *out) {
  if (progress_bar && env_->aligned == nullptr) {
    progress_bar_clear_line();
    progress_bar_message(done + 1, total, "    preparing");
  }
  out->pattern = pattern;
  if (!pattern_positions(&env_->pattern_list[pattern], corpus_, ranges_, &out->set)) {
    if (EvaluationIsRunning || evaluation_failed) {
      zelmessage(ZEL_MSG_ERROR,
                 "Problems while computing initial matchlist for pattern %d. Aborted.\n", pattern);
      abort_evaluation();
    } else {
      interrupted_ = true;
    }
    return false;
  }
  if (initial_matchlist_debug) {
    fprintf(stderr, "After initial matching for transition %d: ", pattern);
    Matchlist view;
    init_matchlist(&view);
    view.start = out->set.positions.data();
    view.tabsize = static_cast<int>(out->set.positions.size());
    view.inverted = out->set.inverted;
    show_matchlist_firstelements(view);
  }
  candidates_ += PositionCursor(&out->set, &ranges_).Count();
  return true;
}

void QueryRun::Progress(long long done) {
  if (!progress_bar || env_->aligned != nullptr || candidates_ <= 0) return;
  const int percent = static_cast<int>((done * 100 + candidates_ / 2) / candidates_);
  if (percent > shown_percent_) progress_bar_percentage(0, 0, shown_percent_ = percent);
}

bool QueryRun::RunSelective(const std::vector<int> &patterns, const Driver &driver) {
  std::vector<int> candidates;
  for (int pattern : driver.patterns) {
    PositionSet set;
    if (!pattern_positions(&env_->pattern_list[pattern], corpus_, ranges_, &set)) {
      if (EvaluationIsRunning || evaluation_failed) {
        zelmessage(ZEL_MSG_ERROR,
                   "Problems while computing initial matchlist for pattern %d. Aborted.\n",
                   pattern);
        abort_evaluation();
        return false;
      }
      interrupted_ = true;
      return true;
    }
    PositionCursor cursor(&set, &ranges_);
    for (int p; (p = cursor.Next()) >= 0;) {
      if (p >= driver.offset) candidates.push_back(p - driver.offset);
    }
  }
  if (driver.patterns.size() > 1) {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  candidates_ = static_cast<long long>(candidates.size());
  std::vector<Initial> group(patterns.size());
  for (size_t k = 0; k < patterns.size(); ++k) group[k].pattern = patterns[k];
  CandidateStarts source(std::move(candidates), &ranges_, patterns, &simulator_);
  return RunGroup(&group, !keep_ranges_, &result_, &source);
}

bool QueryRun::Run(const std::vector<int> &patterns) {
  long long range_positions = 0;
  for (const Range &r : ranges_.ranges()) range_positions += r.end - r.start + 1;
  Driver driver;
  if (choose_driver(env_, patterns, simulator_.ReadsLabels(), range_positions, &driver)) {
    return RunSelective(patterns, driver);
  }
  // Initial lists are held together while they fit the budget; a
  // pattern whose list would overflow it starts a new group.
  long long budget = 1000000;
  for (const Range &r : ranges_.ranges()) budget += 2LL * (r.end - r.start + 1);
  std::vector<Initial> group;
  long long held = 0;
  bool grouped = false;
  for (size_t k = 0; k < patterns.size(); ++k) {
    Initial initial;
    if (!Prepare(patterns[k], static_cast<int>(k), static_cast<int>(patterns.size()), &initial)) {
      return interrupted_;
    }
    const long long size = static_cast<long long>(initial.set.positions.size());
    if (!group.empty() && held + size > budget) {
      grouped = true;
      Matches part;
      part.targets = result_.targets;
      if (!RunGroup(&group, false, &part)) return false;
      result_ = merge(result_, part);
      group.clear();
      held = 0;
      if (interrupted_) return true;
    }
    held += size;
    group.push_back(std::move(initial));
  }
  if (!grouped) return RunGroup(&group, !keep_ranges_, &result_);
  Matches part;
  part.targets = result_.targets;
  if (!RunGroup(&group, false, &part)) return false;
  result_ = merge(result_, part);
  return true;
}

bool QueryRun::RunGroup(std::vector<Initial> *group, bool early, Matches *out,
                        StartSource *source) {
  std::unique_ptr<StartSource> own;
  if (source == nullptr) {
    // Why this is fast: with one initial list (most queries) its cursor is
    // walked directly.
    if (group->size() == 1) {
      own = std::make_unique<ListStarts>(&(*group)[0].set, &ranges_);
    } else {
      std::vector<PositionSet *> sets;
      for (Initial &initial : *group) sets.push_back(&initial.set);
      own = std::make_unique<MergedStarts>(sets, &ranges_);
    }
    source = own.get();
  }
  EarlyStop stop(out, early ? cut_ : 0);
  if (out->size() == 0) out->Reserve(std::min(candidates_, 1LL << 22));
  // Starts whose matches need no simulation are not worth the threads.
  bool simulated = false;
  for (const Initial &initial : *group) simulated = simulated || !simulator_.Immediate(initial.pattern);
  if (simulated && zel_worker_threads() > 1 && simulator_.ThreadSafe() &&
      candidates_ >= threaded_min_candidates) {
    ++threaded_runs;
    if (own != nullptr && group->size() == 1 && !(*group)[0].set.inverted) {
      Sliced((*group)[0].set.positions, (*group)[0].pattern, &stop);
    } else {
      Threaded(group, source, &stop);
    }
  } else {
    Serial(group, source, &stop);
  }
  if (evaluation_failed) return false;
  if (initial_matchlist_debug) {
    // One list for the whole group: its patterns are simulated together.
    fprintf(stderr, "After simulation for transition %d:\n ", group->back().pattern);
    show_matchlist(out->View(0, out->size()));
  }
  if (progress_bar && env_->aligned == nullptr) progress_bar_message(0, 0, "merging reslt");
  check_alignment(out, stop.counted(), out->size());
  return !evaluation_failed;
}

// The matches of one start: by end, of equal ones the smaller target.
void add_matches(std::vector<MatchResult> *found, int s, EarlyStop *stop) {
  if (found->size() > 1) {
    std::sort(found->begin(), found->end(), [](const MatchResult &a, const MatchResult &b) {
      return a.end < b.end || (a.end == b.end && better_target(a.target, b.target));
    });
  }
  for (size_t k = 0; k < found->size(); ++k) {
    if (k > 0 && (*found)[k].end == (*found)[k - 1].end) continue;
    stop->Add(s, (*found)[k].end, (*found)[k].target);
  }
}

void QueryRun::Serial(std::vector<Initial> *group, StartSource *source, EarlyStop *stop) {
  std::vector<size_t> at_start;
  std::vector<MatchResult> found;
  long long done = 0;
  int rp = 0;
  int s = 0;
  while (source->Next(&s, &at_start)) {
    if (stop->BeforeStart(s)) break;
    if (!EvaluationIsRunning) {
      interrupted_ = !evaluation_failed;
      break;
    }
    done += static_cast<long long>(at_start.size());
    if (progress_bar) Progress(done);
    while (rp < corpus_->size && corpus_->range[rp].end < s) ++rp;
    int bound = -1;
    if (rp < corpus_->size && corpus_->range[rp].start <= s) bound = bounds_.For(s);
    if (bound < 0 && debug_simulation) fprintf(stderr, "  ... not within selected boundary\n");
    found.clear();
    if (bound >= 0 && at_start.size() == 1) {
      // Why this is fast: one pattern at the start (most queries) needs no
      // ordering of its matches.
      bound = std::min(bound, corpus_->range[rp].end);
      env_->rp = rp;
      MatchResult match;
      const Simulator::Outcome outcome =
          simulator_.MatchFrom(s, 0, 0, (*group)[at_start[0]].pattern, bound, &match);
      if (outcome == Simulator::kStopped) {
        interrupted_ = !evaluation_failed;
        return;
      }
      if (outcome == Simulator::kMatch) stop->Add(s, match.end, match.target);
      continue;
    }
    if (bound >= 0) {
      bound = std::min(bound, corpus_->range[rp].end);
      env_->rp = rp;
      for (size_t l : at_start) {
        MatchResult match;
        const Simulator::Outcome outcome =
            simulator_.MatchFrom(s, 0, 0, (*group)[l].pattern, bound, &match);
        if (outcome == Simulator::kStopped) {
          interrupted_ = !evaluation_failed;
          return;  // the matches of this start are incomplete
        }
        if (outcome == Simulator::kMatch) found.push_back(match);
      }
    }
    add_matches(&found, s, stop);
  }
}

void QueryRun::Threaded(std::vector<Initial> *group, StartSource *source, EarlyStop *stop) {
  std::atomic<bool> halt{false};
  Workers workers(env_, zel_worker_threads() - 1, &halt);
  Batch batch;
  const bool one_list = group->size() == 1;
  // Why this is fast: with a context of tokens the workers find the range
  // and boundary of each start themselves.  The range of start s is the
  // first whose end is >= s (the ranges before it end before s), found by
  // a search over the running maximum of the range ends.
  const SearchContext context = env_->search_context;
  const bool token_context =
      context.unit_type == 0 && context.size >= 0 && corpus_->mother_size > 0;
  std::vector<int> reach;
  if (token_context) {
    reach.resize(corpus_->size);
    for (int r = 0; r < corpus_->size; ++r) {
      reach[r] = r == 0 ? corpus_->range[r].end : std::max(reach[r - 1], corpus_->range[r].end);
    }
  }
  const Workers::Task task = [&](Simulator *simulator, size_t chunk) {
    const size_t from = chunk * Batch::kChunk;
    const size_t to = std::min(batch.jobs.size(), from + Batch::kChunk);
    int rp = 0;
    if (token_context && from < to) {
      rp = static_cast<int>(std::lower_bound(reach.begin(), reach.end(), batch.jobs[from].start) -
                            reach.begin());
    }
    size_t j = from;
    for (; j < to && !halt.load(std::memory_order_relaxed); ++j) {
      const Batch::Job &job = batch.jobs[j];
      int bound = job.bound;
      if (token_context) {
        const int s = job.start;
        while (rp < corpus_->size && corpus_->range[rp].end < s) ++rp;
        bound = -1;
        if (rp < corpus_->size && corpus_->range[rp].start <= s) {
          bound = static_cast<int>(std::min<long long>(
              std::min<long long>(static_cast<long long>(s) + context.size,
                                  corpus_->mother_size - 1),
              corpus_->range[rp].end));
        }
      }
      bool stopped = false;
      for (int k = 0; k < job.count; ++k) {
        MatchResult &match = batch.results[job.first + k];
        match.end = -1;
        if (bound < 0) continue;
        const int pattern = (*group)[one_list ? 0 : batch.lists[job.first + k]].pattern;
        const Simulator::Outcome outcome =
            simulator->MatchFrom(job.start, 0, 0, pattern, bound, &match);
        if (outcome == Simulator::kStopped) {
          stopped = true;
          break;
        }
        if (outcome == Simulator::kNoMatch) match.end = -1;
      }
      if (stopped) {
        halt.store(true);
        break;
      }
    }
    batch.done[chunk] = static_cast<int>(j - from);
  };
  std::vector<size_t> at_start;
  std::vector<MatchResult> found;
  long long done = 0;
  int rp = 0;
  int s = 0;
  int entries = 0;
  bool more = true;
  while (more) {
    batch.Clear();
    entries = 0;
    while (batch.jobs.size() < Batch::kJobs && (more = source->Next(&s, &at_start))) {
      int bound = -1;
      if (!token_context) {
        while (rp < corpus_->size && corpus_->range[rp].end < s) ++rp;
        if (rp < corpus_->size && corpus_->range[rp].start <= s) {
          bound = bounds_.For(s);
          if (bound >= 0) bound = std::min(bound, corpus_->range[rp].end);
        }
      }
      const int count = static_cast<int>(at_start.size());
      batch.jobs.push_back(Batch::Job{s, bound, 0, entries, count});
      entries += count;
      if (!one_list) {
        for (size_t l : at_start) batch.lists.push_back(static_cast<int>(l));
      }
    }
    if (batch.jobs.empty()) break;
    batch.count = batch.jobs.size();
    workers.Poll();
    batch.results.resize(entries);
    batch.done.assign(batch.chunks(), 0);
    workers.Run(&batch, &simulator_, task);
    // The results in order, up to the first start not evaluated.
    for (size_t j = 0; j < batch.jobs.size(); ++j) {
      const Batch::Job &job = batch.jobs[j];
      if (stop->BeforeStart(job.start)) return;
      if (static_cast<int>(j % Batch::kChunk) >= batch.done[j / Batch::kChunk]) {
        interrupted_ = !evaluation_failed;
        return;
      }
      done += job.count;
      if (job.count == 1) {
        const MatchResult &match = batch.results[job.first];
        if (match.end >= 0) stop->Add(job.start, match.end, match.target);
        continue;
      }
      found.clear();
      for (int k = 0; k < job.count; ++k) {
        if (batch.results[job.first + k].end >= 0) found.push_back(batch.results[job.first + k]);
      }
      add_matches(&found, job.start, stop);
    }
    if (progress_bar) Progress(done);
  }
}

// Why this is fast: the starts of one listed initial list need no
// collecting into batches: the workers take contiguous slices of the list
// themselves, find each start's range (a search over the running maximum
// of the range ends, then a walk) and, in a context of tokens, its
// boundary; in a context of regions this thread walks the boundaries of a
// window of starts in one tight pass before the workers run.  This thread
// then takes the results in order.
void QueryRun::Sliced(const std::vector<int> &starts, int pattern, EarlyStop *stop) {
  std::atomic<bool> halt{false};
  Workers workers(env_, zel_worker_threads() - 1, &halt);
  const SearchContext context = env_->search_context;
  const bool token_context =
      context.unit_type == 0 && context.size >= 0 && corpus_->mother_size > 0;
  // The range of start s is the first whose end is >= s, found by a search
  // over the running maximum of the range ends and then walked.
  std::vector<int> reach(corpus_->size);
  for (int r = 0; r < corpus_->size; ++r) {
    reach[r] = r == 0 ? corpus_->range[r].end : std::max(reach[r - 1], corpus_->range[r].end);
  }
  constexpr size_t kWindow = size_t{1} << 20;
  size_t window = 0, window_size = 0;
  std::vector<int> bounds;  // regions: the boundary of each start of the window
  Batch batch;
  const Workers::Task task = [&](Simulator *simulator, size_t chunk) {
    const size_t from = chunk * Batch::kChunk;
    const size_t to = std::min(window_size, from + Batch::kChunk);
    int rp = from < to ? static_cast<int>(std::lower_bound(reach.begin(), reach.end(),
                                                           starts[window + from]) -
                                          reach.begin())
                       : 0;
    size_t j = from;
    for (; j < to && !halt.load(std::memory_order_relaxed); ++j) {
      const int s = starts[window + j];
      MatchResult &match = batch.results[j];
      match.end = -1;
      while (rp < corpus_->size && corpus_->range[rp].end < s) ++rp;
      if (rp >= corpus_->size || corpus_->range[rp].start > s) continue;
      int bound = token_context ? static_cast<int>(std::min<long long>(
                                      static_cast<long long>(s) + context.size,
                                      corpus_->mother_size - 1))
                                : bounds[j];
      if (bound < 0) continue;
      bound = std::min(bound, corpus_->range[rp].end);
      const Simulator::Outcome outcome = simulator->MatchFrom(s, 0, 0, pattern, bound, &match);
      if (outcome == Simulator::kStopped) {
        halt.store(true);
        break;
      }
      if (outcome == Simulator::kNoMatch) match.end = -1;
    }
    batch.done[chunk] = static_cast<int>(j - from);
  };
  long long done = 0;
  for (window = 0; window < starts.size(); window += window_size) {
    window_size = std::min(kWindow, starts.size() - window);
    if (!token_context) {
      // Regions are read on this thread, one cached region after another.
      bounds.resize(window_size);
      int rp = 0;
      for (size_t j = 0; j < window_size; ++j) {
        const int s = starts[window + j];
        while (rp < corpus_->size && corpus_->range[rp].end < s) ++rp;
        bounds[j] = rp < corpus_->size && corpus_->range[rp].start <= s ? bounds_.For(s) : -1;
      }
    }
    workers.Poll();
    batch.count = window_size;
    batch.results.resize(window_size);
    batch.done.assign(batch.chunks(), 0);
    workers.Run(&batch, &simulator_, task);
    for (size_t j = 0; j < window_size; ++j) {
      const int s = starts[window + j];
      if (stop->BeforeStart(s)) return;
      if (static_cast<int>(j % Batch::kChunk) >= batch.done[j / Batch::kChunk]) {
        interrupted_ = !evaluation_failed;
        return;
      }
      const MatchResult &match = batch.results[j];
      if (match.end >= 0) stop->Add(s, match.end, match.target);
    }
    done += static_cast<long long>(window_size);
    if (progress_bar) Progress(done);
  }
}

// A Matchlist owning copies of the result's arrays.
Matchlist to_matchlist(const Matches &m) {
  Matchlist list;
  init_matchlist(&list);
  list.tabsize = static_cast<int>(m.size());
  list.start = copy_array(m.start.data(), list.tabsize);
  list.end = copy_array(m.end.data(), list.tabsize);
  if (m.targets) list.target = copy_array(m.target.data(), list.tabsize);
  return list;
}

void store_empty_result(CorpusList *corpus, int keep_ranges) {
  Matchlist empty;
  init_matchlist(&empty);
  set_corpus_matchlists(corpus, &empty, 1, keep_ranges);
}

// Makes range (n entries, malloc'd, now the corpus's) the ranges of corpus.
void store_ranges(CorpusList *corpus, Range *range, int n) {
  free(corpus->sortidx);
  free(corpus->range);
  free(corpus->targets);
  free(corpus->keywords);
  corpus->sortidx = nullptr;
  corpus->targets = nullptr;
  corpus->keywords = nullptr;
  corpus->range = range;
  corpus->size = n;
}

// Whether env's query is a single token pattern and nothing else, so that
// its matches are exactly the pattern's positions, each its own one-token
// match: no label is read, no target, global constraint or alignment
// constraint is set, the search context is one of tokens (which every
// start inside the ranges satisfies) and the pattern's final state has no
// way on.  No matching strategy changes such matches (they are distinct
// and none overlaps another).
bool single_token_query(EvalEnvironment *env, const std::vector<int> &initial, int keep_ranges) {
  if (!selective_evaluation || keep_ranges || eep != 0 || initial.size() != 1 ||
      initial_matchlist_debug || debug_simulation || env->global_constraint != nullptr ||
      env->has_target) {
    return false;
  }
  const int p = initial[0];
  const AVStructure &avs = env->pattern_list[p];
  if (avs.type != avs_token || avs.token.lookahead) return false;
  const SearchContext &context = env->search_context;
  if (context.unit_type != 0 || context.size < 0 || env->query_corpus->mother_size <= 0) {
    return false;
  }
  const DFA &dfa = env->dfa;
  const int next = dfa.Next_State[0][p];
  if (next < 0 || next >= dfa.N_States || !dfa.Final[next]) return false;
  for (int i = 0; i < dfa.N_Inputs; ++i) {
    if (dfa.Next_State[next][i] != dfa.E_State) return false;
  }
  return simulator_for(env).Immediate(p);
}

// The attribute and the one lexicon id whose positions are where ct holds
// ("a = 's'", "a = id", a plain one-id list); false for anything else.
bool single_id(Constrainttree ct, Attribute **attr, int *id) {
  if (ct == nullptr) return false;
  if (ct->type == idlist) {
    if (ct->idlist.label != nullptr || ct->idlist.attr == nullptr || ct->idlist.negated ||
        ct->idlist.id_count != 1) {
      return false;
    }
    *attr = ct->idlist.attr;
    *id = ct->idlist.ids[0];
    return *id >= 0;
  }
  if (ct->type != op_node || ct->node.op_id != cmp_eq) return false;
  Constrainttree l = ct->node.left, r = ct->node.right;
  if (l == nullptr || l->type != pa_ref || l->pa_ref.label != nullptr ||
      l->pa_ref.attr == nullptr || r == nullptr || r->type != str_leaf) {
    return false;
  }
  *attr = l->pa_ref.attr;
  if (r->leaf.pat_type == NORMAL) {
    *id = cl_str2id(*attr, r->leaf.value.text);
  } else if (r->leaf.pat_type == CID) {
    *id = r->leaf.value.number;
  } else {
    return false;
  }
  return *id >= 0;
}

// The occurrence list of one id as ranges, in the list's own memory: it is
// grown to twice its size and spread from the back, so that each position
// p becomes the range p..p with no second array.  n: the first n
// positions are kept.  NULL with *n 0 for none; false after a read error
// (nothing allocated, cl_errno set).
bool id_ranges(Attribute *attr, int id, const RangeList &ranges, int cut, Range **out, int *n) {
  int freq = 0;
  int *positions =
      cl_id2cpos_oldstyle(attr, id, &freq, ranges.restrictor(), ranges.restrictor_size());
  if (cl_errno != CDA_OK) {
    free(positions);
    return false;
  }
  if (positions == nullptr || freq <= 0) {
    free(positions);
    *out = nullptr;
    *n = 0;
    return true;
  }
  const int kept = cut > 0 && freq > cut ? cut : freq;
  int *cells = static_cast<int *>(cl_realloc(positions, sizeof(Range) * kept));
  for (int k = kept - 1; k >= 0; --k) {
    const int p = cells[k];  // read before cells 2k and 2k + 1 are written
    cells[2 * k] = p;
    cells[2 * k + 1] = p;
  }
  *out = reinterpret_cast<Range *>(cells);
  *n = kept;
  return true;
}

// The result of a single token query: its pattern's positions inside the
// ranges (the first cut of them), written as the corpus's ranges.  Why
// this is fast: no simulation, no match list and no copy of it, and no
// reduction afterwards; the work is the decode of the occurrence lists
// and one pass writing the ranges.  false after an error (reported); an
// interrupt leaves the result empty with *interrupted set.
bool run_single_token(EvalEnvironment *env, int pattern, int cut, bool *interrupted) {
  CorpusList *corpus = env->query_corpus;
  const RangeList ranges(corpus);
  Range *range = nullptr;
  int n = 0;
  Attribute *attr = nullptr;
  int id = -1;
  if (single_id(env->pattern_list[pattern].token.constraint, &attr, &id) &&
      id_ranges(attr, id, ranges, cut, &range, &n)) {
    store_ranges(corpus, range, n);
    ++direct_runs;
    return true;
  }
  PositionSet set;
  if (!pattern_positions(&env->pattern_list[pattern], corpus, ranges, &set)) {
    if (EvaluationIsRunning || evaluation_failed) {
      zelmessage(ZEL_MSG_ERROR,
                 "Problems while computing initial matchlist for pattern %d. Aborted.\n", pattern);
      abort_evaluation();
      return false;
    }
    *interrupted = true;
    store_empty_result(corpus, 0);
    return true;
  }
  long long count = set.inverted ? PositionCursor(&set, &ranges).Count()
                                 : static_cast<long long>(set.positions.size());
  if (cut > 0 && count > cut) count = cut;
  n = static_cast<int>(count);
  range = new_array<Range>(n);
  if (set.inverted) {
    PositionCursor cursor(&set, &ranges);
    for (int k = 0; k < n; ++k) {
      const int p = cursor.Next();
      range[k] = Range{p, p};
    }
  } else {
    const int *p = set.positions.data();
    for (int k = 0; k < n; ++k) range[k] = Range{p[k], p[k]};
  }
  store_ranges(corpus, range, n);
  ++direct_runs;
  return true;
}

}  // namespace

}  // namespace zel

int zel_run_query(int cut, int keep_ranges) {
  if (eep < 0) return 0;
  return simulate_dfa(0, zel::effective_cut(cut), keep_ranges);
}

namespace {

// The warning of an interrupted query; the interactive program's interrupt
// handler is one-shot and goes back in place.
void warn_interrupted() {
  zelmessage(ZEL_MSG_WARNING, "Evaluation interruted: results will be incomplete.");
  if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
}

}  // namespace

int simulate_dfa(int envidx, int cut, int keep_ranges) {
  if (envidx < 0 || envidx > eep) return zel::eval_internal_error("envidx <= eep");
  EvalEnvironment *env = &Environment[envidx];
  evalenv = env;
  CorpusList *corpus = env->query_corpus;
  const DFA &dfa = env->dfa;
  if (corpus == nullptr) return zel::eval_internal_error("evalenv->query_corpus");
  if (dfa.Next_State == nullptr || dfa.N_States <= 0)
    return zel::eval_internal_error("evalenv->dfa");
  std::vector<int> initial;
  for (int i = 0; i < dfa.N_Inputs; ++i) {
    if (dfa.Next_State[0][i] != dfa.E_State) initial.push_back(i);
  }
  if (dfa.Final[0]) {
    zelmessage(ZEL_MSG_ERROR,
               "Query matches empty string, evaluation aborted (otherwise whole corpus would be "
               "matched)\n");
    zel::store_empty_result(corpus, keep_ranges);
    return 0;
  }
  if (corpus->size <= 0) {
    zelmessage(ZEL_MSG_INFO, "Query corpus is empty (and so is the result).");
    return 1;
  }
  if (symtab_debug) print_symbol_table(env->labels);
  zel::evaluation_failed = false;
  zel::result_reduced = false;
  EvaluationIsRunning = 1;
  if (zel::single_token_query(env, initial, keep_ranges)) {
    bool interrupted = false;
    const bool ok = zel::run_single_token(env, initial[0], cut, &interrupted);
    if (interrupted) warn_interrupted();
    EvaluationIsRunning = 0;
    if (!ok) {
      zel::store_empty_result(corpus, keep_ranges);
      return 0;
    }
    zel::result_reduced = true;
    return 1;
  }
  zel::QueryRun run(env, cut, keep_ranges != 0);
  const bool ok = run.Run(initial);
  if (progress_bar && env->aligned == nullptr) progress_bar_clear_line();
  if (run.interrupted()) warn_interrupted();
  EvaluationIsRunning = 0;
  if (!ok) {
    zel::store_empty_result(corpus, keep_ranges);
    return 0;
  }
  Matchlist total = zel::to_matchlist(*run.result());
  if (initial_matchlist_debug && !initial.empty()) {
    fprintf(stderr, "Complete Matchlist after simulating transition %d: \n", initial.back());
    show_matchlist(total);
    print_symbol_table(env->labels);
  }
  set_corpus_matchlists(corpus, &total, 1, keep_ranges);
  free_matchlist(&total);
  return 1;
}

void set_corpus_matchlists(CorpusList *corpus, Matchlist *matchlist, int nr_lists,
                           int keep_ranges) {
  if (nr_lists > 1) {
    zel::eval_internal_error(
        "(nr_lists <= 1) && \"set_corpus_matchlists(): multiple lists not supported!\"");
    return;
  }
  free(corpus->sortidx);
  corpus->sortidx = nullptr;
  const int n = matchlist->tabsize;
  if (!keep_ranges) {
    free(corpus->range);
    free(corpus->targets);
    free(corpus->keywords);
    corpus->range = zel::new_array<Range>(n);
    for (int i = 0; i < n; ++i) corpus->range[i] = Range{matchlist->start[i], matchlist->end[i]};
    corpus->size = n;
    corpus->keywords = nullptr;
    corpus->targets = nullptr;
    if (n > 0) std::swap(corpus->targets, matchlist->target);  // moved, not copied
    return;
  }
  // Keeps the ranges that hold a match; ranges and matches are both in
  // order.
  int m = 0;
  for (int r = 0; r < corpus->size; ++r) {
    const Range range = corpus->range[r];
    while (m < n && matchlist->start[m] < range.start) ++m;
    const bool holds = m < n && matchlist->start[m] <= range.end && matchlist->end[m] <= range.end;
    if (!holds) corpus->range[r].start = -1;
  }
  RangeSetop(corpus, range_reduce, nullptr, nullptr);
}
