// Splitting one long operation over worker threads (zel/results/workers.h
// sets how many).
//
// run_tasks hands the tasks 0 .. count - 1 out to the workers, each task to
// one of them, and returns when all are done.  Only the calling thread
// talks to the rest of the interpreter: it polls CheckForInterrupts while
// the workers run and, once EvaluationIsRunning has been cleared, raises
// the stop flag that the workers poll; it also calls the progress callback.
// Workers must touch no process-global state: no cl_ accessor that caches
// or sets cl_errno (read through cl/token_reader.h or precomputed arrays),
// no message, no interrupt hook.
//
// With one thread the tasks run in order on the calling thread, which polls
// between them: the single-core path, without threads.

#ifndef ZEL_RESULTS_PARALLEL_H_
#define ZEL_RESULTS_PARALLEL_H_

#include <atomic>
#include <functional>
#include <thread>

namespace zel {

class TaskRunner {
 public:
  // At most threads workers (at least 1).  A runner that is not
  // interruptible neither polls nor stops: for work outside an evaluation.
  explicit TaskRunner(int threads, bool interruptible = true);

  int threads() const { return threads_; }

  // Runs task(t, worker) for t in 0 .. count - 1, worker being the number
  // (0 .. threads() - 1) of the worker that runs it, so that tasks can keep
  // per-worker state.  progress, when given, is called on the calling
  // thread now and then with the number of tasks done.  Returns false when
  // interrupted (then some tasks may not have run, or stopped early).
  bool Run(int count, const std::function<void(int task, int worker)> &task,
           const std::function<void(int done)> &progress = nullptr);

  // Raised once an interrupt is seen; long tasks poll it.
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }

  // What a long task calls now and then: false once it should stop.  On
  // the calling thread (one thread, or work done outside Run) it also
  // looks for interrupts.
  bool Poll();

 private:
  void LookForInterrupts();

  int threads_;
  bool interruptible_;
  std::thread::id caller_;
  std::atomic<bool> stop_{false};
};

// The number of pieces of a job of n items for runner: a few per worker, of
// at least min_piece items each (at least 1 piece).
int piece_count(const TaskRunner &runner, long n, long min_piece);
// The first item of piece k of n items split into pieces pieces.
inline long piece_begin(long n, int pieces, int k) { return n * k / pieces; }

}  // namespace zel

#endif  // ZEL_RESULTS_PARALLEL_H_
