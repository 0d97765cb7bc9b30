#include "jni/native_call_lock.h"

namespace zel::host {

std::recursive_mutex &native_call_mutex() {
  // Constructed on first use and never destroyed, so a call made while the
  // process exits (a JVM shutdown hook, a daemon thread) still finds it.
  static auto *mutex = new std::recursive_mutex();
  return *mutex;
}

}  // namespace zel::host
