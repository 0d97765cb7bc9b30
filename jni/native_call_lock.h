// One native call at a time.
//
// The engine's state is process-global and unguarded, but the JVM lets any
// number of threads call the native methods of MemRuzServer. So every
// entry point holds one process-wide lock from its first statement until it
// returns, and a call made while another runs simply waits for it:
//
//   JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_stop(...) {
//     zel::host::NativeCallLock lock;
//     ...
//
// REQUIRES: every Java_org_halvo_searchengine_zel_MemRuzServer_* function,
// the query, subcorpus and frequency calls included, declares a
// NativeCallLock as its first statement. One without it can crash the JVM when the host calls it
// while another thread is inside the engine.
//
// The lock is recursive, so an entry point may call another one. Without
// contention, taking and releasing it costs two atomic operations, about
// 15 ns: a few per cent of the cheapest call.
//
// Not under the lock: setInterruptCallback, CheckForInterrupts and
// EvaluationIsRunning (zel/front/interrupts.h). A long evaluation holds the
// lock for its whole run; the interrupt that stops it comes from another
// thread and must not wait for it.
//
// REQUIRES: code holding the lock calls into Java only through JNI functions
// that build values (strings, arrays, Boolean, Integer), never a Java method
// that could wait for another thread's native call: that thread would wait
// for this lock, and neither would return.
#ifndef ZEL_JNI_NATIVE_CALL_LOCK_H_
#define ZEL_JNI_NATIVE_CALL_LOCK_H_

#include <mutex>

namespace zel::host {

// The lock of all native calls.
std::recursive_mutex &native_call_mutex();

// Holds native_call_mutex for the lifetime of the object. [[nodiscard]] makes
// the compiler warn about "NativeCallLock();", a temporary that would unlock
// at once.
class NativeCallLock {
 public:
  [[nodiscard]] NativeCallLock() : held_(native_call_mutex()) {}
  NativeCallLock(const NativeCallLock &) = delete;
  NativeCallLock &operator=(const NativeCallLock &) = delete;

 private:
  std::lock_guard<std::recursive_mutex> held_;
};

}  // namespace zel::host

#endif  // ZEL_JNI_NATIVE_CALL_LOCK_H_
