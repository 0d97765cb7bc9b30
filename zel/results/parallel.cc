/*
 * Runs numbered tasks on threads created for each call, or inline when one worker is enough.
 * Workers draw task numbers from a shared counter, so a slow task does not hold up the others,
 * while the calling thread wakes periodically to poll. The stop flag is never cleared, so later
 * calls on a stopped runner start no tasks.
 */
#include "zel/results/parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "zel/front/interrupts.h"

namespace zel {
namespace {

// How often the calling thread looks for interrupts while workers run.
constexpr std::chrono::milliseconds kPollPeriod(2);

}  // namespace

TaskRunner::TaskRunner(int threads, bool interruptible)
    : threads_(std::max(threads, 1)),
      interruptible_(interruptible),
      caller_(std::this_thread::get_id()) {}

void TaskRunner::LookForInterrupts() {
  if (!interruptible_) return;
  CheckForInterrupts();
  if (!EvaluationIsRunning) stop_ = true;
}

bool TaskRunner::Poll() {
  if (std::this_thread::get_id() == caller_) {
    LookForInterrupts();
  }
  return !stopped();
}

bool TaskRunner::Run(int count, const std::function<void(int, int)> &task,
                     const std::function<void(int)> &progress) {
  if (count <= 0) return !stopped();
  const int workers = std::min(threads_, count);
  if (workers <= 1) {
    for (int t = 0; t < count && !stopped(); t++) {
      LookForInterrupts();
      if (stopped()) break;
      task(t, 0);
      if (progress) progress(t + 1);
    }
    LookForInterrupts();
    return !stopped();
  }
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = workers;
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (int w = 0; w < workers; w++) {
    pool.emplace_back([&, w] {
      // Testing the flag first draws no number after a stop; each worker overshoots count at most
      // once.
      for (int t; !stopped() && (t = next.fetch_add(1)) < count;) {
        task(t, w);
        done.fetch_add(1, std::memory_order_relaxed);
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) finished.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, kPollPeriod);
      // Unlocked so that finishing workers need not wait for the polling or the callback.
      lock.unlock();
      LookForInterrupts();
      if (progress) progress(done.load(std::memory_order_relaxed));
      lock.lock();
    }
  }
  for (std::thread &t : pool) t.join();
  // If the workers finish before the loop above starts, this is the only look.
  LookForInterrupts();
  return !stopped();
}

int piece_count(const TaskRunner &runner, long n, long min_piece) {
  if (runner.threads() <= 1) return static_cast<int>(std::clamp<long>(n / (1 << 16), 1, 1 << 12));
  // With 8 threads, n = 1000 and min_piece = 100, this gives min(32, 10) = 10 pieces.
  long pieces = std::min<long>(4L * runner.threads(), n / std::max(min_piece, 1L));
  return static_cast<int>(std::max<long>(pieces, 1));
}

}  // namespace zel
