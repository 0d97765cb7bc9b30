// Test helpers for corpus files: big-endian integers as component files
// store them, scratch directories that take them, and a child process with
// a memory limit.  The generic file helpers come from tests/support/files.h.

#ifndef CL_CORPUS_TEST_UTIL_H_
#define CL_CORPUS_TEST_UTIL_H_

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace cl::testing {

using zel::testing::read_file;
using zel::testing::write_file;

// The 32-bit big-endian bytes of values, as every component file stores them.
inline std::string big_endian(const std::vector<int> &values) {
  std::string bytes;
  for (int v : values) {
    unsigned u = static_cast<unsigned>(v);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((u >> shift) & 0xFF);
  }
  return bytes;
}

// A scratch directory that also writes component files.
class ScratchDir : public zel::testing::ScratchDir {
 public:
  ScratchDir() : zel::testing::ScratchDir("cl") {}

  // Writes 32-bit big-endian integers to name; returns its path.
  std::string write_ints(const std::string &name, std::initializer_list<int> values) const {
    return write(name, big_endian(values));
  }
};

// Runs body in a child process whose address space may grow by at most
// headroom bytes and returns what body returned, or nothing when the child
// died first. A request beyond the limit ends the child (cl_malloc exits,
// AddressSanitizer aborts), so a test can tell "asked for too much" from
// any result. The child's stderr is discarded.
inline std::optional<int> run_with_memory_limit(size_t headroom, const std::function<int()> &body) {
  int result_pipe[2];
  if (pipe(result_pipe) != 0) return std::nullopt;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(result_pipe[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    long pages = 0;
    if (FILE *statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
      fclose(statm);
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + headroom;
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
    int value = body();
    if (write(result_pipe[1], &value, sizeof value) != sizeof value) _exit(1);
    _exit(0);
  }
  close(result_pipe[1]);
  int value = 0;
  bool got = pid > 0 && read(result_pipe[0], &value, sizeof value) == sizeof value;
  close(result_pipe[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (!got) return std::nullopt;
  return value;
}

}  // namespace cl::testing

#endif  // CL_CORPUS_TEST_UTIL_H_
