// Interrupting a running evaluation.
//
// Long operations (matching, sorting, grouping, target search) run while
// EvaluationIsRunning is set; they poll the flag and call CheckForInterrupts
// now and then, and stop (with partial or no results) once the flag has been
// cleared. Two things clear it: an interrupt hook registered by embedding
// code with setInterruptCallback, and the interrupt-signal handler that the
// interactive program installs.
//
// Everything here is process-global; the hook is called from inside an
// evaluation and must do nothing but clear EvaluationIsRunning. None of it
// takes the lock of the host's native calls (jni/native_call_lock.h): the
// evaluation holds that lock, and the interrupt comes from another thread.
#ifndef ZEL_FRONT_INTERRUPTS_H_
#define ZEL_FRONT_INTERRUPTS_H_

#include <signal.h>

#ifdef __cplusplus
extern "C" {
#endif

// Set while a query or another long operation is being evaluated. Cleared
// asynchronously, by a signal handler or by another thread, hence volatile
// sig_atomic_t: every poll loads it afresh and every store is one
// indivisible write. It is a stop request and publishes no other data, so
// it needs no stronger ordering.
extern volatile sig_atomic_t EvaluationIsRunning;

// The registered interrupt hook, or NULL. Set it with setInterruptCallback,
// which any thread may call, also while an evaluation runs.
extern int (*interruptCallbackHook)(void);

// 1 while the interrupt-signal handler is installed. The handler is one-shot:
// it uninstalls itself, so a second interrupt during the same evaluation ends
// the program.
extern int signal_handler_is_installed;

// Stores f as the interrupt hook, replacing any earlier one. Returns 1.
int setInterruptCallback(int (*f)(void));

// Calls the hook and returns its result; 0 without a hook.
int CheckForInterrupts(void);

// Installs the one-shot interrupt-signal handler; if the system refuses,
// warns "Can't install interrupt handler.\n" and ignores the signal instead.
void install_signal_handler(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_INTERRUPTS_H_
