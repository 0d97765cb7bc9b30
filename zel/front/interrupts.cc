#include "zel/front/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "zel/output/messages.h"

volatile sig_atomic_t EvaluationIsRunning = 0;
int (*interruptCallbackHook)(void) = nullptr;
int signal_handler_is_installed = 0;

// The hook may be registered by one thread while another is evaluating and
// calls it, so both sides access the pointer atomically.
int setInterruptCallback(int (*f)(void)) {
  std::atomic_ref(interruptCallbackHook).store(f, std::memory_order_release);
  return 1;
}

int CheckForInterrupts(void) {
  int (*hook)(void) = std::atomic_ref(interruptCallbackHook).load(std::memory_order_acquire);
  return hook != nullptr ? hook() : 0;
}

namespace {

void interrupt_handler(int) {
  if (EvaluationIsRunning) {
    // Only async-signal-safe calls here: write(2), not stdio.
    static const char kMessage[] = "** Aborting evaluation ... (press Ctrl-C again to exit ZEL)\n";
    ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    EvaluationIsRunning = 0;
  }
  signal_handler_is_installed = 0;
}

}  // namespace

void install_signal_handler(void) {
  // SA_RESETHAND restores the default action once the handler has run, so
  // the next interrupt ends the program unless the handler is reinstalled.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = interrupt_handler;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, nullptr) == 0) {
    signal_handler_is_installed = 1;
  } else {
    zelmessage(ZEL_MSG_WARNING, "Can't install interrupt handler.\n");
    signal(SIGINT, SIG_IGN);
  }
}
