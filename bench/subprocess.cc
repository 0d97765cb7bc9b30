/*
 * Runs a child process to its end and reports its output, wall time, peak memory and exit status;
 * a separate helper quotes strings for a shell. The child reads from /dev/null, and its standard
 * output is either captured through a pipe or discarded.
 */
#include "bench/subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char **environ;

namespace zel::bench {

ProcessResult run_process(const std::vector<std::string> &argv, bool capture) {
  ProcessResult r;
  if (argv.empty()) return r;
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the child; the duplicate made on descriptor 1 stays
  // open.
  if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture)
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the read loop below would never see end of file.
  if (capture) close(pipe_fds[1]);
  if (rc != 0) {
    if (capture) close(pipe_fds[0]);
    return r;
  }
  r.started = true;
  if (capture) {
    char buf[65536];
    ssize_t n;
    // Drained before waiting, because a child that fills the pipe blocks until someone reads.
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) r.out.append(buf, n);
    close(pipe_fds[0]);
  }
  int status = 0;
  struct rusage usage = {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in KiB.
  r.peak_rss_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
  return r;
}

// A single quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace zel::bench
