// Test helpers: a scratch directory with small hand-written files, and a
// child process with a memory limit.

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

namespace cl::testing {

// The 32-bit big-endian bytes of values, as every component file stores them.
inline std::string big_endian(const std::vector<int> &values) {
  std::string bytes;
  for (int v : values) {
    unsigned u = static_cast<unsigned>(v);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((u >> shift) & 0xFF);
  }
  return bytes;
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory under $TMPDIR, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-cl-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

  // Writes contents to name (creating parent directories); returns the path.
  std::string write(const std::string &name, const std::string &contents) const {
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
    return p.string();
  }

  // Writes 32-bit big-endian integers.
  std::string write_ints(const std::string &name, std::initializer_list<int> values) const {
    return write(name, big_endian(values));
  }

 private:
  std::string path_;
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
