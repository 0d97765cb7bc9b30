// The stand-alone query server: it listens on a TCP port, serves each
// connection in a process of its own and there answers the protocol's
// requests (protocol.h) with the interpreter and corpora that the start-up
// loaded. The program zel-server (tools/server) is server_main.
//
// Processes:
//   - The listening process only accepts. It never reads from a client,
//     so nothing a client sends can end it; it keeps at most
//     limits.max_clients connections served at a time.
//   - Each connection gets a child (fork), which inherits the corpus list,
//     the options and the user and host lists, checks the client's host,
//     authenticates the user, hides the corpora the user may not see and
//     runs the request loop. Its end (bye, a protocol violation, a failed
//     send, the idle timeout) is its own.
//
// Commands from clients run restricted (zel::remote_session, see
// zel/output/streams.h, and insecure mode): they open no file and start no
// program on the server machine. The init file, read at start-up, is not
// restricted.
//
// Messages: "ServerLog" lines on stdout, "ServerDebug" traces on stderr
// (stdout where the host call of the same name prints there), errors on
// stderr.

#ifndef ZEL_RUZ_SERVER_H_
#define ZEL_RUZ_SERVER_H_

#ifdef __cplusplus
extern "C" {
#endif

// What accept_connection returns instead of a connection socket: the
// process has nothing more to do, and ends with status 0 (the listener of
// a private server after its one connection, the parent left behind by
// server_quit) or 1 (a private server that no client reached in time, a
// child whose client's host is not listed, a start-up failure already
// reported), or the connection could not be set up (-1).
enum { RUZ_LISTENER_FAILED = -1, RUZ_LISTENER_DONE = -2, RUZ_LISTENER_ENDED_BADLY = -3 };

// Listens on port (0 or less: RUZ_PORT), on 127.0.0.1 only with the
// setting localhost, and accepts connections, forking a child for each;
// only children return with a connection socket. With server_quit the
// process first moves to the background; with private_server it accepts
// one connection within 10 seconds. The library never ends the process:
// the caller (server_main) turns the RUZ_LISTENER_ codes into its exit
// status. Returns -1 when the socket cannot be set up.
int accept_connection(int port);

// The request loop of a logged-in client: reads and answers commands until
// bye. Ends the process on a command that is unknown or out of place.
void interpreter(void);

// Prints the server's greeting: name, version and protocol version.
void ruzserver_welcome(void);

#ifdef __cplusplus
}  // extern "C"

#include <string>

namespace zel::ruz {

// The connection of this server process.
struct Session {
  std::string address;    // the client's IPv4 address, dotted
  std::string host_name;  // its name, or "" when it has none
  std::string user;       // the user name after connect
};
extern Session session;

// Removes from the corpus list what user may not see: the corpora not
// granted (check_grant) and the subcorpora of those corpora.
void drop_corpora_not_granted(const char *user);

// The server program: initialises the interpreter from the arguments
// (application kind 3, as the host binding starts it), adds the users of
// user:password arguments, accepts connections and serves them. Returns the
// exit status of a child whose session ended; the listening process ends in
// accept_connection.
int server_main(int argc, char **argv);

}  // namespace zel::ruz

#endif  // __cplusplus

#endif  // ZEL_RUZ_SERVER_H_
