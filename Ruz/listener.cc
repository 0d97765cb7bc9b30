// The listening process: socket set-up, accepting, one child per
// connection, and what the child does before its session starts.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Ruz/limits.h"
#include "Ruz/protocol.h"
#include "Ruz/server.h"
#include "Ruz/wire.h"
#include "jni/attribute_cache.h"
#include "zel/front/access_lists.h"
#include "zel/front/options.h"

namespace {

constexpr int kPrivateServerWaitSeconds = 10;
constexpr int kAttributeCacheSize = 16384;
constexpr size_t kOutputBufferSize = 64 * 1024;

// The children still running. SIGCHLD is ignored, so children are never
// waited for; instead each keeps the write end of a pipe open for its
// whole life, and the listening process sees its read end hang up when the
// child is gone.
class Children {
 public:
  size_t count() const { return pipes_.size(); }
  void Add(int pipe_read_end) { pipes_.push_back(pipe_read_end); }

  // Appends a poll entry per child to fds.
  void AddPollEntries(std::vector<pollfd> *fds) const {
    for (int fd : pipes_) fds->push_back({fd, POLLIN, 0});
  }

  // Forgets the children whose entries (from AddPollEntries, at first)
  // report an end.
  void Reap(const std::vector<pollfd> &fds, size_t first) {
    std::vector<int> running;
    for (size_t i = 0; i < pipes_.size(); ++i) {
      if (fds[first + i].revents != 0) {
        close(pipes_[i]);
      } else {
        running.push_back(pipes_[i]);
      }
    }
    pipes_.swap(running);
  }

  // In a new child: the other children's pipes are not its business.
  void CloseAll() {
    for (int fd : pipes_) close(fd);
    pipes_.clear();
  }

 private:
  std::vector<int> pipes_;
};

// accept() failures that say nothing about the listening socket: the
// client gave up, or the process is short of descriptors or memory for a
// moment. The listener goes on.
bool is_transient_accept_error(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

int open_listening_socket(int port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) {
    std::perror("ERROR Can't create socket");
    return -1;
  }
  int on = 1;
  if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
    std::perror("WARNING Can't set address reuse option");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(localhost ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
    std::perror("ERROR Can't bind socket to port");
    close(listener);
    return -1;
  }
  // Listening before the message: a client that reads it can connect.
  if (listen(listener, 5) < 0) {
    std::perror("ERROR listen() failed");
    close(listener);
    return -1;
  }
  if (server_log) std::printf("Waiting for client on port #%d.\n", port);
  return listener;
}

// Moves the server to a background process (server_quit). Returns 0 in
// the background process, else the RUZ_LISTENER_ code the parent ends with.
int go_to_background(int listener) {
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("ERROR can't fork() server");
    return RUZ_LISTENER_ENDED_BADLY;
  }
  if (pid > 0) {
    close(listener);
    std::printf("[ZELserver running in background now]\n");
    return RUZ_LISTENER_DONE;
  }
  setsid();  // no longer ended with the terminal it was started from
  return 0;
}

// Waits until a connection can be accepted and accepts it. In private mode
// the wait ends after kPrivateServerWaitSeconds (RUZ_LISTENER_ENDED_BADLY).
// -1 after an accept failure that is not transient.
int next_connection(int listener, int port, Children *children, sockaddr_in *client) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kPrivateServerWaitSeconds);
  for (;;) {
    std::vector<pollfd> fds;
    bool room = children->count() < static_cast<size_t>(zel::ruz::limits.max_clients);
    fds.push_back({listener, static_cast<short>(room ? POLLIN : 0), 0});
    children->AddPollEntries(&fds);
    int timeout = -1;
    if (private_server) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno != EINTR) std::perror("WARNING poll() failed");
      continue;
    }
    if (ready == 0 && private_server) {
      std::printf("Port #%d timed out in private server mode. Aborting.\n", port);
      return RUZ_LISTENER_ENDED_BADLY;
    }
    children->Reap(fds, 1);
    if (!(fds[0].revents & POLLIN)) continue;

    socklen_t length = sizeof *client;
    int connection = accept(listener, reinterpret_cast<sockaddr *>(client), &length);
    if (connection >= 0) return connection;
    int error = errno;
    std::perror("ERROR Can't establish connection");
    if (!is_transient_accept_error(error)) return -1;
    // Out of descriptors or memory: give the running children a moment.
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) usleep(100000);
  }
}

