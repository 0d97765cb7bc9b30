/*
 * Checks the interrupt hook and the SIGINT handler through the shared flags EvaluationIsRunning
 * and signal_handler_is_installed. Both tests change state of the whole process, so the first
 * clears its hook at the end and the second puts back the SIGINT action it saved.
 */
#include "zel/front/interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

int stop_evaluation() {
  EvaluationIsRunning = 0;
  return 1;
}
int keep_running() { return 7; }

TEST(Interrupts, HookDecidesAndCanStopEvaluation) {
  setInterruptCallback(nullptr);
  EXPECT_EQ(CheckForInterrupts(), 0);

  EXPECT_EQ(setInterruptCallback(keep_running), 1);
  EXPECT_EQ(CheckForInterrupts(), 7);

  EvaluationIsRunning = 1;
  setInterruptCallback(stop_evaluation);  // replaces the first hook
  EXPECT_EQ(interruptCallbackHook, &stop_evaluation);
  EXPECT_EQ(CheckForInterrupts(), 1);
  EXPECT_EQ(EvaluationIsRunning, 0);
  setInterruptCallback(nullptr);
}

TEST(Interrupts, SignalHandlerStopsEvaluationOnceThenUninstalls) {
  struct sigaction saved;
  sigaction(SIGINT, nullptr, &saved);

  install_signal_handler();
  ASSERT_EQ(signal_handler_is_installed, 1);
  EvaluationIsRunning = 1;
  raise(SIGINT);
  EXPECT_EQ(EvaluationIsRunning, 0);
  EXPECT_EQ(signal_handler_is_installed, 0);
  // One-shot: the next interrupt would take the default action.
  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  // Without a running evaluation the flag stays clear.
  install_signal_handler();
  // The handler had to be installed again first: the default action of SIGINT would end the test
  // process here.
  raise(SIGINT);
  EXPECT_EQ(EvaluationIsRunning, 0);
  EXPECT_EQ(signal_handler_is_installed, 0);

  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
