/*
 * Resolves the thread limit afresh on each call.
 */
#include "zel/results/workers.h"

#include <thread>

#include "zel/front/options.h"

int zel_worker_threads(void) {
  if (worker_threads > 0) return worker_threads;
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() returns 0 when the count is unknown.
  return cores > 0 ? static_cast<int>(cores) : 1;
}
