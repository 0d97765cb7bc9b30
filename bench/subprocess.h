// Running the external programs a benchmark times (the encoder, a shell
// pipeline, the JVM) with their wall time and peak memory.
#ifndef ZEL_BENCH_SUBPROCESS_H_
#define ZEL_BENCH_SUBPROCESS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace zel::bench {

struct ProcessResult {
  bool started = false;
  int exit_status = -1;        // -1 when the process did not exit normally
  double seconds = 0;          // wall time from start to exit
  int64_t peak_rss_bytes = 0;  // largest resident set of the process (and its waited-for children)
  std::string out;             // standard output, when captured
};

// Runs argv[0] (looked up in PATH) with the arguments, standard input from
// /dev/null and standard error inherited. Standard output is captured when
// capture is set, else discarded. No shell is involved: arguments reach the
// program as they are.
ProcessResult run_process(const std::vector<std::string> &argv, bool capture);

// Quotes s for a POSIX shell command line.
std::string shell_quote(const std::string &s);

}  // namespace zel::bench

#endif  // ZEL_BENCH_SUBPROCESS_H_
