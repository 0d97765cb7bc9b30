// Test helpers for the socket server: a zel-server process of the test's
// own on a free port of 127.0.0.1, logged-in clients, and the host
// binding's engine in the test process as the reference for answers.

#ifndef ZEL_RUZ_SERVER_TEST_UTIL_H_
#define ZEL_RUZ_SERVER_TEST_UTIL_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Ruz/client.h"
#include "cl/memory.h"
#include "jni/attribute_cache.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/front/init.h"
#include "zel/results/corpuslist.h"
#include "zel/results/subcorpus_files.h"

extern char **environ;

namespace zel::ruz::testing {

inline const std::string kServerProgram = ZEL_BINARY_DIR "/tools/zel-server";
inline const std::string kClientProgram = ZEL_BINARY_DIR "/tools/zel-client";
inline const std::string kTestRegistry = ZEL_BINARY_DIR "/tests/registry";

// A port of 127.0.0.1 that was free a moment ago.
inline int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

// A zel-server with the test registry, its output in files of a scratch
// directory. Ended (with the children it spawned) when the object goes.
class ServerProcess {
 public:
  // arguments come after "-r <registry> -P <port>"; environment holds
  // NAME=value entries added to the test's environment.
  ServerProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
      port_ = free_port();
      Spawn(arguments, environment);
      if (WaitForLog("Waiting for client on port #" + std::to_string(port_), 10)) break;
      Stop();  // the port was taken meanwhile, or the server failed
    }
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  // Whether the listening process still runs (reaping it when it ended).
  bool Running() {
    int status;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return pid_ > 0;
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const zel::testing::ScratchDir &dir() const { return dir_; }

  // What the server printed so far, stdout then stderr.
  std::string Log() const {
    return ReadIfThere(dir_.file("stdout")) + ReadIfThere(dir_.file("stderr"));
  }

  // Waits until text appears in the log; false when it does not within
  // seconds or the listening process ended without it.
  bool WaitForLog(const std::string &text, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find(text) != std::string::npos) return true;
      if (!Running()) return Log().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The exit status of the listening process once it ended within
  // seconds, else -1.
  int WaitForExit(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Running() ? -1 : exit_status_;
  }

  // The pid of the last child the server spawned (from its log), or -1.
  pid_t LastChild() const {
    std::string log = ReadIfThere(dir_.file("stdout"));
    const std::string marker = "Spawned ZELserver, pid = ";
    size_t at = log.rfind(marker);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + marker.size());
  }

  // A client connected to the server, not logged in.
  std::unique_ptr<Client> Open() const {
    auto client = std::make_unique<Client>();
    std::string error;
    EXPECT_TRUE(client->Open("127.0.0.1", port_, &error)) << error;
    client->SetTimeout(20000);
    return client;
  }

  // A client logged in as user.
  std::unique_ptr<Client> Login(const std::string &user, const std::string &password) const {
    std::unique_ptr<Client> client = Open();
    EXPECT_EQ(client->Connect(user, password), RUZ_STATUS_CONNECT_OK) << Log();
    return client;
  }

 private:
  static std::string ReadIfThere(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }

  void Spawn(const std::vector<std::string> &arguments,
             const std::vector<std::string> &environment) {
    std::vector<std::string> args = {kServerProgram, "-r", kTestRegistry, "-P",
                                     std::to_string(port_)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env(environment);
    for (char **e = environ; *e != nullptr; ++e) env.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, dir_.file("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, dir_.file("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    if (posix_spawn(&pid, kServerProgram.c_str(), &files, nullptr, argv.data(), envp.data()) == 0) {
      pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&files);
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    // The children this server spawned.
    std::string log = ReadIfThere(dir_.file("stdout"));
    const std::string marker = "Spawned ZELserver, pid = ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
      kill(std::atoi(log.c_str() + at + marker.size()), SIGKILL);
    }
  }

  zel::testing::ScratchDir dir_{"server"};
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = -1;
};

// The host binding's engine in this process, started as the host's start
// does (application kind 3, the test registry, local_dir for saved
// subcorpora), with a fresh attribute cache.
inline void start_reference_engine(const std::string &local_dir = "") {
  static std::vector<std::vector<std::string>> kept;  // argv lives with the process
  kept.push_back({"zel", "-r", kTestRegistry});
  if (!local_dir.empty()) {
    kept.back().push_back("-l");
    kept.back().push_back(local_dir);
  }
  static std::vector<std::vector<char *>> argvs;
  argvs.emplace_back();
  for (std::string &a : kept.back()) argvs.back().push_back(a.data());
  argvs.back().push_back(nullptr);
  which_app = ZEL_APP_SERVER;
  int started = 0;
  zel::testing::stderr_of(
      [&] { started = initialize_zel(static_cast<int>(kept.back().size()), argvs.back().data()); });
  ASSERT_EQ(started, 1);
  make_attribute_hash(16384);
}

// Saves a subcorpus of corpus called name, with ranges (and targets, when
// given), in the local corpus directory of the reference engine.
inline void save_subcorpus_of(const char *corpus, const char *name, std::vector<Range> ranges,
                            std::vector<int> targets = {}) {
  CorpusList *sub = duplicate_corpus(findcorpus(corpus, SYSTEM, 0), name, 1);
  ASSERT_NE(sub, nullptr);
  std::free(sub->range);
  sub->size = static_cast<int>(ranges.size());
  sub->range = static_cast<Range *>(cl_malloc(sizeof(Range) * (ranges.size() + 1)));
  std::copy(ranges.begin(), ranges.end(), sub->range);
  if (!targets.empty()) {
    sub->targets = static_cast<int *>(cl_malloc(sizeof(int) * targets.size()));
    std::copy(targets.begin(), targets.end(), sub->targets);
  }
  sub->saved = 0;
  sub->needs_update = 1;
  ASSERT_EQ(save_subcorpus(sub, nullptr), 1);
}

}  // namespace zel::ruz::testing

#endif  // ZEL_RUZ_SERVER_TEST_UTIL_H_
