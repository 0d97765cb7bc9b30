// How many threads one long operation (a query evaluation, a sort, a
// grouping) may use.
//
// The option "Threads" (environment variable ZEL_THREADS) sets the limit:
// 0, the default, means every core of the machine; 1 runs everything on the
// calling thread, the single-core path.  The interpreter's state stays
// process-global and single-threaded: an operation may split its own work
// over worker threads, but it returns only when they have all finished, so
// callers see one thread of control as before.

#ifndef ZEL_RESULTS_WORKERS_H_
#define ZEL_RESULTS_WORKERS_H_

#ifdef __cplusplus
extern "C" {
#endif

// The number of threads an operation may use now: the option's value when
// it is positive, else the number of cores (at least 1).
int zel_worker_threads(void);

#ifdef __cplusplus
}
#endif

#endif  // ZEL_RESULTS_WORKERS_H_