// The host name of address, or "" (looked up in the child: a slow name
// service must not hold up the listening process).
std::string host_name_of(const sockaddr_in &address) {
  char name[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), sizeof address, name, sizeof name,
                  nullptr, 0, NI_NAMEREQD) != 0) {
    return "";
  }
  return name;
}

// A receive or send that waits longer than the idle timeout fails, and the
// session ends.
void set_idle_timeout(int connection) {
  timeval idle{zel::ruz::limits.idle_seconds, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
}

// The child's part: host check, buffered output, attribute cache.
int start_session(int connection, const sockaddr_in &client) {
  if (server_debug) std::fprintf(stderr, "Ruz: ** new ZELserver created, initiating Ruz session\n");
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &client.sin_addr, address, sizeof address);
  zel::ruz::session.address = address;
  if (!check_host(address)) {
    if (server_log) std::printf("Connection established with %s\n", address);
    std::fprintf(stderr, "WARNING %s not in list, connection refused!\n", address);
    std::printf("Exit. (pid = %d)\n", static_cast<int>(getpid()));
    return RUZ_LISTENER_ENDED_BADLY;
  }
  zel::ruz::session.host_name = host_name_of(client);
  if (server_log) {
    std::printf("Connection established with %s ", address);
    if (!zel::ruz::session.host_name.empty()) {
      std::printf("(%s)", zel::ruz::session.host_name.c_str());
    }
    std::printf("\n");
  }
  set_idle_timeout(connection);
  int output_fd = dup(connection);
  FILE *output = output_fd >= 0 ? fdopen(output_fd, "w") : nullptr;
  if (output == nullptr || setvbuf(output, nullptr, _IOFBF, kOutputBufferSize) != 0) {
    std::perror("ERROR Can't switch Ruz connection to buffered output");
    return -1;
  }
  zel::ruz::attach_connection(connection, output);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: creating attribute hash (size = %d)\n", kAttributeCacheSize);
  }
  make_attribute_hash(kAttributeCacheSize);
  return connection;
}

}  // namespace

int accept_connection(int port) {
  if (signal(SIGCHLD, SIG_IGN) == SIG_ERR) {
    std::perror("ERROR Can't ignore SIGCHLD");
    return RUZ_LISTENER_ENDED_BADLY;
  }
  if (port <= 0) port = RUZ_PORT;
  if (server_debug) std::fprintf(stderr, "Ruz: Opening socket and binding to port %d\n", port);
  int listener = open_listening_socket(port);
  if (listener < 0) return -1;
  if (server_quit) {
    int moved = go_to_background(listener);
    if (moved != 0) return moved;
  }

  Children children;
  for (;;) {
    sockaddr_in client{};
    int connection = next_connection(listener, port, &children, &client);
    if (connection < 0) return connection;
    if (server_debug) {
      std::fprintf(stderr, "Ruz: Connection established. Looking up client's name.\n");
    }
    int alive[2];
    if (pipe(alive) < 0) {
      std::perror("ERROR can't fork() server");
      close(connection);
      continue;
    }
    pid_t pid = fork();
    if (pid < 0) {
      // Out of processes for now; the listener stays.
      std::perror("ERROR can't fork() server");
      close(connection);
      close(alive[0]);
      close(alive[1]);
      continue;
    }
    if (pid == 0) {
      close(alive[0]);  // alive[1] stays open until the child ends
      children.CloseAll();
      close(listener);
      return start_session(connection, client);
    }
    close(alive[1]);
    close(connection);
    std::printf("Spawned ZELserver, pid = %d.\n", static_cast<int>(pid));
    if (private_server) {
      std::printf("Accepting no more connections (private server).\n");
      close(listener);
      return RUZ_LISTENER_DONE;
    }
    children.Add(alive[0]);
  }
}
