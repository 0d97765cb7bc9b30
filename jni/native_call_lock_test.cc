#include "jni/native_call_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zel/front/interrupts.h"

namespace {

int stop_evaluation() {
  EvaluationIsRunning = 0;
  return 1;
}

// A query holds the lock of native calls for its whole run. Other threads'
// calls wait for it, but the interrupt that stops it must get through.
TEST(NativeCallLock, OtherCallsWaitButAnInterruptStopsTheHolder) {
  setInterruptCallback(nullptr);
  EvaluationIsRunning = 1;
  std::atomic<bool> holding{false};
  std::thread query([&holding] {
    zel::host::NativeCallLock lock;
    { zel::host::NativeCallLock nested; }  // an entry point calling another
    holding = true;
    // Polls like the matching engine, but gives up after a while so that a
    // blocked interrupt fails the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EvaluationIsRunning && std::chrono::steady_clock::now() < deadline) {
      CheckForInterrupts();
    }
  });
  while (!holding) std::this_thread::yield();

  EXPECT_FALSE(zel::host::native_call_mutex().try_lock());
  setInterruptCallback(stop_evaluation);
  query.join();
  EXPECT_EQ(EvaluationIsRunning, 0);
  ASSERT_TRUE(zel::host::native_call_mutex().try_lock());
  zel::host::native_call_mutex().unlock();
  setInterruptCallback(nullptr);
}

}  // namespace
